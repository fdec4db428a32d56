// The game layer's rules, group by group.
#include "tools/game/game_layer.h"

#include <algorithm>

#include "exam/handle_message.h"
#include "exam/message_codes.h"
#include "runtime/code_page.h"
#include "store/fixed_texts.h"
#include "tools/chat/chat_texts.h"
#include "tools/game/game_texts.h"
#include "tools/game/leaderboard.h"
#include "tools/game/lenient_answer.h"
#include "tools/game/letter_hint.h"
#include "tools/game/message_class.h"

namespace vexlo::game {
namespace {

// A word of the options in the form a cleaned message has (GBK); empty when off.
std::string cleanedWord(std::string_view utf8) {
  // A word that has no GBK form is cleaned as an empty string instead.
  return cleanMessage(utf8ToGbk(utf8).value_or(std::string()));
}

// A post (UTF-8) for the log, on one line: whole when short, else its first 60 bytes (never
// cutting a character) and "...".
std::string logged(const std::string& text) {
  // Backs up over UTF-8 continuation bytes (10xxxxxx) so the cut lands on the start of a
  // character. For example, if a three-byte character starts at byte 59, a cut at 60 moves back to
  // 59.
  std::size_t cut = std::min<std::size_t>(text.size(), 60);
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string shown = cut < text.size() ? text.substr(0, cut) + "..." : text;
  // CR and LF become spaces so that each log entry stays on one line.
  std::replace(shown.begin(), shown.end(), '\r', ' ');
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  return shown;
}

}  // namespace

// The option words are cleaned once here, so that each message is compared with them by plain
// equality. The pacer is built from the send interval, the rate and the staleness limit in the
// rules.
GameLayer::GameLayer(GameRules rules, HostFacts facts, ScoreBookSource& book, Log log)
    : rules_(std::move(rules)),
      facts_(std::move(facts)),
      book_(book),
      log_(std::move(log)),
      rankWordGbk_(cleanedWord(rules_.rankWord)),
      meWordGbk_(cleanedWord(rules_.meWord)),
      wholeBookGbk_(cleanedWord(texts::wholeBookWord)),
      pacer_(Pace{rules_.sendIntervalMs, rules_.sendRate, rules_.sendStaleSeconds}) {}

// This is the key of the pacer's queues: a group chat is keyed by its group id and any other chat
// by its sender id, prefixed with the kind so ids of different kinds stay apart. For example,
// "2/10002".
std::string GameLayer::chatOf(const ChatMessage& message) {
  return message.chatKind + "/" +
         (message.chatKind == codes::groupChat ? message.groupId : message.senderId);
}

bool GameLayer::inGroup(const ChatMessage& message) const {
  return message.chatKind == codes::groupChat;
}

// A sender is an admin either by group role or by appearing in the configured admin id list.
bool GameLayer::isAdmin(const ChatMessage& message) const {
  return message.role == "owner" || message.role == "admin" ||
         rules_.admins.contains(message.senderId);
}

// The rank word alone asks for the group board, and the rank word directly followed by the
// whole-book word asks for the whole book. An empty word disables its board.
std::optional<GameLayer::Board> GameLayer::boardAsked(std::string_view cleaned) const {
  if (!rankWordGbk_.empty() && cleaned == rankWordGbk_) return Board::group;
  if (!rankWordGbk_.empty() && cleaned == rankWordGbk_ + wholeBookGbk_) return Board::wholeBook;
  if (!meWordGbk_.empty() && cleaned == meWordGbk_) return Board::own;
  return std::nullopt;
}

std::string GameLayer::drawCommandText() const {
  return facts_.commandPrefix + chat::gbkToShown(vexlo::texts::drawCommand);
}

MessageFate GameLayer::onMessage(const ChatMessage& message, std::int64_t now) {
  // What was due before the message comes first: an answer after the limit is a late one.
  runClocks(now);
  // Messages outside groups skip every game rule and go to the plugin untouched, with no game
  // state kept for them.
  if (!inGroup(message)) {
    pass(message, false);
    return {true, {}};
  }
  const std::string& group = message.groupId;
  // Each group message refreshes the roster, so that boards can name and filter senders.
  roster_.seen(group, Member{message.senderId, message.senderName}, now);
  const std::string cleaned = cleanMessage(message.text);

  if (const std::optional<Board> board = boardAsked(cleaned)) {
    const WaitingBoard waiting{message, *board, now + memberWaitMs};
    // Without a fresh member list, the board waits until onMembers delivers one or runClocks finds
    // its deadline passed. Only the first waiting board of a group queues a member-list request,
    // so requests are not repeated.
    if (roster_.hasFreshList(group, now)) {
      answerBoard(waiting, now);
    } else {
      const bool asked = std::any_of(boards_.begin(), boards_.end(), [&](const WaitingBoard& w) {
        return w.message.groupId == group;
      });
      if (!asked) memberLists_.push_back(group);
      boards_.push_back(waiting);
    }
    return {false, *board == Board::own ? "answered by the host: the sender's record"
                                        : "answered by the host: the leaderboard"};
  }

  std::optional<std::string> stored;
  // The stored answer is fetched lazily, at most once per message, and only when classification or
  // the lenient check needs it.
  const auto groupAnswer = [&]() -> std::string {
    if (!stored) stored = book_.groupAnswer(group);
    return *stored;
  };
  const MessageClass kind = classifyMessage(message.text, groupAnswer);

  if (!isAdmin(message)) {
    // The guards apply only to non-admins. Each refuses its kind only when that rule is on,
    // posting the refusal text and never reaching the plugin.
    const struct {
      MessageClass kind;
      bool guarded;
      std::string_view refusal;
      const char* note;
    } guards[] = {
        {MessageClass::selection, rules_.adminOnly.select, texts::selectRefused,
         "refused: only admins may select the category"},
        {MessageClass::lookup, rules_.adminOnly.lookup, texts::lookupRefused,
         "refused: only admins may look up a bank line"},
        {MessageClass::hint, rules_.adminOnly.hint, texts::hintRefused,
         "refused: only admins may ask for the answer"},
    };
    for (const auto& guard : guards) {
      if (guard.kind == kind && guard.guarded) {
        postText(message, std::string(guard.refusal), now);
        return {false, guard.note};
      }
    }
  }

  // operator[] creates a default game for a group on its first message past the guards.
  GroupGame& game = groups_[group];
  if (kind == MessageClass::answer) {
    // With one question for all groups, the plugin may judge a closed question again after a
    // draw elsewhere; so a question over in this group takes no answers until its next draw.
    const bool over = game.phase == Phase::over ||
                      (game.phase == Phase::answered && facts_.sharedQuestion);
    // A question that is over blocks answers only when there is an answer time limit. The notice
    // pointing to the draw command is posted only in verbose mode.
    if (rules_.answerSeconds > 0 && over) {
      if (rules_.verbose) {
        postText(message,
                 std::string(texts::questionOverHead) + drawCommandText() +
                     std::string(texts::questionOverTail),
                 now);
      }
      return {false, "not passed: the question is over"};
    }
    if (rules_.lenient) {
      const std::string answer = groupAnswer();
      // A message that differs from the answer only in its lenient form is passed as the stored
      // answer itself. This happens only when that stored answer would also classify as an answer,
      // so the substitution can never turn into a command.
      if (!answer.empty() && cleaned != answer && lenientForm(cleaned) == lenientForm(answer) &&
          classifyMessage(answer, groupAnswer) == MessageClass::answer) {
        ChatMessage changed = message;
        changed.text = answer;
        pass(std::move(changed), false);
        return {true, "lenient: passed as the stored answer"};
      }
    }
  }
  // A draw opens a new question number. Its clock starts later, either when its post leaves the
  // pacer in take or when its reply is empty.
  if (kind == MessageClass::draw) {
    game.phase = Phase::open;
    ++game.question;
    game.startedAt.reset();
    game.hintsGiven = 0;
    game.unanswered = 0;
  }
  pass(message, kind == MessageClass::draw);
  return {true, {}};
}

void GameLayer::pass(ChatMessage message, bool draw) {
  // Call ids only increase, so a reply or failure matches exactly one pending call.
  const std::uint64_t id = nextCall_++;
  std::uint64_t question = 0;
  if (inGroup(message)) {
    GroupGame& game = groups_[message.groupId];
    // callsInFlight makes runClock wait for replies on their way. The recorded question number
    // lets a late reply to an older draw be told apart from the current one.
    ++game.callsInFlight;
    question = game.question;
  }
  calls_.push_back(PluginCall{id, message});
  pending_.emplace(id, PendingCall{std::move(message), draw, question});
}

void GameLayer::postText(const ChatMessage& to, std::string text, std::int64_t now) {
  pacer_.add(chatOf(to), Outgoing{Post{to, std::move(text), false}, std::nullopt}, now);
}

void GameLayer::onPluginReply(std::uint64_t id, const std::string& reply, std::int64_t now) {
  const auto it = pending_.find(id);
  // Ids already settled by a reply or a failure are ignored.
  if (it == pending_.end()) return;
  const PendingCall call = std::move(it->second);
  pending_.erase(it);
  if (!inGroup(call.message)) {
    if (!reply.empty()) pacer_.add(chatOf(call.message), Outgoing{Post{call.message, reply, true}, {}}, now);
    return;
  }
  const std::string& group = call.message.groupId;
  GroupGame& game = groups_[group];
  if (game.callsInFlight > 0) --game.callsInFlight;
  std::optional<std::uint64_t> startsQuestion;
  bool next = false;
  if (call.draw) {
    // A draw's reply starts the question numbered at the time of the draw, not whatever question
    // is current by now.
    startsQuestion = call.question;
  } else if (reply.starts_with(vexlo::texts::rightAnswerHead) ||
             reply.starts_with(vexlo::texts::wrongAnswerHead)) {
    // A scored answer closes the question; with --auto-next the next one follows it.
    next = rules_.autoNext && game.phase == Phase::open;
    // A question that already timed out stays over. Any scored reply also resets the run of
    // unanswered questions and stops the clock.
    if (game.phase != Phase::over) game.phase = Phase::answered;
    game.unanswered = 0;
    game.startedAt.reset();
  }
  if (reply.empty()) {
    // An empty reply to a draw has no post to wait for, so the clock starts now, but only if no
    // later draw has replaced it.
    if (startsQuestion && game.question == *startsQuestion) game.startedAt = now;
  } else {
    pacer_.add(chatOf(call.message), Outgoing{Post{call.message, reply, true}, startsQuestion}, now);
  }
  // The automatic next question follows only when the answer arrived while the question was still
  // open; a time-up already draws from runClock.
  if (next) drawNext(group, game);
}

void GameLayer::onPluginFailed(std::uint64_t id) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  const PendingCall call = std::move(it->second);
  pending_.erase(it);
  if (!inGroup(call.message)) return;
  GroupGame& game = groups_[call.message.groupId];
  if (game.callsInFlight > 0) --game.callsInFlight;
  // A failed draw returns the group to idle only if it is still the latest draw. The unanswered
  // count is left as it was.
  if (call.draw && game.question == call.question) {
    game.phase = Phase::idle;
    game.startedAt.reset();
    game.hintsGiven = 0;
  }
}

void GameLayer::onMembers(const std::string& group, const std::vector<Member>& members,
                          std::int64_t now) {
  roster_.listed(group, members, now);
  std::vector<WaitingBoard> waiting;
  // Boards waiting on this group are taken out of the list first and then answered with the new
  // roster.
  std::erase_if(boards_, [&](const WaitingBoard& w) {
    if (w.message.groupId != group) return false;
    waiting.push_back(w);
    return true;
  });
  for (const WaitingBoard& w : waiting) answerBoard(w, now);
}

void GameLayer::answerBoard(const WaitingBoard& waiting, std::int64_t now) {
  const std::string& group = waiting.message.groupId;
  std::vector<tools::ScoreRow> rows = book_.senders();
  const NameOf nameOf = [&](const std::string& id) { return roster_.nameOf(group, id); };
  // The group and own boards keep only rows of current members; the whole-book board lists every
  // sender in the book.
  if (waiting.board != Board::wholeBook) {
    std::erase_if(rows, [&](const tools::ScoreRow& row) { return !roster_.isMember(group, row.sender); });
  }
  postText(waiting.message,
           waiting.board == Board::own
               ? ownRecordText(std::move(rows), waiting.message.senderId,
                               roster_.nameOf(group, waiting.message.senderId))
               : leaderboardText(std::move(rows), waiting.board == Board::wholeBook, nameOf),
           now);
}

void GameLayer::runClocks(std::int64_t now) {
  std::vector<WaitingBoard> late;
  std::erase_if(boards_, [&](const WaitingBoard& w) {
    // A board whose wait has passed is answered with whatever roster is known at that time.
    if (w.until > now) return false;
    late.push_back(w);
    return true;
  });
  for (const WaitingBoard& w : late) answerBoard(w, now);
  // With no answer time limit there are no hints and no time-ups.
  if (rules_.answerSeconds == 0) return;
  for (auto& [group, game] : groups_) runClock(group, game, now);
}

void GameLayer::runClock(const std::string& group, GroupGame& game, std::int64_t now) {
  // A reply on its way is posted before anything timed, and may close the question.
  if (game.phase != Phase::open || !game.startedAt || game.callsInFlight > 0) return;
  const std::int64_t elapsed = now - *game.startedAt;
  ChatMessage to;
  to.chatKind = std::string(codes::groupChat);
  to.groupId = group;

  // Counts up to the latest hint now due. For example, with one hint given and elapsed time past
  // the third hint's due time, `due` becomes 3, and a single hint showing the characters for 3 is
  // posted.
  std::uint32_t due = game.hintsGiven;
  while (due < rules_.hints && elapsed >= hintDueMs(due + 1, rules_.hints, rules_.answerSeconds)) ++due;
  const std::int64_t limitMs = static_cast<std::int64_t>(rules_.answerSeconds) * 1000;
  // Hints that fall due at or after the limit are skipped, and the time-up is posted instead.
  if (due > game.hintsGiven && elapsed < limitMs) {
    // Only the latest hint due: one that is already behind it tells less.
    const std::string answer = book_.groupAnswer(group);
    const std::size_t length = gbkCharacterCount(answer);
    // An empty stored answer gives no hint, though the hints still count as given.
    if (length > 0) {
      const std::string masked =
          maskedAnswer(answer, shownCharacters(length, due, rules_.hints), texts::hiddenCharacter);
      postText(to, std::string(texts::hintHead) + chat::gbkToShown(masked), now);
    }
  }
  // Hints are recorded as given even when none were posted, so skipped hints are never posted
  // later.
  game.hintsGiven = due;
  if (elapsed < limitMs) return;

  postText(to, std::string(texts::timeUp) + chat::gbkToShown(book_.groupAnswer(group)), now);
  game.phase = Phase::over;
  game.startedAt.reset();
  ++game.unanswered;
  if (!rules_.autoNext) return;
  // For example, with stopAfter 3 the third time-up in a row posts the stop notice and draws
  // nothing. A scored answer resets the count through onPluginReply.
  if (rules_.stopAfter > 0 && game.unanswered >= rules_.stopAfter) {
    postText(to,
             std::string(texts::autoStopHead) + std::to_string(game.unanswered) +
                 std::string(texts::autoStopMiddle) + drawCommandText() +
                 std::string(texts::autoStopTail),
             now);
    log_("group " + group + ": no automatic question after " + std::to_string(game.unanswered) +
         " unanswered in a row");
    return;
  }
  drawNext(group, game);
}

void GameLayer::drawNext(const std::string& group, GroupGame& game) {
  // The next question is the plugin's own post: 跳过 draws it.
  ChatMessage skip;
  skip.chatKind = std::string(codes::groupChat);
  skip.groupId = group;
  skip.text = std::string(vexlo::texts::skipCommand);
  // The game state is set before the call, just as a typed draw sets it in onMessage.
  game.phase = Phase::open;
  ++game.question;
  game.startedAt.reset();
  game.hintsGiven = 0;
  pass(std::move(skip), true);
}

GameActions GameLayer::take(std::int64_t now) {
  // Clocks run first, so that hints and time-ups that are due now are taken in this same batch.
  runClocks(now);
  GameActions actions;
  for (auto& taken : pacer_.take(now)) {
    const Post& post = taken.post.post;
    if (taken.post.startsQuestion) {
      GroupGame& game = groups_[post.to.groupId];
      // The clock starts when the draw's post leaves the pacer. This happens only if that question
      // is still current, still open and not yet started; this check runs even for a post that is
      // dropped.
      if (game.question == *taken.post.startsQuestion && game.phase == Phase::open && !game.startedAt) {
        game.startedAt = now;
      }
    }
    // Dropped posts are only logged, never sent. Plugin text is GBK and is converted for the log,
    // while host text is already UTF-8.
    if (taken.dropped) {
      log_("dropped a post to " + taken.chat + " that waited " +
           std::to_string(taken.waitedMs / 1000) + " s: " +
           logged(post.fromPlugin ? chat::gbkToShown(post.text) : post.text));
      continue;
    }
    actions.posts.push_back(std::move(taken.post.post));
  }
  // The vectors are cleared after the move, so the next batch starts from a known empty state.
  actions.calls = std::move(calls_);
  calls_.clear();
  actions.memberLists = std::move(memberLists_);
  memberLists_.clear();
  return actions;
}

// Returns the earliest time among the pacer's next post, the board deadlines, and each open
// group's next hint or time limit. It is empty when none of these is pending.
std::optional<std::int64_t> GameLayer::nextWake() const {
  std::optional<std::int64_t> wake = pacer_.nextDue();
  const auto consider = [&wake](std::int64_t at) {
    if (!wake || at < *wake) wake = at;
  };
  for (const WaitingBoard& w : boards_) consider(w.until);
  if (rules_.answerSeconds == 0) return wake;
  for (const auto& [group, game] : groups_) {
    if (game.phase != Phase::open || !game.startedAt || game.callsInFlight > 0) continue;
    const std::uint32_t next = game.hintsGiven + 1;
    // After the last hint, the next deadline is the answer time limit itself.
    consider(*game.startedAt + (next <= rules_.hints
                                    ? hintDueMs(next, rules_.hints, rules_.answerSeconds)
                                    : static_cast<std::int64_t>(rules_.answerSeconds) * 1000));
  }
  return wake;
}

}  // namespace vexlo::game
