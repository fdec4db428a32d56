// For tests of what a process does when it has no file descriptor left.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

namespace vexlo {

// Makes every later open of the calling process fail with EMFILE (too many open files): the
// limit on descriptors becomes the lowest free one.
inline void useUpDescriptors() {
  const int lowest = ::dup(STDIN_FILENO);
  ::close(lowest);
  const struct rlimit none = {static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
  ::setrlimit(RLIMIT_NOFILE, &none);
}

}  // namespace vexlo
