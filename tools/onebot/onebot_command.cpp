// `vexlo onebot`: plays Vexlo in real group chats through a OneBot 11 implementation. It loads the
// plugin as `vexlo chat` does, runs each group's messages through a plugin instance of its own (or
// one for all with --shared-instance) under the game rules of its options, reaches the
// implementation over WebSocket (as a client with --connect, as a server with --listen), and runs
// until SIGINT or SIGTERM. Every option can also stand in the file of --config (TOML or INI, read
// by CLI11: `listen = "127.0.0.1:6700"`, UTF-8 on every platform); the command line overrides the
// file, and the file the environment variable of the token.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include "runtime/platform.h"
#include "tools/chat/chat_platform.h"
#include "tools/chat/chat_texts.h"
#include "tools/chat/host_setup.h"
#include "tools/chat/run_directory.h"
#include "tools/commands.h"
#include "tools/game/game_options.h"
#include "tools/game/score_book_source.h"
#include "tools/instances/host_instances.h"
#include "tools/onebot/alarm_clock.h"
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
  instances::InstanceOptions instances;
  game::GameOptionValues game;
  // The options whose values come from the config file: UTF-8 there, in the command line's
  // encoding when given there.
  std::set<const CLI::Option*> fromFile;
  const CLI::Option* triggerOption = nullptr;
  const CLI::Option* pluginOption = nullptr;
};

// A text option's value as UTF-8.
std::string optionText(const OnebotOptions& options, const CLI::Option* option,
                       const std::string& value) {
  return options.fromFile.contains(option) ? value
                                           : chat::pathText(chat::pathFromArgument(value));
}

// One line for the log on how the plugin instances serve the chats.
std::string instancesLine(const instances::InstanceOptions& options) {
  if (options.sharedInstance) return "one plugin instance for every chat, in this process";
  std::string idle = std::to_string(options.idleMinutes);
  idle.erase(idle.find_last_not_of('0') + 1);
  if (idle.ends_with('.')) idle.pop_back();
  return "each group its own plugin instance (a worker process; at most " +
         std::to_string(options.maxWorkers) + ", each ended after " + idle +
         " min without a message), private chats one";
}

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
  // The trigger word arrives in the command line's encoding (or the file's UTF-8); the chat speaks
  // UTF-8.
  bridge.rules.trigger = optionText(options, options.triggerOption, options.trigger);
  if (bridge.rules.trigger.empty()) return fail("--trigger needs a word");
  if (std::optional<std::string> error = game::finishGameRules(options.game, bridge.game)) {
    return fail(*error);
  }
  bridge.sharedInstance = options.instances.sharedInstance;
  bridge.queueLimit = instances::poolSettings(options.instances).waitingLimit;
  if (!options.groups.empty()) {
    bridge.rules.groups = parseGroups(options.groups);
    if (!bridge.rules.groups) return fail("--groups needs group ids separated by commas");
  }
  bridge.nameStyle = options.name == "at" ? NameStyle::at : NameStyle::card;

  chat::HostSetup setup = chat::setUpHost(options.directory, options.plugin,
                                          options.fromFile.contains(options.pluginOption));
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
  log.info(instancesLine(options.instances));
  for (const std::string& line : chat::splitLines(game::describeRules(bridge.game))) {
    if (!line.empty()) log.info("game rules: " + line);
  }

  const instances::Log poolLog = [&log](instances::LogLevel level, std::string_view line) {
    switch (level) {
      case instances::LogLevel::error: log.error(line); break;
      case instances::LogLevel::info: log.info(line); break;
      case instances::LogLevel::detail: log.detail(line); break;
    }
  };
  const std::unique_ptr<run_lock::RunDirectoryLock> lock =
      instances::runDirectoryLock(setup.directory, poolLog);
  const std::unique_ptr<instances::InstancePool> pool =
      instances::startHostInstances(setup, options.instances, *lock, poolLog);
  game::LockedScoreBook book(
      std::make_unique<game::ScoreBookFile>(platformProfileFiles(),
                                            chat::profileRunDirectory(setup.directory),
                                            setup.directory / chat::scoreBookFileInRunDirectory()),
      *lock);

  std::unique_ptr<Link> network = Link::create(std::move(link), log);
  AlarmClock alarm;
  Bridge bridgeCore(
      *pool, book, std::move(bridge), log,
      [&network](const std::string& connection, std::string text) {
        network->send(connection, std::move(text));
      },
      &AlarmClock::now, [&alarm](std::optional<std::int64_t> at) { alarm.set(at); });
  alarm.start([&bridgeCore] { bridgeCore.tick(); });
  const bool ran = network->run([&bridgeCore](const std::string& robot, std::string_view text) {
    return bridgeCore.onFrame(robot, text);
  });
  alarm.stop();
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
  options.triggerOption =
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
  options.pluginOption = command.get_option("--plugin");
  addConnectionOptions(command, options);
  addChatOptions(command, options);
  addLogOptions(command, options);
  instances::addInstanceOptions(command, options.instances);
  game::addGameOptions(command, options.game, game::chatRobotDefaults);
}

// Takes the options of the config file `file` that the command line did not give: every option of
// `command` is a key of the file. CLI11 reads the file, with a reader that has the same options;
// a key that names no option is an error. Returns an error text, empty when all went well;
// `holdsToken` tells whether the file sets the token, `taken` receives the options of `command`
// whose values came from the file.
std::string takeConfigFile(CLI::App& command, const std::string& file, bool& holdsToken,
                           std::set<const CLI::Option*>& taken) {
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
    taken.insert(target);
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
      if (const std::string error = takeConfigFile(*onebot, options->config,
                                                   options->configHoldsToken, options->fromFile);
          !error.empty()) {
        exitCode = fail(error);
        return;
      }
    }
    options->game.givenInUtf8 = options->fromFile;
    exitCode = runOnebot(*options);
  });
}

}  // namespace vexlo::tools
