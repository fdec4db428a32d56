// `vexlo worker`: the vexlo program as one plugin instance of a host (`vexlo chat`, `vexlo onebot`),
// started by the host with a channel on its standard input and output. Not for typing: it is left
// out of the help.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "tools/commands.h"
#include "tools/instances/child_process.h"
#include "tools/instances/plugin_worker.h"

namespace vexlo::tools {

void addWorkerCommand(CLI::App& app, int& exitCode) {
  CLI::App* worker = app.add_subcommand(
      "worker", "Serve a host as one plugin instance over standard input and output");
  worker->group("");  // hidden
  worker->callback([&exitCode] {
    std::unique_ptr<instances::ByteChannel> channel = instances::takeParentChannel();
    if (!channel) {
      exitCode = 2;
      return;
    }
    const std::string prefix = "vexlo worker " + std::to_string(instances::currentProcessId()) + ": ";
    exitCode = instances::servePluginCalls(*channel, [&prefix](std::string_view line) {
      const std::string text = prefix + std::string(line) + "\n";
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
    });
  });
}

}  // namespace vexlo::tools
