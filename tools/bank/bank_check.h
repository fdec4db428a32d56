// The question-bank checker: finds what makes a bank misbehave in the plugin — a selection that
// names no category, counts that disagree with the lines, lines that do not split into a question
// and an answer, bytes the host cannot read — and the answers players can never score, or whose
// wrong answers the plugin never counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/bank/problems.h"

namespace vexlo::tools {

// The words our hosts answer themselves under their game rules (--rank-word, --me-word), UTF-8;
// empty when off. A player who types an answer equal to one of them gets the host's text instead.
struct HostWords {
  std::string rankWord;
  std::string meWord;
};

// The hosts' default words.
HostWords defaultHostWords();

// Checks the bytes of a question bank as the host would read them (GBK, or a file with a UTF-8 or
// UTF-16 byte-order mark). Returns every problem found, in file order; errors are what breaks
// questions, warnings what only limits them (an answer equal to one of `words` among them).
std::vector<Problem> checkBank(std::string_view bytes, const HostWords& words = defaultHostWords());

}  // namespace vexlo::tools
