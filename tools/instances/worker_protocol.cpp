// The texts between a host and its worker: a length prefix and the bytes.
#include "tools/instances/worker_protocol.h"

namespace vexlo::instances {

// Every length is checked before anything is written, so one text over longestText means none of
// them is sent; e.g. a length of 8 goes out as the bytes 08 00 00 00.
bool sendTexts(ByteChannel& channel, std::initializer_list<std::string_view> texts) {
  std::string bytes;
  for (std::string_view text : texts) {
    if (text.size() > longestText) return false;
    const auto size = static_cast<std::uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((size >> shift) & 0xFF);
    bytes += text;
  }
  return channel.write(bytes);
}

std::optional<std::string> receiveText(ByteChannel& channel) {
  unsigned char prefix[4];
  if (!channel.read(reinterpret_cast<char*>(prefix), sizeof prefix)) return std::nullopt;
  // The top byte is widened to 32 bits before its shift, so it never lands in the sign bit of a
  // promoted int.
  const std::uint32_t size = prefix[0] | prefix[1] << 8 | prefix[2] << 16 |
                             static_cast<std::uint32_t>(prefix[3]) << 24;
  if (size > longestText) return std::nullopt;
  std::string text(size, '\0');
  if (size > 0 && !channel.read(text.data(), size)) return std::nullopt;
  return text;
}

}  // namespace vexlo::instances
