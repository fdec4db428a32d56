// Preparing the run directory and loading the plugin, as every host does it.
#include "tools/chat/host_setup.h"

#include <CLI/CLI.hpp>

#include <system_error>

#include "tools/chat/chat_platform.h"
#include "tools/chat/run_directory.h"

namespace vexlo::chat {

std::filesystem::path findDefaultPlugin(const std::filesystem::path& executableDirectory) {
  const std::filesystem::path beside = executableDirectory / defaultPluginName();
  const std::filesystem::path installed =
      executableDirectory.parent_path() / "lib" / "vexlo" / defaultPluginName();
  std::error_code ec;
  // The installed copy is chosen only when nothing lies beside the executable and the installed
  // file exists. When neither exists, the path beside the executable is returned so that the load
  // error names it. With an error_code, exists reports false on a failure instead of throwing.
  if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(installed, ec)) return installed;
  return beside;
}

HostSetup setUpHost(const std::string& directoryArgument, const std::string& pluginArgument,
                    bool pluginInUtf8) {
  HostSetup setup;
  std::error_code ec;
  if (!directoryArgument.empty()) {
    // --dir is refused before anything is prepared or loaded, so no plugin is set and the returned
    // setup carries only the error.
    if (!runDirectoryCanBeChosen()) {
      setup.error = "--dir is not available here: the plugin keeps its files in plugin\\ beside "
                    "vexlo.exe (" + pathText(executableDirectory()) + ")";
      return setup;
    }
    // The error_code form of absolute does not throw; on failure it leaves ec set and returns an
    // empty path.
    setup.directory = std::filesystem::absolute(pathFromArgument(directoryArgument), ec);
  } else {
    setup.directory = defaultRunDirectory();
    if (setup.directory.is_relative()) {
      setup.directory = std::filesystem::absolute(setup.directory, ec);
    }
  }
  // The second argument is true only when no --dir was given, that is, for the default run
  // directory. The third is the sample bank found relative to the executable.
  const PreparedRunDirectory prepared = prepareRunDirectory(
      setup.directory, directoryArgument.empty(), findSampleBank(executableDirectory()));
  if (!prepared.ok) {
    setup.error = prepared.error;
    return setup;
  }
  // Notes are kept only on success; a failed preparation returns before this with just the error.
  setup.notes = prepared.notes;

  // The plugin, loaded only once it can find its run directory.
  setup.pluginFile = pluginArgument.empty() ? findDefaultPlugin(executableDirectory())
                     : pluginInUtf8        ? pathFromUtf8(pluginArgument)
                                           : pathFromArgument(pluginArgument);
  setup.pluginFile = std::filesystem::absolute(setup.pluginFile, ec);
  // The run directory is announced before loadPlugin, so the plugin can already find it when it is
  // loaded.
  announceRunDirectory(setup.directory);
  // On a failed load, loadPlugin writes its reason into setup.error.
  setup.plugin = loadPlugin(setup.pluginFile, setup.error);
  return setup;
}

// The options write into the caller's strings by reference, so those strings must outlive the
// parse of `command`.
void addHostOptions(CLI::App& command, std::string& pluginArgument, std::string& directoryArgument) {
  command.add_option("--plugin", pluginArgument,
                     "The plugin library to load (default: the one beside vexlo, else the one "
                     "installed in ../lib/vexlo/)");
  command.add_option("--dir", directoryArgument,
                     "The run directory; its plugin/ folder holds the question bank and the score "
                     "book (default: a demo directory, made on first use with the sample bank; on "
                     "Windows always the folder of vexlo.exe)");
}

}  // namespace vexlo::chat
