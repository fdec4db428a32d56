// The WebSocket side of the bridge: a forward client that keeps reconnecting (waiting longer after
// each attempt that delivered no event), or a reverse server that checks the token and keeps each
// robot's connections by role (Universal, or API and Event), safe on an open port (a bounded number
// of connections that have not finished their handshake, a reserve of descriptors the network may
// not use, a bounded log of refusals, a bounded queue per connection); both end cleanly at SIGINT
// or SIGTERM. The only part of the bridge that knows the network library.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/onebot/bridge_log.h"
#include "tools/onebot/onebot_frame.h"
#include "tools/onebot/socket_address.h"

namespace vexlo::onebot {

struct LinkSettings {
  enum class Mode { connect, listen };
  Mode mode = Mode::connect;
  SocketAddress address;
  std::string token;                     // empty: none is sent or checked
  std::size_t frameLimit = 1024 * 1024;  // longer frames are dropped (logged), the connection stays
  // The process's limit of open descriptors (nothing: none), of which the network side leaves
  // DescriptorBudget::reserve to the plugin.
  std::optional<std::size_t> descriptorLimit;
};

class Link {
 public:
  // Text frames, with the name of their robot: its X-Self-ID in listen mode, the empty text in
  // connect mode. The outcome tells whether the frame was an event (in connect mode, the first
  // event ends a run of failed attempts) or the implementation's refusal (logged).
  using OnFrame = std::function<FrameOutcome(const std::string& robot, std::string_view text)>;

  static std::unique_ptr<Link> create(LinkSettings settings, BridgeLog& log);
  virtual ~Link() = default;

  // Sends a text frame to the named robot, on its API connection, else its Universal one; may be
  // called from any thread. When it has no such connection (any more), the text is dropped and
  // logged.
  virtual void send(const std::string& robot, std::string text) = 0;

  // Runs the network on the calling thread until SIGINT or SIGTERM, handing each text frame to
  // `onFrame` on this thread. Returns false at once when it cannot listen (logged).
  virtual bool run(OnFrame onFrame) = 0;
};

}  // namespace vexlo::onebot
