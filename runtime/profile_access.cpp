// Reading and writing one value of a profile file with the rules every caller relies on: skipped
// leading control bytes on reads, and a guard on writes so that no text can add lines or change an
// entry other than the one it names. Sits above both platform implementations.
#include "runtime/profile_access.h"

#include <optional>
#include <vector>

#include "runtime/profile_document.h"

namespace vexlo {

namespace {

// A name as the C boundary sees it: up to its first NUL.
std::string_view upToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Skips the leading bytes 0x01-0x20 (control characters and the blank); 0x80 and above stay.
std::string_view skipLeadingControls(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x01 &&
         static_cast<unsigned char>(text[i]) <= 0x20) {
    ++i;
  }
  return text.substr(i);
}

bool holdsLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// True when the name, once the blanks a write drops at its start are gone, still starts with a
// control byte that a read skips: the entry would be stored under a name no read can ask for.
bool startsWithKeptControl(std::string_view name) {
  const std::string_view stored = gbk::trimBlanks(name);
  return !stored.empty() && static_cast<unsigned char>(stored.front()) < 0x20;
}

// True when a name written into a header or an entry line reads back as that same name and as no
// other: no line break or NUL, not empty once the leading bytes a read skips are gone, starting
// with no control byte a read would skip, and well-formed GBK (any other name is stored lossily:
// the Windows functions and files with a byte-order mark turn the broken character into "?", where
// another name finds it; and a lead byte at the end would swallow the "]" or "=" after it).
bool isWritableName(std::string_view name) {
  return !holdsLineBreakOrNul(name) && !skipLeadingControls(name).empty() &&
         !startsWithKeptControl(name) && gbk::isWellFormed(name);
}

// The write as it may go to the file: the value cut at its first CR, LF or NUL; nothing when the
// section or the key could not be read back as the entry it names.
std::optional<ProfileValueWrite> guardedWrite(ProfileValueWrite write) {
  if (!isWritableName(write.section) || !isWritableName(write.key)) return std::nullopt;
  // A key holding "=" would be split there on reading; one starting with "[" would read as a
  // section header.
  if (write.key.find('=') != std::string_view::npos ||
      skipLeadingControls(write.key).front() == '[') {
    return std::nullopt;
  }
  const std::size_t cut = write.value.find_first_of(std::string_view("\r\n\0", 3));
  if (cut != std::string_view::npos) write.value = write.value.substr(0, cut);
  return write;
}

}  // namespace

ProfileRead readProfileEntry(ProfileFiles& files, std::string_view file, std::string_view section,
                             std::string_view key, std::optional<std::string_view> defaultText) {
  file = skipLeadingControls(upToNul(file));
  section = skipLeadingControls(upToNul(section));
  key = skipLeadingControls(upToNul(key));
  if (file.empty() || section.empty() || key.empty()) return {};
  const std::string_view def = upToNul(defaultText.value_or(std::string_view()));
  // A name that no write stores is in no file; reading it would find another name's entry.
  if (!gbk::isWellFormed(section) || !gbk::isWellFormed(key)) return {std::string(def), {}};
  return files.read(file, section, key, def);
}

std::string readProfileText(ProfileFiles& files, std::string_view file, std::string_view section,
                            std::string_view key) {
  return readProfileEntry(files, file, section, key, std::nullopt).value;
}

std::string readProfileText(ProfileFiles& files, std::string_view file, std::string_view section,
                            std::string_view key, std::string_view defaultText) {
  return readProfileEntry(files, file, section, key, defaultText).value;
}

bool writeProfileText(ProfileFiles& files, std::string_view file, std::string_view section,
                      std::string_view key, std::string_view value) {
  file = upToNul(file);
  const auto write = guardedWrite({section, key, value});
  if (file.empty() || !write) return false;
  return files.writeValue(file, write->section, write->key, write->value);
}

bool writeProfileTexts(ProfileFiles& files, std::string_view file,
                       std::span<const ProfileValueWrite> writes) {
  file = upToNul(file);
  if (file.empty()) return false;
  std::vector<ProfileValueWrite> passed;
  passed.reserve(writes.size());
  for (const ProfileValueWrite& w : writes) {
    if (const auto write = guardedWrite(w)) passed.push_back(*write);
  }
  if (passed.empty()) return writes.empty();
  return files.writeValues(file, passed) && passed.size() == writes.size();
}

}  // namespace vexlo
