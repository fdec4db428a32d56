// Writing log lines to standard error.
#include "tools/onebot/bridge_log.h"

#include <cstdio>
#include <string>

namespace vexlo::onebot {
namespace {

// Writes `digits` hex digits of `value`, highest first: 0x1b with 2 digits gives "1b", and with 4
// digits gives "001b".
void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hex[(value >> shift) & 0xF]);
}

// The length of the well-formed UTF-8 character at the start of `text`, or 0.
std::size_t utf8Length(std::string_view text) {
  // Reads byte 0 unchecked; escapedForLog calls this only with non-empty text that starts with a
  // byte of 0x80 or more.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned minimum = 0, value = 0;
  // 0xC0 and 0xC1 are not accepted as leads, since they could only encode overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, minimum = 0x80, value = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, minimum = 0x800, value = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, minimum = 0x10000, value = lead & 0x07;
  else return 0;
  // A sequence cut short at the end of the text counts as no character.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF, and UTF-16
  // surrogates.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string escapedForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    // C0 controls and DEL become two-digit escapes: ESC (0x1B) becomes "\x1b".
    if (lead < 0x20 || lead == 0x7F) {
      appendHex(out, "\\x", lead, 2);
      text.remove_prefix(1);
    } else if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      text.remove_prefix(1);
    } else if (const std::size_t length = utf8Length(text); length == 0) {
      appendHex(out, "\\x", lead, 2);
      text.remove_prefix(1);
    } else {
      if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
        appendHex(out, "\\u", static_cast<unsigned char>(text[1]), 4);  // U+0080 to U+009F
      } else {
        out.append(text.substr(0, length));
      }
      text.remove_prefix(length);
    }
  }
  return out;
}

void BridgeLog::error(std::string_view line) { write(line); }

void BridgeLog::info(std::string_view line) {
  if (level_ != Level::quiet) write(line);
}

void BridgeLog::detail(std::string_view line) {
  if (level_ == Level::verbose) write(line);
}

void BridgeLog::write(std::string_view line) {
  // Escaping and prefixing happen before the lock is taken, so only the write itself is
  // serialized.
  std::string text = "vexlo onebot: " + escapedForLog(line) + "\n";
  std::lock_guard lock(mutex_);
  // A given sink replaces standard error entirely.
  if (sink_) {
    sink_(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vexlo::onebot
