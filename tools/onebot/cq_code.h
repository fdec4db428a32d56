// Message segments as OneBot 11 carries them, and the CQ-code string form of a message.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlo::onebot {

// One segment of a message: its type ("text", "at", "image", ...) and its data, in order.
struct Segment {
  std::string type;
  std::vector<std::pair<std::string, std::string>> data;

  // The value of `key`, or the empty text when the segment has none.
  std::string value(std::string_view key) const;
};

// Reads a message in CQ-code form. Text between codes becomes "text" segments with "&amp;",
// "&#91;" and "&#93;" undone; "[CQ:type,key=value,...]" becomes a segment of that type whose values
// have "&#44;" undone as well. A "[CQ:" without its closing "]" is text.
std::vector<Segment> parseCqString(std::string_view message);

}  // namespace vexlo::onebot
