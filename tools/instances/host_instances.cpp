// A host's instances from its options.
#include "tools/instances/host_instances.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <thread>

#include "tools/chat/chat_platform.h"
#include "tools/chat/run_directory.h"
#include "tools/instances/child_process.h"
#include "tools/instances/local_instance.h"
#include "tools/instances/worker_instance.h"

namespace vexlo::instances {

void addInstanceOptions(CLI::App& command, InstanceOptions& options) {
  command.add_flag("--shared-instance", options.sharedInstance,
                   "One plugin instance for every chat, in this process, as the old host had it: "
                   "a question answered in one group is closed in every group");
  command.add_option("--worker-idle", options.idleMinutes,
                     "Minutes without a message after which a chat's worker ends (default 30)")
      ->check(CLI::PositiveNumber);
  command.add_option("--max-workers", options.maxWorkers,
                     "Workers at most (default 64); a chat beyond them takes the worker of the "
                     "chat silent longest")
      ->check(CLI::PositiveNumber);
}

PoolSettings poolSettings(const InstanceOptions& options) {
  PoolSettings settings;
  settings.sharedInstance = options.sharedInstance;
  settings.idleTime = std::chrono::milliseconds(
      static_cast<long long>(std::llround(options.idleMinutes * 60000.0)));
  settings.maxInstances = options.maxWorkers;
  // The run directory's lock lets one call of the plugin run at a time: more workers called at
  // once than the machine has cores only wake each other (measured: 64 groups called at once
  // handled fewer messages a second than one group, two or eight at once more).
  settings.callsAtOnce = std::max<std::size_t>(2, std::thread::hardware_concurrency());
  // Often enough that a worker ends within a twentieth of its idle time, at most once a second.
  settings.sweepInterval = std::clamp(settings.idleTime / 20, std::chrono::milliseconds(1000),
                                      std::chrono::milliseconds(60000));
  return settings;
}

std::unique_ptr<InstancePool> startHostInstances(chat::HostSetup& setup,
                                                 const InstanceOptions& options,
                                                 run_lock::RunDirectoryLock& lock, Log log) {
  StartInstance start;
  if (options.sharedInstance) {
    chat::PluginLibrary& plugin = *setup.plugin;
    start = [&plugin, &lock](std::string&) -> std::unique_ptr<Instance> {
      return std::make_unique<LocalInstance>(plugin, lock);
    };
  } else {
    WorkerCommand command;
    command.program = currentProgram();
    command.plugin = setup.pluginFile;
    if (chat::runDirectoryCanBeChosen()) command.runDirectory = setup.directory;
    start = [command](std::string& error) { return startWorker(command, error); };
  }
  return std::make_unique<InstancePool>(std::move(start), poolSettings(options), std::move(log));
}

std::unique_ptr<run_lock::RunDirectoryLock> runDirectoryLock(const std::filesystem::path& directory,
                                                             Log log) {
  return std::make_unique<run_lock::RunDirectoryLock>(
      (directory / chat::scoreBookFileInRunDirectory()).parent_path(),
      [log = std::move(log)](std::string_view line) {
        if (log) log(LogLevel::error, line);
      });
}

}  // namespace vexlo::instances
