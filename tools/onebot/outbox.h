// The texts waiting to be written on one connection, bounded: a robot that stops reading must not
// make the bridge grow. Past the bound the connection is to be closed as too slow.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace vexlo::onebot {

class Outbox {
 public:
  static constexpr std::size_t maxTexts = 256, maxBytes = 1024 * 1024;

  // Queues `text`. Returns false, queueing nothing, when the queue would then hold more than
  // `maxTexts` texts or `maxBytes` bytes (the first text is always taken, however long).
  bool push(std::string text) {
    if (!texts_.empty() && (texts_.size() >= maxTexts || bytes_ + text.size() > maxBytes)) return false;
    bytes_ += text.size();
    texts_.push_back(std::move(text));
    return true;
  }
  bool empty() const { return texts_.empty(); }
  std::size_t size() const { return texts_.size(); }
  // The text being written; stays in place until `pop`.
  const std::string& front() const { return texts_.front(); }
  void pop() {
    bytes_ -= texts_.front().size();
    texts_.pop_front();
  }
  void clear() {
    texts_.clear();
    bytes_ = 0;
  }

 private:
  std::deque<std::string> texts_;
  std::size_t bytes_ = 0;
};

}  // namespace vexlo::onebot
