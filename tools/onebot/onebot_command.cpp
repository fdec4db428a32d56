// `vexlo onebot`: plays Vexlo in real group chats through a OneBot 11 implementation. It loads the
// plugin as `vexlo chat` does, reaches the implementation over WebSocket (as a client with
// --connect, as a server with --listen), and runs until SIGINT or SIGTERM. Every option can also
// stand in the file of --config (TOML or INI, read by CLI11: `listen = "127.0.0.1:6700"`); the
// command line overrides the file, and the file the environment variable of the token.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include "tools/chat/chat_platform.h"
#include "tools/chat/chat_texts.h"
#include "tools/chat/host_setup.h"
#include "tools/commands.h"
#include "tools/onebot/bridge_log.h"
#include "tools/onebot/descriptor_budget.h"
#include "tools/onebot/file_access.h"
#include "tools/onebot/onebot_bridge.h"
#include "tools/onebot/onebot_link.h"

namespace vexlo::tools {
namespace {

struct OnebotOptions {
  std::string config;
  bool configHoldsToken = false;  // the config file sets the token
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
  if (options.quiet && options.verbose) return fail("give --quiet or --verbose, not both");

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
  if (options.configHoldsToken && onebot::readableByOthers(chat::pathFromArgument(options.config))) {
    log.error("warning: the config file " + options.config +
              " holds the token and other users may read it (chmod 600 it)");
  }
  // The plugin's own file accesses must never fail for the bridge's sockets.
  link.descriptorLimit = raiseDescriptorLimit();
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
  const bool ran = network->run([&bridgeCore](const std::string& robot, std::string_view text) {
    return bridgeCore.onFrame(robot, text);
  });
  bridgeCore.stop();
  log.info("stopped");
  return ran ? 0 : 1;
}

// The options of `vexlo onebot`, one group each. Each option is also a key of the --config file.
void addConnectionOptions(CLI::App& command, OnebotOptions& options) {
  command.add_option("--connect", options.connect,
                     "Connect to the implementation's WebSocket server, ws://HOST:PORT[/PATH]; "
                     "reconnects for ever when the connection fails or drops")
      ->group("Connection");
  command.add_option("--listen", options.listen,
                     "Wait for the implementation's reverse WebSocket on HOST:PORT[/PATH] "
                     "(by default the paths /onebot/v11/ws, /onebot/v11 and /)")
      ->group("Connection");
  command.add_option("--token", options.token,
                     "The access token (also from the environment variable VEXLO_ONEBOT_TOKEN)")
      ->group("Connection");
}

void addChatOptions(CLI::App& command, OnebotOptions& options) {
  command.add_option("--trigger", options.trigger,
                     "The word that makes a message one for Vexlo (default @Vexlo)")
      ->group("Chat");
  command.add_option("--groups", options.groups,
                     "Serve only these group chats: ids separated by commas")
      ->group("Chat");
  command.add_option("--name", options.name,
                     "How [name] shows in group chats: the sender's card (or nickname), or an @ "
                     "mention")
      ->check(CLI::IsMember({"card", "at"}))
      ->group("Chat");
}

void addLogOptions(CLI::App& command, OnebotOptions& options) {
  CLI::Option* quiet = command.add_flag("--quiet", options.quiet, "Log errors only")->group("Log");
  command.add_flag("--verbose", options.verbose, "Log every frame the bridge ignores, too")
      ->excludes(quiet)
      ->group("Log");
}

// Every option of the command, on `command` (the command itself, or the reader of a config file).
void addOptions(CLI::App& command, OnebotOptions& options) {
  chat::addHostOptions(command, options.plugin, options.directory);
  addConnectionOptions(command, options);
  addChatOptions(command, options);
  addLogOptions(command, options);
}

// Takes the options of the config file `file` that the command line did not give: every option of
// `command` is a key of the file. CLI11 reads the file, with a reader that has the same options;
// a key that names no option is an error. Returns an error text, empty when all went well;
// `holdsToken` tells whether the file sets the token.
std::string takeConfigFile(CLI::App& command, const std::string& file, bool& holdsToken) {
  std::ifstream input(chat::pathFromArgument(file));
  if (!input) return "cannot read the config file " + file;
  OnebotOptions read;
  CLI::App reader;
  addOptions(reader, read);
  reader.allow_config_extras(CLI::config_extras_mode::error);
  try {
    reader.parse_from_stream(input);
  } catch (const CLI::Error& error) {
    return "the config file " + file + ": " + error.what();
  }
  holdsToken = !read.token.empty();
  for (const CLI::Option* option : reader.get_options()) {
    CLI::Option* target = command.get_option_no_throw(option->get_name());
    if (option->count() == 0 || !target || target->count() > 0) continue;
    target->add_result(option->results());
    target->run_callback();
  }
  return std::string();
}

}  // namespace

void addOnebotCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<OnebotOptions>();
  CLI::App* onebot = app.add_subcommand(
      "onebot",
      "Play the quiz in real group chats through a OneBot 11 implementation (WebSocket): messages "
      "that begin with the trigger word or mention the robot go to the plugin, its replies go back "
      "to the chat.");
  onebot->add_option("--config", options->config,
                      "Read the options from this file (TOML or INI: one line KEY = VALUE per "
                      "option, the option's long name without dashes, e.g. listen = "
                      "\"127.0.0.1:6700\"); the command line overrides it")
      ->group("Configuration");
  addOptions(*onebot, *options);
  onebot->callback([onebot, options, &exitCode] {
    if (!options->config.empty()) {
      if (const std::string error = takeConfigFile(*onebot, options->config, options->configHoldsToken);
          !error.empty()) {
        exitCode = fail(error);
        return;
      }
    }
    exitCode = runOnebot(*options);
  });
}

}  // namespace vexlo::tools
