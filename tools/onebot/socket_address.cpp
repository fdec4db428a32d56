// Parsing --connect and --listen.
#include "tools/onebot/socket_address.h"

namespace vexlo::onebot {
namespace {

// Rejecting more than five digits keeps `value` from overflowing. Leading zeros pass: "08080"
// gives 8080.
bool validPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Zero is no port; "65536" passes the length test and fails here.
  return value >= 1 && value <= 65535;
}

// "HOST[:PORT][/PATH]" into its parts; `port` and `path` keep their defaults when absent.
std::optional<SocketAddress> parseAuthority(std::string_view text, std::string defaultPort,
                                            std::string defaultPath, bool portRequired) {
  SocketAddress address{std::string(), std::move(defaultPort), std::move(defaultPath)};
  // The path is cut off at the first '/' before any colon is sought, so a colon in the path or its
  // query is never taken for the port. The query stays in `path`.
  const std::size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    address.path = std::string(text.substr(slash));
    text = text.substr(0, slash);
  }
  std::string_view portText;
  bool hasPort = false;
  // Bracketed IPv6: "[::1]:6700" gives host "::1" and port "6700".
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      // Anything after ']' must be exactly ":PORT".
      if (rest.front() != ':') return std::nullopt;
      portText = rest.substr(1);
      hasPort = true;
    }
  } else {
    // Example: "localhost:3001/ws" gives host "localhost", port "3001" and path "/ws".
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
      portText = text.substr(colon + 1);
      hasPort = true;
      text = text.substr(0, colon);
    }
    address.host = std::string(text);
  }
  // An empty host (":8080", "[]") is refused.
  if (address.host.empty() || (portRequired && !hasPort)) return std::nullopt;
  if (hasPort) {
    // "host:" leaves an empty port text, which validPort refuses.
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
  // An empty default path marks "no path given" so that it can be replaced below. A listen address
  // must name its port.
  std::optional<SocketAddress> parsed = parseAuthority(address, "", std::string(), true);
  // The path is still empty only when the text had no '/' at all.
  if (parsed && parsed->path.empty()) {
    parsed->path = "/onebot/v11/ws";
    parsed->pathGiven = false;
  }
  return parsed;
}

namespace {

// The loop stops at a lone "/", so the root stays "/" and never becomes empty.
std::string_view withoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool servesPath(const SocketAddress& address, std::string_view path) {
  const std::string_view asked = withoutTrailingSlash(path);
  if (address.pathGiven) {
    // The configured path's query is dropped before comparing: a configured "/ws?x=1" answers a
    // request for "/ws/".
    return asked == withoutTrailingSlash(address.path.substr(0, address.path.find('?')));
  }
  // An empty request path stays empty after trimming, so it is matched separately.
  return asked == "/onebot/v11/ws" || asked == "/onebot/v11" || asked == "/" || asked.empty();
}

std::string servedPaths(const SocketAddress& address) {
  if (address.pathGiven) return std::string(withoutTrailingSlash(address.path.substr(0, address.path.find('?'))));
  return "/onebot/v11/ws, /onebot/v11 or /";
}

std::string shownUrl(const SocketAddress& address) {
  const std::string host =
      address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  return "ws://" + host + ":" + address.port + address.path.substr(0, address.path.find('?'));
}

}  // namespace vexlo::onebot
