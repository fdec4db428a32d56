// Paced sends: posts wait their turn so that a chat robot keeps the pace its chat service allows.
// Each chat has its own queue, in order; a post leaves when its chat's interval and the robot's
// rate both allow, the oldest first among the chats that may send. A post that waited longer than
// the stale limit is dropped. With every pace 0 a post leaves as soon as it is asked for.
// Driven by the times it is given; not thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexlo::game {

struct Pace {
  std::uint32_t intervalMs = 0;     // least time between two posts of one chat (0: none)
  std::uint32_t perMinute = 0;      // most posts a minute for the whole robot (0: no limit)
  std::uint32_t staleSeconds = 0;   // a post that waited longer is dropped (0: never)
};

template <typename Post>
class SendPacer {
 public:
  explicit SendPacer(Pace pace) : pace_(pace) {}

  // Queues `post` for `chat` at `now` (milliseconds).
  void add(const std::string& chat, Post post, std::int64_t now) {
    queues_[chat].push_back(Waiting{std::move(post), now, order_++});
  }

  // A post that left, or one that was dropped as stale (`waitedMs` says how long it waited).
  struct Taken {
    std::string chat;
    Post post;
    bool dropped = false;
    std::int64_t waitedMs = 0;
  };

  // Returns the posts whose turn has come by `now`, in the order they leave, and the stale ones
  // dropped on the way (marked `dropped`).
  std::vector<Taken> take(std::int64_t now) {
    std::vector<Taken> out;
    for (;;) {
      dropStale(now, out);
      auto next = queues_.end();
      for (auto it = queues_.begin(); it != queues_.end(); ++it) {
        if (it->second.empty() || chatFreeAt(it->first) > now) continue;
        if (next == queues_.end() || it->second.front().order < next->second.front().order) next = it;
      }
      if (next == queues_.end() || robotFreeAt() > now) break;
      Waiting waiting = std::move(next->second.front());
      next->second.pop_front();
      lastSent_[next->first] = now;
      lastAny_ = now;
      out.push_back(Taken{next->first, std::move(waiting.post), false, now - waiting.since});
      if (next->second.empty()) queues_.erase(next);
    }
    return out;
  }

  // When a waiting post may leave next (or be dropped), or nothing when none waits.
  std::optional<std::int64_t> nextDue() const {
    std::optional<std::int64_t> due;
    for (const auto& [chat, queue] : queues_) {
      if (queue.empty()) continue;
      std::int64_t at = std::max(chatFreeAt(chat), robotFreeAt());
      if (pace_.staleSeconds > 0) at = std::min(at, queue.front().since + staleMs() + 1);
      if (!due || at < *due) due = at;
    }
    return due;
  }

  bool empty() const { return queues_.empty(); }

 private:
  struct Waiting {
    Post post;
    std::int64_t since = 0;
    std::uint64_t order = 0;
  };

  std::int64_t staleMs() const { return static_cast<std::int64_t>(pace_.staleSeconds) * 1000; }

  std::int64_t chatFreeAt(const std::string& chat) const {
    const auto last = lastSent_.find(chat);
    return last == lastSent_.end() || pace_.intervalMs == 0 ? INT64_MIN : last->second + pace_.intervalMs;
  }

  std::int64_t robotFreeAt() const {
    return !lastAny_ || pace_.perMinute == 0 ? INT64_MIN : *lastAny_ + 60000 / pace_.perMinute;
  }

  void dropStale(std::int64_t now, std::vector<Taken>& out) {
    if (pace_.staleSeconds == 0) return;
    for (auto it = queues_.begin(); it != queues_.end();) {
      auto& queue = it->second;
      while (!queue.empty() && now - queue.front().since > staleMs()) {
        out.push_back(Taken{it->first, std::move(queue.front().post), true, now - queue.front().since});
        queue.pop_front();
      }
      it = queue.empty() ? queues_.erase(it) : std::next(it);
    }
  }

  Pace pace_;
  std::map<std::string, std::deque<Waiting>> queues_;
  std::map<std::string, std::int64_t> lastSent_;
  std::optional<std::int64_t> lastAny_;
  std::uint64_t order_ = 0;
};

}  // namespace vexlo::game
