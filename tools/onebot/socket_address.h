// The addresses of the two ways to reach a OneBot 11 implementation: the URL of its WebSocket
// server (--connect) and the address the bridge listens on (--listen).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexlo::onebot {

struct SocketAddress {
  std::string host;  // a name or an IP address, without brackets
  std::string port;  // decimal
  std::string path;  // begins with "/"; may carry a query
  bool pathGiven = true;  // false when `path` is the default of --listen
};

// "ws://HOST:PORT[/PATH]" (path "/" when none). Port 80 when none is given. Nothing when the text
// is no such URL (another scheme, an empty host, a port that is not 1 to 65535).
std::optional<SocketAddress> parseConnectUrl(std::string_view url);

// "HOST:PORT[/PATH]" (path "/onebot/v11/ws" when none); an IPv6 host in brackets.
std::optional<SocketAddress> parseListenAddress(std::string_view address);

// Whether the server listening at `address` answers a request for `path` (without its query): with
// the default path, "/onebot/v11/ws", "/onebot/v11" and "/" (NapCat's URL without a path), each
// with or without a trailing slash; with a path given, that path with or without a trailing slash.
bool servesPath(const SocketAddress& address, std::string_view path);

// The paths `servesPath` answers, for the log: e.g. "/onebot/v11/ws, /onebot/v11 or /".
std::string servedPaths(const SocketAddress& address);

// "ws://HOST:PORT/PATH" without the query (which may hold a token), for the log.
std::string shownUrl(const SocketAddress& address);

}  // namespace vexlo::onebot
