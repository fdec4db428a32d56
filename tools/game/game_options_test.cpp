// The game options: names, defaults per host, the checks, and /rules.
#include "tools/game/game_options.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

namespace vexlo::game {
namespace {

// UTF-8 bytes of a u8 literal (plain literals here are GBK).
std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// Parses `args` for a command with the game options; the rules, or the error. The words are
// UTF-8, as a config file gives them (on Windows a command line's are in the ANSI code page).
std::pair<GameRules, std::string> parse(std::vector<std::string> args,
                                        const GameDefaults& defaults = terminalDefaults) {
  // Each call builds a fresh command, so no option value carries over from one parse to the next.
  CLI::App app;
  GameOptionValues values;
  addGameOptions(app, values, defaults);
  // Both words are marked as given in UTF-8, so finishGameRules takes the u8 test words as they
  // are instead of converting them from the command line's encoding.
  values.givenInUtf8 = {values.rankWordOption, values.meWordOption};
  // CLI11's vector overload of App::parse takes the arguments last first, so the list is reversed
  // to let the cases be written in command-line order.
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    // A parse error from CLI11 (an unknown option, or a value its own check refuses) comes back as
    // its message with default rules, before finishGameRules runs.
    return {GameRules{}, e.what()};
  }
  GameRules rules;
  const std::optional<std::string> error = finishGameRules(values, rules);
  // An empty string means both steps passed, so tests can compare the error with "" directly.
  return {rules, error.value_or("")};
}

// With no arguments, both hosts get the same words and no time limit; only the three paced-send
// numbers come from the GameDefaults passed in.
TEST(GameOptions, DefaultsLeaveThePluginAloneAndDifferOnlyInPacing) {
  const auto [terminal, none] = parse({});
  EXPECT_EQ(none, "");
  EXPECT_EQ(terminal.answerSeconds, 0u);
  EXPECT_EQ(terminal.rankWord, utf8(u8"排行榜"));
  EXPECT_EQ(terminal.meWord, utf8(u8"我的积分"));
  EXPECT_EQ(terminal.sendIntervalMs, 0u);
  EXPECT_EQ(terminal.sendRate, 0u);
  const auto [robot, none2] = parse({}, chatRobotDefaults);
  EXPECT_EQ(robot.sendIntervalMs, 1000u);
  EXPECT_EQ(robot.sendRate, 60u);
  EXPECT_EQ(robot.sendStaleSeconds, 60u);
  // The default words are not empty, so the leaderboard and own-record lines show even with no
  // option given, followed by the robot's three pacing lines.
  EXPECT_EQ(describeRules(robot),
            "leaderboard: " + utf8(u8"排行榜") + " (whole book: " + utf8(u8"排行榜 全部") + ")\n"
            "own record: " + utf8(u8"我的积分") + "\n"
            "paced sends: 1000 ms between posts in a chat\n"
            "paced sends: at most 60 posts a minute\n"
            "paced sends: a post that waited over 60 s is dropped\n");
  // A default GameRules has empty words and zero pacing, so nothing is on and the single summary
  // line is returned, although stopAfter is 3.
  EXPECT_EQ(describeRules(GameRules{}), "no game rule is on\n");
}

TEST(GameOptions, ReadsEveryRule) {
  // An empty --me-word switches the own record off; --send-interval 0 and --send-stale 0 switch
  // those pacings off, so only the rate line is described.
  const auto [rules, error] =
      parse({"--answer-time", "60", "--auto-next", "--stop-after", "5", "--hints", "2",
             "--rank-word", "top", "--me-word", "", "--admin-only", "select,hint", "--admins",
             "1,22", "--send-interval", "0", "--send-rate", "20", "--send-stale", "0",
             "--lenient", "--verbose-game"});
  ASSERT_EQ(error, "");
  EXPECT_EQ(rules.answerSeconds, 60u);
  EXPECT_TRUE(rules.autoNext);
  EXPECT_EQ(rules.stopAfter, 5u);
  EXPECT_EQ(rules.hints, 2u);
  EXPECT_EQ(rules.rankWord, "top");
  EXPECT_EQ(rules.meWord, "");
  EXPECT_TRUE(rules.adminOnly.select && rules.adminOnly.hint && !rules.adminOnly.lookup);
  EXPECT_EQ(rules.admins, (std::set<std::string>{"1", "22"}));
  EXPECT_EQ(rules.sendRate, 20u);
  EXPECT_TRUE(rules.lenient && rules.verbose);
  // Auto-next and stop-after are folded into the time-limit line, and the admins list shows the
  // ids in the order given.
  EXPECT_EQ(describeRules(rules),
            "time limit: 60 s a question, then the answer is posted, and the next question is "
            "drawn (stops after 5 unanswered in a row)\n"
            "letter hints: 2 within the time limit\n"
            "leaderboard: top (whole book: top " + utf8(u8"全部") + ")\n"
            "admin only: select,hint (owner, admin, ids 1,22)\n"
            "paced sends: at most 20 posts a minute\n"
            "lenient answers: case, width and a final stop are forgiven\n"
            "verbose: late answers are told so\n");
}

TEST(GameOptions, RefusesRulesThatCannotWork) {
  // Each case pairs arguments with the exact one-line error finishGameRules must return, naming
  // the option at fault.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--hints", "1"}, "--hints needs --answer-time"},
      {{"--auto-next"}, "--auto-next needs --answer-time"},
      {{"--admins", "12,x"}, "--admins needs sender ids (digits) separated by commas"},
      {{"--rank-word", utf8(u8"😀")}, "--rank-word needs a word that GBK can hold"},
      {{"--me-word", utf8(u8"列表")}, "--me-word must not be a command of the plugin"},
      {{"--rank-word", utf8(u8"分类 .2")}, "--rank-word must not be a command of the plugin"},
      {{"--rank-word", "1.2"}, "--rank-word must not be a command of the plugin"},
  };
  // The first argument labels a failing case, so the option at fault shows in the test output.
  for (const auto& [args, message] : cases) EXPECT_EQ(parse(args).second, message) << args[0];
  // A name outside select, lookup and hint must be refused, but the exact message is not pinned
  // here.
  EXPECT_NE(parse({"--admin-only", "select,all"}).second, "");
}

}  // namespace
}  // namespace vexlo::game
