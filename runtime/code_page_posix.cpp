// Conversions between GBK and UTF-8 through glibc's iconv. "CP936" is code page 936 as Windows has
// it (0x80 is the euro sign) except for the places Windows maps to the private use area, which
// are added here; a conversion that would lose or invent a character fails instead.
#include "runtime/code_page.h"

#include <iconv.h>

#include <cerrno>

#include "runtime/unicode_text.h"

namespace vexlo {

namespace {

// Returns `text` converted from `from` to `to`, or nothing when a sequence is invalid or has no
// form in the target. An iconv descriptor is opened per call: descriptors are not thread-safe.
std::optional<std::string> convert(const char* to, const char* from, std::string_view text) {
  if (text.empty()) return std::string();
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 2 + 8, '\0');
  std::string in(text);
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  std::size_t done = 0;
  bool ok = true;
  for (;;) {
    char* outPtr = out.data() + done;
    std::size_t outLeft = out.size() - done;
    const std::size_t r = inLeft > 0 ? iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft)
                                     : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    done = out.size() - outLeft;
    if (r != static_cast<std::size_t>(-1)) {
      if (inLeft == 0) {
        // Flush any shift state, then stop.
        outPtr = out.data() + done;
        outLeft = out.size() - done;
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
          ok = false;
        }
        done = out.size() - outLeft;
        break;
      }
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;  // EILSEQ, EINVAL (incomplete sequence at the end)
    break;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(done);
  return out;
}

// The double-byte characters of code page 936 that glibc's CP936 lacks: the user-defined areas and
// the free places of the symbol rows, which Windows maps to U+E000-U+E864 in these runs (measured
// with MultiByteToWideChar under Wine).
struct PrivateUseRun {
  unsigned gbk;      // first double-byte code
  char32_t unicode;  // its character
  unsigned count;    // consecutive codes and characters
};
constexpr PrivateUseRun kPrivateUseRuns[] = {
    {0xAAA1, 0xE000, 94}, {0xABA1, 0xE05E, 94}, {0xACA1, 0xE0BC, 94}, {0xADA1, 0xE11A, 94},
    {0xAEA1, 0xE178, 94}, {0xAFA1, 0xE1D6, 94}, {0xF8A1, 0xE234, 94}, {0xF9A1, 0xE292, 94},
    {0xFAA1, 0xE2F0, 94}, {0xFBA1, 0xE34E, 94}, {0xFCA1, 0xE3AC, 94}, {0xFDA1, 0xE40A, 94},
    {0xFEA1, 0xE468, 94}, {0xA140, 0xE4C6, 63}, {0xA180, 0xE505, 33}, {0xA240, 0xE526, 63},
    {0xA280, 0xE565, 33}, {0xA340, 0xE586, 63}, {0xA380, 0xE5C5, 33}, {0xA440, 0xE5E6, 63},
    {0xA480, 0xE625, 33}, {0xA540, 0xE646, 63}, {0xA580, 0xE685, 33}, {0xA640, 0xE6A6, 63},
    {0xA680, 0xE6E5, 33}, {0xA740, 0xE706, 63}, {0xA780, 0xE745, 33}, {0xA2AB, 0xE766, 6},
    {0xA2E3, 0xE76C, 2},  {0xA2EF, 0xE76E, 2},  {0xA2FD, 0xE770, 2},  {0xA4F4, 0xE772, 11},
    {0xA5F7, 0xE77D, 8},  {0xA6B9, 0xE785, 8},  {0xA6D9, 0xE78D, 7},  {0xA6EC, 0xE794, 2},
    {0xA6F3, 0xE796, 1},  {0xA6F6, 0xE797, 9},  {0xA7C2, 0xE7A0, 15}, {0xA7F2, 0xE7AF, 13},
    {0xA896, 0xE7BC, 11}, {0xA8BC, 0xE7C7, 1},  {0xA8BF, 0xE7C8, 1},  {0xA8C1, 0xE7C9, 4},
    {0xA8EA, 0xE7CD, 21}, {0xA958, 0xE7E2, 1},  {0xA95B, 0xE7E3, 1},  {0xA95D, 0xE7E4, 3},
    {0xA989, 0xE7E7, 13}, {0xA997, 0xE7F4, 13}, {0xA9F0, 0xE801, 15}, {0xD7FA, 0xE810, 5},
    {0xFE50, 0xE815, 47}, {0xFE80, 0xE844, 33},
};

char32_t privateUseOf(unsigned code) {
  for (const PrivateUseRun& run : kPrivateUseRuns) {
    if (code >= run.gbk && code < run.gbk + run.count) return run.unicode + (code - run.gbk);
  }
  return 0;
}

unsigned gbkOfPrivateUse(char32_t c) {
  for (const PrivateUseRun& run : kPrivateUseRuns) {
    if (c >= run.unicode && c < run.unicode + run.count) return run.gbk + (c - run.unicode);
  }
  return 0;
}

// Converts `text` piece by piece: `step` gives the length of the character at a position and, for
// a character of the table, its converted form; the stretches between such characters go through
// iconv. Nothing when a stretch fails or when no character was in the table (iconv has refused the
// whole text already).
template <typename Step>
std::optional<std::string> convertAround(const char* to, const char* from, std::string_view text,
                                         Step step) {
  std::string out;
  std::size_t stretch = 0;
  bool special = false;
  for (std::size_t i = 0; i < text.size();) {
    std::string mapped;
    const std::size_t length = step(text, i, mapped);
    if (!mapped.empty()) {
      auto before = convert(to, from, text.substr(stretch, i - stretch));
      if (!before) return std::nullopt;
      out += *before;
      out += mapped;
      stretch = i + length;
      special = true;
    }
    i += length;
  }
  if (!special) return std::nullopt;
  auto rest = convert(to, from, text.substr(stretch));
  if (!rest) return std::nullopt;
  return out + *rest;
}

}  // namespace

std::optional<std::string> gbkToUtf8(std::string_view gbk) {
  if (auto whole = convert("UTF-8", "CP936", gbk)) return whole;
  return convertAround("UTF-8", "CP936", gbk,
                       [](std::string_view text, std::size_t i, std::string& mapped) {
                         if (!gbk::isLeadByte(text[i]) || i + 1 >= text.size()) return 1;
                         const unsigned code = static_cast<unsigned char>(text[i]) << 8 |
                                               static_cast<unsigned char>(text[i + 1]);
                         if (const char32_t c = privateUseOf(code)) unicode::appendUtf8(mapped, c);
                         return 2;
                       });
}

std::optional<std::string> utf8ToGbk(std::string_view utf8) {
  if (auto whole = convert("CP936", "UTF-8", utf8)) return whole;
  return convertAround("CP936", "UTF-8", utf8,
                       [](std::string_view text, std::size_t i, std::string& mapped) {
                         const unicode::Utf8Sequence one = unicode::decodeUtf8At(text, i);
                         if (one.valid) {
                           if (const unsigned code = gbkOfPrivateUse(one.code)) {
                             mapped += static_cast<char>(code >> 8);
                             mapped += static_cast<char>(code & 0xFF);
                           }
                         }
                         return one.length;
                       });
}

}  // namespace vexlo
