// Who may read a file on POSIX: its mode bits.
#include <sys/stat.h>

#include "tools/onebot/file_access.h"

namespace vexlo::onebot {

bool readableByOthers(const std::filesystem::path& file) {
  struct stat status {};
  return stat(file.c_str(), &status) == 0 && (status.st_mode & S_IROTH) != 0;
}

}  // namespace vexlo::onebot
