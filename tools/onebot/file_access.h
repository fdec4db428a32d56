// Who may read a file: for the warning about a token in a config file that others can read.
#pragma once

#include <filesystem>

namespace vexlo::onebot {

// Whether users other than the file's owner and group may read `file` (POSIX: the "others" read
// bit). Always false on Windows, whose files carry access lists instead.
bool readableByOthers(const std::filesystem::path& file);

}  // namespace vexlo::onebot
