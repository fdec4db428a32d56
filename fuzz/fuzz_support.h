// What the fuzz targets share: how an input splits into parts, a scratch run directory, whole-file
// access, and the view of a profile file that the invariants compare (every entry a read can reach,
// with the value the read gives, through the project's own ProfileDocument).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlo::fuzz {

// Separators of the inputs: parts (files, messages, operations) end at 0x1E, the fields of one
// part at 0x1F. The seed script (fuzz/make_corpus.py) writes the same layout.
inline constexpr char kPartSeparator = '\x1E';
inline constexpr char kFieldSeparator = '\x1F';

// Splits `text` at every `separator`; n separators give n + 1 pieces.
std::vector<std::string_view> splitAt(std::string_view text, char separator);

// The parts of a fuzz input (split at kPartSeparator).
std::vector<std::string_view> inputParts(const std::uint8_t* data, std::size_t size);

// A part that holds a file's bytes: an empty part stands for no file.
std::optional<std::string_view> filePart(std::string_view part);

// A fresh directory for the process (under /dev/shm when there is one, so that the flushes of
// every write cost nothing), removed at exit. Its path is plain ASCII.
const std::string& scratchDirectory();

// Replaces the file at `path` by `bytes`, or removes it when `bytes` is nothing. Aborts on failure.
void putFile(const std::string& path, const std::optional<std::string_view>& bytes);

// The bytes of the file at `path`, or nothing when it does not exist.
std::optional<std::string> fileBytes(const std::string& path);

// A name as profile reads compare it: ASCII letters in upper case, double-byte characters kept.
std::string nameKey(std::string_view name);

// Every entry a read can reach: the first section of each name and in it the first entry of each
// key (both as nameKey), with the value ProfileDocument::find gives.
using ReachableEntries = std::map<std::pair<std::string, std::string>, std::string>;
ReachableEntries reachableEntries(std::string_view fileBytes);

// The (section, key) pairs whose value differs between two views, or that only one view has.
std::vector<std::pair<std::string, std::string>> changedEntries(const ReachableEntries& before,
                                                               const ReachableEntries& after);

// True when `key` (as found in a file) names the entry a caller reaches with `name`: the name
// trimmed of blanks, with or without the leading bytes 0x01-0x20 that a read skips.
bool keyNames(std::string_view key, std::string_view name);

// True when a file with a byte-order mark holds bytes that form no character of its encoding (or
// an odd last byte of UTF-16). They read as "?" as Windows' converter counts them, which depends on
// the bytes that follow, so a write next to them may change how a neighbouring entry reads: the
// checks that other entries stay unchanged leave such files out.
bool holdsMalformedMarkedText(std::string_view fileBytes);

// Reports a broken invariant with the texts involved (shown escaped) and aborts, so that libFuzzer
// keeps the input.
[[noreturn]] void fail(const std::string& what);

// Shows bytes as printable ASCII with \xNN escapes.
std::string escaped(std::string_view bytes);

}  // namespace vexlo::fuzz
