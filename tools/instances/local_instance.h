// The plugin loaded in the host's own process, as the one instance of the shared mode: every chat
// meets one current question, as in the old host. Each call holds the run directory's lock. It
// never ends by itself: a fatal fault of the plugin ends the host with it, as it did there.
#pragma once

#include <memory>

#include "tools/chat/plugin_library.h"
#include "tools/instances/instance.h"
#include "tools/run_lock/run_directory_lock.h"

namespace vexlo::instances {

class LocalInstance : public Instance {
 public:
  // Both must outlive the instance.
  LocalInstance(chat::PluginLibrary& plugin, run_lock::RunDirectoryLock& lock)
      : plugin_(plugin), lock_(lock) {}

  std::optional<std::string> call(const PluginCall& call, std::string&) override {
    const auto held = lock_.hold();
    return plugin_.plugmain(call.message, call.chatKind, call.groupId, call.senderId);
  }
  bool ended(std::string&) override { return false; }
  std::string name() const override { return "the plugin in this process"; }

 private:
  chat::PluginLibrary& plugin_;
  run_lock::RunDirectoryLock& lock_;
};

}  // namespace vexlo::instances
