// UTF-8 and UTF-16 conversions shared by the profile engine and the tools.
#include "runtime/unicode_text.h"

namespace vexlo::unicode {

// Picks the byte count from the code's range and puts the high bits in the lead byte, six bits in
// each following one. For example, U+20AC is below 0x10000, so it takes three bytes: 0xE0|0x2 =
// E2, 0x80|0x02 = 82 and 0x80|0x2C = AC.
void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Leads 0x80-0xC1 and 0xF5-0xFF fall to the `return {}`. That gives kReplacement, length 1 and not
// valid.
Utf8Sequence decodeUtf8At(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return {b, 1, true};
  std::size_t need = 0;
  char32_t code = 0;
  // The range of the second byte excludes overlong forms, surrogates and codes above 0x10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1, code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2, code = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3, code = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {};
  }
  std::size_t next = at + 1;
  for (std::size_t k = 0; k < need; ++k, ++next) {
    // The length counts the lead and the continuation bytes accepted so far. For "\xF0\x9F\x98" at
    // the end, it stops at the missing fourth byte with length 3.
    if (next >= text.size()) return {kReplacement, next - at, false};
    const auto c = static_cast<unsigned char>(text[next]);
    if (c < lo || c > hi) return {kReplacement, next - at, false};
    // Only the first continuation byte has a narrowed range. For "\xE0\x80\xAF", 80 is below A0,
    // so the bad sequence has length 1.
    lo = 0x80, hi = 0xBF;
    code = (code << 6) | (c & 0x3F);
  }
  return {code, next - at, true};
}

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  // Each step advances by at least one byte, since every Utf8Sequence has length >= 1.
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Sequence one = decodeUtf8At(text, i);
    out += one.code;
    i += one.length;
  }
  return out;
}

std::u32string decodeUtf8AsWindows(std::string_view text, bool textEndsInput) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
      out += lead;
      continue;
    }
    const std::size_t more = lead >= 0xC2 && lead <= 0xDF   ? 1
                             : lead >= 0xE0 && lead <= 0xEF ? 2
                             : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                            : 0;
    // A byte that starts nothing gives one replacement and moves on one byte. With
    // `textEndsInput`, a sequence too long for the rest swallows it all, so "\xF0z" gives a single
    // kReplacement.
    if (more == 0 || (textEndsInput && i + more > text.size())) {
      out += kReplacement;
      if (more != 0) i = text.size();
      continue;
    }
    char32_t code = lead & (more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07);
    bool good = true;
    // `left` counts the continuation bytes still due, this one included. Each check stops the
    // sequence as soon as no character can come of it: a code beyond U+10FFFF before its third
    // byte is taken, an overlong form or a surrogate right after the byte that shows it.
    for (std::size_t left = more; good && left > 0; --left) {
      // XOR with 0x80 maps continuation bytes to 0-0x3F. Any other byte, or the end of the text,
      // yields at least 0x40 and stops without being taken, so the next pass reads it as a lead.
      // "\xF0\x9F\x98z" thus gives kReplacement, then 'z'.
      const unsigned c = i < text.size() ? static_cast<unsigned char>(text[i]) ^ 0x80u : 0x40u;
      // For "\xF4\x90", the code is 0x110 after the first continuation. At the third byte, 0x110
      // << 6 is at least 0x4400, so F4 90 become one replacement and each trailing 80 gives
      // another.
      if (c >= 0x40 || (left == 2 && (code << 6 | c) >= (0x110000 >> 6))) {
        good = false;
        break;
      }
      code = code << 6 | c;
      ++i;
      // A four-byte code below 0x10 here would be below U+10000. "\xF0\x8F" fails after taking 8F.
      if (left == 3) good = code >= 0x10;
      // For "\xED\xA0", the code becomes 0x360, inside the surrogate block 0x360-0x37F, so ED A0
      // give one replacement and 80 a second.
      if (left == 2) good = code >= 0x20 && !(code >= (0xD800 >> 6) && code <= (0xDFFF >> 6));
      if (left == 1) good = code >= 0x80;
    }
    out += good ? code : kReplacement;
  }
  return out;
}

std::size_t firstInvalidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Sequence one = decodeUtf8At(text, i);
    if (!one.valid) return i;
    i += one.length;
  }
  return std::string_view::npos;
}

std::string utf16BytesToUtf8(std::string_view bytes, ByteOrder order, bool* wellFormed) {
  // An odd length marks the input as not well formed. The last byte is never read, since `units`
  // rounds down.
  bool clean = bytes.size() % 2 == 0;
  std::string out;
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t u) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * u]);
    const auto b = static_cast<unsigned char>(bytes[2 * u + 1]);
    return order == ByteOrder::BigEndian ? static_cast<char32_t>(a << 8 | b)
                                         : static_cast<char32_t>(b << 8 | a);
  };
  for (std::size_t u = 0; u < units; ++u) {
    char32_t c = unit(u);
    // A high surrogate pairs only with a low one right after it. D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = U+1F600.
    if (c >= 0xD800 && c <= 0xDBFF && u + 1 < units) {
      const char32_t d = unit(u + 1);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
        ++u;
        continue;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      clean = false;
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  if (wellFormed) *wellFormed = clean;
  return out;
}

std::string utf8ToUtf16Bytes(std::string_view utf8, ByteOrder order) {
  std::string out;
  auto put = [&](char32_t u) {
    const auto hi = static_cast<char>((u >> 8) & 0xFF);
    const auto lo = static_cast<char>(u & 0xFF);
    if (order == ByteOrder::BigEndian) {
      out += hi;
      out += lo;
    } else {
      out += lo;
      out += hi;
    }
  };
  for (char32_t cp : decodeUtf8(utf8)) {
    // Characters above the BMP split back into a pair: U+1F600 less 0x10000 is 0xF600, which gives
    // D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

}  // namespace vexlo::unicode
