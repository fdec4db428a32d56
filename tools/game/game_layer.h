// The game layer: the host's rules between a chat and the plugin (time limit, letter hints,
// leaderboard and own record, admin control, lenient answers, paced sends). It neither knows the
// transport nor calls the plugin: a host feeds it each message for Vexlo, each reply of the plugin,
// each member list and the passing of time, and carries out what it asks for: calls of the plugin,
// requests of a group's member list, and posts, each when it is due. It learns that a question was
// posted or closed from the messages it passes and the replies, compared with the plugin's own
// command words and reply texts, and reads answers and records from the score book.
// Each group has its own game. Times are milliseconds of a clock the host chooses (steady, or a
// test's). Not thread-safe: a host calls it from one thread, or under one lock.
//
// A host's loop: hand over what arrives (onMessage, onPluginReply, onMembers), then call take and
// carry out its actions: each call of the plugin in the order given, its reply back through
// onPluginReply (the plugin is never slowed: calls are never held back); each member-list request
// answered through onMembers (a chat robot asks for get_group_member_list); each post sent as it
// comes, a plugin's reply with its markers read as for any reply, the layer's own text as it is.
// Call take again whenever nextWake comes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/game/game_rules.h"
#include "tools/game/member_roster.h"
#include "tools/game/score_book_source.h"
#include "tools/game/send_pacer.h"

namespace vexlo::game {

// One message for Vexlo, or the call of `plugmain` made of it.
struct ChatMessage {
  std::string chatKind;    // "2" in a group chat; the game rules apply only there
  std::string groupId;     // the group (in a group chat)
  std::string senderId;
  std::string role;        // the sender's role in the group: "owner", "admin", "member", or empty
  std::string senderName;  // the sender's card, else nickname (UTF-8); empty when unknown
  std::string text;        // GBK: the text after the trigger word, as it goes to the plugin
  std::string via;         // the host's own note on where it came from (such as the robot
                           // connection); the calls and posts that answer it carry it too, the
                           // layer's posts of its own in a group have none
};

// A call of `plugmain` the host must make (in the order given): `message.text` as the message,
// with its chat kind, group and sender. Its reply goes back through onPluginReply with `id`.
struct PluginCall {
  std::uint64_t id = 0;
  ChatMessage message;
};

// Something to post in a chat: the chat of `to` (kind, group; in other chats the sender's own).
struct Post {
  ChatMessage to;          // the message the post answers: its chat, and the member "[name]" is
  std::string text;
  bool fromPlugin = false; // true: the plugin's reply (GBK, with the markers [name] and [enter]
                           // for the host to read); false: the layer's own text (UTF-8, CR LF
                           // between lines, shown as it is: no marker in it is read)
};

struct GameActions {
  std::vector<PluginCall> calls;          // make these calls now, in this order
  std::vector<std::string> memberLists;   // ask the chat robot for these groups' member lists
  std::vector<Post> posts;                // post these now, in this order
};

// What became of a message, for the host's log or notes (English, a few words).
struct MessageFate {
  bool passed = false;  // a call of the plugin was made of it
  std::string note;     // why not, or how it was changed; empty when passed as it came
};

class GameLayer {
 public:
  using Log = std::function<void(std::string_view line)>;

  // A leaderboard waits this long at most for the member list it asked for.
  static constexpr std::int64_t memberWaitMs = 5000;

  GameLayer(GameRules rules, HostFacts facts, ScoreBookSource& book, Log log);

  // A message for Vexlo arrived at `now` (what was due before it is done first).
  MessageFate onMessage(const ChatMessage& message, std::int64_t now);

  // The plugin replied (GBK, possibly empty) to the call `id`.
  void onPluginReply(std::uint64_t id, const std::string& reply, std::int64_t now);

  // The call `id` got no reply: the plugin's instance ended while handling it, or the host could
  // not make it. A draw that failed leaves no question to time (its group is as after a new start
  // of the host); any other call leaves the group's question as it was.
  void onPluginFailed(std::uint64_t id);

  // The member list of `group` arrived.
  void onMembers(const std::string& group, const std::vector<Member>& members, std::int64_t now);

  // Lets time run to `now` (hints, reveals, automatic questions, member lists that did not come)
  // and returns what to do now. A host calls it after each of the calls above and whenever
  // nextWake comes.
  GameActions take(std::int64_t now);

  // When take should be called next even if nothing arrives, or nothing while nothing is timed.
  std::optional<std::int64_t> nextWake() const;

  const GameRules& rules() const { return rules_; }

 private:
  enum class Phase { idle, open, answered, over };
  struct GroupGame {
    Phase phase = Phase::idle;
    std::uint64_t question = 0;          // counts the questions drawn in the group
    std::optional<std::int64_t> startedAt;  // when the current question's post left
    std::uint32_t hintsGiven = 0;
    std::uint32_t unanswered = 0;        // questions timed out in a row
    std::uint32_t callsInFlight = 0;
  };
  struct PendingCall {
    ChatMessage message;
    bool draw = false;
    std::uint64_t question = 0;  // for a draw: the question of its group it posts
  };
  struct Outgoing {
    Post post;
    std::optional<std::uint64_t> startsQuestion;  // the post of this question of its group
  };
  enum class Board { group, wholeBook, own };
  struct WaitingBoard {
    ChatMessage message;
    Board board;
    std::int64_t until = 0;
  };

  static std::string chatOf(const ChatMessage& message);
  bool inGroup(const ChatMessage& message) const;
  bool isAdmin(const ChatMessage& message) const;
  std::optional<Board> boardAsked(std::string_view cleaned) const;
  void pass(ChatMessage message, bool draw);
  void postText(const ChatMessage& to, std::string text, std::int64_t now);
  void answerBoard(const WaitingBoard& waiting, std::int64_t now);
  void runClocks(std::int64_t now);
  void runClock(const std::string& group, GroupGame& game, std::int64_t now);
  void drawNext(const std::string& group, GroupGame& game);
  std::string drawCommandText() const;

  GameRules rules_;
  HostFacts facts_;
  ScoreBookSource& book_;
  Log log_;
  std::string rankWordGbk_, meWordGbk_, wholeBookGbk_;
  std::map<std::string, GroupGame> groups_;
  std::map<std::uint64_t, PendingCall> pending_;
  std::uint64_t nextCall_ = 1;
  std::vector<PluginCall> calls_;
  std::vector<std::string> memberLists_;
  std::vector<WaitingBoard> boards_;
  MemberRoster roster_;
  SendPacer<Outgoing> pacer_;
};

}  // namespace vexlo::game
