// The worker's side of a plugin instance (`vexlo worker`): serves the host that started it over the
// channel of worker_protocol.h, one call at a time, holding the run directory's lock around each
// call of `plugmain`.
#pragma once

#include <functional>
#include <string_view>

#include "tools/instances/byte_channel.h"

namespace vexlo::instances {

// Reads the plugin file and run directory, loads the plugin (telling it the run directory first,
// where one is given), answers whether that worked, then answers each request until the host
// closes the channel. `note` takes the lines for the log (a long wait for the lock, a lock file
// that cannot be opened). Returns the exit status: 0 when the host closed the channel, 1 when the
// plugin could not be loaded, 2 on a broken channel or a request it does not know.
int servePluginCalls(ByteChannel& channel, const std::function<void(std::string_view)>& note);

}  // namespace vexlo::instances
