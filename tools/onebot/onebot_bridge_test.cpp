// The bridge without the network: calls in arrival order on one worker, what never reaches the
// plugin, the bounded queue, and responses matched by echo.
#include "tools/onebot/onebot_bridge.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <condition_variable>
#include <mutex>

namespace vexlo::onebot {
namespace {

std::string privateMessage(const std::string& text) {
  return R"({"post_type":"message","message_type":"private","self_id":1,"user_id":7,"message":")" +
         text + "\"}";
}

// Records calls, sends and log lines; the plugin waits while `held` is set.
struct Harness {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls, sent, log;
  bool held = false;
  BridgeLog bridgeLog{BridgeLog::Level::normal, [this](std::string_view line) {
                        std::lock_guard lock(mutex);
                        log.emplace_back(line);
                      }};

  Bridge::CallPlugin plugin() {
    return [this](const PluginRequest& request) {
      std::unique_lock lock(mutex);
      calls.push_back(request.message);
      changed.notify_all();
      changed.wait(lock, [this] { return !held; });
      return "got" + request.message;
    };
  }
  Bridge::Send send() {
    return [this](const std::string& connection, std::string text) {
      std::lock_guard lock(mutex);
      sent.push_back(connection + "|" + text);
      changed.notify_all();
    };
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
};

TEST(OnebotBridge, CallsThePluginInArrivalOrderAndRepliesOnTheSameConnection) {
  Harness h;
  Bridge bridge(h.plugin(), {}, h.bridgeLog, h.send());
  for (int i = 0; i < 50; ++i) {
    bridge.onFrame("robot" + std::to_string(i % 2), privateMessage("@Vexlo " + std::to_string(i)));
  }
  h.awaitSent(50);
  ASSERT_EQ(h.calls.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(h.calls[i], " " + std::to_string(i));
    const std::string& sent = h.sent[i];
    EXPECT_TRUE(sent.starts_with("robot" + std::to_string(i % 2) + "|")) << sent;
    const boost::json::value action = boost::json::parse(sent.substr(sent.find('|') + 1));
    EXPECT_EQ(action.at("action"), "send_private_msg");
    EXPECT_EQ(action.at("params").at("user_id"), 7);
    EXPECT_EQ(action.at("echo").as_string(), "vexlo-" + std::to_string(i + 1));
  }
  EXPECT_TRUE(h.logHas("private chat, sender 7: \" 0\" -> reply of 5 bytes"));
}

TEST(OnebotBridge, LogsALongMessageShortened) {
  Harness h;
  Bridge bridge(h.plugin(), {}, h.bridgeLog, h.send());
  // 99 bytes of "a" after the blank, then a two-byte character across the cut at 100 bytes.
  bridge.onFrame("", privateMessage("@Vexlo " + std::string(98, 'a') + "\\u00e9" + std::string(50, 'b')));
  h.awaitSent(1);
  EXPECT_TRUE(h.logHas("sender 7: \" " + std::string(98, 'a') + "...\" -> reply of"));
}

TEST(OnebotBridge, WhatIsNotAMessageForVexloNeverReachesThePlugin) {
  Harness h;
  Bridge bridge(h.plugin(), {}, h.bridgeLog, h.send());
  for (const char* frame :
       {"{", "[]", R"({"post_type":"meta_event","meta_event_type":"heartbeat"})",
        R"({"post_type":"message","message_type":"private","self_id":1,"user_id":{},"message":"@Vexlo x"})",
        R"({"post_type":"message","message_type":"private","self_id":1,"user_id":7,"message":"hello"})",
        R"({"status":"ok","retcode":0,"echo":"vexlo-99"})"}) {
    bridge.onFrame("", frame);
  }
  bridge.onFrame("", privateMessage("@Vexlo last"));
  h.awaitSent(1);
  EXPECT_EQ(h.calls, std::vector<std::string>{" last"});
  EXPECT_TRUE(h.logHas("dropped a frame that is not JSON"));
  EXPECT_TRUE(h.logHas("a response to no action of ours (echo \"vexlo-99\""));
}

TEST(OnebotBridge, ABurstBeyondTheQueueIsDroppedNotBlocked) {
  Harness h;
  h.held = true;
  BridgeSettings settings;
  settings.queueLimit = 2;
  Bridge bridge(h.plugin(), settings, h.bridgeLog, h.send());
  bridge.onFrame("", privateMessage("@Vexlo a"));
  h.awaitCalls(1);  // the worker holds "a"; two more may wait, the fourth is dropped
  for (const char* text : {"@Vexlo b", "@Vexlo c", "@Vexlo d"}) bridge.onFrame("", privateMessage(text));
  EXPECT_TRUE(h.logHas("dropped a message from private chat, sender 7: 2 messages already wait"));
  {
    std::lock_guard lock(h.mutex);
    h.held = false;
    h.changed.notify_all();
  }
  h.awaitSent(3);
  EXPECT_EQ(h.calls, (std::vector<std::string>{" a", " b", " c"}));
}

TEST(OnebotBridge, FailedActionsAreLoggedByTheirEcho) {
  Harness h;
  Bridge bridge(h.plugin(), {}, h.bridgeLog, h.send());
  bridge.onFrame("", privateMessage("@Vexlo a"));
  bridge.onFrame("", privateMessage("@Vexlo b"));
  h.awaitSent(2);
  bridge.onFrame("", R"({"status":"ok","retcode":0,"echo":"vexlo-1"})");
  bridge.onFrame("", R"({"status":"failed","retcode":100,"wording":"muted","echo":"vexlo-2"})");
  bridge.onFrame("", R"({"status":"ok","retcode":0,"echo":"vexlo-1"})");  // answered already
  EXPECT_TRUE(h.logHas("the implementation failed the reply to private chat, sender 7: status "
                       "\"failed\", retcode 100, wording \"muted\""));
  EXPECT_TRUE(h.logHas("a response to no action of ours (echo \"vexlo-1\""));
  EXPECT_FALSE(h.logHas("echo \"vexlo-2\""));
}

std::string groupMessage(const std::string& message) {
  return R"({"post_type":"message","message_type":"group","self_id":1,"user_id":7,"group_id":5,"message":)" +
         message + "}";
}

// go-cqhttp with remove-reply-at: a quote of the robot's own send is an answer, known by the
// message id the send's response returned (for that robot and that chat only).
TEST(OnebotBridge, AQuoteOfTheRobotsOwnSendIsForVexlo) {
  Harness h;
  Bridge bridge(h.plugin(), {}, h.bridgeLog, h.send());
  const std::string quote = R"("[CQ:reply,id=-77] Paris")";
  bridge.onFrame("10000", groupMessage(quote));  // nothing of the robot's is known yet
  bridge.onFrame("10000", groupMessage(R"("@Vexlo question")"));
  h.awaitSent(1);
  EXPECT_EQ(bridge.onFrame("10000", R"({"status":"ok","retcode":0,"data":{"message_id":-77},"echo":"vexlo-1"})").event,
            false);
  bridge.onFrame("20000", groupMessage(quote));  // another robot's chat
  bridge.onFrame("10000", R"({"post_type":"message","message_type":"private","self_id":1,"user_id":5,"message":"[CQ:reply,id=-77] x"})");
  bridge.onFrame("10000", groupMessage(R"([{"type":"reply","data":{"id":"-77"}},{"type":"text","data":{"text":" Paris"}}])"));
  h.awaitSent(2);
  EXPECT_EQ(h.calls, (std::vector<std::string>{" question", " Paris"}));
}

// NapCat and LLOneBot refuse a wrong token with a failure frame before they close: handed back to
// the network side, not logged here; events tell the network side that the connection works.
TEST(OnebotBridge, TellsTheNetworkSideOfEventsAndRefusals) {
  Harness h;
  Bridge bridge(h.plugin(), {}, h.bridgeLog, h.send());
  const FrameOutcome refusal = bridge.onFrame(
      "", R"({"status":"failed","retcode":1403,"data":null,"message":"token","echo":null})");
  EXPECT_FALSE(refusal.event);
  EXPECT_EQ(refusal.refusal, R"(status "failed", retcode 1403, message "token")");
  EXPECT_TRUE(bridge.onFrame("", R"({"post_type":"meta_event","meta_event_type":"lifecycle"})").event);
  EXPECT_TRUE(bridge.onFrame("", privateMessage("hello")).event);
  EXPECT_FALSE(bridge.onFrame("", "{").event);
  EXPECT_TRUE(bridge.onFrame("", R"({"status":"failed","retcode":1,"echo":"vexlo-9"})").refusal.empty());
  EXPECT_FALSE(h.logHas("1403"));
}

TEST(OnebotBridge, StopDropsWhatWaitsAndNeverCallsThePluginAgain) {
  Harness h;
  h.held = true;
  auto bridge = std::make_unique<Bridge>(h.plugin(), BridgeSettings{}, h.bridgeLog, h.send());
  bridge->onFrame("", privateMessage("@Vexlo a"));
  h.awaitCalls(1);
  bridge->onFrame("", privateMessage("@Vexlo b"));
  std::thread release([&h] {
    std::lock_guard lock(h.mutex);
    h.held = false;
    h.changed.notify_all();
  });
  bridge->stop();
  release.join();
  bridge->onFrame("", privateMessage("@Vexlo c"));
  bridge.reset();
  EXPECT_EQ(h.calls, std::vector<std::string>{" a"});
  EXPECT_TRUE(h.logHas("stopped with 1 message(s) not handed to the plugin"));
}

}  // namespace
}  // namespace vexlo::onebot
