// Letter hints: whole characters only, and how much each hint shows.
#include "tools/game/letter_hint.h"

#include <gtest/gtest.h>

namespace vexlo::game {
namespace {

TEST(LetterHint, HidesWholeCharactersOfAsciiGbkAndMixedAnswers) {
  struct Case {
    std::string answer;
    std::size_t shown;
    std::string masked;
  };
  // Plain literals here are GBK; "\x81" alone at the end is a lead byte without its second byte.
  const Case cases[] = {
      {"Paris", 1, "P____"},
      {"北京", 1, "北_"},
      {"北京", 0, "__"},
      {"A股2号", 2, "A股__"},
      {"A股2号", 3, "A股2_"},
      {"ab\x81", 2, "ab_"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maskedAnswer(c.answer, c.shown, "_"), c.masked) << c.answer;
  }
  EXPECT_EQ(gbkCharacterCount("A股2号"), 4u);
  EXPECT_EQ(gbkCharacterCount("ab\x81"), 3u);
}

TEST(LetterHint, FirstShowsAtMostAThirdAndTheLastHidesOneAtLeast) {
  struct Case {
    std::size_t length;
    std::uint32_t hints;
    std::vector<std::size_t> shown;  // by hint number
  };
  const Case cases[] = {
      {1, 3, {0, 0, 0}}, {2, 1, {0}},       {2, 2, {0, 1}},          {3, 2, {1, 2}},
      {5, 3, {1, 2, 4}}, {7, 2, {2, 6}},    {10, 4, {3, 5, 7, 9}},   {0, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    for (std::uint32_t n = 1; n <= c.hints; ++n) {
      EXPECT_EQ(shownCharacters(c.length, n, c.hints), c.shown[n - 1])
          << "length " << c.length << ", hint " << n << " of " << c.hints;
    }
  }
}

TEST(LetterHint, HintsDivideTheTimeLimitIntoEqualSteps) {
  EXPECT_EQ(hintDueMs(1, 1, 60), 30000);
  EXPECT_EQ(hintDueMs(1, 2, 60), 20000);
  EXPECT_EQ(hintDueMs(2, 2, 60), 40000);
  EXPECT_EQ(hintDueMs(2, 3, 10), 5000);
}

}  // namespace
}  // namespace vexlo::game
