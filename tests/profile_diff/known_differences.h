// The known differences between the Windows profile functions (as Wine runs them) and the portable
// engine: each one a predicate over a case's inputs that says whether one differing result of a
// case may be that difference, with the reason it is accepted. Every other difference is a fault.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/profile_diff/case_file.h"

namespace vexlo::profile_diff {

// One printed result that differs between the two sides.
struct Difference {
  const Case* testCase = nullptr;
  std::size_t statement = 0;  // index into testCase->statements: a Read, a Write or a Compare
  std::string windows;        // the result as bytes (a read's value, "ok"/"failed", a file's bytes
  std::string native;         // or "missing")
};

struct KnownDifference {
  enum class Status {
    Deliberate,        // the engine differs on purpose
    PendingEngineFix,  // the engine is being changed to match: drop the entry with that change
    Undecided,         // found by the random run, not yet decided: mend the engine or move it
  };
  std::string_view name;
  Status status = Status::Deliberate;
  bool (*matches)(const Difference&) = nullptr;
};

// "deliberate", "pending engine fix" or "undecided".
std::string_view statusName(KnownDifference::Status status);

// The list, in the order it is tried.
const std::vector<KnownDifference>& knownDifferences();

// Returns the first known difference that explains `d`, or null: then it is a fault.
const KnownDifference* explain(const Difference& d);

}  // namespace vexlo::profile_diff
