// `vexlo chat`: a terminal host for the plugin. It loads the plugin through its two exports, shows
// its description, and passes each typed line to `plugmain` as the text after the trigger word.
// With standard input not a terminal it reads a script and echoes each line before its reply.
#include <CLI/CLI.hpp>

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

namespace vexlo::tools {
namespace {

struct ChatOptions {
  std::string plugin;
  std::string directory;
  instances::InstanceOptions instances;
};

std::string shown(std::string_view gbk) { return gbkToUtf8(gbk).value_or(std::string()); }

int fail(std::string_view message) {
  std::cerr << "vexlo chat: " << message << "\n";
  return 1;
}

int runChat(const ChatOptions& options) {
  using namespace vexlo::chat;
  prepareTerminal();
  const bool interactive = inputIsTerminal();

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
  ChatSession session(*setup.plugin, *pool, profileRunDirectory(directory), *lock);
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
    banner += "Type /help for the host's commands, /quit to leave.\n";
  } else if (!setup.notes.empty()) {
    std::cerr << setup.notes;
  }
  writeOutput(banner);

  for (;;) {
    if (interactive) writeOutput(session.prompt());
    std::optional<std::string> line = readInputLine();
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
  chat->callback([options, &exitCode] { exitCode = runChat(*options); });
}

}  // namespace vexlo::tools
