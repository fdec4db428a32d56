// A plugin instance in a worker process: the vexlo program run as `vexlo worker` (a command the
// hosts use and users never type), which loads the plugin through its two exports, as a host
// does, and answers calls over its standard input and output (worker_protocol.h), holding the run
// directory's lock for each whole call of `plugmain`.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/instances/instance.h"

namespace vexlo::instances {

struct WorkerCommand {
  std::filesystem::path program;                 // the vexlo program
  std::vector<std::string> arguments{"worker"};  // what makes it a worker
  std::filesystem::path plugin;                  // the plugin file
  std::filesystem::path runDirectory;  // empty where the plugin fixes it itself (Windows)
};

// Starts a worker and waits until it has loaded the plugin. On failure returns null with the reason
// in `error`: the program could not start, or (in the worker's own words) the plugin could not be
// loaded. Its name in the log is "worker <process id>".
std::unique_ptr<Instance> startWorker(const WorkerCommand& command, std::string& error);

}  // namespace vexlo::instances
