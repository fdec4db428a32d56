// The bridge's frame handling: messages through the game layer to the instances, posts back to
// the chats.
#include "tools/onebot/onebot_bridge.h"

#include "exam/message_codes.h"
#include "tools/chat/chat_texts.h"

namespace vexlo::onebot {
namespace {

// Chats whose connection is remembered; the one that spoke longest ago is forgotten beyond them.
constexpr std::size_t routeLimit = 4096;

bool isGroup(const game::ChatMessage& message) { return message.chatKind == codes::groupChat; }

// The prefix keeps a group and a person with the same id apart: group 5 is "g5", sender 5 is "p5".
std::string routeKey(bool group, const std::string& id) { return (group ? "g" : "p") + id; }

// The chat and sender of a message, for the log.
std::string whereFrom(bool group, const std::string& groupId, const std::string& senderId) {
  std::string where = group ? "group " + chat::gbkToShown(groupId) : std::string("private chat");
  // The sender is optional, so a post to a whole group is logged as just "group 5".
  if (!senderId.empty()) where += ", sender " + chat::gbkToShown(senderId);
  return where;
}

std::string whereFrom(const game::ChatMessage& message) {
  return whereFrom(isGroup(message), message.groupId, message.senderId);
}

// A message's text for the log: whole when short, else its first 100 bytes (never cutting a UTF-8
// character) and "...".
std::string shownText(const std::string& text) {
  constexpr std::size_t longest = 100;
  if (text.size() <= longest) return text;
  // The loop steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a character's
  // first byte, which is left out. For example, with a blank, 98 "a" and then a two-byte character
  // at bytes 99–100, text[100] is a continuation byte, so cut becomes 99 and only the blank and
  // the "a"s are kept.
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

}  // namespace

Bridge::Bridge(instances::InstancePool& pool, game::ScoreBookSource& book, BridgeSettings settings,
               BridgeLog& log, Send send, Clock clock, Wake wake)
    : pool_(pool),
      settings_(std::move(settings)),
      log_(log),
      send_(std::move(send)),
      clock_(std::move(clock)),
      wake_(std::move(wake)) {
  // The body reads `settings_`, not the parameter, because the parameter was already moved into
  // `settings_`.
  game::HostFacts facts;
  facts.sharedQuestion = settings_.sharedInstance;
  facts.commandPrefix = settings_.rules.trigger + " ";
  // Of the layer's log lines, those starting with "dropped" count as errors and all others as
  // info.
  game_ = std::make_unique<game::GameLayer>(settings_.game, facts, book, [this](std::string_view line) {
    if (line.starts_with("dropped")) log_.error(line);
    else log_.info(line);
  });
}

// Stopping here ends the pool's calls before the members their completions use are destroyed.
Bridge::~Bridge() { stop(); }

FrameOutcome Bridge::onFrame(const std::string& connection, std::string_view text) {
  Frame frame = readFrame(text);
  FrameOutcome outcome;
  // `outcome.event` is set for ignored frames and messages but not for malformed frames or
  // responses, and `refusal` only for failures that answer no action of ours.
  switch (frame.kind) {
    case Frame::Kind::malformed:
      log_.error("dropped " + frame.note);
      return outcome;
    case Frame::Kind::ignored:
      log_.detail("ignored " + frame.note);
      outcome.event = true;
      return outcome;
    case Frame::Kind::response: {
      // Such failures, as with a token refusal whose echo is null, are handed back to the network
      // side without being logged.
      if (frame.response.failed && !ActionEchoes::isOurs(frame.response.echo)) {
        outcome.refusal = frame.response.detail;
        return outcome;
      }
      std::string chat, membersOf;
      // If `settle` yields a line (a failed action or an echo not ours), it is logged. Otherwise
      // the stamp tells whether the response is a member list or a send whose message id is worth
      // keeping.
      if (std::optional<std::string> line = echoes_.settle(frame.response, &chat, &membersOf)) {
        log_.error(*line);
      } else if (!membersOf.empty()) {
        // This is called without the mutex, since `onMembers` takes it itself.
        onMembers(membersOf, frame.response.members);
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
  // The key includes the connection, so a quote of message id -77 counts only in the chat and on
  // the robot whose send returned that id.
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
  // This only logs; the request still goes to the layer with "?" in place of each character GBK
  // cannot hold.
  if (request->replaced > 0) {
    log_.detail(std::to_string(request->replaced) +
                " character(s) that GBK cannot hold became \"?\" in a message from " +
                request->senderId);
  }
  handleMessage(connection, event, *request);
  return outcome;
}

void Bridge::handleMessage(const std::string& connection, const MessageEvent& event,
                           const PluginRequest& request) {
  std::lock_guard lock(mutex_);
  // After `stop()`, messages are dropped here without reaching the layer.
  if (stopping_) return;
  const std::int64_t now = clock_();
  // This route is what `post` falls back on when a post carries no connection of its own.
  Route& route = routes_[routeKey(request.group, request.group ? request.groupId : request.senderId)];
  route.connection = connection;
  route.sourceGroupId = request.sourceGroupId;
  // `lastUse` is a use counter, not a time, so ties cannot occur and each touch makes a route the
  // newest.
  route.lastUse = ++routeUses_;
  // The scan is linear but runs only when a new chat pushes the map past 4096 entries. The route
  // just touched holds the largest counter, so it is never the one erased.
  if (routes_.size() > routeLimit) {
    auto oldest = routes_.begin();
    for (auto it = routes_.begin(); it != routes_.end(); ++it) {
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    routes_.erase(oldest);
  }
  // The shown name is the group card when one is set, otherwise the nickname.
  const game::ChatMessage message{request.chatKind, request.groupId, request.senderId, event.role,
                                  event.card.empty() ? event.nickname : event.card,
                                  request.message, connection};
  const game::MessageFate fate = game_->onMessage(message, now);
  if (!fate.passed) {
    log_.info(whereFrom(message) + ": \"" + shownText(request.text) + "\" -> " + fate.note);
  } else if (!fate.note.empty()) {
    log_.detail(whereFrom(message) + ": \"" + shownText(request.text) + "\": " + fate.note);
  }
  // Passing the request lets `submit` log the member's own text rather than a GBK re-decoding.
  carryOut(now, &request);
}

void Bridge::onMembers(const std::string& group, const std::vector<ListedMember>& listed) {
  std::vector<game::Member> members;
  members.reserve(listed.size());
  for (const ListedMember& member : listed) {
    members.push_back(game::Member{member.userId, member.card.empty() ? member.nickname : member.card});
  }
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  const std::int64_t now = clock_();
  game_->onMembers(group, members, now);
  carryOut(now);
}

void Bridge::tick() {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  carryOut(clock_());
}

void Bridge::onDone(std::uint64_t id, instances::CallResult result) {
  std::lock_guard lock(mutex_);
  CallNote note;
  // The note may be missing, in which case an empty note is logged; it is erased either way so
  // `calls_` does not grow.
  if (const auto it = calls_.find(id); it != calls_.end()) {
    note = std::move(it->second);
    calls_.erase(it);
  }
  // On a failed call the layer is told of it only while the bridge is running, and may act on that
  // failure.
  if (!result.answered) {  // the pool has logged why
    if (!stopping_) {
      game_->onPluginFailed(id);
      carryOut(clock_());
    }
    return;
  }
  const std::int64_t now = clock_();
  log_.info(note.where + ": \"" + shownText(note.text) + "\" -> " +
            (result.reply.empty() ? std::string("no reply")
                                  : "reply of " + std::to_string(result.reply.size()) + " bytes") +
            ", " + std::to_string(now - note.submitted) + " ms");
  // After `stop()` an answered call is still logged, but its reply is no longer posted.
  if (stopping_) return;
  game_->onPluginReply(id, result.reply, now);
  carryOut(now);
}

// Carries out what the layer asks for by `now`, until it asks for nothing more (with the mutex
// held). `arrived` is the request of the message just handed to the layer, if any.
void Bridge::carryOut(std::int64_t now, const PluginRequest* arrived) {
  // A refused call is reported to the layer after this round's actions were taken, so the layer is
  // asked again. The loop ends on the first round with no refusal.
  for (;;) {
    const game::GameActions actions = game_->take(now);
    for (const game::Post& each : actions.posts) post(each);
    for (const std::string& group : actions.memberLists) askForMembers(group);
    bool refused = false;
    for (const game::PluginCall& call : actions.calls) {
      if (!submit(call, now, arrived)) {
        game_->onPluginFailed(call.id);
        refused = true;
      }
    }
    if (!refused) break;
  }
  // The wake is set once, after all rounds, to the layer's next due time, or none.
  wake_(game_->nextWake());
}

bool Bridge::submit(const game::PluginCall& call, std::int64_t now, const PluginRequest* arrived) {
  const game::ChatMessage& m = call.message;
  CallNote note;
  note.where = whereFrom(m);
  // The member's own text when the call passes the message as it came, else what is passed.
  const bool asItCame = arrived && m.text == arrived->message && m.senderId == arrived->senderId &&
                        m.groupId == arrived->groupId && m.chatKind == arrived->chatKind;
  note.text = asItCame ? arrived->text : chat::gbkToShown(m.text);
  note.submitted = now;
  const std::uint64_t id = call.id;
  // The note is stored before the pool gets the call; `onDone` blocks on the mutex the caller
  // holds, so it always finds the note.
  calls_[id] = note;  // the completion waits for the mutex held here
  if (pool_.submit(instances::PluginCall{m.text, m.chatKind, m.groupId, m.senderId},
                   [this, id](instances::CallResult result) { onDone(id, std::move(result)); })) {
    return true;
  }
  // A refused call leaves no note behind. `queueLimit` appears only in the log line; the pool
  // enforces its own limit.
  calls_.erase(id);
  log_.error("dropped a message from " + note.where + ": " + std::to_string(settings_.queueLimit) +
             " messages already wait for the plugin");
  return false;
}

const Bridge::Route* Bridge::routeOf(bool group, const std::string& id) {
  const auto it = routes_.find(routeKey(group, id));
  return it == routes_.end() ? nullptr : &it->second;
}

PluginRequest Bridge::addressOf(const game::ChatMessage& to, const Route* route) const {
  PluginRequest request;
  request.group = isGroup(to);
  request.chatKind = to.chatKind;
  request.groupId = to.groupId;
  request.senderId = to.senderId;
  request.senderName = to.senderName.empty() ? to.senderId : to.senderName;
  // Only a private chat carries the group of a group temporary chat, and only when its route is
  // known.
  if (!request.group && route) request.sourceGroupId = route->sourceGroupId;
  return request;
}

void Bridge::post(const game::Post& each) {
  const bool group = isGroup(each.to);
  const std::string& id = group ? each.to.groupId : each.to.senderId;
  // An answer to a message goes out through the robot that received it; the layer's own posts
  // in a group through the robot the group last spoke to.
  // (In connect mode the one connection's name is empty.)
  const Route* route = routeOf(group, id);
  const std::string where = whereFrom(each.to);
  // Answers carry the connection they arrived on, while the layer's own posts have `via` empty and
  // need the chat's remembered route.
  if (each.to.via.empty() && !route) {
    log_.error("a post to " + where + " was not sent: no robot connection of that chat is known");
    return;
  }
  const std::string& connection = each.to.via.empty() ? route->connection : each.to.via;
  const PluginRequest to = addressOf(each.to, route);
  std::optional<boost::json::object> action =
      each.fromPlugin ? replyAction(to, each.text, settings_.nameStyle) : hostTextAction(to, each.text);
  // When no action is built, nothing is sent or logged.
  if (!action) return;
  // The stamp gives the action its echo. The description lets a failure response be logged by what
  // failed, and the chat key lets the returned message id be remembered.
  send_(connection, echoes_.stamp(std::move(*action),
                                  (each.fromPlugin ? "the reply to " : "the host's post to ") + where,
                                  chatKey(connection, group, id)));
}

void Bridge::askForMembers(const std::string& group) {
  const Route* route = routeOf(true, group);
  if (!route) return;  // the layer makes do with the members it has seen
  // The stamp has no chat key and names the group as the member-list target, so `settle` routes
  // the response to `onMembers`.
  send_(route->connection, echoes_.stamp(memberListAction(group),
                                         "the request of the member list of group " + group, {},
                                         group));
}

void Bridge::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Clearing the wake under the lock ensures no later tick is scheduled.
    wake_(std::nullopt);
  }
  // This runs outside the lock: in-progress calls finish by calling `onDone`, which needs the
  // mutex.
  const std::size_t dropped = pool_.stop();
  if (dropped > 0) {
    log_.error("stopped with " + std::to_string(dropped) + " message(s) not handed to the plugin");
  }
}

}  // namespace vexlo::onebot
