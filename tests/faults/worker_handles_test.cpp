// A host's worker inherits nothing of the host but its channel and standard error: not a descriptor
// the host (or a library in it) opened without close-on-exec, which the worker would otherwise keep
// open after the host ended (a listening socket, another worker's channel).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/faults/plugin_player.h"
#include "tools/instances/instance_pool.h"
#include "tools/instances/worker_instance.h"

namespace vexlo::faults {
namespace {

TEST(WorkerHandles, AreItsChannelAndStandardErrorAlone) {
  RunDirectory dir(10);
  int leak[2];
  ASSERT_EQ(::pipe(leak), 0);  // deliberately inheritable
  instances::WorkerCommand command;
  command.program = VEXLO_TOOL_FILE;
  command.plugin = VEXLO_PLUGIN_FILE;
  command.runDirectory = dir.path();
  long pid = -1;
  instances::PoolSettings settings;
  settings.sweepInterval = std::chrono::milliseconds(0);
  instances::InstancePool pool(
      [command](std::string& error) { return instances::startWorker(command, error); }, settings,
      [&pid](instances::LogLevel, std::string_view line) {
        const std::string started = "group 10001: started worker ";
        if (line.substr(0, started.size()) == started) {
          pid = std::stol(std::string(line.substr(started.size())));
        }
      });
  ASSERT_TRUE(pool.call(instances::PluginCall{"0", "2", "10001", "111"}).answered);
  ASSERT_GT(pid, 0);
  struct stat leaked {};
  ASSERT_EQ(::fstat(leak[0], &leaked), 0);
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    struct stat held {};
    if (::stat(entry.path().c_str(), &held) != 0) continue;
    EXPECT_FALSE(held.st_dev == leaked.st_dev && held.st_ino == leaked.st_ino)
        << "the worker holds the host's pipe as " << entry.path();
  }
  ::close(leak[0]);
  ::close(leak[1]);
}

}  // namespace
}  // namespace vexlo::faults
