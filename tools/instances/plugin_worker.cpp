// The worker's loop: load the plugin, then one request after another.
#include "tools/instances/plugin_worker.h"

#include "tools/chat/chat_platform.h"
#include "tools/chat/plugin_library.h"
#include "tools/chat/run_directory.h"
#include "tools/instances/worker_protocol.h"
#include "tools/run_lock/run_directory_lock.h"

namespace vexlo::instances {

int servePluginCalls(ByteChannel& channel, const std::function<void(std::string_view)>& note) {
  const std::optional<std::string> pluginFile = receiveText(channel);
  const std::optional<std::string> directoryText =
      pluginFile ? receiveText(channel) : std::nullopt;
  if (!directoryText) return 2;
  // The run directory: the one given (the plugin learns it before it loads), else the one the
  // plugin fixes itself, the folder of this program.
  std::filesystem::path directory = chat::pathFromUtf8(*directoryText);
  if (directory.empty()) {
    directory = executableDirectory();
  } else {
    chat::announceRunDirectory(directory);
  }
  std::string error;
  std::unique_ptr<chat::PluginLibrary> plugin =
      chat::loadPlugin(chat::pathFromUtf8(*pluginFile), error);
  if (!sendTexts(channel, {plugin ? std::string_view() : std::string_view(error)})) return 2;
  if (!plugin) return 1;

  run_lock::RunDirectoryLock lock((directory / chat::scoreBookFileInRunDirectory()).parent_path(),
                                  note);
  for (;;) {
    const std::optional<std::string> request = receiveText(channel);
    if (!request) return 0;
    std::string reply;
    if (*request == plugmainRequest) {
      std::optional<std::string> texts[4];
      for (auto& text : texts) {
        if (!(text = receiveText(channel))) return 2;
      }
      const auto held = lock.hold();
      reply = plugin->plugmain(*texts[0], *texts[1], *texts[2], *texts[3]);
    } else if (*request == infoRequest) {
      reply = plugin->info();
    } else {
      return 2;
    }
    if (!sendTexts(channel, {reply})) return 2;
  }
}

}  // namespace vexlo::instances
