// The index of one profile file: its first sections by name, and in each the first entry of every
// key in an open-addressing table, both built from the locator's own line rules.
#include "runtime/profile_index.h"

#include <algorithm>

namespace vexlo {

namespace {

using gbk::isBlank;

// A name with its single-byte ASCII letters in lower case: two names are equal for the profile
// functions exactly when these are equal (a double-byte character is kept as it is).
std::string foldedName(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (gbk::isLeadByte(out[i]) && i + 1 < out.size()) {
      ++i;
    } else if (out[i] >= 'A' && out[i] <= 'Z') {
      out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
  }
  return out;
}

// The hash of a key's folded name within one section.
std::uint32_t keyHash(std::uint32_t section, std::string_view key) {
  std::uint64_t h = 0xCBF29CE484222325u ^ (std::uint64_t{section} * 0x9E3779B97F4A7C15u);
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (gbk::isLeadByte(c) && i + 1 < key.size()) {
      h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
      c = key[++i];
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  }
  // A final mix, so that names differing only in their last digits spread over the table.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

// The line that starts at `lineBegin`, classified.
ProfileLine lineAt(std::string_view bytes, std::size_t lineBegin, ProfileLineSpan* span = nullptr) {
  const ProfileLineSpan s = profileLineAt(bytes, lineBegin);
  if (span != nullptr) *span = s;
  return classifyProfileLine(bytes.substr(lineBegin, s.end - lineBegin));
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

ProfileIndex::ProfileIndex(std::string_view bytes, std::span<const std::size_t> unmatchable)
    : hasUnmatchable_(!unmatchable.empty()) {
  sections_.push_back(Section{});
  sectionIds_.emplace(std::string(), 0);
  const std::size_t lines =
      static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  entries_.reserve(lines);
  std::size_t slots = 1024;
  while (slots < 2 * lines) slots *= 2;
  slots_.assign(slots, Slot{});

  // Entries go into the table in batches: their places are fetched into the cache together, so
  // that the table's cache misses overlap instead of following one another.
  struct Pending {
    std::uint32_t section, lineBegin, hash;
    std::string_view name;
  };
  constexpr std::size_t kBatch = 16;
  Pending pending[kBatch];
  std::size_t waiting = 0;
  auto flush = [&] {
    for (std::size_t i = 0; i < waiting; ++i) {
      const Pending& p = pending[i];
      add(bytes, p.section, p.name, p.lineBegin, p.hash);
    }
    waiting = 0;
  };

  const char* const data = bytes.data();
  std::uint32_t current = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const ProfileLineSpan span = profileLineAt(bytes, pos);
    std::size_t first = pos;
    while (first < span.end && isBlank(data[first])) ++first;
    if (first < span.end) {
      const ProfileLine line = classifyProfileLine(bytes.substr(pos, span.end - pos));
      if (line.kind == ProfileLine::Kind::Header) {
        // A later header of a name already seen, or one no name can equal, opens a section that
        // no lookup reaches.
        current = kNoSection;
        if (!holdsUnmatchable(bytes, line.name, unmatchable)) {
          const auto [it, added] = sectionIds_.emplace(
              foldedName(line.name), static_cast<std::uint32_t>(sections_.size()));
          if (added) {
            sections_.push_back(Section{static_cast<std::uint32_t>(span.next), !span.hasLineEnd});
            current = it->second;
          }
        }
      } else if (current != kNoSection) {
        sections_[current] = Section{static_cast<std::uint32_t>(span.next), !span.hasLineEnd};
        if (!holdsUnmatchable(bytes, line.name, unmatchable)) {
          const std::uint32_t hash = keyHash(current, line.name);
          __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
          pending[waiting++] = Pending{current, static_cast<std::uint32_t>(pos), hash, line.name};
          if (waiting == kBatch) flush();
        }
      }
    }
    pos = span.next;
  }
  flush();
  settled_ = entries_.size();
}

std::uint32_t ProfileIndex::lineBegin(std::uint32_t entry) const {
  std::int64_t at = entries_[entry].lineBegin;
  if (entry < settled_) {
    for (const Shift& shift : shifts_) {
      if (at >= shift.at) at += shift.delta;
    }
  }
  return static_cast<std::uint32_t>(at);
}

void ProfileIndex::applyShifts() {
  for (std::size_t e = 0; e < settled_; ++e) {
    entries_[e].lineBegin = lineBegin(static_cast<std::uint32_t>(e));
  }
  shifts_.clear();
  settled_ = entries_.size();
}

std::optional<std::uint32_t> ProfileIndex::find(std::string_view bytes, std::uint32_t section,
                                                std::string_view key, std::uint32_t hash) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].entry != 0; i = (i + 1) & mask) {
    if (slots_[i].hash != hash) continue;
    const std::uint32_t e = slots_[i].entry - 1;
    if (entries_[e].section == section &&
        gbk::namesEqual(lineAt(bytes, lineBegin(e)).name, key)) {
      return e;
    }
  }
  return std::nullopt;
}

void ProfileIndex::add(std::string_view bytes, std::uint32_t section, std::string_view key,
                       std::uint32_t lineBegin, std::uint32_t hash) {
  if (find(bytes, section, key, hash)) return;  // the first entry of a name wins
  entries_.push_back(Entry{lineBegin, section});
  if (entries_.size() * 2 > slots_.size()) grow();
  placeSlot(static_cast<std::uint32_t>(entries_.size() - 1), hash);
}

void ProfileIndex::placeSlot(std::uint32_t entry, std::uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].entry != 0) i = (i + 1) & mask;
  slots_[i] = Slot{entry + 1, hash};
}

void ProfileIndex::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.entry != 0) placeSlot(slot.entry - 1, slot.hash);
  }
}

ProfileSpot ProfileIndex::locate(std::string_view bytes, std::string_view section,
                                 std::string_view key) const {
  ProfileSpot spot;
  const auto it = sectionIds_.find(foldedName(gbk::trimPassedText(section)));
  if (it == sectionIds_.end()) {
    spot.found = ProfileSpot::Found::Nothing;
    spot.endsWithoutLineEnd = !bytes.empty() && !isLineEnd(bytes.back());
    return spot;
  }
  const Section& s = sections_[it->second];
  spot.found = ProfileSpot::Found::Section;
  spot.insertAt = s.insertAt;
  spot.insertNeedsLineEnd = s.insertNeedsLineEnd;
  const std::string_view wantedKey = gbk::trimPassedText(key);
  if (const auto e = find(bytes, it->second, wantedKey, keyHash(it->second, wantedKey))) {
    spot.found = ProfileSpot::Found::Entry;
    spot.entry = lineAt(bytes, lineBegin(*e), &spot.line);
  }
  return spot;
}

bool ProfileIndex::follow(std::string_view after, const ProfileSpot& spot, const ProfileEdit& edit,
                          std::string_view section, std::string_view key) {
  if (hasUnmatchable_ || after.size() > kMaxBytes) return false;
  const std::string_view wantedSection = gbk::trimPassedText(section);
  const std::string_view wantedKey = gbk::trimPassedText(key);
  const std::size_t end = edit.from + edit.text.size();  // where the edit's text ends in `after`

  // The one entry line the edit wrote (and the header before it), checked in `after` first: it
  // must be exactly one line of its kind with the names asked for.
  auto isEntryLine = [&](std::size_t begin, std::size_t next) {
    ProfileLineSpan span;
    const ProfileLine line = lineAt(after, begin, &span);
    return line.kind == ProfileLine::Kind::Entry && gbk::namesEqual(line.name, wantedKey) &&
           (next == 0 ? span.end == end : span.next == next);
  };
  std::size_t entryBegin = 0;
  std::uint32_t target = kNoSection;
  switch (spot.found) {
    case ProfileSpot::Found::Entry:
      if (!isEntryLine(edit.from, 0)) return false;
      break;
    case ProfileSpot::Found::Section: {
      const auto it = sectionIds_.find(foldedName(wantedSection));
      if (it == sectionIds_.end()) return false;
      target = it->second;
      entryBegin = edit.from + (spot.insertNeedsLineEnd ? 2 : 0);
      if (!isEntryLine(entryBegin, end)) return false;
      break;
    }
    case ProfileSpot::Found::Nothing: {
      if (sectionIds_.contains(foldedName(wantedSection))) return false;
      ProfileLineSpan header;
      const ProfileLine line = lineAt(after, edit.from + (spot.endsWithoutLineEnd ? 2 : 0), &header);
      if (line.kind != ProfileLine::Kind::Header || !gbk::namesEqual(line.name, wantedSection)) {
        return false;
      }
      entryBegin = header.next;
      if (!isEntryLine(entryBegin, end)) return false;
      break;
    }
  }

  // Everything after the replaced bytes moves by the difference in length. A new section at the
  // end moves nothing; the line before it now ends.
  const auto delta = static_cast<std::int64_t>(edit.text.size()) -
                     static_cast<std::int64_t>(edit.to - edit.from);
  if (spot.found == ProfileSpot::Found::Nothing) {
    for (Section& s : sections_) {
      if (s.insertAt == edit.from && spot.endsWithoutLineEnd) s = Section{s.insertAt + 2, false};
    }
  } else if (delta != 0) {
    // The entries indexed by a pass move later, all at once; those added since move now.
    if (shifts_.size() >= kMaxShifts || entries_.size() - settled_ >= kMaxUnsettled) applyShifts();
    shifts_.push_back(Shift{static_cast<std::uint32_t>(edit.to), delta});
    for (std::size_t e = settled_; e < entries_.size(); ++e) {
      if (entries_[e].lineBegin >= edit.to) {
        entries_[e].lineBegin = static_cast<std::uint32_t>(entries_[e].lineBegin + delta);
      }
    }
    for (Section& s : sections_) {
      if (s.insertAt >= edit.to) s.insertAt = static_cast<std::uint32_t>(s.insertAt + delta);
    }
  }
  if (spot.found == ProfileSpot::Found::Nothing) {
    target = static_cast<std::uint32_t>(sections_.size());
    sectionIds_.emplace(foldedName(wantedSection), target);
    sections_.push_back(Section{});
  }
  if (spot.found != ProfileSpot::Found::Entry) {
    sections_[target] = Section{static_cast<std::uint32_t>(end), false};
    const std::string_view name = lineAt(after, entryBegin).name;
    add(after, target, name, static_cast<std::uint32_t>(entryBegin), keyHash(target, name));
  }
  return true;
}

std::size_t ProfileIndex::heapBytes() const {
  std::size_t names = 0;
  for (const auto& [name, id] : sectionIds_) names += name.capacity() + 48;
  return entries_.capacity() * sizeof(Entry) + slots_.capacity() * sizeof(Slot) +
         sections_.capacity() * sizeof(Section) + names;
}

}  // namespace vexlo
