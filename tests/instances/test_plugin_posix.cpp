// The test plugin on POSIX: the run directory from VEXLO_RUN_DIRECTORY, as the real plugin takes it.
#include <unistd.h>

#include <cstdlib>

#include "tests/instances/test_plugin.h"

namespace vexlo::test_plugin {

std::filesystem::path runDirectory() {
  const char* directory = std::getenv("VEXLO_RUN_DIRECTORY");
  return directory != nullptr ? directory : ".";
}

long processId() { return static_cast<long>(::getpid()); }

void endNow() { ::_exit(3); }

}  // namespace vexlo::test_plugin
