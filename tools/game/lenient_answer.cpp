// The lenient form of an answer, worked out on the text's UTF-8 form.
#include "tools/game/lenient_answer.h"

#include <array>

#include "tools/chat/chat_texts.h"

namespace vexlo::game {
namespace {

// Full-width ASCII U+FF01..U+FF5E is EF BC 81..EF BC BF and EF BD 80..EF BD 9E in UTF-8; returns
// the half-width byte, or 0 when `text` does not start with one.
char halfWidth(std::string_view text) {
  if (text.size() < 3 || static_cast<unsigned char>(text[0]) != 0xEF) return 0;
  const auto b1 = static_cast<unsigned char>(text[1]), b2 = static_cast<unsigned char>(text[2]);
  unsigned codePoint = 0;
  if (b1 == 0xBC && b2 >= 0x81 && b2 <= 0xBF) codePoint = 0xFF00u + (b2 - 0x80u);
  else if (b1 == 0xBD && b2 >= 0x80 && b2 <= 0x9E) codePoint = 0xFF40u + (b2 - 0x80u);
  else return 0;
  return static_cast<char>(codePoint - 0xFF00u + 0x20u);
}

}  // namespace

std::string lenientForm(std::string_view gbk) {
  const std::string utf8 = chat::gbkToShown(gbk);
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    if (const char c = halfWidth(std::string_view(utf8).substr(i))) {
      out.push_back(c);
      i += 3;
    } else {
      out.push_back(utf8[i]);
      ++i;
    }
    if (out.back() >= 'A' && out.back() <= 'Z') out.back() = static_cast<char>(out.back() - 'A' + 'a');
  }
  // After the half-width step, 。 and the full-width blank are the only wide ones left to cut.
  static constexpr std::array<std::string_view, 7> trailing = {" ", "\t", "!", ".", "?", "\u3002",
                                                               "\u3000"};
  for (bool cut = true; cut;) {
    cut = false;
    for (const std::string_view t : trailing) {
      if (out.ends_with(t)) {
        out.resize(out.size() - t.size());
        cut = true;
      }
    }
  }
  return out;
}

}  // namespace vexlo::game
