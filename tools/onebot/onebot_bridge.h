// The bridge between a OneBot 11 implementation and the plugin, without the network: it reads each
// frame, hands the messages for Vexlo to one worker thread that calls the plugin in arrival order,
// and sends each reply back as an action on the connection the message came from.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "tools/onebot/action_echoes.h"
#include "tools/onebot/bridge_log.h"
#include "tools/onebot/plugin_request.h"
#include "tools/onebot/reply_action.h"
#include "tools/onebot/sent_messages.h"

namespace vexlo::onebot {

struct BridgeSettings {
  RequestRules rules;
  NameStyle nameStyle = NameStyle::card;
  std::size_t queueLimit = 1024;  // messages waiting for the plugin; more are dropped and logged
};

class Bridge {
 public:
  // Calls `plugmain` for a request and returns a copy of its reply (GBK).
  using CallPlugin = std::function<std::string(const PluginRequest& request)>;
  // Sends an action (JSON text) on the named connection; called on the worker thread.
  using Send = std::function<void(const std::string& connection, std::string text)>;

  Bridge(CallPlugin callPlugin, BridgeSettings settings, BridgeLog& log, Send send);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Handles one text frame from the robot named `connection`. Never waits for the plugin: a message
  // for Vexlo is queued. Anything malformed is logged and goes no further. The message ids of the
  // robot's successful sends are remembered, so that a reply quoting one is for Vexlo. Returns
  // what the network side needs to know of the frame; a failure frame that answers no action of
  // ours is not logged here but returned.
  FrameOutcome onFrame(const std::string& connection, std::string_view text);

  // Lets the plugin call in progress finish, drops the messages still waiting (logged), and ends
  // the worker. The plugin is never called afterwards.
  void stop();

 private:
  struct Job {
    std::string connection;
    PluginRequest request;
  };
  void work();
  void handle(const Job& job);

  CallPlugin callPlugin_;
  BridgeSettings settings_;
  BridgeLog& log_;
  Send send_;
  ActionEchoes echoes_;
  SentMessages sent_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace vexlo::onebot
