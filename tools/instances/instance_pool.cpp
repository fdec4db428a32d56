// The pool of plugin instances: one lane per chat, pool threads that run the lanes' calls, the cap,
// the idle end, and the replacement of instances that died.
#include "tools/instances/instance_pool.h"

#include <algorithm>
#include <future>

#include "tools/chat/chat_texts.h"

namespace vexlo::instances {
namespace {

std::string durationText(std::chrono::milliseconds time) {
  const auto ms = time.count();
  if (ms % 60000 == 0) return std::to_string(ms / 60000) + " min";
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace

struct InstancePool::Lane {
  std::string key;    // the chat, as the pool tells chats apart
  std::string label;  // the chat, as the log names it
  std::deque<Job> jobs;
  std::unique_ptr<Instance> instance;  // touched only by the thread running the lane, or when idle
  bool hasSlot = false;  // counted in slots_: its instance is alive or about to start
  bool running = false;  // a pool thread works on one of its calls
  bool queued = false;   // in ready_ or slotWaiters_
  std::chrono::steady_clock::time_point lastUsed;  // when its last call came
  std::shared_ptr<std::mutex> completionTurn = std::make_shared<std::mutex>();
};

InstancePool::InstancePool(StartInstance start, PoolSettings settings, Log log, Clock clock)
    : start_(std::move(start)),
      settings_(std::move(settings)),
      log_(std::move(log)),
      clock_(std::move(clock)) {
  if (settings_.sweepInterval.count() > 0 && !settings_.sharedInstance) {
    sweeper_ = std::thread([this] { sweep(); });
  }
}

InstancePool::~InstancePool() { stop(); }

std::string InstancePool::chatOf(const PluginCall& call) const {
  if (settings_.sharedInstance) return "all chats";
  if (call.chatKind == "2") return "group " + chat::gbkToShown(call.groupId);
  return "private chats";
}

bool InstancePool::submit(PluginCall call, Done done) {
  // Group ids and the private chats never meet: a group's key starts with "g".
  std::string key = settings_.sharedInstance ? std::string("*")
                    : call.chatKind == "2"   ? "g" + call.groupId
                                             : std::string("p");
  std::string label = chatOf(call);
  std::lock_guard guard(mutex_);
  if (stopping_ || waiting_ >= settings_.waitingLimit) return false;
  std::unique_ptr<Lane>& slot = lanes_[key];
  if (!slot) {
    slot = std::make_unique<Lane>();
    slot->key = std::move(key);
    slot->label = std::move(label);
  }
  slot->jobs.push_back(Job{std::move(call), std::move(done)});
  slot->lastUsed = clock_();
  ++waiting_;
  if (!slot->running && !slot->queued) schedule(*slot);
  return true;
}

CallResult InstancePool::call(PluginCall call) {
  std::promise<CallResult> result;
  std::future<CallResult> future = result.get_future();
  if (!submit(std::move(call), [&result](CallResult r) { result.set_value(std::move(r)); })) {
    CallResult refused;
    refused.failure = "the host is stopping or too many messages wait for the plugin";
    return refused;
  }
  return future.get();
}

// Puts a lane with calls in line for a pool thread, starting a thread when none is free.
void InstancePool::schedule(Lane& lane) {
  lane.queued = true;
  ready_.push_back(&lane);
  const std::size_t mostThreads =
      settings_.sharedInstance
          ? 1
          : std::max<std::size_t>(1, std::min(settings_.maxInstances, settings_.callsAtOnce));
  if (idleThreads_ == 0 && threads_.size() < mostThreads) {
    threads_.emplace_back([this] { work(); });
  } else {
    wake_.notify_one();
  }
}

void InstancePool::work() {
  std::unique_lock guard(mutex_);
  for (;;) {
    ++idleThreads_;
    wake_.wait(guard, [this] { return stopping_ || !ready_.empty(); });
    --idleThreads_;
    if (stopping_) return;
    Lane* lane = ready_.front();
    ready_.pop_front();
    lane->queued = false;
    runOne(*lane, guard);
  }
}

InstancePool::Lane* InstancePool::leastRecentlyUsedIdleLane() {
  Lane* oldest = nullptr;
  for (auto& [key, lane] : lanes_) {
    // A running lane's instance belongs to its thread: it is not even looked at.
    if (lane->running || lane->queued || !lane->jobs.empty() || !lane->instance) continue;
    if (oldest == nullptr || lane->lastUsed < oldest->lastUsed) oldest = lane.get();
  }
  return oldest;
}

// Gives the first lane that waits for an instance another try, when one may be had now: a slot
// is free, or an idle instance can make room.
void InstancePool::wakeSlotWaiter() {
  if (slotWaiters_.empty()) return;
  if (slots_ >= settings_.maxInstances && leastRecentlyUsedIdleLane() == nullptr) return;
  Lane* lane = slotWaiters_.front();
  slotWaiters_.pop_front();
  lane->queued = false;
  schedule(*lane);
}

// Runs the first call of `lane` (with the mutex held on entry and on return).
void InstancePool::runOne(Lane& lane, std::unique_lock<std::mutex>& guard) {
  std::unique_ptr<Instance> evicted;
  std::string evictedLabel;
  if (!lane.hasSlot) {
    if (slots_ >= settings_.maxInstances) {
      Lane* victim = leastRecentlyUsedIdleLane();
      if (victim == nullptr) {  // every instance is busy: wait for one to finish its calls
        lane.queued = true;
        slotWaiters_.push_back(&lane);
        return;
      }
      evicted = std::move(victim->instance);
      evictedLabel = victim->label;
      const std::string victimKey = victim->key;
      lanes_.erase(victimKey);  // it had no calls; its slot passes to this lane
    } else {
      ++slots_;
    }
    lane.hasSlot = true;
  }
  Job job = std::move(lane.jobs.front());
  lane.jobs.pop_front();
  --waiting_;
  lane.running = true;
  guard.unlock();

  if (evicted) {
    const std::string name = evicted->name();
    evicted.reset();
    say(LogLevel::info, evictedLabel + ": ended " + name + " to make room for " + lane.label +
                            " (at most " + std::to_string(settings_.maxInstances) +
                            " instances; it had been silent longest)");
  }
  CallResult result = callInstance(lane, job.call);

  // Completions of one chat come in the order of its calls: this one takes the chat's completion
  // turn before its next call can even be scheduled, and that one waits for the turn after its
  // call. The turn is taken without the pool's mutex, so a completion may submit calls.
  const std::shared_ptr<std::mutex> turn = lane.completionTurn;
  std::unique_lock inTurn(*turn);
  guard.lock();
  lane.running = false;
  if (!lane.instance) {
    lane.hasSlot = false;
    --slots_;
  }
  if (!lane.jobs.empty()) {
    schedule(lane);
  } else if (!lane.instance) {
    const std::string key = lane.key;
    lanes_.erase(key);  // `lane` is gone from here on
  }
  wakeSlotWaiter();
  guard.unlock();
  if (job.done) job.done(std::move(result));
  inTurn.unlock();
  guard.lock();
}

// Calls the lane's instance, first starting one when it has none or its last one has ended.
CallResult InstancePool::callInstance(Lane& lane, const PluginCall& call) {
  CallResult result;
  const std::string sender = chat::gbkToShown(call.senderId);
  if (lane.instance) {
    std::string how;
    if (lane.instance->ended(how)) {
      say(LogLevel::info, lane.label + ": " + lane.instance->name() + " had ended (" + how +
                              "); a new one takes the next message");
      lane.instance.reset();
    }
  }
  if (!lane.instance) {
    std::string error;
    lane.instance = start_(error);
    if (!lane.instance) {
      result.failure = "the plugin could not be started: " + error;
      say(LogLevel::error, lane.label + ": " + result.failure + "; no reply to a message from " +
                               sender);
      return result;
    }
    say(LogLevel::info, lane.label + ": started " + lane.instance->name());
  }
  std::string failure;
  std::optional<std::string> reply = lane.instance->call(call, failure);
  if (reply) {
    result.answered = true;
    result.reply = std::move(*reply);
    return result;
  }
  result.failure = lane.instance->name() + " ended while handling the message (" + failure + ")";
  say(LogLevel::error, lane.label + ": " + lane.instance->name() +
                           " ended while handling a message from " + sender + " (" + failure +
                           "); no reply, the next message starts a new one");
  lane.instance.reset();
  return result;
}

void InstancePool::endIdleInstances() {
  if (settings_.sharedInstance) return;
  std::vector<std::pair<std::string, std::unique_ptr<Instance>>> ended;
  {
    std::lock_guard guard(mutex_);
    const auto now = clock_();
    for (auto it = lanes_.begin(); it != lanes_.end();) {
      Lane& lane = *it->second;
      if (!lane.running && !lane.queued && lane.jobs.empty() && lane.instance &&
          now - lane.lastUsed >= settings_.idleTime) {
        ended.emplace_back(lane.label, std::move(lane.instance));
        --slots_;
        it = lanes_.erase(it);
      } else {
        ++it;
      }
    }
    wakeSlotWaiter();
  }
  for (auto& [label, instance] : ended) {
    const std::string name = instance->name();
    instance.reset();
    say(LogLevel::info, label + ": ended " + name + " after " +
                            durationText(settings_.idleTime) + " without a message");
  }
}

void InstancePool::sweep() {
  std::unique_lock guard(mutex_);
  while (!stopping_) {
    if (sweepWake_.wait_for(guard, settings_.sweepInterval, [this] { return stopping_; })) break;
    guard.unlock();
    endIdleInstances();
    guard.lock();
  }
}

std::size_t InstancePool::stop() {
  std::vector<Job> dropped;
  {
    std::lock_guard guard(mutex_);
    if (stopping_ && threads_.empty() && !sweeper_.joinable()) return 0;
    stopping_ = true;
    for (auto& [key, lane] : lanes_) {
      for (Job& job : lane->jobs) dropped.push_back(std::move(job));
      lane->jobs.clear();
    }
    waiting_ = 0;
    ready_.clear();
    slotWaiters_.clear();
  }
  wake_.notify_all();
  sweepWake_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();  // each finishes the call it runs
  for (Job& job : dropped) {
    CallResult result;
    result.failure = "the host stopped before the plugin was called";
    if (job.done) job.done(std::move(result));
  }
  std::map<std::string, std::unique_ptr<Lane>> lanes;
  {
    std::lock_guard guard(mutex_);
    lanes.swap(lanes_);
    slots_ = 0;
  }
  lanes.clear();  // ends every instance
  return dropped.size();
}

std::size_t InstancePool::instanceCount() const {
  std::lock_guard guard(mutex_);
  return slots_;
}

bool InstancePool::stopping() const {
  std::lock_guard guard(mutex_);
  return stopping_;
}

void InstancePool::say(LogLevel level, const std::string& line) const {
  if (log_) log_(level, line);
}

}  // namespace vexlo::instances
