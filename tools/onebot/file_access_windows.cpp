// Who may read a file on Windows: its access list, which this check leaves to the admin.
#include "tools/onebot/file_access.h"

namespace vexlo::onebot {

bool readableByOthers(const std::filesystem::path&) { return false; }

}  // namespace vexlo::onebot
