// The test plugin on Windows: the run directory is the folder of the program that loaded it.
#include <windows.h>

#include <string>

#include "tests/instances/test_plugin.h"

namespace vexlo::test_plugin {

std::filesystem::path runDirectory() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length < path.size() ? length : 0);
  return std::filesystem::path(path).parent_path();
}

long processId() { return static_cast<long>(GetCurrentProcessId()); }

void endNow() { ExitProcess(3); }

}  // namespace vexlo::test_plugin
