// `vexlo onebot`: plays Vexlo in real group chats through a OneBot 11 implementation. It loads the
// plugin as `vexlo chat` does, reaches the implementation over WebSocket (as a client with
// --connect, as a server with --listen), and runs until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>

#include "tools/chat/chat_platform.h"
#include "tools/chat/chat_texts.h"
#include "tools/chat/host_setup.h"
#include "tools/commands.h"
#include "tools/onebot/bridge_log.h"
#include "tools/onebot/onebot_bridge.h"
#include "tools/onebot/onebot_link.h"

namespace vexlo::tools {
namespace {

struct OnebotOptions {
  std::string plugin;
  std::string directory;
  std::string connect;
  std::string listen;
  std::string token;
  std::string trigger = "@Vexlo";
  std::string groups;
  std::string name = "card";
  bool quiet = false;
  bool verbose = false;
};

int fail(std::string_view message) {
  std::fputs(("vexlo onebot: " + std::string(message) + "\n").c_str(), stderr);
  return 1;
}

// "1,2,3" into a set of decimal ids; nothing when an entry is not one.
std::optional<std::set<std::string>> parseGroups(const std::string& list) {
  std::set<std::string> groups;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string id = list.substr(start, comma - start);
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    groups.insert(id);
    start = comma + 1;
  }
  return groups;
}

int runOnebot(const OnebotOptions& options) {
  using namespace vexlo::onebot;
  LinkSettings link;
  if (options.connect.empty() == options.listen.empty()) {
    return fail("give either --connect URL or --listen HOST:PORT[/PATH]");
  }
  if (!options.connect.empty()) {
    std::optional<SocketAddress> address = parseConnectUrl(options.connect);
    if (!address) return fail("--connect needs a URL ws://HOST:PORT[/PATH]");
    link.mode = LinkSettings::Mode::connect;
    link.address = std::move(*address);
  } else {
    std::optional<SocketAddress> address = parseListenAddress(options.listen);
    if (!address) return fail("--listen needs HOST:PORT[/PATH]");
    link.mode = LinkSettings::Mode::listen;
    link.address = std::move(*address);
  }
  link.token = options.token;
  if (link.token.empty()) {
    if (const char* token = std::getenv("VEXLO_ONEBOT_TOKEN")) link.token = token;
  }

  BridgeSettings bridge;
  // The trigger word arrives in the command line's encoding; the chat speaks UTF-8.
  bridge.rules.trigger = chat::pathText(chat::pathFromArgument(options.trigger));
  if (bridge.rules.trigger.empty()) return fail("--trigger needs a word");
  if (!options.groups.empty()) {
    bridge.rules.groups = parseGroups(options.groups);
    if (!bridge.rules.groups) return fail("--groups needs group ids separated by commas");
  }
  bridge.nameStyle = options.name == "at" ? NameStyle::at : NameStyle::card;

  chat::HostSetup setup = chat::setUpHost(options.directory, options.plugin);
  if (!setup.plugin) return fail(setup.error);
  BridgeLog log(options.quiet     ? BridgeLog::Level::quiet
                : options.verbose ? BridgeLog::Level::verbose
                                  : BridgeLog::Level::normal);
  for (const std::string& note : chat::splitLines(setup.notes)) log.info(note);
  log.info("plugin " + chat::pathText(setup.pluginFile) + ", run directory " +
           chat::pathText(setup.directory));

  std::unique_ptr<Link> network = Link::create(std::move(link), log);
  chat::PluginLibrary& plugin = *setup.plugin;
  Bridge bridgeCore(
      [&plugin](const PluginRequest& request) {
        return plugin.plugmain(request.message, request.chatKind, request.groupId,
                               request.senderId);
      },
      std::move(bridge), log,
      [&network](const std::string& connection, std::string text) {
        network->send(connection, std::move(text));
      });
  const bool ran = network->run([&bridgeCore](const std::string& connection,
                                              std::string_view text) {
    bridgeCore.onFrame(connection, text);
  });
  bridgeCore.stop();
  log.info("stopped");
  return ran ? 0 : 1;
}

}  // namespace

void addOnebotCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<OnebotOptions>();
  CLI::App* onebot = app.add_subcommand(
      "onebot",
      "Play the quiz in real group chats through a OneBot 11 implementation (WebSocket): messages "
      "that begin with the trigger word or mention the robot go to the plugin, its replies go back "
      "to the chat.");
  chat::addHostOptions(*onebot, options->plugin, options->directory);
  onebot->add_option("--connect", options->connect,
                     "Connect to the implementation's WebSocket server, ws://HOST:PORT[/PATH]; "
                     "reconnects for ever when the connection fails or drops");
  onebot->add_option("--listen", options->listen,
                     "Wait for the implementation's reverse WebSocket on HOST:PORT[/PATH] "
                     "(path /onebot/v11/ws by default)");
  onebot->add_option("--token", options->token,
                     "The access token (default: the environment variable VEXLO_ONEBOT_TOKEN)");
  onebot->add_option("--trigger", options->trigger,
                     "The word that makes a message one for Vexlo (default @Vexlo)");
  onebot->add_option("--groups", options->groups,
                     "Serve only these group chats: ids separated by commas");
  onebot->add_option("--name", options->name,
                     "How [name] shows in group chats: the sender's card (or nickname), or an @ "
                     "mention")
      ->check(CLI::IsMember({"card", "at"}));
  CLI::Option* quiet = onebot->add_flag("--quiet", options->quiet, "Log errors only");
  onebot->add_flag("--verbose", options->verbose, "Log every frame the bridge ignores, too")
      ->excludes(quiet);
  onebot->callback([options, &exitCode] { exitCode = runOnebot(*options); });
}

}  // namespace vexlo::tools
