// `vexlo chat`: a terminal host for the plugin. It loads the plugin through its two exports, shows
// its description, and passes each typed line to `plugmain` as the text after the trigger word.
// With standard input not a terminal it reads a script and echoes each line before its reply.
#include <CLI/CLI.hpp>

#include <chrono>
#include <iostream>
#include <memory>

#include "runtime/code_page.h"
#include "store/fixed_texts.h"
#include "tools/chat/chat_platform.h"
#include "tools/chat/chat_session.h"
#include "tools/chat/plugin_library.h"
#include "tools/chat/host_setup.h"
#include "tools/commands.h"
#include "tools/instances/host_instances.h"
#include "tools/game/game_options.h"

namespace vexlo::tools {
namespace {

struct ChatOptions {
  std::string plugin;
  std::string directory;
  instances::InstanceOptions instances;
  game::GameOptionValues game;
};

std::int64_t steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string shown(std::string_view gbk) { return gbkToUtf8(gbk).value_or(std::string()); }

int fail(std::string_view message) {
  std::cerr << "vexlo chat: " << message << "\n";
  return 1;
}

int runChat(const ChatOptions& options) {
  using namespace vexlo::chat;
  prepareTerminal();
  const bool interactive = inputIsTerminal();
  game::GameRules rules;
  if (std::optional<std::string> error = game::finishGameRules(options.game, rules)) {
    return fail(*error);
  }

  HostSetup setup = setUpHost(options.directory, options.plugin);
  if (!setup.plugin) return fail(setup.error);
  const std::filesystem::path& directory = setup.directory;
  const std::filesystem::path& pluginFile = setup.pluginFile;

  // The log of the instances and the lock: errors only, on standard error (a message that gets no
  // reply says so in the conversation too).
  const instances::Log log = [](instances::LogLevel level, std::string_view line) {
    if (level == instances::LogLevel::error) std::cerr << "vexlo chat: " << line << "\n";
  };
  const std::unique_ptr<run_lock::RunDirectoryLock> lock =
      instances::runDirectoryLock(directory, log);
  const std::unique_ptr<instances::InstancePool> pool =
      instances::startHostInstances(setup, options.instances, *lock, log);
  // At a terminal time runs by itself; in a script only /wait moves it.
  ChatSession session(*setup.plugin, *pool, options.instances.sharedInstance,
                      profileRunDirectory(directory), directory, *lock, std::move(rules),
                      interactive ? std::function<std::int64_t()>(steadyMilliseconds) : nullptr);
  std::string banner = session.description();
  if (interactive) {
    banner += "\n" + setup.notes;
    banner += "Vexlo chat: you play the quiz as a member of a chat group.\n";
    banner += "  plugin:        " + pathText(pluginFile) + "\n";
    banner += "  run directory: " + pathText(directory) +
              " (question bank and score book in plugin/)\n";
    banner += options.instances.sharedInstance
                  ? "  instances:     one for every chat, in this process (--shared-instance)\n"
                  : "  instances:     each group its own (a worker process), private chats one\n";
    banner += session.whoAmI() + "\n";
    banner += "Type " + shown(texts::drawCommand) + " for a question, then your answer.\n";
    banner += "  " + shown(texts::hintCommand) + " shows the answer, " + shown(texts::listCommand) +
              " lists the categories, " + shown(texts::helpCommand) + " the plugin's commands.\n";
    banner += "Type /help for the host's commands, /rules for the game rules, /quit to leave.\n";
  } else if (!setup.notes.empty()) {
    std::cerr << setup.notes;
  }
  writeOutput(banner);

  for (;;) {
    if (interactive) writeOutput(session.prompt());
    std::optional<std::string> line;
    if (interactive) {
      // What the game posts while the user is at the prompt appears there, with the prompt again.
      TypedInput input;
      while ((input = waitForInputLine(session.untilNextEvent())).kind == TypedInput::Kind::timeout) {
        const std::string posted = session.runClock();
        if (!posted.empty()) writeOutput("\n" + posted + session.prompt());
      }
      if (input.kind == TypedInput::Kind::line) line = std::move(input.text);
    } else {
      line = readInputLine();
    }
    if (!line) {
      if (interactive) writeOutput("\n");
      break;
    }
    if (!interactive) writeOutput(session.prompt() + *line + "\n");
    const ChatSession::Outcome outcome = session.handle(*line);
    writeOutput(outcome.output);
    if (outcome.quit) break;
  }
  return 0;
}

}  // namespace

void addChatCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<ChatOptions>();
  CLI::App* chat = app.add_subcommand(
      "chat",
      "Play the quiz in the terminal: each line you type goes to the plugin as a chat message "
      "after @Vexlo, and its reply is shown. With input from a file or pipe, each line is echoed "
      "before its reply.");
  chat::addHostOptions(*chat, options->plugin, options->directory);
  instances::addInstanceOptions(*chat, options->instances);
  game::addGameOptions(*chat, options->game, game::terminalDefaults);
  chat->callback([options, &exitCode] { exitCode = runChat(*options); });
}

}  // namespace vexlo::tools
