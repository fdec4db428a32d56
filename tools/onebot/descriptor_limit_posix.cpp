// The limit of open descriptors on POSIX: getrlimit/setrlimit of RLIMIT_NOFILE.
#include <sys/resource.h>

#include "tools/onebot/descriptor_budget.h"

namespace vexlo::onebot {

std::optional<std::size_t> raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace vexlo::onebot
