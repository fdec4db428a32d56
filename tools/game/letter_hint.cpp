// Hiding characters of an answer, and the steps of the hints.
#include "tools/game/letter_hint.h"

#include <algorithm>

namespace vexlo::game {
namespace {

// The length in bytes of the character at the start of `text`.
std::size_t characterBytes(std::string_view text) {
  // A lead byte at the very end, or one followed by NUL, counts as a one-byte character, so
  // "ab\x81" has three characters.
  return static_cast<unsigned char>(text[0]) >= 0x80 && text.size() > 1 && text[1] != '\0' ? 2 : 1;
}

}  // namespace

std::size_t gbkCharacterCount(std::string_view gbk) {
  std::size_t count = 0;
  // Stepping by whole characters keeps a GBK pair from being split.
  for (std::size_t i = 0; i < gbk.size(); i += characterBytes(gbk.substr(i))) ++count;
  return count;
}

std::size_t shownCharacters(std::size_t length, std::uint32_t number, std::uint32_t hints) {
  if (length == 0 || hints == 0) return 0;
  // For example, with length 10 and 4 hints, first is 3 and last is 9; hint 3 gives step 2, so 3 +
  // 2*6/3 = 7.
  const std::size_t first = length / 3;
  const std::size_t last = length - 1;
  // Zero or one for `number` both count as the first hint; the division below is reached only when
  // hints is at least 2.
  if (hints == 1 || number <= 1) return first;
  // A `number` above `hints` is clamped, so it shows as much as the last hint.
  const std::size_t step = std::min<std::size_t>(number, hints) - 1;
  return first + step * (last - first) / (hints - 1);
}

std::string maskedAnswer(std::string_view answer, std::size_t shown, std::string_view hidden) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < answer.size();) {
    const std::size_t bytes = characterBytes(answer.substr(i));
    // If `shown` reaches or exceeds the character count, the whole answer is copied.
    if (characters < shown) {
      out.append(answer.substr(i, bytes));
    } else {
      out.append(hidden);
    }
    ++characters;
    i += bytes;
  }
  return out;
}

std::int64_t hintDueMs(std::uint32_t number, std::uint32_t hints, std::uint32_t answerSeconds) {
  // The product is formed in 64 bits before dividing; for example, hint 2 of 3 with 10 s gives
  // 10000*2/4 = 5000 ms.
  return static_cast<std::int64_t>(answerSeconds) * 1000 * number / (static_cast<std::int64_t>(hints) + 1);
}

}  // namespace vexlo::game
