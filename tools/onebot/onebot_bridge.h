// The bridge between a OneBot 11 implementation and the plugin, without the network: it reads each
// frame, hands the messages for Vexlo to the game layer (the host's rules), makes the calls of the
// plugin that the layer passes on through the plugin instances (each group its own, or one shared
// by all), and sends what the layer posts, the plugin's replies and its own texts, as actions on the
// connection the chat last spoke on. It asks the implementation for a group's member list when the
// layer needs one (the leaderboard's names).
//
// Thread-safe: frames come from the network thread, replies from the instances' threads, ticks
// from a timer; the game layer and everything that orders posts and calls is held under one lock.
// Calls of different groups run at the same time, calls of one group in arrival order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tools/game/game_layer.h"
#include "tools/instances/instance_pool.h"
#include "tools/onebot/action_echoes.h"
#include "tools/onebot/bridge_log.h"
#include "tools/onebot/plugin_request.h"
#include "tools/onebot/reply_action.h"
#include "tools/onebot/sent_messages.h"

namespace vexlo::onebot {

struct BridgeSettings {
  RequestRules rules;
  NameStyle nameStyle = NameStyle::card;
  std::size_t queueLimit = 1024;  // the pool's waiting limit, as the log names it
  game::GameRules game;           // all off: every message to the plugin, every reply at once
  bool sharedInstance = false;    // one plugin instance answers every chat
};

class Bridge {
 public:
  // Sends an action (JSON text) on the named connection; called from any of the bridge's threads,
  // under its lock, in the order the actions are to leave.
  using Send = std::function<void(const std::string& connection, std::string text)>;
  // The time in milliseconds of a steady clock (a test's own clock).
  using Clock = std::function<std::int64_t()>;
  // Asks that tick() be called at a time of the clock (replacing the time asked for before), or
  // never (nothing). Called under the bridge's lock: it must not call the bridge.
  using Wake = std::function<void(std::optional<std::int64_t> at)>;

  // `pool` makes the calls (its waiting limit should be `settings.queueLimit`); `book` is what the
  // game layer reads of the score book. Both must outlive the bridge.
  Bridge(instances::InstancePool& pool, game::ScoreBookSource& book, BridgeSettings settings,
         BridgeLog& log, Send send, Clock clock, Wake wake);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Handles one text frame from the robot named `connection`. Never waits for the plugin.
  // Anything malformed is logged and goes no further. The message ids of the robot's successful
  // sends are remembered, so that a reply quoting one is for Vexlo. Returns what the network side
  // needs to know of the frame; a failure frame that answers no action of ours is not logged here
  // but returned.
  FrameOutcome onFrame(const std::string& connection, std::string_view text);

  // Carries out what is due by now (a hint, a reveal, an automatic question, a paced post).
  void tick();

  // Lets the plugin calls in progress finish, drops the messages still waiting (logged) and ends
  // the instances. Nothing is handled or sent afterwards. Must not be called from `send` or `wake`.
  void stop();

 private:
  struct Route {
    std::string connection;     // the robot connection the chat last spoke on
    std::string sourceGroupId;  // a group temporary chat's group
    std::uint64_t lastUse = 0;
  };
  struct CallNote {
    std::string where;  // the chat and sender, for the log
    std::string text;   // the message, for the log (UTF-8)
    std::int64_t submitted = 0;
  };

  void handleMessage(const std::string& connection, const MessageEvent& event,
                     const PluginRequest& request);
  void onMembers(const std::string& group, const std::vector<ListedMember>& members);
  void onDone(std::uint64_t id, instances::CallResult result);
  void carryOut(std::int64_t now, const PluginRequest* arrived = nullptr);
  bool submit(const game::PluginCall& call, std::int64_t now, const PluginRequest* arrived);
  void post(const game::Post& post);
  void askForMembers(const std::string& group);
  const Route* routeOf(bool group, const std::string& id);
  PluginRequest addressOf(const game::ChatMessage& to, const Route* route) const;

  instances::InstancePool& pool_;
  BridgeSettings settings_;
  BridgeLog& log_;
  Send send_;
  Clock clock_;
  Wake wake_;
  ActionEchoes echoes_;
  SentMessages sent_;

  std::mutex mutex_;  // everything below
  bool stopping_ = false;
  std::unique_ptr<game::GameLayer> game_;
  std::map<std::string, Route> routes_;  // by chat: "g" and the group, or "p" and the sender
  std::uint64_t routeUses_ = 0;
  std::map<std::uint64_t, CallNote> calls_;  // calls submitted, by the layer's call id
};

}  // namespace vexlo::onebot
