// A plugin instance: a loaded plugin with its own process-wide state (its current question), called
// one message at a time. A worker process of ours is one (worker_instance.h); the plugin loaded in
// the host's own process is another (local_instance.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/instances/plugin_call.h"

namespace vexlo::instances {

class Instance {
 public:
  // Ends the instance; for a worker: asks it to end, waits a moment, and kills it if it stays.
  virtual ~Instance() = default;

  // Calls `plugmain` and returns a copy of the reply (GBK; a null reply is the empty text). Returns
  // nothing when the instance could not answer (its process ended during the call, or the channel
  // to it broke), with a few words on why in `failure`; it is not called again then.
  virtual std::optional<std::string> call(const PluginCall& call, std::string& failure) = 0;

  // Whether the instance has ended by itself while it waited for a call (its process exited or was
  // killed), with how in `how`. Does not wait.
  virtual bool ended(std::string& how) = 0;

  // What the log calls it, such as "worker 4711".
  virtual std::string name() const = 0;
};

// Starts a new instance, or returns null with a one-line reason in `error`.
using StartInstance = std::function<std::unique_ptr<Instance>(std::string& error)>;

}  // namespace vexlo::instances
