// GBK <-> UTF-8 through iconv with the places code page 936 gives to the private use area: the
// same characters as the Windows code-page functions, both ways.
#include "runtime/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlo {
namespace {

TEST(PosixCodePage, UserDefinedCharactersAsOnWindows) {
  const struct {
    std::string gbk, utf8;
  } cases[] = {
      {"\xAA\xA1", "\xEE\x80\x80"},                      // U+E000, first user-defined character
      {"\xFE\xFE", "\xEE\x93\x85"},                      // U+E4C5
      {"\xA1\x40", "\xEE\x93\x86"},                      // U+E4C6
      {"\xA6\xD9", "\xEE\x9E\x8D"},                      // U+E78D, a free place of a symbol row
      {"\xFE\xA0", "\xEE\xA1\xA4"},                      // U+E864, the last one
      {"a\xAA\xA1中\xD7\xFA" "b", "a\xEE\x80\x80\xE4\xB8\xAD\xEE\xA0\x90" "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << c.utf8;
    EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.utf8;
  }
  // Still refused, as by the Windows functions: a lone 0xFF, a lead byte without a second byte, a
  // private-use character outside the runs.
  EXPECT_EQ(gbkToUtf8("a\xFF"), std::nullopt);
  EXPECT_EQ(gbkToUtf8("\xAA\xA1\xB1"), std::nullopt);
  EXPECT_EQ(utf8ToGbk("\xEE\xA1\xA5"), std::nullopt);
}

}  // namespace
}  // namespace vexlo
