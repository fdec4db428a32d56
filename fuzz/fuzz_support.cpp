// Input splitting, the scratch directory, file access and the profile views of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/profile_document.h"
#include "runtime/profile_locator.h"
#include "runtime/unicode_text.h"

namespace vexlo::fuzz {

// Each pass takes the text up to the next separator. When there is none, the whole rest is the
// last piece, so empty text gives one empty piece and a trailing separator gives an empty last
// piece.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

std::vector<std::string_view> inputParts(const std::uint8_t* data, std::size_t size) {
  return splitAt(std::string_view(reinterpret_cast<const char*>(data), size), kPartSeparator);
}

// An input has no way to describe an existing file of zero bytes, because putFile removes the file
// for an empty part.
std::optional<std::string_view> filePart(std::string_view part) {
  if (part.empty()) return std::nullopt;
  return part;
}

namespace {

// /dev/shm is used only when it is a writable directory. Otherwise TMPDIR is used when it is set
// and not empty, else /tmp. mkdtemp fills in the XXXXXX of the pattern in place, so the pattern
// becomes the path.
std::string makeScratchDirectory() {
  std::string base = "/dev/shm";
  struct stat info {};
  if (::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::access(base.c_str(), W_OK) != 0) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  std::string pattern = base + "/vexlo-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch directory under " + base);
  return pattern;
}

struct Scratch {
  std::string path = makeScratchDirectory();
  // The whole tree is removed at process exit, and errors are ignored so that exit never throws.
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& scratchDirectory() {
  // The function-local static makes the directory on the first call and only once per process.
  static const Scratch scratch;
  return scratch.path;
}

void putFile(const std::string& path, const std::optional<std::string_view>& bytes) {
  std::error_code ec;
  // The old file is removed first, so no bytes leave no file at all.
  std::filesystem::remove(path, ec);
  if (!bytes) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  if (!out) fail("cannot write " + path);
}

std::optional<std::string> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // This gives nothing whenever the file cannot be opened, not only when it is missing.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string nameKey(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A GBK lead byte and the byte after it are copied as a pair, so a trail byte that falls in a
    // to z stays lower case. A lead byte at the very end is copied unchanged.
    if (gbk::isLeadByte(name[i]) && i + 1 < name.size()) {
      out += name[i];
      out += name[++i];
    } else {
      out += name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    }
  }
  return out;
}

ReachableEntries reachableEntries(std::string_view bytes) {
  const ProfileDocument document = ProfileDocument::parse(bytes);
  ReachableEntries entries;
  std::vector<std::string> seenSections;
  for (const ProfileSection& section : document.sections()) {
    // Sections are deduplicated by their nameKey, and the first one wins, as reads reach only it.
    if (!section.hasHeader) continue;  // reads never reach the nameless section
    const std::string sectionKey = nameKey(section.name);
    bool seen = false;
    for (const std::string& s : seenSections) seen = seen || s == sectionKey;
    if (seen) continue;
    seenSections.push_back(sectionKey);
    for (const ProfileEntry& entry : section.entries) {
      // The value comes from document.find rather than the entry itself, so a later duplicate key
      // reports the value a read gives. emplace keeps the first pair that was inserted.
      const auto value = document.find(section.name, entry.key);
      if (value) entries.emplace(std::make_pair(sectionKey, nameKey(entry.key)), *value);
    }
  }
  return entries;
}

std::vector<std::pair<std::string, std::string>> changedEntries(const ReachableEntries& before,
                                                               const ReachableEntries& after) {
  std::vector<std::pair<std::string, std::string>> changed;
  for (const auto& [name, value] : before) {
    const auto found = after.find(name);
    // A pair is listed once: from the first loop if before holds it, from the second only if after
    // alone holds it.
    if (found == after.end() || found->second != value) changed.push_back(name);
  }
  for (const auto& [name, value] : after) {
    if (!before.contains(name)) changed.push_back(name);
  }
  return changed;
}

bool keyNames(std::string_view key, std::string_view name) {
  std::size_t skipped = 0;
  // This counts the leading control and space bytes of the name. For example, "\x05abc" matches
  // the key "ABC" through the second comparison.
  while (skipped < name.size() && static_cast<unsigned char>(name[skipped]) >= 0x01 &&
         static_cast<unsigned char>(name[skipped]) <= 0x20) {
    ++skipped;
  }
  const std::string wanted = nameKey(gbk::trimBlanks(key));
  return wanted == nameKey(gbk::trimBlanks(name)) ||
         wanted == nameKey(gbk::trimBlanks(name.substr(skipped)));
}

bool holdsMalformedMarkedText(std::string_view bytes) {
  bool wellFormed = true;
  // A GBK file is never counted. A UTF-8 file is checked after its 3-byte mark, and a UTF-16 file
  // is decoded after its 2-byte mark so that it sets wellFormed. An odd size also counts for
  // UTF-16.
  switch (profileEncodingOf(bytes)) {
    case ProfileEncoding::Gbk:
      return false;
    case ProfileEncoding::Utf8:
      return !unicode::isValidUtf8(bytes.substr(3));
    case ProfileEncoding::Utf16Le:
      unicode::utf16BytesToUtf8(bytes.substr(2), unicode::ByteOrder::LittleEndian, &wellFormed);
      break;
    case ProfileEncoding::Utf16Be:
      unicode::utf16BytesToUtf8(bytes.substr(2), unicode::ByteOrder::BigEndian, &wellFormed);
      break;
  }
  return !wellFormed || bytes.size() % 2 != 0;
}

std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // A backslash is escaped as well, so that every \x in the output stands for an escaped byte.
    if (b >= 0x20 && b < 0x7F && c != '\\') {
      out += c;
    } else {
      // The buffer holds the four characters of \xNN and the NUL.
      char buffer[5];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", b);
      out += buffer;
    }
  }
  return out;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "\nBROKEN INVARIANT: %s\n", what.c_str());
  // The message is flushed before abort so that it is not lost.
  std::fflush(stderr);
  std::abort();
}

}  // namespace vexlo::fuzz
