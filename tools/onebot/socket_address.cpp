// Parsing --connect and --listen.
#include "tools/onebot/socket_address.h"

namespace vexlo::onebot {
namespace {

bool validPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

// "HOST[:PORT][/PATH]" into its parts; `port` and `path` keep their defaults when absent.
std::optional<SocketAddress> parseAuthority(std::string_view text, std::string defaultPort,
                                            std::string defaultPath, bool portRequired) {
  SocketAddress address{std::string(), std::move(defaultPort), std::move(defaultPath)};
  const std::size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    address.path = std::string(text.substr(slash));
    text = text.substr(0, slash);
  }
  std::string_view portText;
  bool hasPort = false;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      portText = rest.substr(1);
      hasPort = true;
    }
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
      portText = text.substr(colon + 1);
      hasPort = true;
      text = text.substr(0, colon);
    }
    address.host = std::string(text);
  }
  if (address.host.empty() || (portRequired && !hasPort)) return std::nullopt;
  if (hasPort) {
    if (!validPort(portText)) return std::nullopt;
    address.port = std::string(portText);
  }
  return address;
}

}  // namespace

std::optional<SocketAddress> parseConnectUrl(std::string_view url) {
  constexpr std::string_view scheme = "ws://";
  if (!url.starts_with(scheme)) return std::nullopt;
  return parseAuthority(url.substr(scheme.size()), "80", "/", false);
}

std::optional<SocketAddress> parseListenAddress(std::string_view address) {
  return parseAuthority(address, "", "/onebot/v11/ws", true);
}

std::string shownUrl(const SocketAddress& address) {
  const std::string host =
      address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  return "ws://" + host + ":" + address.port + address.path.substr(0, address.path.find('?'));
}

}  // namespace vexlo::onebot
