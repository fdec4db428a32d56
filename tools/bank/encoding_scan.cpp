// Encoding checks and conversions for the bank tools.
#include "tools/bank/encoding_scan.h"

#include <cstdio>

#include "runtime/code_page.h"
#include "runtime/unicode_text.h"

namespace vexlo::tools {

namespace {

// Reads the byte as unsigned so that tests such as `b == 0xFF` or `>= 0xC0` hold whether plain
// char is signed or not.
unsigned byteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// True when a double-byte GBK character starts at `i`: a lead byte and a trail byte after it.
bool isGbkPair(std::string_view text, std::size_t i) {
  // The bound is checked before `text[i + 1]` is read, so a lead byte that is the last byte of the
  // text is no pair and causes no read past the end.
  return gbk::isLeadByte(text[i]) && i + 1 < text.size() && gbk::isTrailByte(text[i + 1]);
}

std::string hexBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    char buffer[5];
    // Each byte becomes four characters: the byte 0xFF gives "\xFF". The buffer of 5 holds those
    // four and the terminating NUL.
    std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(c));
    out += buffer;
  }
  return out;
}

// Moves a position past one character; a line ends at LF, at CR, or at CR LF.
void advance(TextPosition& at, std::string_view text, std::size_t i) {
  const char c = text[i];
  if (c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) {
    ++at.line;
    at.column = 1;
  } else if (c != '\r') {
    at.column += 1;
  }
}

}  // namespace

ByteOrderMark byteOrderMarkOf(std::string_view bytes) {
  // A text shorter than a mark makes `substr` return the shorter text, which compares unequal, so
  // short input gives None.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return ByteOrderMark::Utf8;
  if (bytes.substr(0, 2) == "\xFF\xFE") return ByteOrderMark::Utf16Le;
  if (bytes.substr(0, 2) == "\xFE\xFF") return ByteOrderMark::Utf16Be;
  return ByteOrderMark::None;
}

// The lengths match the marks `byteOrderMarkOf` compares. None gives 0, so a caller can always
// skip that many bytes.
std::size_t byteOrderMarkLength(ByteOrderMark mark) {
  switch (mark) {
    case ByteOrderMark::Utf8:
      return 3;
    case ByteOrderMark::Utf16Le:
    case ByteOrderMark::Utf16Be:
      return 2;
    case ByteOrderMark::None:
      break;
  }
  return 0;
}

std::vector<BadCharacter> findInvalidGbk(std::string_view gbk) {
  std::vector<BadCharacter> found;
  TextPosition at;
  // `advance` runs once per character, at its first byte, so a GBK pair counts as one column.
  for (std::size_t i = 0; i < gbk.size();) {
    const unsigned b = byteAt(gbk, i);
    std::size_t length = 1;
    if (gbk::isLeadByte(gbk[i])) {
      if (isGbkPair(gbk, i)) {
        length = 2;
      } else {
        // A lead byte without a trail byte is reported alone, and the scan goes on at the very
        // next byte, which is then checked as a character of its own.
        found.push_back({at, hexBytes(gbk.substr(i, 1)), true});
      }
    } else if (b == 0xFF) {
      found.push_back({at, hexBytes(gbk.substr(i, 1)), true});
    }
    advance(at, gbk, i);
    i += length;
  }
  return found;
}

bool looksLikeUtf8(std::string_view text) {
  bool wide = false;
  for (const char c : text) wide = wide || static_cast<unsigned char>(c) >= 0x80;
  // Text that is all ASCII gives false although it is valid UTF-8, since it reads the same as GBK.
  return wide && unicode::isValidUtf8(text);
}

GbkConversion convertUtf8ToGbk(std::string_view utf8) {
  GbkConversion result;
  // The whole text is converted in one call first; the character-by-character walk runs only when
  // that fails, to find where it fails.
  if (auto whole = utf8ToGbk(utf8)) {
    result.gbk = std::move(*whole);
    return result;
  }
  TextPosition at;
  for (std::size_t i = 0; i < utf8.size();) {
    const unicode::Utf8Sequence sequence = unicode::decodeUtf8At(utf8, i);
    // A malformed sequence is reported a byte at a time.
    const std::size_t length = sequence.valid ? sequence.length : 1;
    if (!sequence.valid) {
      result.failures.push_back({at, hexBytes(utf8.substr(i, 1)), true});
    } else if (length == 1) {
      result.gbk += utf8[i];
    } else if (auto one = utf8ToGbk(utf8.substr(i, length))) {
      result.gbk += *one;
    } else {
      // A character GBK cannot hold is shown as its own UTF-8 bytes, with malformed set to false.
      result.failures.push_back({at, std::string(utf8.substr(i, length)), false});
    }
    advance(at, utf8, i);
    i += length;
  }
  // On any failure the partial GBK text is dropped, so a caller gets either the whole text or only
  // the failures.
  if (!result.failures.empty()) result.gbk.clear();
  return result;
}

std::vector<TextPosition> findNuls(std::string_view text, bool gbkText) {
  std::vector<TextPosition> found;
  TextPosition at;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    // A NUL counts as one character, so the text after it keeps counting on the same line.
    if (text[i] == '\0') {
      found.push_back(at);
    } else if (gbkText ? isGbkPair(text, i) : byteAt(text, i) >= 0xC0) {
      // One character: a GBK pair, or a UTF-8 lead byte and its continuation bytes.
      length = gbkText ? 2 : 1;
      while (!gbkText && i + length < text.size() && (byteAt(text, i + length) & 0xC0) == 0x80) ++length;
    }
    advance(at, text, i);
    i += length;
  }
  return found;
}

std::string shownText(std::string_view gbk) {
  // When the whole text converts, it is returned at once; otherwise each character is converted on
  // its own.
  if (auto whole = gbkToUtf8(gbk)) return *whole;
  std::string out;
  for (std::size_t i = 0; i < gbk.size();) {
    const unsigned b = byteAt(gbk, i);
    // Only a valid pair takes two bytes. A lone lead byte or 0xFF is taken one byte at a time, so
    // a lone 0x81 at the end shows as "\x81".
    const std::size_t length = isGbkPair(gbk, i) ? 2 : 1;
    if (b < 0x80) {
      out += gbk[i];
    } else if (auto one = gbkToUtf8(gbk.substr(i, length))) {
      out += *one;
    } else {
      out += hexBytes(gbk.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace vexlo::tools
