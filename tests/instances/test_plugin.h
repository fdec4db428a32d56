// What the test plugin needs from the system, one implementation file per platform
// (test_plugin_posix.cpp, test_plugin_windows.cpp).
#pragma once

#include <filesystem>

namespace vexlo::test_plugin {

// The run directory, as the real plugin finds it.
std::filesystem::path runDirectory();

// This process's id.
long processId();

// Ends the process at once, as the plugin's fatal fault does, with exit status 3.
[[noreturn]] void endNow();

}  // namespace vexlo::test_plugin
