// One call of `plugmain` as a host makes it, and how it came out: the texts that go to the plugin
// and the reply that comes back, or why none came.
#pragma once

#include <string>

namespace vexlo::instances {

// The message and its context, as GBK texts (the `extra` argument is always the empty text).
struct PluginCall {
  std::string message;
  std::string chatKind;
  std::string groupId;
  std::string senderId;
};

struct CallResult {
  bool answered = false;  // the plugin returned a reply (possibly the empty text)
  std::string reply;      // when answered: the reply, GBK
  std::string failure;    // when not: why there is no reply, one line (UTF-8), already logged
};

}  // namespace vexlo::instances
