// Importing banks from UTF-8 sources and exporting them back: the canonical layout, the round trip
// import -> export -> import to the same bytes, and sources that must not become a bank.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "tools/bank/bank_check.h"
#include "tools/bank/bank_import.h"

namespace vexlo::tools {
namespace {

using namespace std::string_view_literals;

// Chinese literals here are GBK; the sources people write are UTF-8.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
// The string_view keeps its length, so an embedded NUL survives; the char8_t* overload stops at
// the first NUL.
std::string utf8(std::u8string_view text) {  // for texts that hold a NUL
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// One line per problem, "category line:column message", for use in failure messages.
std::string listed(const std::vector<Problem>& problems) {
  std::string out;
  for (const Problem& p : problems) {
    out += p.category + " " + std::to_string(p.line) + ":" + std::to_string(p.column) + " " + p.message + "\n";
  }
  return out;
}

// Imports, exports the result and imports that again: both banks must be the same bytes.
void expectRoundTrip(const std::string& firstBank) {
  // The ASSERT leaves only this helper, not the calling test; an export with no bytes skips the
  // second import.
  const BankBuild exported = exportBank(firstBank);
  ASSERT_FALSE(exported.bytes.empty()) << listed(exported.problems);
  const BankBuild again = importBank(exported.bytes, SourceFormat::Ini, "");
  // The comparison holds only when firstBank is already in canonical form, as importBank produces
  // it.
  EXPECT_EQ(again.bytes, firstBank) << exported.bytes;
}

TEST(BankImport, IniSourceBecomesTheCanonicalBankAndSurvivesARoundTrip) {
  const std::string source = utf8(
      u8"\uFEFF; every kind of line, \U0001F600 in a comment included\n"
      u8"[问题内容2]\n"
      u8"题目类型=0\n"
      u8"问题个数=7\n"
      u8"5=第一？|甲乙\n"
      u8"备注=note\n"
      u8"2=\" 空格开头？|答复\"\r\n"
      u8"9='单引号'|'答'\n"
      u8"4=\"尾？|空格 \"\n"
      u8"标题=  Padded  \n"
      u8"\n"
      u8"[其他]\n"
      u8"k=v\n"
      u8"[内容类型]\n"
      u8"类型=\n"
      u8"[问题内容1]\n"
      u8"标题=一\n"
      u8"1=问|答\n");
  const BankBuild build = importBank(source, SourceFormat::Ini, "");
  // The expected bytes show [内容类型] moved to the front with 类型=2, the first category, because the
  // source's value was empty. The other sections keep source order, and title, count and kind come
  // before other keys. Question lines are renumbered, 标题 is trimmed, and the quotes stay only
  // around values with a leading or trailing space.
  const std::string expected =
      "[内容类型]\r\n类型=2\r\n"
      "\r\n[问题内容2]\r\n标题=Padded\r\n问题个数=4\r\n题目类型=0\r\n备注=note\r\n"
      "1=第一？|甲乙\r\n2=\" 空格开头？|答复\"\r\n3=单引号'|'答\r\n4=\"尾？|空格 \"\r\n"
      "\r\n[其他]\r\nk=v\r\n"
      "\r\n[问题内容1]\r\n标题=一\r\n问题个数=1\r\n1=问|答\r\n";
  EXPECT_EQ(build.bytes, expected) << listed(build.problems);
  // The only problem left is the count warning.
  ASSERT_EQ(build.problems.size(), 1u) << listed(build.problems);
  EXPECT_EQ(build.problems[0].category, "count");  // 7 in the source, 4 lines
  expectRoundTrip(build.bytes);
}

TEST(BankImport, SelectionOptionOverridesTheSource) {
  const std::string source = utf8(u8"[内容类型]\n类型=1\n[问题内容1]\n1=问|答\n[问题内容3]\n1=问|答\n");
  const std::string head = "[内容类型]\r\n类型=3\r\n";
  // The source says 类型=1, but the selection "3" puts 3 in its place.
  EXPECT_EQ(importBank(source, SourceFormat::Ini, "3").bytes.substr(0, head.size()), head);
}

TEST(BankImport, SampleBankImportsWithoutErrorAndSurvivesARoundTrip) {
  // The test fails, rather than skips, when VEXLO_SOURCE_DIR is unset.
  const char* dir = std::getenv("VEXLO_SOURCE_DIR");
  ASSERT_NE(dir, nullptr);
  std::ifstream in(std::string(dir) + "/samples/bank.utf8.ini", std::ios::binary);
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(source.empty());
  const BankBuild build = importBank(source, SourceFormat::Ini, "");
  ASSERT_FALSE(build.bytes.empty()) << listed(build.problems);
  const std::vector<Problem> checked = checkBank(build.bytes);
  // The built bank must also pass checkBank without error.
  EXPECT_EQ(countOf(checked, Severity::Error), 0u) << listed(checked);
  expectRoundTrip(build.bytes);
}

TEST(BankImport, TableSourcesNumberTheirRows) {
  // The source covers a heading row, a CRLF row, a quoted comma, doubled quotes, a blank line, and
  // a second row for category 1 with no kind.
  const std::string csv = utf8(
      u8"category,title,kind,question,answer\n"
      u8"2,Sums,1,\"3, 4 or 5: 2+3?\",5\r\n"
      u8"1,地理,0,首都？,北京\n"
      u8"2,,,\"say \"\"hi\"\"\",hi\n"
      u8"\n"
      u8"1,地理,,长河？,长江\n");
  const BankBuild build = importBank(csv, SourceFormat::Csv, "1");
  // Sections follow first appearance (2, then 1). Category 2 takes its title and kind from its
  // first row.
  const std::string expected =
      "[内容类型]\r\n类型=1\r\n"
      "\r\n[问题内容2]\r\n标题=Sums\r\n问题个数=2\r\n题目类型=1\r\n1=3, 4 or 5: 2+3?|5\r\n"
      "2=say \"hi\"|hi\r\n"
      "\r\n[问题内容1]\r\n标题=地理\r\n问题个数=2\r\n题目类型=0\r\n1=首都？|北京\r\n2=长河？|长江\r\n";
  EXPECT_EQ(build.bytes, expected) << listed(build.problems);
  std::string tsv = csv;
  for (char& c : tsv) c = c == ',' ? '\t' : c;  // no comma inside a field survives this, so
  tsv.replace(tsv.find("3\t 4 or 5"), 9, "3, 4 or 5");  // put the one quoted back
  EXPECT_EQ(importBank(tsv, SourceFormat::Tsv, "1").bytes, expected);
  expectRoundTrip(build.bytes);
}

// line and column are where the first problem is reported.
struct BadSource {
  const char* what;
  SourceFormat format;
  std::string source;
  std::size_t line;  // 0: the problem names no line
  std::size_t column;
};

TEST(BankImport, BadSourcesWriteNothingAndSayWhere) {
  // Columns count characters, not bytes. In "1=问|答\0尾" the NUL is at column 6: 1, =, 问, |, 答, then
  // NUL. Table errors point at the start of the field: the answer of "1,T,1,问,答|答" starts at
  // column 9.
  const std::vector<BadSource> cases = {
      {"a character GBK cannot hold", SourceFormat::Ini,
       utf8(u8"[问题内容1]\n标题=x\n1=问|\U0001F600\n"), 3, 5},
      {"not UTF-8", SourceFormat::Ini, "[a]\nk=\xD6\xD0\xCE\n", 2, 3},
      {"a line before the first section", SourceFormat::Ini, utf8(u8"1=问|答\n[问题内容1]\n"), 0, 0},
      {"a second section of one name", SourceFormat::Ini, utf8(u8"[问题内容1]\n1=问|答\n[问题内容1]\n"), 0, 0},
      {"a line without =", SourceFormat::Ini, utf8(u8"[问题内容1]\n问|答\n"), 0, 0},
      {"a bar inside an answer", SourceFormat::Csv, utf8(u8"1,T,1,问,答|答\n"), 1, 9},
      {"too few fields", SourceFormat::Csv, utf8(u8"1,T,1,问\n"), 1, 1},
      {"two titles for one category", SourceFormat::Csv, utf8(u8"1,T,1,问,答\n1,U,1,题,答复\n"), 2, 3},
      {"a quote never closed", SourceFormat::Csv, utf8(u8"1,T,1,\"问,答\n"), 1, 7},
      {"an empty answer", SourceFormat::Tsv, utf8(u8"1\tT\t1\t问\t \n"), 1, 9},
      {"a character GBK cannot hold in a table", SourceFormat::Csv, utf8(u8"1,T,1,问,\u00E9\u0301\n"),
       1, 10},
      // A NUL would end the bank line there: the rest of the cell or line is lost.
      {"a NUL in a CSV cell", SourceFormat::Csv, utf8(u8"1,T,1,问\0尾,答\n"sv), 1, 8},
      {"a NUL in a TSV cell", SourceFormat::Tsv, utf8(u8"1\tT\t1\t问\t答\0\n"sv), 1, 10},
      {"a NUL in an INI line", SourceFormat::Ini, utf8(u8"[问题内容1]\n1=问|答\0尾\n"sv), 2, 6},
      {"a line break in a title", SourceFormat::Csv, utf8(u8"1,\"T\r\n[问题内容9]\",1,问,答\n"), 1, 3},
  };
  for (const BadSource& c : cases) {
    const BankBuild build = importBank(c.source, c.format, "");
    EXPECT_TRUE(build.bytes.empty()) << c.what;
    ASSERT_FALSE(build.problems.empty()) << c.what;
    EXPECT_EQ(build.problems[0].severity, Severity::Error) << c.what;
    EXPECT_EQ(build.problems[0].line, c.line) << c.what << "\n" << listed(build.problems);
    EXPECT_EQ(build.problems[0].column, c.column) << c.what << "\n" << listed(build.problems);
  }
}

// A selection or a table cell that the plugin's write guard would refuse or cut (a line break
// would add lines of its own, such as a whole extra category) writes nothing.
TEST(BankImport, TextsTheWriteGuardRefusesWriteNothing) {
  const std::string ini = utf8(u8"[问题内容1]\n1=问|答\n");
  const std::string csv = utf8(u8"1,T,\"1\r\n[问题内容9]\",问,答\n");
  // The first two selections hold line breaks. The CSV puts a line break and a section header into
  // the kind cell, which setOnce refuses.
  for (const BankBuild& build :
       {importBank(ini, SourceFormat::Ini, "1\r\n[问题内容9]\r\n标题=X"),
        importBank(ini, SourceFormat::Ini, "1\n"), importBank(csv, SourceFormat::Csv, "")}) {
    EXPECT_TRUE(build.bytes.empty()) << build.bytes;
    EXPECT_GT(countOf(build.problems, Severity::Error), 0u);
  }
  // The selection lands in the value of 类型, so the write guard reports that key first.
  const BankBuild selected = importBank(ini, SourceFormat::Ini, "1\r\n[x]");
  ASSERT_FALSE(selected.problems.empty());
  EXPECT_EQ(selected.problems[0].category, "unwritable") << listed(selected.problems);
  EXPECT_EQ(selected.problems[0].key, utf8(u8"类型"));
}

TEST(BankExport, RefusesFilesThatAreNoGbkBank) {
  // UTF-8 without a mark is refused as no GBK bank.
  EXPECT_TRUE(exportBank(utf8(u8"[内容类型]\n类型=1\n")).bytes.empty());  // UTF-8 already
  const BankBuild bad = exportBank("[a]\r\nk=\xB1\r\n");
  EXPECT_TRUE(bad.bytes.empty());
  ASSERT_FALSE(bad.problems.empty());
  EXPECT_EQ(bad.problems[0].line, 2u);
  const BankBuild nul = exportBank(std::string("[a]\r\nk=v\0w\r\n", 12));
  EXPECT_TRUE(nul.bytes.empty());
  ASSERT_FALSE(nul.problems.empty());
  EXPECT_EQ(nul.problems[0].line, 2u);
  EXPECT_EQ(nul.problems[0].column, 4u);
}

}  // namespace
}  // namespace vexlo::tools
