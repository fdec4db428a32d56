// The plugin instances of a host (`vexlo chat`, `vexlo onebot`): the options every host has for
// them, and the pool those options make: a worker of this very program for each chat, or, with
// --shared-instance, the plugin the host loaded itself, called in its own process.
#pragma once

#include <cstddef>
#include <memory>

#include "tools/chat/host_setup.h"
#include "tools/instances/instance_pool.h"
#include "tools/run_lock/run_directory_lock.h"

namespace CLI {
class App;
}

namespace vexlo::instances {

struct InstanceOptions {
  bool sharedInstance = false;
  double idleMinutes = 30;     // a worker ends after so long without a message
  std::size_t maxWorkers = 64;  // workers at most; beyond, the chat silent longest loses its own
};

// Adds --shared-instance, --worker-idle MINUTES and --max-workers N to `command`.
void addInstanceOptions(CLI::App& command, InstanceOptions& options);

// The settings of the pool the options ask for.
PoolSettings poolSettings(const InstanceOptions& options);

// The instances of a host set up by chat::setUpHost (which must have loaded the plugin, and must
// outlive the pool): workers of the running program, or in the shared mode the plugin of `setup`,
// each call under `lock`, the lock of the setup's run directory (which must outlive the pool too).
std::unique_ptr<InstancePool> startHostInstances(chat::HostSetup& setup,
                                                 const InstanceOptions& options,
                                                 run_lock::RunDirectoryLock& lock, Log log);

// The lock of a host's run directory (the folder of its bank and score book); its notes (a long
// wait, a lock file that cannot be opened) go to `log` as errors, so that even a quiet log has them.
std::unique_ptr<run_lock::RunDirectoryLock> runDirectoryLock(const std::filesystem::path& directory,
                                                             Log log);

}  // namespace vexlo::instances
