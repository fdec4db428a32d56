// The portable profile engine's document: the parsed view of sections and entries, and reads and
// edits of files with a byte-order mark through a GBK view of their lines.
#include "runtime/profile_document.h"

#include <algorithm>

#include "runtime/code_page.h"
#include "runtime/code_page_best_fit.h"
#include "runtime/unicode_text.h"

namespace vexlo {


namespace {

using unicode::appendUtf8;
using unicode::ByteOrder;
using unicode::utf16BytesToUtf8;
using unicode::utf8ToUtf16Bytes;

// The length of the character that starts at `i`: 2 for a lead byte with a byte after it, else 1.
std::size_t charLength(std::string_view text, std::size_t i) {
  return gbk::isLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
}

// The single byte 0xFF of code page 936 and the private-use character Windows gives it; only the
// profile functions use this pair (the code-page conversions refuse 0xFF).
constexpr char32_t kByteFFCharacter = 0xF8F5;

// Returns the GBK form of UTF-8 text as the Windows profile functions see a file with a byte-order
// mark: the text becomes UTF-16 units (see unicode::decodeUtf8AsWindows for `textEndsFile`), and
// each unit GBK cannot hold becomes its best fit or else "?", so a character beyond U+FFFF gives
// two. The position of each byte that stands for such a character, plus `base`, goes to `lossy`.
std::string utf8ToGbkLossy(std::string_view utf8, bool textEndsFile, std::size_t base,
                           std::vector<std::size_t>& lossy) {
  const std::u32string cps = unicode::decodeUtf8AsWindows(utf8, textEndsFile);
  std::string clean;
  for (char32_t cp : cps) appendUtf8(clean, cp);
  if (auto whole = utf8ToGbk(clean)) return *whole;
  std::string out;
  auto standIn = [&](std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) lossy.push_back(base + out.size() + i);
    out += text;
  };
  for (char32_t cp : cps) {
    if (cp >= 0x10000) {
      standIn("??");
      continue;
    }
    std::string one;
    appendUtf8(one, cp);
    if (auto converted = utf8ToGbk(one)) {
      out += *converted;
    } else if (cp == kByteFFCharacter) {
      out += '\xFF';  // the profile functions' own form of the single byte 0xFF
    } else {
      const std::string fit = gbkBestFit(cp);
      standIn(fit.empty() ? std::string_view("?") : std::string_view(fit));
    }
  }
  return out;
}

// Returns the UTF-8 form of GBK text as the Windows profile functions write it: a character without
// a Unicode form becomes "?", and a lead byte without its second byte (at the end, or before a
// line break) is dropped.
std::string gbkToUtf8Lossy(std::string_view text) {
  if (auto whole = gbkToUtf8(text)) return *whole;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const bool lone = gbk::isLeadByte(text[i]) &&
                      (i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n');
    const std::size_t n = lone ? 1 : charLength(text, i);
    if (text[i] == '\xFF') {
      appendUtf8(out, kByteFFCharacter);
    } else if (!lone) {
      auto converted = gbkToUtf8(text.substr(i, n));
      out += converted ? *converted : std::string("?");
    }
    i += n;
  }
  return out;
}

}  // namespace

bool markedFileHoldsExactly(std::string_view text) {
  if (gbkToUtf8(text)) return true;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = charLength(text, i);
    if (text[i] != '\xFF' && !gbkToUtf8(text.substr(i, n))) return false;
    i += n;
  }
  return true;
}

ProfileEncoding profileEncodingOf(std::string_view b) {
  if (b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0) return ProfileEncoding::Utf8;
  if (b.size() >= 2 && b.compare(0, 2, "\xFF\xFE") == 0) return ProfileEncoding::Utf16Le;
  if (b.size() >= 2 && b.compare(0, 2, "\xFE\xFF") == 0) return ProfileEncoding::Utf16Be;
  return ProfileEncoding::Gbk;
}

ProfileDocument ProfileDocument::parse(std::string_view bytes) {
  return adopt(std::string(bytes));
}

ProfileDocument ProfileDocument::adopt(std::string&& owned) {
  ProfileDocument doc;
  doc.bytes_ = std::move(owned);
  const std::string_view bytes = doc.bytes_;
  doc.encoding_ = profileEncodingOf(bytes);
  if (doc.encoding_ != ProfileEncoding::Gbk) {
    // A last odd byte of a UTF-16 file is read as a unit of its own value (as Windows does); the
    // document then scans an aligned copy with that unit in full.
    if (doc.encoding_ != ProfileEncoding::Utf8 && bytes.size() % 2 != 0) {
      doc.aligned_.assign(bytes.substr(0, bytes.size() - 1));
      if (doc.encoding_ == ProfileEncoding::Utf16Le) doc.aligned_ += bytes.back();
      doc.aligned_ += '\0';
      if (doc.encoding_ == ProfileEncoding::Utf16Be) doc.aligned_ += bytes.back();
    }
    const std::string_view b = doc.scannedBytes();
    const bool utf16 = doc.encoding_ != ProfileEncoding::Utf8;
    const bool bigEndian = doc.encoding_ == ProfileEncoding::Utf16Be;
    const ByteOrder order = bigEndian ? ByteOrder::BigEndian : ByteOrder::LittleEndian;
    const std::size_t unit = utf16 ? 2 : 1;
    doc.bodyBegin_ = utf16 ? 2 : 3;
    auto unitAt = [&](std::size_t pos) -> unsigned {
      if (unit == 1) return static_cast<unsigned char>(b[pos]);
      const auto x = static_cast<unsigned char>(b[pos]);
      const auto y = static_cast<unsigned char>(b[pos + 1]);
      return bigEndian ? (x << 8 | y) : (y << 8 | x);
    };
    const std::size_t limit = b.size();
    std::size_t pos = doc.bodyBegin_;
    while (pos < limit) {
      MarkedLine line;
      line.viewBegin = doc.view_.size();
      line.begin = pos;
      while (pos < limit) {
        const unsigned u = unitAt(pos);
        if (u == '\r' || u == '\n') break;
        pos += unit;
      }
      line.end = pos;
      const std::string_view raw(b.data() + line.begin, pos - line.begin);
      // Only the last line, without line end, reaches the end of the file.
      const std::size_t base = doc.view_.size();
      doc.view_ += utf16 ? utf8ToGbkLossy(utf16BytesToUtf8(raw, order), false, base, doc.unmatchable_)
                         : utf8ToGbkLossy(raw, pos >= limit, base, doc.unmatchable_);
      if (pos < limit) {
        doc.view_ += '\n';
        const bool cr = unitAt(pos) == '\r';
        pos += unit;
        if (cr && pos < limit && unitAt(pos) == '\n') pos += unit;
      }
      doc.markedLines_.push_back(line);
    }
  }

  return doc;
}

const std::vector<ProfileSection>& ProfileDocument::sections() const {
  if (sections_) return *sections_;
  std::vector<ProfileSection>& sections = sections_.emplace();
  const std::string_view view = gbkView();
  sections.push_back(ProfileSection{});
  for (std::size_t pos = 0; pos < view.size();) {
    const ProfileLineSpan span = profileLineAt(view, pos);
    const ProfileLine line = classifyProfileLine(view.substr(pos, span.end - pos));
    if (line.kind == ProfileLine::Kind::Header) {
      ProfileSection section;
      section.name.assign(line.name);
      section.hasHeader = true;
      sections.push_back(std::move(section));
    } else if (line.kind == ProfileLine::Kind::Entry) {
      sections.back().entries.push_back(
          ProfileEntry{std::string(line.name), std::string(line.value), line.hasValue});
    }
    pos = span.next;
  }
  return sections;
}

std::string_view ProfileDocument::gbkView() const {
  return encoding_ == ProfileEncoding::Gbk ? std::string_view(bytes_) : std::string_view(view_);
}

const ProfileIndex& ProfileDocument::index() const {
  if (!index_) index_.emplace(gbkView(), unmatchable_);
  return *index_;
}

ProfileSpot ProfileDocument::locate(std::string_view section, std::string_view key) const {
  // The first lookups of a document scan it: an index costs as much as some sixteen scans, and a
  // file that changes at every message (another process writes it) would never repay it.
  if (!index_ && (scans_ < kScansBeforeIndex || gbkView().size() > ProfileIndex::kMaxBytes)) {
    ++scans_;
    return locateProfileEntry(gbkView(), section, key, unmatchable_);
  }
  return index().locate(gbkView(), section, key);
}

std::optional<std::string> ProfileDocument::find(std::string_view section,
                                                 std::string_view key) const {
  const ProfileSpot spot = locate(section, key);
  if (spot.found != ProfileSpot::Found::Entry || !spot.entry.hasValue) return std::nullopt;
  return profileReadResult(spot, std::nullopt, kReadBufferSize);
}

std::string ProfileDocument::read(std::string_view section, std::string_view key,
                                  std::optional<std::string_view> defaultText,
                                  std::size_t bufferSize) const {
  return profileReadResult(locate(section, key), defaultText, bufferSize);
}

std::string ProfileDocument::encode(std::string_view text) const {
  switch (encoding_) {
    case ProfileEncoding::Gbk:
      return std::string(text);
    case ProfileEncoding::Utf8:
      return gbkToUtf8Lossy(text);
    case ProfileEncoding::Utf16Le:
      return utf8ToUtf16Bytes(gbkToUtf8Lossy(text), ByteOrder::LittleEndian);
    case ProfileEncoding::Utf16Be:
      return utf8ToUtf16Bytes(gbkToUtf8Lossy(text), ByteOrder::BigEndian);
  }
  return std::string(text);
}

// Maps a line start (or the end) of the GBK view of a marked file to its place in the file.
std::size_t ProfileDocument::filePosition(std::size_t viewPosition) const {
  if (viewPosition == 0) return bodyBegin_;
  const auto it = std::lower_bound(
      markedLines_.begin(), markedLines_.end(), viewPosition,
      [](const MarkedLine& line, std::size_t p) { return line.viewBegin < p; });
  return it != markedLines_.end() && it->viewBegin == viewPosition ? it->begin
                                                                    : scannedBytes().size();
}

std::optional<ProfileEdit> ProfileDocument::edit(std::string_view section, std::string_view key,
                                                 std::string_view value) const {
  auto edit = profileEditAt(gbkView(), locate(section, key), section, key, value);
  if (!edit || encoding_ == ProfileEncoding::Gbk) return edit;
  if (edit->from == edit->to) {
    edit->from = edit->to = filePosition(edit->from);
  } else {
    // A changed entry line: its whole content up to its line end.
    const auto it = std::lower_bound(
        markedLines_.begin(), markedLines_.end(), edit->from,
        [](const MarkedLine& line, std::size_t p) { return line.viewBegin < p; });
    edit->from = it->begin;
    edit->to = it->end;
  }
  edit->text = encode(edit->text);
  if (!aligned_.empty()) {
    // The edit of the aligned copy becomes one that also rewrites the rest of the file from the
    // odd byte on, with that byte as the whole unit it was read as.
    const std::size_t oddByte = bytes_.size() - 1;
    const std::size_t from = std::min(edit->from, oddByte);
    std::string text = aligned_.substr(from, edit->from - from);
    text += edit->text;
    text.append(aligned_, edit->to, std::string::npos);
    edit->text = std::move(text);
    edit->from = from;
    edit->to = bytes_.size();
  }
  return edit;
}

bool ProfileDocument::setValue(std::string_view section, std::string_view key,
                               std::string_view value) {
  if (encoding_ != ProfileEncoding::Gbk) {
    auto changed = withValue(section, key, value);
    if (!changed) return false;
    *this = adopt(std::move(*changed));
    return true;
  }
  const ProfileSpot spot = locate(section, key);
  const auto change = profileEditAt(bytes_, spot, section, key, value);
  if (!change) return false;
  bytes_.replace(change->from, change->to - change->from, change->text);
  sections_.reset();
  if (index_ && !index_->follow(bytes_, spot, *change, section, key)) index_.reset();
  return true;
}

std::size_t ProfileDocument::heapBytes() const {
  return bytes_.capacity() + aligned_.capacity() + view_.capacity() +
         markedLines_.capacity() * sizeof(MarkedLine) + unmatchable_.capacity() * sizeof(std::size_t) +
         (index_ ? index_->heapBytes() : 0);
}

std::optional<std::string> ProfileDocument::withValue(std::string_view section,
                                                      std::string_view key,
                                                      std::string_view value) const {
  const auto change = edit(section, key, value);
  if (!change) return std::nullopt;
  std::string out;
  out.reserve(bytes_.size() - (change->to - change->from) + change->text.size());
  out.append(bytes_, 0, change->from);
  out += change->text;
  out.append(bytes_, change->to, std::string::npos);
  return out;
}

}  // namespace vexlo
