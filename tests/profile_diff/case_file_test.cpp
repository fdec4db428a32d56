// The case-file syntax: escapes, repetitions and GBK text decode to the intended bytes, bad lines
// are refused with their line number, and printed bytes read back as the same bytes.
#include "tests/profile_diff/case_file.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlo::profile_diff {
namespace {

// u8 literals are char8_t arrays; the cast lets their bytes go into a std::string unchanged.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Returns the bytes of the single quoted text of a one-statement case file.
std::string decoded(const std::string& quoted) {
  // Wraps the quoted text in a one-statement case, so it goes through the same tokenizer and
  // decoder as a real case file. "<error>" makes the caller's comparison fail.
  std::string error;
  const auto cases = parseCaseFile("case c\nfile a.ini " + quoted + "\n", error);
  EXPECT_TRUE(cases) << quoted << ": " << error;
  if (!cases) return "<error>";
  return cases->at(0).statements.at(0).text;
}

TEST(CaseFile, QuotedTextsDecodeToExactBytes) {
  struct Case {
    std::string quoted;
    std::string bytes;
  };
  // These cover named escapes, raw bytes including NUL, a zero count, a long count, and a unit
  // that mixes a raw byte with an escaped backslash.
  const Case cases[] = {
      {R"("")", ""},
      {R"("a\\b\"c")", "a\\b\"c"},
      {R"("\r\n\t")", "\r\n\t"},
      {R"("\x00\x5c\xFF")", std::string("\x00\x5C\xFF", 3)},
      {R"("\{3*ab\}")", "ababab"},
      {R"("x\{0*y\}z")", "xz"},
      {R"("\{2*\x81\\\}")", "\x81\\\x81\\"},
      {R"("\{10239*x\}")", std::string(10239, 'x')},
      {utf8(u8"\"中\""), "中"},  // UTF-8 in the case file becomes GBK
      {utf8(u8"\"k乗=\""), "k乗="},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(c.quoted), c.bytes) << c.quoted;
}

TEST(CaseFile, StatementsAndErrors) {
  std::string error;
  const auto cases = parseCaseFile(
      "# comment\ncase one\nread a.ini \"s\" \"k\"\n\n  # indented comment\ncase two\n"
      "write sub/b.ini \"s\" \"k\" \"v\"\nread sub/b.ini \"s\" \"k\" \"DEF\"\ncompare sub/b.ini\n"
      "layer guarded\nread a.ini \"s\" \"k\" \"\"\nlayer raw\n",
      error);
  ASSERT_TRUE(cases) << error;
  ASSERT_EQ(cases->size(), 2u);
  const Statement& read = cases->at(0).statements.at(0);
  EXPECT_EQ(read.kind, Statement::Kind::Read);
  EXPECT_EQ(read.line, 3);
  EXPECT_EQ(read.text, "");
  EXPECT_FALSE(read.hasDefault);
  const auto& two = cases->at(1).statements;
  ASSERT_EQ(two.size(), 6u);
  EXPECT_EQ(two[0].kind, Statement::Kind::Write);
  EXPECT_EQ(two[0].file, "sub/b.ini");
  EXPECT_EQ(two[0].text, "v");
  EXPECT_EQ(two[1].text, "DEF");
  EXPECT_TRUE(two[1].hasDefault);
  EXPECT_EQ(two[2].kind, Statement::Kind::Compare);
  EXPECT_EQ(two[3].kind, Statement::Kind::Layer);
  EXPECT_TRUE(two[3].guarded);
  EXPECT_TRUE(two[4].hasDefault);  // an empty default is still a default
  EXPECT_EQ(two[4].text, "");
  EXPECT_FALSE(two[5].guarded);

  // Each text must be refused, and the error must begin with its line number. The quoted "raw"
  // fails because layer wants a bare word.
  const std::string bad[] = {
      "read a.ini \"s\" \"k\"\n",                  // before any case
      "case c\nread a.ini \"s\"\n",                // missing key
      "case c\nwrite a.ini \"s\" \"k\"\n",         // missing value
      "case c\nread ../a.ini \"s\" \"k\"\n",       // leaves the folder
      "case c\nread a.ini \"s\" \"k\" \"v\" \"w\"\n",
      "case c\nfile a.ini \"\\q\"\n",
      "case c\nfile a.ini \"\\x4\"\n",
      "case c\nfile a.ini \"\\{2*a\"\n",
      "case c\nfile a.ini \"a\\}\"\n",
      "case c\nfile a.ini \"open\n",
      "case c\nfile a.ini \"\xF0\x9F\x98\x80\"\n",  // no GBK form
      "case c\nlayer\n",
      "case c\nlayer plain\n",
      "case c\nlayer \"raw\"\n",
  };
  for (const std::string& text : bad) {
    error.clear();
    EXPECT_FALSE(parseCaseFile(text, error)) << text;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << text << " -> " << error;
  }
}

TEST(CaseFile, PrintedBytesReadBackUnchanged) {
  std::string pairs;
  // A long run of one repeated multi-byte text, surrounded by other bytes, for the folding round
  // trip.
  for (int i = 0; i < 40; ++i) pairs += "中";
  const std::string samples[] = {
      "",
      std::string("a\0\x01\x1A\x7F\x80\xFF\"\\\r\n\t", 13),
      std::string(10239, 'x') + "中",
      "x" + pairs + "y",
      std::string(31, 'z'),
  };
  for (const std::string& bytes : samples) {
    const std::string quoted = quoteBytes(bytes);
    // The printed form must hold no line break, so it can be pasted into a case file.
    EXPECT_EQ(quoted.find_first_of("\r\n"), std::string::npos);
    // The round trip must give back the same bytes through both the case-file parser and
    // unquoteBytes.
    EXPECT_TRUE(decoded(quoted) == bytes) << quoted.substr(0, 80);
    EXPECT_TRUE(unquoteBytes(quoted) == bytes) << quoted.substr(0, 80);
  }
  // Refused: text without surrounding quotes, and an unknown escape.
  EXPECT_FALSE(unquoteBytes("abc"));
  EXPECT_FALSE(unquoteBytes("\"a\\q\""));
  EXPECT_EQ(quoteBytes(std::string(40, 'x')), "\"\\{40*x\\}\"");
}

}  // namespace
}  // namespace vexlo::profile_diff
