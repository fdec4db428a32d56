// The run-time services one message uses: where the files are, how they are reached, the clock and
// the random numbers. The plugin keeps one RunTime for the process; tests build their own over a
// temporary run directory and a fake clock, with real files.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/platform.h"
#include "runtime/random.h"

namespace vexlo {

// Where a line for the person who runs the host goes (platformReportLine).
using ReportLine = std::function<void(std::string_view)>;

struct RunTime {
  std::string runDirectory;          // the host's directory, GBK, no trailing separator
  ProfileFiles* profiles = nullptr;  // never null once set up
  MillisecondClock clock;            // milliseconds since system start, modulo 2^32
  RandomSource random;
  ReportLine report;                 // none: lines are dropped

  // What the current message has met in the files so far (exam/file_access.h); the dispatcher
  // starts it afresh with each message (exam/handle_message.h).
  struct MessageFiles {
    // Why the first read that failed for another reason than absence (the file is there but could
    // not be read) failed, or empty. While it is set the message writes nothing.
    std::string failedRead;
    bool written = false;  // a write of the message has changed a file
  } message;

  // Returns a fresh copy of the run directory.
  std::string getRunDirectory() const { return runDirectory; }
};

}  // namespace vexlo
