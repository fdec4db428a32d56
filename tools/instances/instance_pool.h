// The plugin instances of a host. Each group chat gets an instance of its own, and all other chats
// (private ones) share one, so that a question posted or answered in one group never touches
// another group's; in the shared mode one instance serves every chat, as the old host had it.
// An instance starts with its chat's first message and ends when its chat has been silent for the
// idle time; their number is capped, and a chat that needs one beyond the cap ends the instance of
// the chat that spoke least recently. An instance that dies costs only the call it was handling
// (logged, no reply); the chat's next call starts a new one. A chat whose instance ended finds the
// plugin as after a new start of the host.
//
// Transport-free: instances come from a StartInstance, the time from a Clock, log lines go to a Log.
// Thread-safe. Calls of one chat run one at a time, in the order they were submitted, and their
// completions run in that order; calls of different chats run at the same time, on the pool's own
// threads (at most one per instance, and at most `callsAtOnce`).
#pragma once

// std::chrono's clocks and durations come with <condition_variable>: the whole <chrono> of GCC 12
// holds a text ("\u00b5s") that the GBK execution character set of the unit tests cannot take.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/instances/instance.h"
#include "tools/instances/plugin_call.h"

namespace vexlo::instances {

struct PoolSettings {
  bool sharedInstance = false;  // one instance for every chat; it never ends for being idle
  std::chrono::milliseconds idleTime = std::chrono::minutes(30);
  std::size_t maxInstances = 64;
  std::size_t waitingLimit = 1024;  // calls that may wait for their instance; more are refused
  // Calls made at the same time at most (each on a thread of the pool); the others wait their
  // turn in the order their chats became ready.
  std::size_t callsAtOnce = 64;
  // How often the pool's own thread ends idle instances; zero: only endIdleInstances() does.
  std::chrono::milliseconds sweepInterval = std::chrono::minutes(1);
};

enum class LogLevel { error, info, detail };
// A line for the host's log (UTF-8, no line end); called from the pool's threads too.
using Log = std::function<void(LogLevel level, std::string_view line)>;
using Clock = std::function<std::chrono::steady_clock::time_point()>;

class InstancePool {
 public:
  InstancePool(StartInstance start, PoolSettings settings, Log log,
               Clock clock = &std::chrono::steady_clock::now);
  ~InstancePool();  // stop()
  InstancePool(const InstancePool&) = delete;
  InstancePool& operator=(const InstancePool&) = delete;

  // The chat whose instance serves `call`, as the log names it: "group <id>" for a group chat
  // (chat kind "2"), "private chats" for every other kind, "all chats" in the shared mode.
  std::string chatOf(const PluginCall& call) const;

  // Called once per call, on a thread of the pool (or in stop(), for a call that never ran).
  using Done = std::function<void(CallResult result)>;

  // Queues `call` for its chat's instance and returns at once. Returns false, without calling
  // `done`, when the pool is stopping or `waitingLimit` calls already wait.
  bool submit(PluginCall call, Done done);

  // Submits `call` and waits for its result. A refused call comes back unanswered, with the reason.
  CallResult call(PluginCall call);

  // Ends the instances whose chats have had no call for the idle time (never in the shared mode).
  void endIdleInstances();

  // Lets the calls in progress finish, completes the waiting ones unanswered (failure: the host
  // stopped), ends every instance and the pool's threads. Returns how many calls never ran. Nothing
  // is accepted afterwards.
  std::size_t stop();

  // Instances alive or starting.
  std::size_t instanceCount() const;

  // Whether stop() has begun: nothing is accepted any more.
  bool stopping() const;

 private:
  struct Job {
    PluginCall call;
    Done done;
  };
  struct Lane;  // one chat: its waiting calls and its instance

  void work();
  void runOne(Lane& lane, std::unique_lock<std::mutex>& guard);
  CallResult callInstance(Lane& lane, const PluginCall& call);
  Lane* leastRecentlyUsedIdleLane();
  void wakeSlotWaiter();
  void schedule(Lane& lane);
  void sweep();
  void say(LogLevel level, const std::string& line) const;

  const StartInstance start_;
  const PoolSettings settings_;
  const Log log_;
  const Clock clock_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;       // pool threads: a lane is ready, or the pool stops
  std::condition_variable sweepWake_;  // the sweeping thread: the pool stops
  std::map<std::string, std::unique_ptr<Lane>> lanes_;
  std::deque<Lane*> ready_;        // lanes with calls, waiting for a pool thread
  std::deque<Lane*> slotWaiters_;  // lanes with calls, waiting for an instance under the cap
  std::size_t slots_ = 0;          // lanes holding an instance (alive or starting)
  std::size_t waiting_ = 0;        // calls submitted and not yet running
  std::size_t idleThreads_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::thread sweeper_;
};

}  // namespace vexlo::instances
