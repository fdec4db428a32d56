// Reading typed lines: host commands, messages, and the complaints about bad commands.
#include "tools/chat/slash_command.h"

#include <gtest/gtest.h>

namespace vexlo::chat {
namespace {

// UTF-8 bytes of a u8 literal (plain literals here are GBK).
std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

using Kind = TypedLine::Kind;

// Each case checks kind, text and name together, so a form that fills a field it should leave
// empty also fails.
TEST(SlashCommand, ReadsEveryForm) {
  struct Case {
    std::string line;
    Kind kind;
    std::string text;
    std::string name;
  };
  // The "/sender  222   Bob  Smith " case shows that outer blanks are trimmed while blanks inside
  // the name are kept. "/kind 7" shows that a code outside the named kinds passes through
  // unchanged.
  const Case cases[] = {
      {"出题", Kind::message, "出题", ""},
      {"", Kind::message, "", ""},
      {" /sender 1", Kind::message, " /sender 1", ""},  // only a "/" in front is a command
      {"//kind", Kind::message, "/kind", ""},
      {"/sender 222", Kind::switchSender, "222", ""},
      {"/sender  222   Bob  Smith ", Kind::switchSender, "222", "Bob  Smith"},
      {utf8(u8"/sender 333 小红"), Kind::switchSender, "333", utf8(u8"小红")},
      {"/group 10002", Kind::switchGroup, "10002", ""},
      {"/kind group", Kind::switchKind, "2", ""},
      {"/kind private", Kind::switchKind, "3", ""},
      {"/kind other", Kind::switchKind, "1", ""},
      {"/kind 7", Kind::switchKind, "7", ""},
      {"/info", Kind::showInfo, "", ""},
      {"/scores", Kind::showScores, "", ""},
      {"/help", Kind::showHelp, "", ""},
      {"/rules", Kind::showRules, "", ""},
      {"/wait 60", Kind::wait, "60", ""},
      {"/role owner", Kind::setRole, "owner", ""},
      {"/role member", Kind::setRole, "member", ""},
      {"/quit", Kind::quit, "", ""},
  };
  // The line is streamed into each failure so the failing case can be told apart from the others
  // in the table.
  for (const Case& c : cases) {
    const TypedLine typed = parseTypedLine(c.line);
    EXPECT_EQ(typed.kind, c.kind) << c.line;
    EXPECT_EQ(typed.text, c.text) << c.line;
    EXPECT_EQ(typed.name, c.name) << c.line;
  }
}

// Only the start of each reason is checked, so the "(type /help for the commands)" tail can change
// without breaking these cases.
TEST(SlashCommand, ComplainsAboutUnknownOrMisusedCommands) {
  struct Case {
    const char* line;
    const char* reasonStart;
  };
  // "/" tests an empty command word. "/wait -1" fails on the digit check, and "/wait 1234567"
  // fails on the six-digit limit.
  const Case cases[] = {
      {"/", "unknown command /"},
      {"/frobnicate", "unknown command /frobnicate"},
      {"/Quit", "unknown command /Quit"},  // commands are lower case
      {"/sender", "usage: /sender"},
      {"/group", "usage: /group"},
      {"/group 1 2", "usage: /group"},
      {"/kind", "usage: /kind"},
      {"/kind group chat", "usage: /kind"},
      {"/quit now", "usage: /quit"},
      {"/wait", "usage: /wait"},
      {"/wait -1", "usage: /wait"},
      {"/wait 1234567", "usage: /wait"},
      {"/role", "usage: /role"},
      {"/role Admin", "usage: /role"},
      {"/rules all", "usage: /rules"},
  };
  for (const Case& c : cases) {
    const TypedLine typed = parseTypedLine(c.line);
    EXPECT_EQ(typed.kind, Kind::invalid) << c.line;
    EXPECT_TRUE(typed.text.starts_with(c.reasonStart)) << c.line << " gave " << typed.text;
    // Every reason must fit on one line, as the invalid kind promises; a newline in it would fail
    // here.
    EXPECT_EQ(typed.text.find('\n'), std::string::npos) << "one line: " << c.line;
  }
}

}  // namespace
}  // namespace vexlo::chat
