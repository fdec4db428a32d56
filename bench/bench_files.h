// The files the benchmarks run on: a question bank of one category of kind 2 with one question (so
// every draw posts it and a wrong answer changes nothing), and a score book of N senders, each with
// points, counts and a level, plus one group answer.
#pragma once

#include <string>
#include <string_view>

#include "store/fixed_texts.h"

namespace vexlo::bench {

inline std::string senderId(long i) { return std::to_string(100000000 + i); }

inline std::string oneQuestionBank() {
  std::string bank;
  bank.append("[").append(texts::selectionSection).append("]\r\n");
  bank.append(texts::selectionKey).append("=1\r\n");
  bank.append("[").append(texts::categorySectionPrefix).append("1]\r\n");
  bank.append(texts::titleKey).append("=T\r\n");
  bank.append(texts::questionCountKey).append("=1\r\n");
  bank.append(texts::questionKindKey).append("=2\r\n1=Q|B\r\n");
  return bank;
}

inline std::string scoreBook(long senders, std::string_view group) {
  std::string out;
  out.append("[").append(texts::groupAnswerSection).append("]\r\n").append(group).append("=B\r\n");
  const std::string_view sections[] = {texts::pointsSection, texts::correctCountSection,
                                       texts::wrongCountSection, texts::levelSection};
  const char* values[] = {"12", "9", "3", "1"};
  for (int s = 0; s < 4; ++s) {
    out.append("[").append(sections[s]).append("]\r\n");
    for (long i = 0; i < senders; ++i) out += senderId(i) + "=" + values[s] + "\r\n";
  }
  return out;
}

}  // namespace vexlo::bench
