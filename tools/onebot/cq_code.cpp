// Reading CQ-code strings into segments.
#include "tools/onebot/cq_code.h"

namespace vexlo::onebot {
namespace {

std::string unescaped(std::string_view text) {
  // Only these four entities are undone; any other, such as "&lt;", is copied as it stands.
  static constexpr std::pair<std::string_view, char> escapes[] = {
      {"&amp;", '&'}, {"&#91;", '['}, {"&#93;", ']'}, {"&#44;", ','}};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool matched = false;
    // A match is tried only at '&', and `i` moves past each replacement, so "&amp;#91;" gives
    // "&#91;" and not "[".
    if (text[i] == '&') {
      for (const auto& [escape, character] : escapes) {
        if (text.substr(i).starts_with(escape)) {
          out.push_back(character);
          i += escape.size();
          matched = true;
          break;
        }
      }
    }
    // An '&' that starts no known escape is copied as itself.
    if (!matched) out.push_back(text[i++]);
  }
  return out;
}

void addText(std::vector<Segment>& segments, std::string_view text) {
  // Empty text, such as between two adjacent codes or at either end, yields no segment.
  if (text.empty()) return;
  // Text gets the same four undone escapes as values, "&#44;" included.
  segments.push_back(Segment{"text", {{"text", unescaped(text)}}});
}

Segment codeSegment(std::string_view inner) {
  // inner: "type,key=value,key=value"
  Segment segment;
  std::size_t start = 0;
  bool first = true;
  // The `<=` visits an empty last part after a trailing comma; for "shake", end is 5, start
  // becomes 6 and the loop stops after the single part.
  while (start <= inner.size()) {
    std::size_t end = inner.find(',', start);
    if (end == std::string_view::npos) end = inner.size();
    const std::string_view part = inner.substr(start, end - start);
    if (first) {
      // The type is taken as it stands, without undoing escapes.
      segment.type = std::string(part);
      first = false;
    } else if (!part.empty()) {
      // Only the first '=' splits the part, so a value may itself contain '='.
      const std::size_t equals = part.find('=');
      // A key without '=' gets an empty value.
      if (equals == std::string_view::npos) {
        segment.data.emplace_back(unescaped(part), std::string());
      } else {
        segment.data.emplace_back(unescaped(part.substr(0, equals)),
                                  unescaped(part.substr(equals + 1)));
      }
    }
    start = end + 1;
  }
  return segment;
}

}  // namespace

std::string Segment::value(std::string_view key) const {
  for (const auto& [k, v] : data) {
    // When a key occurs more than once, the first occurrence wins.
    if (k == key) return v;
  }
  return std::string();
}

std::vector<Segment> parseCqString(std::string_view message) {
  constexpr std::string_view opening = "[CQ:";
  std::vector<Segment> segments;
  std::size_t textStart = 0;
  std::size_t i = 0;
  while ((i = message.find(opening, i)) != std::string_view::npos) {
    // The closing bracket is the first ']' after the opening, so a raw ']' inside a code ends it
    // early.
    const std::size_t close = message.find(']', i);
    // With no closing bracket, the rest of the message from textStart, this "[CQ:" included,
    // becomes text in the final addText.
    if (close == std::string_view::npos) break;
    addText(segments, message.substr(textStart, i - textStart));
    segments.push_back(codeSegment(message.substr(i + opening.size(), close - i - opening.size())));
    // Text resumes just after the ']'.
    i = textStart = close + 1;
  }
  addText(segments, message.substr(textStart));
  return segments;
}

}  // namespace vexlo::onebot
