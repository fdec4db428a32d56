// The host's end of a worker: the child process, the opening exchange, and the calls.
#include "tools/instances/worker_instance.h"

#include "tools/instances/child_process.h"
#include "tools/instances/worker_protocol.h"

namespace vexlo::instances {
namespace {

// Copies the path's UTF-8 bytes into a plain string, because std::u8string holds char8_t while the
// protocol sends ordinary char text.
std::string utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class WorkerInstance : public Instance {
 public:
  explicit WorkerInstance(std::unique_ptr<ChildProcess> child) : child_(std::move(child)) {}

  // Sends the request word and the four texts in one write, then waits for the single reply text;
  // if the write fails or no reply comes, the reply stays empty and the text finish() gives
  // becomes the failure.
  std::optional<std::string> call(const PluginCall& call, std::string& failure) override {
    std::optional<std::string> reply;
    if (sendTexts(*child_, {plugmainRequest, call.message, call.chatKind, call.groupId,
                            call.senderId})) {
      reply = receiveText(*child_);
    }
    if (!reply) failure = child_->finish();
    return reply;
  }

  // Fills `how` only when the child has ended; otherwise it is left untouched.
  bool ended(std::string& how) override {
    const std::optional<std::string> end = child_->ended();
    if (end) how = *end;
    return end.has_value();
  }

  std::string name() const override { return "worker " + std::to_string(child_->id()); }

 private:
  std::unique_ptr<ChildProcess> child_;
};

}  // namespace

std::unique_ptr<Instance> startWorker(const WorkerCommand& command, std::string& error) {
  std::unique_ptr<ChildProcess> child =
      ChildProcess::start(command.program, command.arguments, error);
  if (!child) return nullptr;
  std::optional<std::string> loaded;
  // The opening exchange: an empty answer means the plugin is loaded, and any other answer is the
  // worker's own reason, passed on as `error` unchanged.
  if (sendTexts(*child, {utf8Text(command.plugin), utf8Text(command.runDirectory)})) {
    loaded = receiveText(*child);
  }
  if (!loaded) {
    error = "the worker " + std::to_string(child->id()) + " ended before it was ready (" +
            child->finish() + ")";
    return nullptr;
  }
  if (!loaded->empty()) {
    error = *loaded;
    return nullptr;
  }
  return std::make_unique<WorkerInstance>(std::move(child));
}

}  // namespace vexlo::instances
