// The platform's processes and pipes, as a host's workers need them: a child process of ours with a
// byte channel to its standard input and output, and the worker's view of that channel. One
// implementation file per platform (child_process_posix.cpp: posix_spawn and a socket pair;
// child_process_windows.cpp: CreateProcessW and anonymous pipes); nothing above this header knows
// which.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/instances/byte_channel.h"

namespace vexlo::instances {

// A child process that reads the channel as its standard input and writes it as its standard output.
// Its standard error is this process's. It inherits nothing else of ours (no other worker's channel,
// no lock file), and it runs in a process group of its own, so that a Ctrl+C at the terminal reaches
// the host alone, which ends its workers in order. One thread at a time may use it.
class ChildProcess : public ByteChannel {
 public:
  // Starts `program` with `arguments` (UTF-8, not counting the program itself). On failure returns
  // null with the system's reason in `error`.
  static std::unique_ptr<ChildProcess> start(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments,
                                             std::string& error);

  ~ChildProcess() override;  // finish()

  bool write(std::string_view bytes) override;
  bool read(char* data, std::size_t size) override;

  // How the child ended ("exit status 3", "killed by signal 9"), or nothing while it runs. Does
  // not wait.
  std::optional<std::string> ended();

  // Ends the child when it still runs: closes the channel (which asks a worker to end), waits up to
  // five seconds, then kills it. Returns how it ended.
  std::string finish();

  // The system's process id.
  long id() const;

  struct Native;  // the platform's handles
  explicit ChildProcess(std::unique_ptr<Native> native);

 private:
  std::unique_ptr<Native> native_;
};

// The worker's side: makes this process the worker of the process that started it and returns the
// channel to it, that is this process's standard input and output. Nothing else in the process
// reads or writes them from now on: standard output goes to standard error instead. On Windows the
// system is also told to show no dialog when the process fails. Null when there is no channel.
std::unique_ptr<ByteChannel> takeParentChannel();

// The file of the running program.
std::filesystem::path currentProgram();

// This process's id.
long currentProcessId();

}  // namespace vexlo::instances
