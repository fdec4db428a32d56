// A plugin for the instance tests, in place of the real one, with the real one's two exports. Its
// replies tell which process and which instance answered and whether the run directory's lock was
// held during the call, and it dies on demand:
//   "count"   the number of calls this instance has had (its own state)
//   "pid"     the process id
//   "exit"    ends the process during the call
//   "locked?" "held" when another open file holds the run directory's lock, else "free"
//   anything else comes back as it is.
#include <string>

#include "host/exports.h"
#include "tests/instances/test_plugin.h"
#include "tools/run_lock/file_lock.h"
#include "tools/run_lock/run_directory_lock.h"

namespace {

long calls = 0;
std::string reply;

bool lockIsHeldElsewhere() {
  std::string error;
  const auto file = vexlo::run_lock::FileLock::open(
      vexlo::test_plugin::runDirectory() / "plugin" / vexlo::run_lock::lockFileName, error);
  if (!file) return false;
  if (!file->tryLock()) return true;
  file->unlock();
  return false;
}

}  // namespace

extern "C" {

const char* info() { return "test plugin\r\n"; }

const char* VEXLO_STDCALL plugmain(const char* message, const char*, const char*, const char*,
                                   const char*) {
  ++calls;
  const std::string text = message != nullptr ? message : "";
  if (text == "count") {
    reply = std::to_string(calls);
  } else if (text == "pid") {
    reply = std::to_string(vexlo::test_plugin::processId());
  } else if (text == "exit") {
    vexlo::test_plugin::endNow();
  } else if (text == "locked?") {
    reply = lockIsHeldElsewhere() ? "held" : "free";
  } else {
    reply = text;
  }
  return reply.c_str();
}

}  // extern "C"
