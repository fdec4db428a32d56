// The bridge's frame handling and its worker thread.
#include "tools/onebot/onebot_bridge.h"

#include <chrono>

namespace vexlo::onebot {
namespace {

std::string whereFrom(const PluginRequest& request) {
  return (request.group ? "group " + request.groupId : std::string("private chat")) + ", sender " +
         request.senderId;
}

// A message's text for the log: whole when short, else its first 100 bytes (never cutting a UTF-8
// character) and "...".
std::string shownText(const std::string& text) {
  constexpr std::size_t longest = 100;
  if (text.size() <= longest) return text;
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

}  // namespace

Bridge::Bridge(CallPlugin callPlugin, BridgeSettings settings, BridgeLog& log, Send send)
    : callPlugin_(std::move(callPlugin)),
      settings_(std::move(settings)),
      log_(log),
      send_(std::move(send)),
      worker_([this] { work(); }) {}

Bridge::~Bridge() { stop(); }

FrameOutcome Bridge::onFrame(const std::string& connection, std::string_view text) {
  Frame frame = readFrame(text);
  FrameOutcome outcome;
  switch (frame.kind) {
    case Frame::Kind::malformed:
      log_.error("dropped " + frame.note);
      return outcome;
    case Frame::Kind::ignored:
      log_.detail("ignored " + frame.note);
      outcome.event = true;
      return outcome;
    case Frame::Kind::response: {
      if (frame.response.failed && !ActionEchoes::isOurs(frame.response.echo)) {
        outcome.refusal = frame.response.detail;
        return outcome;
      }
      std::string chat;
      if (std::optional<std::string> line = echoes_.settle(frame.response, &chat)) {
        log_.error(*line);
      } else if (!chat.empty() && !frame.response.messageId.empty()) {
        sent_.remember(chat, frame.response.messageId);
      }
      return outcome;
    }
    case Frame::Kind::message:
      outcome.event = true;
      break;
  }
  const MessageEvent& event = frame.message;
  const std::string chat =
      chatKey(connection, event.group, event.group ? event.groupId : event.userId);
  std::string why;
  std::optional<PluginRequest> request =
      requestFor(event, settings_.rules, &why,
                 [&](std::string_view id) { return sent_.contains(chat, id); });
  if (!request) {
    log_.detail("not for Vexlo (" + why + "): a message from " + event.userId);
    return outcome;
  }
  if (request->replaced > 0) {
    log_.detail(std::to_string(request->replaced) +
                " character(s) that GBK cannot hold became \"?\" in a message from " +
                request->senderId);
  }
  std::lock_guard lock(mutex_);
  if (stopping_) return outcome;
  if (queue_.size() >= settings_.queueLimit) {
    log_.error("dropped a message from " + whereFrom(*request) + ": " +
               std::to_string(queue_.size()) + " messages already wait for the plugin");
    return outcome;
  }
  queue_.push_back(Job{connection, std::move(*request)});
  wake_.notify_one();
  return outcome;
}

void Bridge::stop() {
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !worker_.joinable()) return;
    stopping_ = true;
    dropped = queue_.size();
    queue_.clear();
    wake_.notify_one();
  }
  if (worker_.joinable()) worker_.join();
  if (dropped > 0) {
    log_.error("stopped with " + std::to_string(dropped) + " message(s) not handed to the plugin");
  }
}

void Bridge::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    handle(job);
  }
}

void Bridge::handle(const Job& job) {
  const PluginRequest& request = job.request;
  const auto start = std::chrono::steady_clock::now();
  const std::string reply = callPlugin_(request);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  log_.info(whereFrom(request) + ": \"" + shownText(request.text) + "\" -> " +
            (reply.empty() ? std::string("no reply")
                           : "reply of " + std::to_string(reply.size()) + " bytes") +
            ", " + std::to_string(took.count()) + " ms");
  std::optional<boost::json::object> action = replyAction(request, reply, settings_.nameStyle);
  if (!action) return;
  send_(job.connection,
        echoes_.stamp(std::move(*action), "the reply to " + whereFrom(request),
                      chatKey(job.connection, request.group,
                              request.group ? request.groupId : request.senderId)));
}

}  // namespace vexlo::onebot
