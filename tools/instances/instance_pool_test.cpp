// The instance pool with fake instances and a fake clock: which chat gets which instance, the order
// of calls, instances that die, the idle end, the cap, and stopping.
#include "tools/instances/instance_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

namespace vexlo::instances {
namespace {

using std::chrono::minutes;

// A latch that a fake call waits at.
class Gate {
 public:
  void pass() {
    std::unique_lock guard(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return open_; });
  }
  void awaitEntry() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return entered_; });
  }
  void open() {
    std::lock_guard guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false, open_ = false;
};

// What the fake instances share with the test.
struct World {
  std::mutex mutex;
  int started = 0;
  std::vector<std::string> log;
  std::vector<std::string> ended;  // names of the instances ended, in order
  std::string startError;          // when set, starting fails with it
  Gate gate;                       // the message "wait" waits here
  std::atomic<long> now{0};        // minutes since the test began
};

// Replies "<name>:<message>#<calls so far>", so a reply shows which instance answered and that its
// state is its own. "die" ends it during the call; "wait" passes the world's gate first.
class FakeInstance : public Instance {
 public:
  FakeInstance(World& world, int number) : world_(world), number_(number) {}
  ~FakeInstance() override {
    std::lock_guard guard(world_.mutex);
    world_.ended.push_back(name());
  }
  std::optional<std::string> call(const PluginCall& call, std::string& failure) override {
    if (call.message == "wait") world_.gate.pass();
    if (call.message == "die") {
      failure = "killed by signal 9";
      return std::nullopt;
    }
    return name() + ":" + call.message + "#" + std::to_string(++calls_);
  }
  bool ended(std::string& how) override {
    if (endedByItself) how = "exit status 3";
    return endedByItself;
  }
  std::string name() const override { return "worker " + std::to_string(number_); }
  std::atomic<bool> endedByItself{false};

 private:
  World& world_;
  int number_;
  int calls_ = 0;
};

struct Fixture {
  explicit Fixture(PoolSettings settings = {}) {
    settings.sweepInterval = std::chrono::milliseconds(0);
    pool = std::make_unique<InstancePool>(
        [this](std::string& error) -> std::unique_ptr<Instance> {
          std::lock_guard guard(world.mutex);
          if (!world.startError.empty()) {
            error = world.startError;
            return nullptr;
          }
          auto instance = std::make_unique<FakeInstance>(world, ++world.started);
          last = instance.get();
          return instance;
        },
        settings,
        [this](LogLevel level, std::string_view line) {
          std::lock_guard guard(world.mutex);
          world.log.push_back((level == LogLevel::error ? "E " : "I ") + std::string(line));
        },
        [this] { return std::chrono::steady_clock::time_point(minutes(world.now.load())); });
  }
  std::vector<std::string> log() {
    std::lock_guard guard(world.mutex);
    return world.log;
  }
  World world;
  FakeInstance* last = nullptr;
  std::unique_ptr<InstancePool> pool;
};

PluginCall inGroup(const std::string& group, const std::string& message) {
  return PluginCall{message, "2", group, "111"};
}
PluginCall privately(const std::string& message, const std::string& kind = "3") {
  return PluginCall{message, kind, "", "111"};
}

std::string replyOf(const CallResult& result) {
  return result.answered ? result.reply : "(none: " + result.failure + ")";
}

TEST(InstancePool, GivesEachGroupItsOwnInstanceAndOneToAllPrivateChats) {
  Fixture f;
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "a"))), "worker 1:a#1");
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10002", "b"))), "worker 2:b#1");
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "c"))), "worker 1:c#2");
  EXPECT_EQ(replyOf(f.pool->call(privately("d"))), "worker 3:d#1");
  EXPECT_EQ(replyOf(f.pool->call(privately("e", "1"))), "worker 3:e#2");
  // A private chat's group id does not make it a group's.
  EXPECT_EQ(replyOf(f.pool->call(PluginCall{"f", "3", "10001", "111"})), "worker 3:f#3");
  EXPECT_EQ(f.pool->instanceCount(), 3u);
  EXPECT_EQ(f.pool->chatOf(inGroup("10001", "")), "group 10001");
  EXPECT_EQ(f.pool->chatOf(privately("")), "private chats");
  EXPECT_EQ(f.log(), (std::vector<std::string>{"I group 10001: started worker 1",
                                               "I group 10002: started worker 2",
                                               "I private chats: started worker 3"}));
}

TEST(InstancePool, SharedModeServesEveryChatFromOneInstance) {
  PoolSettings settings;
  settings.sharedInstance = true;
  Fixture f(settings);
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "a"))), "worker 1:a#1");
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10002", "b"))), "worker 1:b#2");
  EXPECT_EQ(replyOf(f.pool->call(privately("c"))), "worker 1:c#3");
  EXPECT_EQ(f.pool->chatOf(inGroup("10001", "")), "all chats");
  f.world.now = 1000;
  f.pool->endIdleInstances();  // the shared instance stays, as in the old host
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "d"))), "worker 1:d#4");
}

// While one group's call waits, another group's calls run; the waiting group's later calls follow
// in the order they came, each completed before the next one starts.
TEST(InstancePool, KeepsTheOrderOfOneGroupWhileOtherGroupsRun) {
  Fixture f;
  std::mutex mutex;
  std::vector<std::string> completed;
  auto record = [&](CallResult r) {
    std::lock_guard guard(mutex);
    completed.push_back(replyOf(r));
  };
  ASSERT_TRUE(f.pool->submit(inGroup("10001", "wait"), record));
  f.world.gate.awaitEntry();
  for (const char* m : {"x", "y", "z"}) ASSERT_TRUE(f.pool->submit(inGroup("10001", m), record));
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10002", "other"))), "worker 2:other#1");
  {
    std::lock_guard guard(mutex);
    EXPECT_TRUE(completed.empty()) << "group 10001 is still waiting";
  }
  f.world.gate.open();
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "last"))), "worker 1:last#5");
  EXPECT_EQ(completed, (std::vector<std::string>{"worker 1:wait#1", "worker 1:x#2", "worker 1:y#3",
                                                 "worker 1:z#4"}));
}

TEST(InstancePool, AnInstanceThatDiesCostsOnlyTheMessageItWasHandling) {
  Fixture f;
  std::vector<std::string> got;
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10002", "a"))), "worker 1:a#1");
  for (const char* m : {"b", "die", "c"}) {
    f.pool->submit(inGroup("10001", m), [&](CallResult r) { got.push_back(replyOf(r)); });
  }
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "d"))), "worker 3:d#2");
  EXPECT_EQ(got, (std::vector<std::string>{
                     "worker 2:b#1",
                     "(none: worker 2 ended while handling the message (killed by signal 9))",
                     "worker 3:c#1"}));
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10002", "e"))), "worker 1:e#2") << "untouched";
  EXPECT_EQ(f.log(), (std::vector<std::string>{
                         "I group 10002: started worker 1", "I group 10001: started worker 2",
                         "E group 10001: worker 2 ended while handling a message from 111 (killed "
                         "by signal 9); no reply, the next message starts a new one",
                         "I group 10001: started worker 3"}));
}

// An instance that ended between two messages (killed, or the system ended it) loses no message:
// the next one goes to a new instance.
TEST(InstancePool, ReplacesAnInstanceThatEndedWhileIdleBeforeItsNextMessage) {
  Fixture f;
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "a"))), "worker 1:a#1");
  f.last->endedByItself = true;
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "b"))), "worker 2:b#1");
  EXPECT_EQ(f.log().at(1),
            "I group 10001: worker 1 had ended (exit status 3); a new one takes the next message");
  EXPECT_EQ(f.pool->instanceCount(), 1u);
}

TEST(InstancePool, EndsTheInstancesOfChatsSilentForTheIdleTime) {
  Fixture f;
  f.pool->call(inGroup("10001", "a"));
  f.pool->call(inGroup("10002", "b"));
  f.world.now = 29;
  f.pool->call(inGroup("10002", "c"));
  f.pool->endIdleInstances();
  EXPECT_EQ(f.pool->instanceCount(), 2u) << "29 minutes are not enough";
  f.world.now = 30;
  f.pool->endIdleInstances();
  EXPECT_EQ(f.pool->instanceCount(), 1u);
  EXPECT_EQ(f.world.ended, std::vector<std::string>{"worker 1"});
  EXPECT_EQ(f.log().back(), "I group 10001: ended worker 1 after 30 min without a message");
  // The group comes back to a new instance, with nothing of the old one's state.
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "d"))), "worker 3:d#1");
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10002", "e"))), "worker 2:e#3");
}

TEST(InstancePool, AtTheCapEndsTheInstanceOfTheChatSilentLongest) {
  PoolSettings settings;
  settings.maxInstances = 2;
  Fixture f(settings);
  f.pool->call(inGroup("1", "a"));
  f.world.now = 1;
  f.pool->call(inGroup("2", "b"));
  f.world.now = 2;
  f.pool->call(inGroup("1", "c"));  // group 2 is now the one silent longest
  f.world.now = 3;
  EXPECT_EQ(replyOf(f.pool->call(inGroup("3", "d"))), "worker 3:d#1");
  EXPECT_EQ(f.pool->instanceCount(), 2u);
  EXPECT_EQ(f.world.ended, std::vector<std::string>{"worker 2"});
  EXPECT_EQ(f.log().at(2), "I group 2: ended worker 2 to make room for group 3 (at most 2 "
                           "instances; it had been silent longest)");
  EXPECT_EQ(replyOf(f.pool->call(inGroup("1", "e"))), "worker 1:e#3");
}

// At the cap with every instance busy, a new chat waits for one to finish its calls.
TEST(InstancePool, AtTheCapWithEveryInstanceBusyANewChatWaits) {
  PoolSettings settings;
  settings.maxInstances = 1;
  Fixture f(settings);
  std::promise<std::string> first;
  f.pool->submit(inGroup("1", "wait"), [&](CallResult r) { first.set_value(replyOf(r)); });
  f.world.gate.awaitEntry();
  std::future<std::string> second = std::async(std::launch::async, [&] {
    return replyOf(f.pool->call(inGroup("2", "b")));
  });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  f.world.gate.open();
  EXPECT_EQ(first.get_future().get(), "worker 1:wait#1");
  EXPECT_EQ(second.get(), "worker 2:b#1");
  EXPECT_EQ(f.pool->instanceCount(), 1u);
}

TEST(InstancePool, AnInstanceThatCannotStartFailsItsMessageAndIsTriedAgain) {
  Fixture f;
  f.world.startError = "no plugin at /x/libvexlo-plugin.so";
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "a"))),
            "(none: the plugin could not be started: no plugin at /x/libvexlo-plugin.so)");
  EXPECT_EQ(f.log(), std::vector<std::string>{
                         "E group 10001: the plugin could not be started: no plugin at "
                         "/x/libvexlo-plugin.so; no reply to a message from 111"});
  EXPECT_EQ(f.pool->instanceCount(), 0u);
  f.world.startError.clear();
  EXPECT_EQ(replyOf(f.pool->call(inGroup("10001", "b"))), "worker 1:b#1");
}

TEST(InstancePool, RefusesCallsBeyondTheWaitingLimit) {
  PoolSettings settings;
  settings.waitingLimit = 2;
  Fixture f(settings);
  ASSERT_TRUE(f.pool->submit(inGroup("1", "wait"), nullptr));
  f.world.gate.awaitEntry();  // running, no longer waiting
  EXPECT_TRUE(f.pool->submit(inGroup("1", "a"), nullptr));
  EXPECT_TRUE(f.pool->submit(inGroup("1", "b"), nullptr));
  EXPECT_FALSE(f.pool->submit(inGroup("1", "c"), nullptr));
  EXPECT_EQ(replyOf(f.pool->call(inGroup("1", "d"))),
            "(none: the host is stopping or too many messages wait for the plugin)");
  f.world.gate.open();
}

TEST(InstancePool, StoppingLetsTheRunningCallFinishAndFailsTheWaitingOnes) {
  PoolSettings settings;
  settings.waitingLimit = std::size_t(1) << 40;
  Fixture f(settings);
  std::vector<std::string> got;
  std::mutex mutex;
  auto record = [&](CallResult r) {
    std::lock_guard guard(mutex);
    got.push_back(replyOf(r));
  };
  f.pool->call(inGroup("2", "x"));
  ASSERT_TRUE(f.pool->submit(inGroup("1", "wait"), record));
  f.world.gate.awaitEntry();
  ASSERT_TRUE(f.pool->submit(inGroup("1", "a"), record));
  ASSERT_TRUE(f.pool->submit(inGroup("1", "b"), record));
  // The calls behind "wait" stay waiting until the gate opens, which is once the pool refuses
  // calls, that is once it has begun to stop; the probes accepted before wait too.
  std::future<std::size_t> stopped = std::async(std::launch::async, [&] { return f.pool->stop(); });
  std::size_t probes = 0;
  while (f.pool->submit(inGroup("1", "probe"), nullptr)) {
    ++probes;
    std::this_thread::yield();
  }
  f.world.gate.open();
  EXPECT_EQ(stopped.get(), 2 + probes);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "worker 2:wait#1", "(none: the host stopped before the plugin was called)",
                     "(none: the host stopped before the plugin was called)"}));
  EXPECT_FALSE(f.pool->submit(inGroup("2", "d"), record));
  std::vector<std::string> ended = f.world.ended;
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<std::string>{"worker 1", "worker 2"}));
  EXPECT_EQ(f.pool->instanceCount(), 0u);
}

}  // namespace
}  // namespace vexlo::instances
