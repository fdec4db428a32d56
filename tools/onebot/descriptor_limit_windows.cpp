// The limit of open descriptors on Windows: sockets are handles, which count against no such limit.
#include "tools/onebot/descriptor_budget.h"

namespace vexlo::onebot {

std::optional<std::size_t> raiseDescriptorLimit() { return std::nullopt; }

}  // namespace vexlo::onebot
