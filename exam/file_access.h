// One-line access to a value of the score book or the question bank: each call composes the file's
// path anew from the run directory and goes to the file. A read of a file that is there but cannot
// be read gives the empty text (or the default) and marks the message as failed
// (RunTime::MessageFiles); from then on the message's writes are skipped, so that no value made
// from such a read is stored.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/profile_access.h"
#include "runtime/run_time.h"
#include "store/file_paths.h"

namespace vexlo {

// Reads one value and notes a failed read in the run time.
inline std::string checkedRead(RunTime& runTime, std::string_view file, std::string_view section,
                               std::string_view key, std::optional<std::string_view> defaultText) {
  ProfileRead read = readProfileEntry(*runTime.profiles, file, section, key, defaultText);
  if (read.failed() && runTime.message.failedRead.empty()) {
    runTime.message.failedRead = std::move(read.failure);
  }
  return std::move(read.value);
}

// Returns the score book's value of `key` in `section`, or the empty text when there is none.
inline std::string readScoreBook(RunTime& runTime, std::string_view section, std::string_view key) {
  return checkedRead(runTime, scoreBookPath(runTime), section, key, std::nullopt);
}

// As above, but `defaultText` when the key is missing (not when file, section or key is empty).
inline std::string readScoreBook(RunTime& runTime, std::string_view section, std::string_view key,
                                 std::string_view defaultText) {
  return checkedRead(runTime, scoreBookPath(runTime), section, key, defaultText);
}

// Makes `key` of `section` in the score book hold `value`; a failed write is silent towards the
// chat. Skipped after a failed read.
inline void writeScoreBook(RunTime& runTime, std::string_view section, std::string_view key,
                           std::string_view value) {
  if (!runTime.message.failedRead.empty()) return;
  runTime.message.written |=
      writeProfileText(*runTime.profiles, scoreBookPath(runTime), section, key, value);
}

// Makes each entry of `writes` hold its value in the score book, in their order, as one write where
// the platform allows it: the entries land together or not at all. A failed write is silent
// towards the chat. Skipped after a failed read.
inline void writeScoreBook(RunTime& runTime, std::initializer_list<ProfileValueWrite> writes) {
  if (!runTime.message.failedRead.empty()) return;
  runTime.message.written |= writeProfileTexts(*runTime.profiles, scoreBookPath(runTime),
                                               std::span(writes.begin(), writes.size()));
}

// Returns the question bank's value of `key` in `section`, or the empty text when there is none.
inline std::string readBank(RunTime& runTime, std::string_view section, std::string_view key) {
  return checkedRead(runTime, bankPath(runTime), section, key, std::nullopt);
}

// Makes `key` of `section` in the question bank hold `value`; a failed write is silent towards the
// chat. Skipped after a failed read.
inline void writeBank(RunTime& runTime, std::string_view section, std::string_view key,
                      std::string_view value) {
  if (!runTime.message.failedRead.empty()) return;
  runTime.message.written |=
      writeProfileText(*runTime.profiles, bankPath(runTime), section, key, value);
}

}  // namespace vexlo
