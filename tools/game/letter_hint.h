// Letter hints: an answer with some of its characters hidden, and when each hint is due. A GBK
// character is a byte of 0x80 or above with the byte after it (the double-byte rule of the engine's
// text operations), so a hint never shows half of one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexlo::game {

// Returns the number of characters of a GBK text.
std::size_t gbkCharacterCount(std::string_view gbk);

// Returns how many leading characters hint `number` (1 to `hints`) shows of an answer of `length`
// characters: the first shows at most a third, the last leaves at least one hidden, and the ones
// between grow evenly. 0 for an empty answer.
std::size_t shownCharacters(std::size_t length, std::uint32_t number, std::uint32_t hints);

// Returns the answer (GBK) with its first `shown` characters as they are and every other
// character as `hidden` (one each).
std::string maskedAnswer(std::string_view answer, std::size_t shown, std::string_view hidden);

// Returns when hint `number` (1 to `hints`) is due, in milliseconds after the question's start:
// the hints divide the time limit into equal steps, the reveal being the last step's end.
std::int64_t hintDueMs(std::uint32_t number, std::uint32_t hints, std::uint32_t answerSeconds);

}  // namespace vexlo::game
