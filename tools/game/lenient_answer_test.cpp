// Lenient answers: which texts count as the same answer.
#include "tools/game/lenient_answer.h"

#include <gtest/gtest.h>

namespace vexlo::game {
namespace {

TEST(LenientAnswer, FoldsWidthCaseAndTrailingStops) {
  // Plain literals here are GBK, as the plugin's texts are.
  const std::pair<std::string, std::string> same[] = {
      {"ＰＡＲＩＳ", "Paris"}, {"paris。", "Paris"}, {"Paris！", "Paris"}, {"Paris ? !", "Paris"},
      {"Ｃ＋＋", "c++"},       {"北京　", "北京"},   {"ａｂｃ．", "ABC"},   {"３", "3"},
  };
  for (const auto& [typed, stored] : same) {
    EXPECT_EQ(lenientForm(typed), lenientForm(stored)) << typed;
  }
  const std::pair<std::string, std::string> different[] = {
      {"Pa ris", "Paris"}, {"。Paris", "Paris"}, {"北京市", "北京"}, {"3.", "3.1"}, {"Ｐａｒｉｓ", "Pari"},
  };
  for (const auto& [typed, stored] : different) {
    EXPECT_NE(lenientForm(typed), lenientForm(stored)) << typed;
  }
}

}  // namespace
}  // namespace vexlo::game
