// Where every section and key of one profile file is, so that finding one costs the same whatever
// the size of the file. Built in one pass over the GBK bytes a locator scans (the file itself, or
// the GBK view of a file with a byte-order mark), it finds exactly what locateProfileEntry finds
// there, by the same rules (profile_document.h); after an edit of the bytes it follows the edit
// without a new pass when the edit is the plain one a write makes. The bytes themselves stay with
// the caller, who passes them to every call. A value; safe from any one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/profile_locator.h"

namespace vexlo {

class ProfileIndex {
 public:
  // The largest bytes an index can cover (its positions are 32-bit).
  static constexpr std::size_t kMaxBytes = 0xFFFF0000u;

  ProfileIndex() = default;

  // Indexes `bytes` (at most kMaxBytes). `unmatchable` as for locateProfileEntry.
  ProfileIndex(std::string_view bytes, std::span<const std::size_t> unmatchable);

  // Returns what locateProfileEntry(bytes, section, key, unmatchable) returns. REQUIRES: `bytes` are
  // the ones indexed (or last followed).
  ProfileSpot locate(std::string_view bytes, std::string_view section, std::string_view key) const;

  // Follows `edit`, which profileEditAt made from `spot` (this index's answer for `section` and
  // `key`) and which turned the indexed bytes into `after`. Returns false, leaving the index
  // unusable, when it cannot tell where everything is now without a new pass: the edit added lines
  // of another kind than one entry (and its header), or the index has unmatchable characters.
  bool follow(std::string_view after, const ProfileSpot& spot, const ProfileEdit& edit,
              std::string_view section, std::string_view key);

  // The heap the index holds, in bytes (approximate).
  std::size_t heapBytes() const;

 private:
  struct Section {
    std::uint32_t insertAt = 0;       // after the section's last non-blank line
    bool insertNeedsLineEnd = false;  // that line has no line end of its own
  };
  // The first entry of one key in one (first) section.
  struct Entry {
    std::uint32_t lineBegin = 0;
    std::uint32_t section = 0;
  };
  // A place of the open-addressing table: entry number + 1 (0 for none) and the entry's hash, so
  // that a probe looks at the entry itself only when the hashes agree.
  struct Slot {
    std::uint32_t entry = 0;
    std::uint32_t hash = 0;
  };
  static constexpr std::uint32_t kNoSection = 0xFFFFFFFFu;
  static constexpr std::size_t kMaxShifts = 16;       // pending shifts before they are applied
  static constexpr std::size_t kMaxUnsettled = 4096;  // entries added since, before the same

  // A move of every line at or after `at` by `delta` bytes, not yet applied to the entries made
  // before it (see lineBegin).
  struct Shift {
    std::uint32_t at = 0;
    std::int64_t delta = 0;
  };

  // Where the line of entry number `entry` begins in the bytes as they are now.
  std::uint32_t lineBegin(std::uint32_t entry) const;
  // Applies the pending shifts to every entry.
  void applyShifts();

  // The number of the entry of `key` (trimmed) in section `section` with the hash `hash`, or
  // nothing.
  std::optional<std::uint32_t> find(std::string_view bytes, std::uint32_t section,
                                    std::string_view key, std::uint32_t hash) const;
  // Adds the entry (its key's hash `hash`) unless its section already has one of the same name.
  void add(std::string_view bytes, std::uint32_t section, std::string_view key,
           std::uint32_t lineBegin, std::uint32_t hash);
  void placeSlot(std::uint32_t entry, std::uint32_t hash);
  void grow();

  std::unordered_map<std::string, std::uint32_t> sectionIds_;  // by name folded to lower case
  std::vector<Section> sections_;                              // the nameless one first
  // The entries before `settled_` hold their lines' places as they were before the pending
  // shifts; the later ones (added by follow) hold them as they are now. So a write moves no entry:
  // its shift waits in `shifts_` until there are many.
  std::vector<Entry> entries_;
  std::size_t settled_ = 0;
  std::vector<Shift> shifts_;
  std::vector<Slot> slots_;
  bool hasUnmatchable_ = false;
};

}  // namespace vexlo
