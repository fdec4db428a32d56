// What every host of the plugin does before the first message: choose and prepare the run directory
// (the chosen one, or the default one, made when missing, with the sample bank), tell the plugin
// about it, and load the plugin (the chosen file, or the one found by findDefaultPlugin).
// Shared by `vexlo chat` and `vexlo onebot`.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tools/chat/plugin_library.h"

namespace CLI {
class App;
}

namespace vexlo::chat {

struct HostSetup {
  std::unique_ptr<PluginLibrary> plugin;  // null when the setup failed
  std::string error;                      // when it failed: one line
  std::string notes;                      // what was done to the run directory, one line each
  std::filesystem::path directory;        // the run directory
  std::filesystem::path pluginFile;       // the plugin that was loaded
};

// `directoryArgument` and `pluginArgument` are the command line's texts, empty when not given
// (`pluginInUtf8`: the plugin's is UTF-8, as a config file gives it). A chosen directory must
// exist; on Windows none can be chosen (the plugin keeps its files beside the executable), which is
// an error that says so.
HostSetup setUpHost(const std::string& directoryArgument, const std::string& pluginArgument,
                    bool pluginInUtf8 = false);

// The plugin loaded when none is chosen: the one beside the vexlo executable (as the build and the
// Windows package put it), else the one an installation keeps in lib/vexlo/ beside the
// executable's folder (/usr/lib/vexlo/ for /usr/bin/vexlo).
std::filesystem::path findDefaultPlugin(const std::filesystem::path& executableDirectory);

// Adds the options --plugin and --dir, which every host command has, to `command`.
void addHostOptions(CLI::App& command, std::string& pluginArgument, std::string& directoryArgument);

}  // namespace vexlo::chat
