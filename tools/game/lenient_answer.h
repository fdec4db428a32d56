// Lenient answers: the form of a text in which full-width ASCII is half-width, ASCII letters are
// lower case and trailing blanks and full stops (。！!.？?) are gone. Two texts with the same form
// count as the same answer.
#pragma once

#include <string>
#include <string_view>

namespace vexlo::game {

// Returns the lenient form (UTF-8) of a GBK text. Characters other than full-width ASCII
// (U+FF01 to U+FF5E) stay as they are; a byte sequence GBK does not define shows as U+FFFD.
std::string lenientForm(std::string_view gbk);

}  // namespace vexlo::game
