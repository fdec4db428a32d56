// The bridge without the network, over a pool of fake instances and a fake clock: calls in arrival
// order, each group its own instance and groups at once, a dead instance, what never reaches the
// plugin, the bounded queue, responses matched by echo, and the game rules' timed posts, member
// lists and refusals.
#include "tools/onebot/onebot_bridge.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vexlo::onebot {
namespace {

// UTF-8 bytes of a u8 literal (plain literals here are GBK).
std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

std::string privateMessage(const std::string& text) {
  return R"({"post_type":"message","message_type":"private","self_id":1,"user_id":7,"message":")" +
         text + "\"}";
}

// A group message (`text` UTF-8, JSON-quoted as it stands) from `user` with `role`.
std::string groupMessage(const std::string& text, int group = 5, int user = 7,
                         const std::string& role = "member") {
  return R"({"post_type":"message","message_type":"group","self_id":1,"user_id":)" +
         std::to_string(user) + R"(,"group_id":)" + std::to_string(group) +
         R"(,"sender":{"card":"","nickname":"n)" + std::to_string(user) + R"(","role":")" + role +
         R"("},"message":")" + text + "\"}";
}

// The score book the game layer reads.
class FakeBook : public game::ScoreBookSource {
 public:
  std::string groupAnswer(std::string_view) override { return answer; }
  std::vector<tools::ScoreRow> senders() override { return rows; }
  std::string answer = "Paris";
  std::vector<tools::ScoreRow> rows;
};

struct Harness;

// Replies "got" and the message. A message with "hold" in it waits while the harness holds
// calls; "die" ends the instance during the call.
class FakeInstance : public instances::Instance {
 public:
  FakeInstance(Harness& h, int number) : h_(h), number_(number) {}
  std::optional<std::string> call(const instances::PluginCall& call, std::string& failure) override;
  bool ended(std::string&) override { return false; }
  std::string name() const override { return "worker " + std::to_string(number_); }

 private:
  Harness& h_;
  int number_;
};

// Records calls, sends, log lines and the time the bridge asked to be woken at.
struct Harness {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls, sent, log;
  bool held = false;
  int started = 0;
  std::optional<std::int64_t> wakeAt;
  std::atomic<std::int64_t> now{0};
  FakeBook book;
  BridgeLog bridgeLog{BridgeLog::Level::normal, [this](std::string_view line) { note(line); }};
  std::unique_ptr<instances::InstancePool> pool;
  std::unique_ptr<Bridge> bridge;

  explicit Harness(BridgeSettings settings = {}, std::size_t waitingLimit = 1024) {
    instances::PoolSettings poolSettings;
    poolSettings.sharedInstance = settings.sharedInstance;
    poolSettings.waitingLimit = settings.queueLimit = waitingLimit;
    poolSettings.sweepInterval = std::chrono::milliseconds(0);
    pool = std::make_unique<instances::InstancePool>(
        [this](std::string&) {
          std::lock_guard lock(mutex);
          return std::make_unique<FakeInstance>(*this, ++started);
        },
        poolSettings, [this](instances::LogLevel, std::string_view line) { note(line); });
    bridge = std::make_unique<Bridge>(
        *pool, book, settings, bridgeLog,
        [this](const std::string& connection, std::string text) {
          std::lock_guard lock(mutex);
          sent.push_back(connection + "|" + text);
          changed.notify_all();
        },
        [this] { return now.load(); },
        [this](std::optional<std::int64_t> at) {
          std::lock_guard lock(mutex);
          wakeAt = at;
          changed.notify_all();
        });
  }
  ~Harness() {
    bridge.reset();
    pool.reset();
  }

  void note(std::string_view line) {
    std::lock_guard lock(mutex);
    log.emplace_back(line);
  }
  void hold(bool on) {
    std::lock_guard lock(mutex);
    held = on;
    changed.notify_all();
  }
  // Waits (with a generous safety net) until `count` actions were sent.
  void awaitSent(std::size_t count) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return sent.size() >= count; }));
  }
  void awaitCalls(std::size_t count) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return calls.size() >= count; }));
  }
  bool logHas(std::string_view part) {
    std::lock_guard lock(mutex);
    for (const std::string& line : log) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // The action sent as the `index`th, parsed.
  boost::json::value action(std::size_t index) {
    std::lock_guard lock(mutex);
    const std::string& text = sent.at(index);
    return boost::json::parse(text.substr(text.find('|') + 1));
  }
  // The text of the `index`th action's first segment.
  std::string postedText(std::size_t index) {
    return std::string(action(index).at("params").at("message").at(0).at("data").at("text").as_string());
  }
  std::optional<std::int64_t> wake() {
    std::lock_guard lock(mutex);
    return wakeAt;
  }
  // Waits until the bridge asked to be woken at `at`.
  void awaitWake(std::optional<std::int64_t> at) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return wakeAt == at; }));
  }
  // Lets the clock reach `ms` and the bridge carry out what is due.
  void tickAt(std::int64_t ms) {
    now = ms;
    bridge->tick();
  }
};

std::optional<std::string> FakeInstance::call(const instances::PluginCall& call, std::string& failure) {
  std::unique_lock lock(h_.mutex);
  h_.calls.push_back(call.message);
  h_.changed.notify_all();
  if (call.message.find("hold") != std::string::npos) {
    h_.changed.wait(lock, [this] { return !h_.held; });
  }
  if (call.message.find("die") != std::string::npos) {
    failure = "killed by signal 9";
    return std::nullopt;
  }
  return "got" + call.message;
}

TEST(OnebotBridge, CallsThePluginInArrivalOrderAndRepliesOnTheConnectionOfEachMessage) {
  Harness h;
  for (int i = 0; i < 50; ++i) {
    h.bridge->onFrame("robot" + std::to_string(i % 2), privateMessage("@Vexlo " + std::to_string(i)));
  }
  h.awaitSent(50);
  ASSERT_EQ(h.calls.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(h.calls[i], " " + std::to_string(i));
    EXPECT_TRUE(h.sent[i].starts_with("robot" + std::to_string(i % 2) + "|")) << h.sent[i];
    const boost::json::value action = h.action(i);
    EXPECT_EQ(action.at("action"), "send_private_msg");
    EXPECT_EQ(action.at("params").at("user_id"), 7);
    EXPECT_EQ(action.at("echo").as_string(), "vexlo-" + std::to_string(i + 1));
  }
  EXPECT_EQ(h.started, 1);  // private chats share one instance
  EXPECT_TRUE(h.logHas("private chat, sender 7: \" 0\" -> reply of 5 bytes"));
}

// A group whose call is held up does not hold up another group; in the shared mode it does.
TEST(OnebotBridge, EachGroupHasItsOwnInstanceAndGroupsRunAtOnce) {
  Harness h;
  h.hold(true);
  h.bridge->onFrame("", groupMessage("@Vexlo hold", 5));
  h.awaitCalls(1);
  h.bridge->onFrame("", groupMessage("@Vexlo b", 6));
  h.bridge->onFrame("", groupMessage("@Vexlo c", 5));
  h.awaitSent(1);
  EXPECT_EQ(h.postedText(0), "got b");
  EXPECT_EQ(h.action(0).at("params").at("group_id"), 6);
  h.hold(false);
  h.awaitSent(3);
  EXPECT_EQ(h.postedText(1), "got hold");
  EXPECT_EQ(h.postedText(2), "got c");
  EXPECT_EQ(h.started, 2);
  EXPECT_TRUE(h.logHas("group 5: started worker 1"));
  EXPECT_TRUE(h.logHas("group 6: started worker 2"));

  BridgeSettings shared;
  shared.sharedInstance = true;
  Harness one(shared);
  one.hold(true);
  one.bridge->onFrame("", groupMessage("@Vexlo hold", 5));
  one.awaitCalls(1);
  one.bridge->onFrame("", groupMessage("@Vexlo b", 6));
  one.hold(false);
  one.awaitSent(2);
  EXPECT_EQ(one.postedText(0), "got hold");
  EXPECT_EQ(one.postedText(1), "got b");
  EXPECT_EQ(one.started, 1);
}

// A dead instance costs the message it was handling: no reply; the next message gets a new one.
TEST(OnebotBridge, ADeadInstanceCostsOneMessage) {
  Harness h;
  h.bridge->onFrame("", groupMessage("@Vexlo a"));
  h.bridge->onFrame("", groupMessage("@Vexlo die"));
  h.bridge->onFrame("", groupMessage("@Vexlo c"));
  h.awaitSent(2);
  EXPECT_EQ(h.calls, (std::vector<std::string>{" a", " die", " c"}));
  EXPECT_EQ(h.postedText(0), "got a");
  EXPECT_EQ(h.postedText(1), "got c");
  EXPECT_TRUE(h.logHas("group 5: worker 1 ended while handling a message from 7 (killed by signal 9); "
                       "no reply, the next message starts a new one"));
  EXPECT_TRUE(h.logHas("group 5: started worker 2"));
}

TEST(OnebotBridge, LogsALongMessageShortened) {
  Harness h;
  // 99 bytes of "a" after the blank, then a two-byte character across the cut at 100 bytes.
  h.bridge->onFrame("", privateMessage("@Vexlo " + std::string(98, 'a') + "\\u00e9" + std::string(50, 'b')));
  h.awaitSent(1);
  EXPECT_TRUE(h.logHas("sender 7: \" " + std::string(98, 'a') + "...\" -> reply of"));
}

TEST(OnebotBridge, WhatIsNotAMessageForVexloNeverReachesThePlugin) {
  Harness h;
  for (const char* frame :
       {"{", "[]", R"({"post_type":"meta_event","meta_event_type":"heartbeat"})",
        R"({"post_type":"message","message_type":"private","self_id":1,"user_id":{},"message":"@Vexlo x"})",
        R"({"post_type":"message","message_type":"private","self_id":1,"user_id":7,"message":"hello"})",
        R"({"status":"ok","retcode":0,"echo":"vexlo-99"})"}) {
    h.bridge->onFrame("", frame);
  }
  h.bridge->onFrame("", privateMessage("@Vexlo last"));
  h.awaitSent(1);
  EXPECT_EQ(h.calls, std::vector<std::string>{" last"});
  EXPECT_TRUE(h.logHas("dropped a frame that is not JSON"));
  EXPECT_TRUE(h.logHas("a response to no action of ours (echo \"vexlo-99\""));
}

TEST(OnebotBridge, ABurstBeyondTheQueueIsDroppedNotBlocked) {
  Harness h({}, 2);
  h.hold(true);
  h.bridge->onFrame("", privateMessage("@Vexlo hold"));
  h.awaitCalls(1);  // the instance holds the first; two more may wait, the fourth is dropped
  for (const char* text : {"@Vexlo b", "@Vexlo c", "@Vexlo d"}) h.bridge->onFrame("", privateMessage(text));
  EXPECT_TRUE(h.logHas("dropped a message from private chat, sender 7: 2 messages already wait"));
  h.hold(false);
  h.awaitSent(3);
  EXPECT_EQ(h.calls, (std::vector<std::string>{" hold", " b", " c"}));
}

TEST(OnebotBridge, FailedActionsAreLoggedByTheirEcho) {
  Harness h;
  h.bridge->onFrame("", privateMessage("@Vexlo a"));
  h.bridge->onFrame("", privateMessage("@Vexlo b"));
  h.awaitSent(2);
  h.bridge->onFrame("", R"({"status":"ok","retcode":0,"echo":"vexlo-1"})");
  h.bridge->onFrame("", R"({"status":"failed","retcode":100,"wording":"muted","echo":"vexlo-2"})");
  h.bridge->onFrame("", R"({"status":"ok","retcode":0,"echo":"vexlo-1"})");  // answered already
  EXPECT_TRUE(h.logHas("the implementation failed the reply to private chat, sender 7: status "
                       "\"failed\", retcode 100, wording \"muted\""));
  EXPECT_TRUE(h.logHas("a response to no action of ours (echo \"vexlo-1\""));
  EXPECT_FALSE(h.logHas("echo \"vexlo-2\""));
}

std::string groupFrame(const std::string& message) {
  return R"({"post_type":"message","message_type":"group","self_id":1,"user_id":7,"group_id":5,"message":)" +
         message + "}";
}

// go-cqhttp with remove-reply-at: a quote of the robot's own send is an answer, known by the
// message id the send's response returned (for that robot and that chat only).
TEST(OnebotBridge, AQuoteOfTheRobotsOwnSendIsForVexlo) {
  Harness h;
  const std::string quote = R"("[CQ:reply,id=-77] Paris")";
  h.bridge->onFrame("10000", groupFrame(quote));  // nothing of the robot's is known yet
  h.bridge->onFrame("10000", groupFrame(R"("@Vexlo question")"));
  h.awaitSent(1);
  EXPECT_EQ(h.bridge->onFrame("10000", R"({"status":"ok","retcode":0,"data":{"message_id":-77},"echo":"vexlo-1"})").event,
            false);
  h.bridge->onFrame("20000", groupFrame(quote));  // another robot's chat
  h.bridge->onFrame("10000", R"({"post_type":"message","message_type":"private","self_id":1,"user_id":5,"message":"[CQ:reply,id=-77] x"})");
  h.bridge->onFrame("10000", groupFrame(R"([{"type":"reply","data":{"id":"-77"}},{"type":"text","data":{"text":" Paris"}}])"));
  h.awaitSent(2);
  EXPECT_EQ(h.calls, (std::vector<std::string>{" question", " Paris"}));
}

// NapCat and LLOneBot refuse a wrong token with a failure frame before they close: handed back to
// the network side, not logged here; events tell the network side that the connection works.
TEST(OnebotBridge, TellsTheNetworkSideOfEventsAndRefusals) {
  Harness h;
  const FrameOutcome refusal = h.bridge->onFrame(
      "", R"({"status":"failed","retcode":1403,"data":null,"message":"token","echo":null})");
  EXPECT_FALSE(refusal.event);
  EXPECT_EQ(refusal.refusal, R"(status "failed", retcode 1403, message "token")");
  EXPECT_TRUE(h.bridge->onFrame("", R"({"post_type":"meta_event","meta_event_type":"lifecycle"})").event);
  EXPECT_TRUE(h.bridge->onFrame("", privateMessage("hello")).event);
  EXPECT_FALSE(h.bridge->onFrame("", "{").event);
  EXPECT_TRUE(h.bridge->onFrame("", R"({"status":"failed","retcode":1,"echo":"vexlo-9"})").refusal.empty());
  EXPECT_FALSE(h.logHas("1403"));
}

TEST(OnebotBridge, StopDropsWhatWaitsAndNeverCallsThePluginAgain) {
  Harness h;
  h.hold(true);
  h.bridge->onFrame("", privateMessage("@Vexlo hold"));
  h.awaitCalls(1);
  h.bridge->onFrame("", privateMessage("@Vexlo b"));
  // The held call ends only once the pool stops taking calls: "b" is still waiting then.
  std::thread release([&h] {
    while (!h.pool->stopping()) std::this_thread::yield();
    h.hold(false);
  });
  h.bridge->stop();
  release.join();
  h.bridge->onFrame("", privateMessage("@Vexlo c"));
  h.bridge.reset();
  EXPECT_EQ(h.calls, std::vector<std::string>{" hold"});
  EXPECT_TRUE(h.logHas("stopped with 1 message(s) not handed to the plugin"));
}

// The game rules' timed posts happen when the bridge is woken, without a message: the answer is
// revealed at the time limit, and a late answer never reaches the plugin.
TEST(OnebotBridge, TimedPostsComeWhenTheBridgeIsWoken) {
  BridgeSettings settings;
  settings.game.answerSeconds = 10;
  Harness h(settings);
  h.bridge->onFrame("r", groupMessage(utf8(u8"@Vexlo 出题")));
  h.awaitSent(1);
  EXPECT_EQ(h.postedText(0), utf8(u8"got 出题"));
  h.awaitWake(10000);
  h.tickAt(9999);
  h.tickAt(10000);
  h.awaitSent(2);
  EXPECT_TRUE(h.sent[1].starts_with("r|"));
  EXPECT_EQ(h.action(1).at("action"), "send_group_msg");
  EXPECT_EQ(h.postedText(1), utf8(u8"时间到！本题答案：Paris"));
  EXPECT_EQ(h.wake(), std::nullopt);
  h.now = 10500;
  h.bridge->onFrame("r", groupMessage("@Vexlo Paris", 5, 8));
  EXPECT_TRUE(h.logHas("group 5, sender 8: \" Paris\" -> not passed: the question is over"));
  h.bridge->stop();
  EXPECT_EQ(h.calls, std::vector<std::string>{" 出题"});
  EXPECT_EQ(h.sent.size(), 2u);
}

// Paced posts: the second reply in a group waits its turn and leaves when the bridge is woken.
TEST(OnebotBridge, PacedPostsLeaveWhenTheirTurnComes) {
  BridgeSettings settings;
  settings.game.sendIntervalMs = 1000;
  Harness paced(settings);
  paced.bridge->onFrame("", groupMessage("@Vexlo a"));
  paced.awaitSent(1);
  paced.bridge->onFrame("", groupMessage("@Vexlo b"));
  paced.awaitWake(1000);  // once the reply to "b" is in
  EXPECT_EQ(paced.sent.size(), 1u);
  paced.tickAt(1000);
  paced.awaitSent(2);
  EXPECT_EQ(paced.postedText(1), "got b");
}

// The leaderboard's names: the bridge asks the robot the group came from for the member list and
// hands the answer to the game layer; the board is the host's own text.
TEST(OnebotBridge, TheLeaderboardAsksForTheMemberList) {
  BridgeSettings settings;
  settings.game.rankWord = utf8(u8"排行榜");
  Harness h(settings);
  h.book.rows = {tools::ScoreRow{"111", 3, 3, 0, 0, 100, {}}, tools::ScoreRow{"222", 1, 2, 1, 0, 66, {}},
                 tools::ScoreRow{"999", 9, 9, 0, 0, 100, {}}};
  h.bridge->onFrame("r", groupMessage(utf8(u8"@Vexlo 排行榜"), 5, 444));
  h.awaitSent(1);
  const boost::json::value ask = h.action(0);
  EXPECT_EQ(ask.at("action"), "get_group_member_list");
  EXPECT_EQ(ask.at("params").at("group_id"), 5);
  EXPECT_TRUE(h.sent[0].starts_with("r|"));
  h.bridge->onFrame("r", utf8(u8R"({"status":"ok","retcode":0,"echo":")") +
                             std::string(ask.at("echo").as_string()) +
                             utf8(u8R"(","data":[{"user_id":111,"card":"爱丽丝","nickname":"alice"},)"
                                  u8R"({"user_id":222,"card":"","nickname":"Bob"}]})"));
  h.awaitSent(2);
  EXPECT_EQ(h.postedText(1), utf8(u8"本群排行榜\n1. 爱丽丝 3分\n2. Bob 1分"));
  EXPECT_TRUE(h.calls.empty());
}

// Admin control: a member's category selection is refused by the host, an admin's reaches the
// plugin.
TEST(OnebotBridge, AdminOnlyCommandsGoByTheSendersRole) {
  BridgeSettings settings;
  settings.game.adminOnly.select = true;
  Harness h(settings);
  h.bridge->onFrame("", groupMessage(utf8(u8"@Vexlo 分类.2"), 5, 7, "member"));
  h.awaitSent(1);
  EXPECT_EQ(h.postedText(0), utf8(u8"只有群主和管理员可以切换分类"));
  EXPECT_TRUE(h.calls.empty());
  h.bridge->onFrame("", groupMessage(utf8(u8"@Vexlo 分类.2"), 5, 8, "admin"));
  h.awaitSent(2);
  EXPECT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.postedText(1), utf8(u8"got 分类.2"));
}

}  // namespace
}  // namespace vexlo::onebot
