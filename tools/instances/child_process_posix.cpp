// Processes and pipes on POSIX: posix_spawn, and a connected pair of stream sockets as the pipe
// (a pipe in both directions, whose host end writes with MSG_NOSIGNAL, so that a worker that died
// costs a failed write rather than a SIGPIPE to the host). A child inherits only its own end, as its
// standard input and output, and standard error.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "tools/instances/child_process.h"

extern char** environ;

namespace vexlo::instances {
namespace {

std::string statusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

bool writeAll(int fd, std::string_view bytes, bool socket) {
  while (!bytes.empty()) {
    const ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                             : ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool readAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The worker's end: the descriptors that were its standard input and output.
class ParentChannel : public ByteChannel {
 public:
  ParentChannel(int in, int out) : in_(in), out_(out) {}
  ~ParentChannel() override {
    ::close(in_);
    ::close(out_);
  }
  bool write(std::string_view bytes) override { return writeAll(out_, bytes, false); }
  bool read(char* data, std::size_t size) override { return readAll(in_, data, size); }

 private:
  int in_, out_;
};

}  // namespace

struct ChildProcess::Native {
  pid_t pid = -1;
  int channel = -1;
  std::optional<std::string> end;  // once reaped
};

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}

ChildProcess::~ChildProcess() { finish(); }

std::unique_ptr<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments,
                                                  std::string& error) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::string("no channel: ") + std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made for the child lose close-on-exec; the original closes with the exec.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  // And nothing else, not even what a library of the host opened without close-on-exec (a
  // listening socket held by a worker would outlive the host).
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> words;
  words.push_back(program.string());
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, words[0].c_str(), &actions, &attributes, argv.data(),
                                   environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[1]);
  if (failed != 0) {
    ::close(ends[0]);
    error = "cannot start " + words[0] + ": " + std::strerror(failed);
    return nullptr;
  }
  auto native = std::make_unique<Native>();
  native->pid = pid;
  native->channel = ends[0];
  return std::make_unique<ChildProcess>(std::move(native));
}

bool ChildProcess::write(std::string_view bytes) {
  return native_->channel >= 0 && writeAll(native_->channel, bytes, true);
}

bool ChildProcess::read(char* data, std::size_t size) {
  return native_->channel >= 0 && readAll(native_->channel, data, size);
}

std::optional<std::string> ChildProcess::ended() {
  if (!native_->end) {
    int status = 0;
    if (::waitpid(native_->pid, &status, WNOHANG) == native_->pid) native_->end = statusText(status);
  }
  return native_->end;
}

std::string ChildProcess::finish() {
  if (native_->channel >= 0) {
    ::close(native_->channel);
    native_->channel = -1;
  }
  // A worker whose channel closed ends within milliseconds; look often at first, then less.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int look = 0; !ended(); ++look) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(native_->pid, SIGKILL);
      int status = 0;
      while (::waitpid(native_->pid, &status, 0) < 0 && errno == EINTR) {
      }
      native_->end = statusText(status);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(look < 20 ? 200 : 10000));
  }
  return *native_->end;
}

long ChildProcess::id() const { return static_cast<long>(native_->pid); }

std::unique_ptr<ByteChannel> takeParentChannel() {
  const int in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  const int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (in < 0 || out < 0) return nullptr;
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nothing >= 0) {
    ::dup2(nothing, STDIN_FILENO);
    ::close(nothing);
  }
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  return std::make_unique<ParentChannel>(in, out);
}

std::filesystem::path currentProgram() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

long currentProcessId() { return static_cast<long>(::getpid()); }

}  // namespace vexlo::instances
