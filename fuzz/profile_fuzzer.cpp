// Fuzz target: the profile engine through the guarded writeProfileText / readProfileText on a real
// file (the platform's profile files: the locator for GBK files, the document for files with a
// byte-order mark).
//
// Input: file bytes 0x1E section 0x1F key 0x1F value 0x1E ... (an empty file part: no file).
//
// Invariants for every write: a refused write leaves the file's bytes as they were; after an
// accepted one, a read of the same section and key gives the value as written (cut at its first
// line break or NUL, then as a read gives any value: trimmed, one pair of enclosing quotes
// dropped, at most 10239 bytes), and no other entry a read reaches has changed. For a file without
// byte-order mark, the locator and the document read every written name alike.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "runtime/platform.h"
#include "runtime/profile_access.h"
#include "runtime/profile_document.h"
#include "runtime/profile_locator.h"

namespace vexlo::fuzz {
namespace {

constexpr std::size_t kMaxWrites = 16;

// The value a read gives after `value` was written: the guard cuts it at its first line break or
// NUL, and a read treats the stored text as any value line.
std::string expectedRead(std::string_view value) {
  value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
  const std::string file = "[s]\r\nk=" + std::string(value) + "\r\n";
  return ProfileDocument::parse(file).find("s", "k").value_or("");
}

void checkReadersAgree(std::string_view bytes, std::string_view section, std::string_view key) {
  if (profileEncodingOf(bytes) != ProfileEncoding::Gbk) return;
  const std::string byLocator = profileReadResult(locateProfileEntry(bytes, section, key), "default",
                                                  ProfileDocument::kReadBufferSize);
  const std::string byDocument = ProfileDocument::parse(bytes).read(section, key, "default");
  if (byLocator != byDocument) {
    fail("locator and document disagree on [" + escaped(section) + "] " + escaped(key) + ": \"" +
         escaped(byLocator) + "\" against \"" + escaped(byDocument) + "\"");
  }
}

}  // namespace
}  // namespace vexlo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexlo::fuzz;
  const std::vector<std::string_view> parts = inputParts(data, size);
  if (parts.size() < 2) return -1;  // no write
  static const std::string path = scratchDirectory() + "/profile.ini";
  putFile(path, filePart(parts[0]));
  vexlo::ProfileFiles& files = vexlo::platformProfileFiles();

  for (std::size_t i = 1; i < parts.size() && i - 1 < kMaxWrites; ++i) {
    const std::vector<std::string_view> fields = splitAt(parts[i], kFieldSeparator);
    const std::string_view section = fields[0];
    const std::string_view key = fields.size() > 1 ? fields[1] : std::string_view();
    const std::string_view value = fields.size() > 2 ? fields[2] : std::string_view();
    const std::string where = "[" + escaped(section) + "] " + escaped(key) + "=" + escaped(value);

    const std::optional<std::string> before = fileBytes(path);
    const bool written = vexlo::writeProfileText(files, path, section, key, value);
    const std::optional<std::string> after = fileBytes(path);
    if (!written) {
      if (before != after) fail("a refused write changed the file: " + where);
      continue;
    }
    const std::string read = vexlo::readProfileText(files, path, section, key);
    const std::string expected = expectedRead(value);
    if (read != expected) {
      fail("after writing " + where + " a read gives \"" + escaped(read) + "\", not \"" +
           escaped(expected) + "\"");
    }
    if (!holdsMalformedMarkedText(before.value_or(""))) {
      for (const auto& [s, k] : changedEntries(reachableEntries(before.value_or("")),
                                               reachableEntries(after.value_or("")))) {
        if (keyNames(s, section) && keyNames(k, key)) continue;
        fail("writing " + where + " changed [" + escaped(s) + "] " + escaped(k));
      }
    }
    checkReadersAgree(after.value_or(""), vexlo::gbk::trimBlanks(section), vexlo::gbk::trimBlanks(key));
  }
  return 0;
}
