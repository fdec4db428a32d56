// The terminal host's conversation with the plugin, through the game layer and the instances.
#include "tools/chat/chat_session.h"

#include <algorithm>

#include "runtime/code_page.h"
#include "runtime/platform.h"
#include "runtime/profile_access.h"
#include "runtime/run_time.h"
#include "store/file_paths.h"
#include "store/fixed_texts.h"
#include "tools/chat/chat_texts.h"
#include "tools/chat/host_markers.h"
#include "tools/chat/run_directory.h"
#include "tools/chat/slash_command.h"
#include "tools/game/game_options.h"

namespace vexlo::chat {
namespace {

// Splits the text with splitLines (at CR LF, CR or LF), puts two blanks before each non-empty
// line, and keeps empty lines empty. For example, "a\r\n\r\nb" gives "  a\n\n  b\n". An empty text
// gives an empty result, so it adds no output.
std::string indented(std::string_view utf8) {
  std::string out;
  for (const std::string& line : splitLines(utf8)) {
    out += line.empty() ? "\n" : "  " + line + "\n";
  }
  return out;
}

// A note is "  (text)\n" and a complaint is "  ! text\n". These are the host's own lines, and the
// leading blanks keep them apart from the plugin's indented replies.
std::string note(std::string_view text) { return "  (" + std::string(text) + ")\n"; }
std::string complaint(std::string_view text) { return "  ! " + std::string(text) + "\n"; }

// Only codes "2" and "3" get a name. Any other code is quoted as typed, e.g. "chat of kind \"7\"".
std::string kindName(std::string_view code) {
  if (code == "2") return "group chat (kind 2)";
  if (code == "3") return "private chat (kind 3)";
  return "chat of kind \"" + std::string(code) + "\"";
}

}  // namespace

ChatSession::ChatSession(PluginLibrary& plugin, instances::InstancePool& instances,
                         bool sharedInstance, std::string profileDirectory,
                         const std::filesystem::path& directory, run_lock::RunDirectoryLock& lock,
                         game::GameRules rules, std::function<std::int64_t()> clock)
    : plugin_(plugin),
      instances_(instances),
      profileDirectory_(std::move(profileDirectory)),
      lock_(lock),
      clock_(std::move(clock)) {
  // The score book is wrapped with the same lock that showScores holds. book_ is declared before
  // game_, so it is built first and destroyed after the game layer that is given *book_.
  book_ = std::make_unique<game::LockedScoreBook>(
      std::make_unique<game::ScoreBookFile>(platformProfileFiles(), profileDirectory_,
                                            directory / scoreBookFileInRunDirectory()),
      lock);
  game::HostFacts facts;
  facts.sharedQuestion = sharedInstance;
  // The game layer's log lines are only collected here; carryOut turns them into notes and clears
  // them.
  game_ = std::make_unique<game::GameLayer>(std::move(rules), facts, *book_,
                                            [this](std::string_view line) {
                                              gameLog_.emplace_back(line);
                                            });
}

ChatSession::~ChatSession() = default;

// Without a clock (a script), time is only what /wait added: after "/wait 5" from the start, now()
// is 5000.
std::int64_t ChatSession::now() const { return (clock_ ? clock_() : 0) + skipped_; }

// For example, kind "3" gives "Alice@10001 (private)> " and kind "7" gives "Alice@10001 (kind 7)>
// ".
std::string ChatSession::prompt() const {
  std::string text = senderName_ + "@" + groupId_;
  if (chatKind_ == "3") text += " (private)";
  else if (chatKind_ != "2") text += " (kind " + chatKind_ + ")";
  return text + "> ";
}

std::string ChatSession::description() { return indented(gbkToShown(plugin_.info())); }

std::string ChatSession::whoAmI() const {
  return "You are " + senderName_ + " (id " + senderId_ + ") in group " + groupId_ + ", " +
         kindName(chatKind_) + ".";
}

ChatSession::Outcome ChatSession::handle(std::string_view line) {
  const TypedLine typed = parseTypedLine(line);
  using Kind = TypedLine::Kind;
  Outcome outcome;
  // Ids, names and codes reach the plugin as GBK, so they must have a GBK form.
  const auto toGbk = [&outcome](std::string_view utf8, std::string& gbk) {
    TypedText converted = typedToGbk(utf8);
    if (!converted.ok) {
      outcome.output = complaint(converted.problem + "; nothing was changed");
      return false;
    }
    gbk = std::move(converted.gbk);
    return true;
  };

  switch (typed.kind) {
    case Kind::message: {
      TypedText converted = typedToGbk(typed.text);
      outcome.output = converted.ok ? sendMessage(converted.gbk)
                                    : complaint(converted.problem + "; nothing was sent");
      break;
    }
    case Kind::switchSender: {
      std::string name = typed.name;
      // With no name typed, the sender takes the name last recorded for that id. An unknown id
      // becomes its own name.
      if (name.empty()) {
        const auto known = knownNames_.find(typed.text);
        name = known != knownNames_.end() ? known->second : typed.text;
      }
      std::string idGbk, nameGbk;
      // Both conversions finish before any field changes, so a failure leaves the whole sender as
      // it was.
      if (!toGbk(typed.text, idGbk) || !toGbk(name, nameGbk)) break;
      senderId_ = typed.text, senderIdGbk_ = std::move(idGbk);
      senderName_ = name, senderNameGbk_ = std::move(nameGbk);
      // Recording the name lets a later "/sender 111" reuse it, and puts this person into every
      // member list carryOut hands to the game layer.
      knownNames_[senderId_] = senderName_;
      outcome.output = note("you are now " + senderName_ + ", id " + senderId_);
      break;
    }
    case Kind::switchGroup: {
      std::string idGbk;
      if (!toGbk(typed.text, idGbk)) break;
      groupId_ = typed.text, groupIdGbk_ = std::move(idGbk);
      outcome.output = note("you are now in group " + groupId_);
      break;
    }
    case Kind::switchKind: {
      std::string codeGbk;
      if (!toGbk(typed.text, codeGbk)) break;
      chatKind_ = typed.text, chatKindGbk_ = std::move(codeGbk);
      outcome.output = note("messages now come from a " + kindName(chatKind_));
      break;
    }
    case Kind::showInfo:
      outcome.output = description();
      break;
    case Kind::showScores:
      outcome.output = showScores();
      break;
    case Kind::showHelp:
      outcome.output = indented(slashCommandHelp());
      break;
    case Kind::showRules:
      outcome.output = indented(game::describeRules(game_->rules()));
      break;
    case Kind::wait:
      outcome.output = waitSeconds(std::stoll(typed.text));
      break;
    case Kind::setRole:
      // Roles are keyed by id alone, so a role follows the sender into every group.
      roles_[senderId_] = typed.text;
      outcome.output = note(senderName_ + "'s role is now " + typed.text + " in every group");
      break;
    case Kind::quit:
      outcome.quit = true;
      break;
    case Kind::invalid:
      outcome.output = complaint(typed.text);
      break;
  }
  return outcome;
}

std::string ChatSession::sendMessage(std::string_view gbkMessage) {
  const auto role = roles_.find(senderId_);
  // Chat kind, group and sender id go out in GBK, but the sender name stays in UTF-8. carryOut
  // converts post.to.senderName back to GBK itself.
  const game::ChatMessage message{chatKindGbk_, groupIdGbk_, senderIdGbk_,
                                  role == roles_.end() ? "member" : role->second, senderName_,
                                  std::string(gbkMessage), {}};
  const std::int64_t at = now();
  const game::MessageFate fate = game_->onMessage(message, at);
  return (fate.note.empty() ? std::string() : note(fate.note)) + carryOut(at);
}

// Loops because the plugin's replies can make the game layer queue new posts, calls or member
// lists. It returns only after a take that brings no calls and no member lists, with every post of
// every round gathered.
std::string ChatSession::carryOut(std::int64_t at) {
  std::string out;
  for (;;) {
    game::GameActions actions = game_->take(at);
    for (const game::Post& post : actions.posts) {
      // A post for a chat other than the current one is labelled with its group, so the user can
      // tell where it went.
      if (post.to.chatKind != chatKindGbk_ || post.to.groupId != groupIdGbk_) {
        out += note("in group " + gbkToShown(post.to.groupId));
      }
      if (!post.fromPlugin) {
        out += indented(post.text);
        continue;
      }
      // Plugin posts are GBK with host markers. The markers are filled with the addressee's name
      // in GBK, or with their id when the name has no GBK form.
      const std::string name = utf8ToGbk(post.to.senderName).value_or(post.to.senderId);
      out += indented(gbkToShown(replaceHostMarkers(post.text, name)));
    }
    for (const std::string& line : gameLog_) out += note(line);
    gameLog_.clear();
    // The members of a group are everyone named here with /sender.
    for (const std::string& group : actions.memberLists) {
      // Ids are passed as GBK, or as typed when they have no GBK form; names are passed as typed.
      std::vector<game::Member> members;
      for (const auto& [id, name] : knownNames_) {
        members.push_back(game::Member{utf8ToGbk(id).value_or(id), name});
      }
      game_->onMembers(group, members, at);
    }
    if (actions.calls.empty() && actions.memberLists.empty()) return out;
    for (const game::PluginCall& call : actions.calls) {
      const game::ChatMessage& m = call.message;
      const instances::CallResult result =
          instances_.call(instances::PluginCall{m.text, m.chatKind, m.groupId, m.senderId});
      // A call that got no answer is reported to the game layer so it can settle that call, and
      // the remaining calls still run.
      if (!result.answered) {
        out += complaint("no reply: " + result.failure);
        game_->onPluginFailed(call.id);
        continue;
      }
      // An empty reply is still handed on; the note only makes the silence visible.
      if (result.reply.empty()) out += note("no reply");
      game_->onPluginReply(call.id, result.reply, at);
    }
  }
}

std::string ChatSession::runClock() { return carryOut(now()); }

std::optional<std::int64_t> ChatSession::untilNextEvent() const {
  const std::optional<std::int64_t> wake = game_->nextWake();
  if (!wake) return std::nullopt;
  // An event already due gives 0 and not a negative wait. For example, wake 12000 at now 12500
  // gives 0.
  return std::max<std::int64_t>(0, *wake - now());
}

// Trace from now 0 with "/wait 10": until is 10000. A wake at 3000 raises skipped_ by 3000 and
// runs carryOut(3000), and a wake at 10000 runs next. Then skipped_ is topped up by until minus
// now, so the clock ends at exactly 10000.
std::string ChatSession::waitSeconds(std::int64_t seconds) {
  std::string out = note(std::to_string(seconds) + " s pass");
  const std::int64_t until = now() + seconds * 1000;
  // Each timed event at its own time, so that what it starts (a new question's clock) starts then.
  for (std::optional<std::int64_t> wake; (wake = game_->nextWake()) && *wake <= until;) {
    skipped_ += std::max<std::int64_t>(0, *wake - now());
    const std::string step = carryOut(now());
    out += step;
    // If a step printed nothing and left the next wake where it was, repeating it would loop
    // forever.
    if (step.empty() && game_->nextWake() == wake) break;  // nothing moved: never spin
  }
  skipped_ += until - now();
  return out + carryOut(now());
}

std::string ChatSession::showScores() {
  // The path comes through the same RunTime lookup the plugin uses, so this reads the plugin's own
  // score book file.
  RunTime runTime;
  runTime.runDirectory = profileDirectory_;
  runTime.profiles = &platformProfileFiles();
  const std::string file = scoreBookPath(runTime);
  struct Row {
    std::string_view section;
    const char* meaning;
  };
  const Row rows[] = {{texts::pointsSection, "points"},
                      {texts::correctCountSection, "right answers"},
                      {texts::wrongCountSection, "wrong answers"},
                      {texts::levelSection, "level"}};
  std::string out = note("score book entries of " + senderName_ + ", id " + senderId_);
  const auto held = lock_.hold();  // the entries of one moment, never half an answer's
  for (const Row& row : rows) {
    // Entries are keyed by the sender id in its GBK form. A missing entry reads as empty and is
    // shown as "-".
    const std::string value = readProfileText(*runTime.profiles, file, row.section, senderIdGbk_);
    out += "  " + gbkToShown(row.section) + " (" + row.meaning + "): " +
           (value.empty() ? std::string("-") : gbkToShown(value)) + "\n";
  }
  return out;
}

}  // namespace vexlo::chat
