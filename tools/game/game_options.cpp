// Registering, checking and describing the game rules' options.
#include "tools/game/game_options.h"

#include <CLI/CLI.hpp>

#include "exam/handle_message.h"
#include "runtime/code_page.h"
#include "tools/chat/chat_platform.h"
#include "tools/game/game_texts.h"
#include "tools/game/message_class.h"

namespace vexlo::game {
namespace {

// Heading under which every game option is listed in the command's help output.
constexpr const char* kGroup = "Game rules";

// Formats a count of seconds for the rule descriptions, e.g. 60 becomes "60 s".
std::string seconds(std::uint32_t value) { return std::to_string(value) + " s"; }

}  // namespace

// The pacing defaults and the two words are stored before registration, so that
// capture_default_str shows them in help and they stand when an option is not given. The option
// pointers are kept so that finishGameRules can tell whether a word came from the command line.
void addGameOptions(CLI::App& command, GameOptionValues& values, const GameDefaults& defaults) {
  GameRules& r = values.rules;
  r.sendIntervalMs = defaults.sendIntervalMs;
  r.sendRate = defaults.sendRate;
  r.sendStaleSeconds = defaults.sendStaleSeconds;
  values.rankWord = std::string(texts::rankWord);
  values.meWord = std::string(texts::meWord);

  // Zero turns the time limit off; finishGameRules then refuses --hints and --auto-next.
  command.add_option("--answer-time", r.answerSeconds,
                     "SECONDS a question stays open; then the host posts the answer and passes no "
                     "late answer to the plugin (0: no limit; 60 is a good start)")
      ->capture_default_str()->group(kGroup);
  command.add_flag("--auto-next", r.autoNext,
                   "After a question timed out or was answered, draw the next one (needs --answer-time)")
      ->group(kGroup);
  command.add_option("--stop-after", r.stopAfter,
                     "With --auto-next: stop drawing after N questions in a row nobody answered "
                     "(0: never)")
      ->capture_default_str()->group(kGroup);
  command.add_option("--hints", r.hints,
                     "N letter hints at equal steps within the time limit (needs --answer-time)")
      ->capture_default_str()->group(kGroup);
  values.rankWordOption = command.add_option("--rank-word", values.rankWord,
                     "The word for the leaderboard (\"WORD 全部\": the whole score book), answered by "
                     "the host; empty: off")
      ->capture_default_str()->group(kGroup);
  values.meWordOption = command.add_option("--me-word", values.meWord,
                     "The word for the sender's own record, answered by the host; empty: off")
      ->capture_default_str()->group(kGroup);
  // Each comma-separated scope is checked against the three names here; finishGameRules turns the
  // strings into the AdminScope flags.
  command.add_option("--admin-only", values.adminOnly,
                     "Commands only a group's owner and admins may send: select (分类.N), lookup "
                     "(a.b), hint (提示), separated by commas")
      ->delimiter(',')
      ->check(CLI::IsMember({"select", "lookup", "hint"}))
      ->group(kGroup);
  // Ids are not checked here; finishGameRules accepts only digit strings.
  command.add_option("--admins", values.admins,
                     "Sender ids that count as admins in every group, separated by commas")
      ->delimiter(',')
      ->group(kGroup);
  command.add_option("--send-interval", r.sendIntervalMs,
                     "MS at least between two posts in one chat (0: off)")
      ->capture_default_str()->group(kGroup);
  command.add_option("--send-rate", r.sendRate,
                     "N posts a minute at most for the whole robot (0: off)")
      ->capture_default_str()->group(kGroup);
  command.add_option("--send-stale", r.sendStaleSeconds,
                     "SECONDS a post may wait for its turn; an older one is dropped and logged "
                     "(0: never)")
      ->capture_default_str()->group(kGroup);
  command.add_flag("--lenient", r.lenient,
                   "Take an answer in another case or width, or with a full stop, as the stored "
                   "answer")
      ->group(kGroup);
  command.add_flag("--verbose-game", r.verbose, "Tell a member whose answer came too late")
      ->group(kGroup);
}

// Copies the parsed rules into `rules`, then returns the first error text it meets, or nullopt
// when every check passes. On an error, `rules` may be only partly finished.
std::optional<std::string> finishGameRules(const GameOptionValues& values, GameRules& rules) {
  rules = values.rules;
  // Hints and automatic questions are timed within the limit, so both need it; e.g. --hints 2 with
  // no --answer-time fails here.
  if (rules.answerSeconds == 0 && rules.hints > 0) return "--hints needs --answer-time";
  if (rules.answerSeconds == 0 && rules.autoNext) return "--auto-next needs --answer-time";
  // Reset first, so the flags come only from the given scopes; a scope named twice just sets its
  // flag twice.
  rules.adminOnly = AdminScope{};
  for (const std::string& scope : values.adminOnly) {
    if (scope == "select") rules.adminOnly.select = true;
    else if (scope == "lookup") rules.adminOnly.lookup = true;
    else if (scope == "hint") rules.adminOnly.hint = true;
  }
  // Cleared so that only the given ids count; rules.admins absorbs a repeated id through insert.
  rules.admins.clear();
  for (const std::string& id : values.admins) {
    // An empty piece, as in "1,,2", fails here, and so does an id with any non-digit character,
    // such as "12a".
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
      return "--admins needs sender ids (digits) separated by commas";
    }
    rules.admins.insert(id);
  }
  // A word given on the command line arrives in its encoding (the defaults and a config file's
  // values are UTF-8); the layer compares them in GBK.
  const auto word = [&values](const std::string& given, const CLI::Option* givenOption,
                              const char* option, std::string& out) -> std::optional<std::string> {
    // Only a word typed on the command line and not marked as UTF-8 is re-read from the argument's
    // encoding. Defaults and config-file values are already UTF-8. The result is then checked
    // against GBK, since the layer compares words in GBK.
    const bool fromCommandLine = givenOption && givenOption->count() > 0 &&
                                 !values.givenInUtf8.contains(givenOption);
    out = fromCommandLine ? chat::pathText(chat::pathFromArgument(given)) : given;
    const std::optional<std::string> gbk = utf8ToGbk(out);
    if (!gbk) return std::string(option) + " needs a word that GBK can hold";
    // The host would take the plugin's own command away from every member.
    if (!cleanMessage(*gbk).empty() &&
        classifyMessage(*gbk, [] { return std::string(); }) != MessageClass::answer) {
      return std::string(option) + " must not be a command of the plugin";
    }
    return std::nullopt;
  };
  // The rank word is checked before the me word, so only its error shows when both are bad.
  if (auto error = word(values.rankWord, values.rankWordOption, "--rank-word", rules.rankWord)) {
    return error;
  }
  if (auto error = word(values.meWord, values.meWordOption, "--me-word", rules.meWord)) return error;
  return std::nullopt;
}

// Builds one newline-ended line for each rule that is on, in a fixed order. When no rule is on, it
// returns a single line saying so.
std::string describeRules(const GameRules& r) {
  std::string out;
  if (r.answerSeconds > 0) {
    out += "time limit: " + seconds(r.answerSeconds) + " a question, then the answer is posted";
    out += r.autoNext ? ", and the next question is drawn" : "";
    // A stopAfter of 0 means automatic questions never stop.
    if (r.autoNext) {
      out += r.stopAfter > 0 ? " (stops after " + std::to_string(r.stopAfter) +
                                   " unanswered in a row)"
                             : " (never stops)";
    }
    out += "\n";
  }
  if (r.hints > 0) out += "letter hints: " + std::to_string(r.hints) + " within the time limit\n";
  if (!r.rankWord.empty()) out += "leaderboard: " + r.rankWord + " (whole book: " + r.rankWord + " " + std::string(texts::wholeBookWord) + ")\n";
  if (!r.meWord.empty()) out += "own record: " + r.meWord + "\n";
  if (r.adminOnly.any()) {
    std::string which;
    // Scopes are listed in the fixed order select, lookup, hint; e.g. lookup and hint on gives
    // "lookup,hint".
    for (const auto& [on, name] : {std::pair{r.adminOnly.select, "select"},
                                   std::pair{r.adminOnly.lookup, "lookup"},
                                   std::pair{r.adminOnly.hint, "hint"}}) {
      if (on) which += (which.empty() ? "" : ",") + std::string(name);
    }
    std::string ids;
    for (const std::string& id : r.admins) ids += (ids.empty() ? "" : ",") + id;
    // Owner and admin roles always count; the extra ids are added only when some were given.
    out += "admin only: " + which + " (owner, admin" + (ids.empty() ? "" : ", ids " + ids) + ")\n";
  }
  if (r.sendIntervalMs > 0) out += "paced sends: " + std::to_string(r.sendIntervalMs) + " ms between posts in a chat\n";
  if (r.sendRate > 0) out += "paced sends: at most " + std::to_string(r.sendRate) + " posts a minute\n";
  // The stale limit is described only while some pacing is on, since an unpaced post never waits.
  if ((r.sendIntervalMs > 0 || r.sendRate > 0) && r.sendStaleSeconds > 0) {
    out += "paced sends: a post that waited over " + seconds(r.sendStaleSeconds) + " is dropped\n";
  }
  if (r.lenient) out += "lenient answers: case, width and a final stop are forgiven\n";
  if (r.verbose) out += "verbose: late answers are told so\n";
  return out.empty() ? "no game rule is on\n" : out;
}

}  // namespace vexlo::game
