// The WebSocket side of the bridge: a forward client that keeps reconnecting, or a reverse server
// that checks the token, both ending cleanly at SIGINT or SIGTERM. The only part of the bridge that
// knows the network library.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tools/onebot/bridge_log.h"
#include "tools/onebot/socket_address.h"

namespace vexlo::onebot {

struct LinkSettings {
  enum class Mode { connect, listen };
  Mode mode = Mode::connect;
  SocketAddress address;
  std::string token;                     // empty: none is sent or checked
  std::size_t frameLimit = 1024 * 1024;  // longer frames are dropped (logged), the connection stays
};

class Link {
 public:
  // Text frames, with the name of their connection: the robot's X-Self-ID in listen mode, the
  // empty text in connect mode.
  using OnFrame = std::function<void(const std::string& connection, std::string_view text)>;

  static std::unique_ptr<Link> create(LinkSettings settings, BridgeLog& log);
  virtual ~Link() = default;

  // Sends a text frame on the named connection; may be called from any thread. When there is no
  // such connection (any more), the text is dropped and logged.
  virtual void send(const std::string& connection, std::string text) = 0;

  // Runs the network on the calling thread until SIGINT or SIGTERM, handing each text frame to
  // `onFrame` on this thread. Returns false at once when it cannot listen (logged).
  virtual bool run(OnFrame onFrame) = 0;
};

}  // namespace vexlo::onebot
