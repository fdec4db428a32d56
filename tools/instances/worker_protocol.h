// What a host and its worker say to each other over a byte channel. Everything is a text: its
// length (4 bytes, little-endian) followed by its bytes, which may be anything, NUL included.
//
// - The host opens with two texts: the plugin file and the run directory (UTF-8; the directory is
//   empty where the plugin fixes it itself, as on Windows). The worker answers with one text: empty
//   once the plugin is loaded, else why it could not be (and then it ends).
// - Then each request is the text "plugmain" followed by the message, the chat kind, the group and
//   the sender (GBK), or the text "info"; the worker answers each with one text, the plugin's reply
//   or description (GBK; a null text from the plugin is the empty text).
// - The host ends the worker by closing the channel.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "tools/instances/byte_channel.h"

namespace vexlo::instances {

inline constexpr std::string_view plugmainRequest = "plugmain";
inline constexpr std::string_view infoRequest = "info";

// The longest text either side accepts (a longer length means the channel carries garbage).
inline constexpr std::uint32_t longestText = 64u << 20;

// Sends `texts`, each with its length, in one write. Returns false when the channel broke.
bool sendTexts(ByteChannel& channel, std::initializer_list<std::string_view> texts);

// Receives one text. Returns nothing at the end of the channel, when it broke, or when the length
// is above longestText.
std::optional<std::string> receiveText(ByteChannel& channel);

}  // namespace vexlo::instances
