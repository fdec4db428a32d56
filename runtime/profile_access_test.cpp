// Profile access above the platform: skipped leading bytes and empty names on reads, defaults, and
// the write guard that keeps any text from adding lines or changing another entry.
#include "runtime/profile_access.h"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>

#include "runtime/profile_document.h"

namespace vexlo {
namespace {

using namespace std::string_literals;

// Profile files held in memory, edited by the portable engine; counts the reads that reach it.
class MemoryProfileFiles final : public ProfileFiles {
 public:
  ProfileRead read(std::string_view file, std::string_view section, std::string_view key,
                   std::string_view defaultText) override {
    ++reads;
    if (file == "unreadable") return {std::string(defaultText), "cannot read unreadable: why"};
    const auto it = files.find(std::string(file));
    return {ProfileDocument::parse(it == files.end() ? "" : it->second).read(section, key, defaultText),
            {}};
  }
  bool writeValue(std::string_view file, std::string_view section, std::string_view key,
                  std::string_view value) override {
    std::string& bytes = files[std::string(file)];
    if (auto updated = ProfileDocument::parse(bytes).withValue(section, key, value)) {
      bytes = *updated;
    }
    return true;
  }
  bool writeValues(std::string_view file, std::span<const ProfileValueWrite> writes) override {
    ++batches;
    return ProfileFiles::writeValues(file, writes);
  }
  std::map<std::string, std::string> files;
  int reads = 0;
  int batches = 0;
};

TEST(ReadProfileText, SkipsLeadingControlBytesAndStopsOnEmptyNames) {
  MemoryProfileFiles files;
  files.files["F"] = "[s]\r\nk=v\r\nempty=\r\n";
  const struct {
    std::string file, section, key;
    std::string withoutDefault, withDefault;
    bool reachesFile;
  } cases[] = {
      {"F", "s", "k", "v", "v", true},
      {"\x01\x1F F", "\t s", "\x05k", "v", "v", true},
      {"F", "s", "empty", "", "", true},  // present but empty: not the default
      {"F", "s", "missing", "", "DEF", true},
      {"F", "nosec", "k", "", "DEF", true},
      {"nofile", "s", "k", "", "DEF", true},
      {"F", "s", "", "", "", false},  // an empty name gives the empty text, never the default
      {"F", " \x01", "k", "", "", false},
      {"\x20", "s", "k", "", "", false},
      {"F", "s", "\xA1\xA1k", "", "DEF", true},  // 0x80 and above are never skipped
      {"F", "s\n", "k\r\n", "v", "v", true},      // CR and LF end no name
      {"F", "s", "k\x81\x30", "", "DEF", false},   // no well-formed GBK: in no file
  };
  for (const auto& c : cases) {
    files.reads = 0;
    EXPECT_EQ(readProfileText(files, c.file, c.section, c.key), c.withoutDefault) << c.key;
    EXPECT_EQ(readProfileText(files, c.file, c.section, c.key, "DEF"), c.withDefault) << c.key;
    EXPECT_EQ(files.reads, c.reachesFile ? 2 : 0) << c.key;
  }
}

// A file that is there but cannot be read is told apart from an absent one; the value is then the
// default, as for a read of an absent file. A read that never reaches the file fails never.
TEST(ReadProfileEntry, TellsAFileThatCannotBeRead) {
  MemoryProfileFiles files;
  const ProfileRead failed = readProfileEntry(files, "unreadable", "s", "k", "DEF");
  EXPECT_EQ(failed.value, "DEF");
  EXPECT_EQ(failed.failure, "cannot read unreadable: why");
  EXPECT_EQ(readProfileText(files, "unreadable", "s", "k"), "");
  EXPECT_FALSE(readProfileEntry(files, "absent", "s", "k", std::nullopt).failed());
  EXPECT_FALSE(readProfileEntry(files, "unreadable", "s", "", "DEF").failed());
}

// Every write that would add a line or reach another entry is refused or cut; the file may only
// ever gain or change the one entry named.
TEST(WriteProfileText, NeverInjectsLinesOrChangesAnotherEntry) {
  const std::string before = "[s]\r\nk=1\r\n[other]\r\nx=9\r\n";
  const struct {
    const char* name;
    std::string section, key, value;
    bool written;
    std::string after;
  } cases[] = {
      {"plain", "s", "k", "2", true, "[s]\r\nk=2\r\n[other]\r\nx=9\r\n"},
      {"value cut at LF", "s", "k", "3\nx=evil", true, "[s]\r\nk=3\r\n[other]\r\nx=9\r\n"},
      {"value cut at CR", "s", "n", "4\r[other]\r\nx=0", true,
       "[s]\r\nk=1\r\nn=4\r\n[other]\r\nx=9\r\n"},
      {"value cut at NUL", "s", "k", "5\0\r\nx=0"s, true, "[s]\r\nk=5\r\n[other]\r\nx=9\r\n"},
      {"section with LF", "s]\r\n[other", "x", "0", false, before},
      {"section with CR", "other\r", "x", "0", false, before},
      {"key with LF", "s", "k\nx", "0", false, before},
      {"key with NUL", "s", "k\0x"s, "0", false, before},
      {"section with NUL", "other\0"s, "x", "0", false, before},
      {"key with =", "s", "x=9", "0", false, before},
      {"key opening a header", "s", "[other]", "0", false, before},
      {"key opening a header after blanks", "s", " \t\x1A[other]", "0", false, before},
      {"empty key", "s", "", "0", false, before},
      {"blank key", "s", " \t", "0", false, before},
      {"key starting with a control byte a read skips", "s", "\x01k", "0", false, before},
      {"section starting with one after blanks", " \x13s", "k", "0", false, before},
      {"empty section", "", "k", "0", false, before},
      {"section ending in a lone lead byte", "s\x81", "k", "0", false, before},
      {"key ending in a lone lead byte", "s", "k\x81", "0", false, before},
      {"key with a lead byte before a digit", "s", "\x81\x30", "0", false, before},
      {"section with a lead byte before a blank", "s\x81 t", "k", "0", false, before},
      {"] in a section reads back", "u]v", "k", "1", true, before + "[u]v]\r\nk=1\r\n"},
      {"second byte equal to \\ and ]", "s", "\x81\\\x81]", "1", true,
       "[s]\r\nk=1\r\n\x81\\\x81]=1\r\n[other]\r\nx=9\r\n"},
  };
  for (const auto& c : cases) {
    MemoryProfileFiles files;
    files.files["F"] = before;
    EXPECT_EQ(writeProfileText(files, "F", c.section, c.key, c.value), c.written) << c.name;
    EXPECT_EQ(files.files["F"], c.after) << c.name;
  }
}

// In a file with a UTF-8 byte-order mark every name the guard lets through is stored exactly:
// its entry is found by that name and by no other.
TEST(WriteProfileText, NamesInAMarkedFileReadBackAsThemselvesOnly) {
  MemoryProfileFiles files;
  files.files["F"] = "\xEF\xBB\xBF[s]\r\n?\?=7\r\n";
  EXPECT_FALSE(writeProfileText(files, "F", "s", "\x81\x30\x81\x30", "1"));
  EXPECT_EQ(files.files["F"], "\xEF\xBB\xBF[s]\r\n?\?=7\r\n");
  EXPECT_EQ(readProfileText(files, "F", "s", "\x81\x30\x81\x30", "DEF"), "DEF");
  EXPECT_EQ(readProfileText(files, "F", "s", "??"), "7");
  // User-defined characters, 0x80 and 0xFF have a Unicode form on Windows and here.
  for (const std::string key : {"\xAA\xA1", "\xFE\xA0", "\x80\xFF", "中"}) {
    EXPECT_TRUE(writeProfileText(files, "F", "s", key, "2")) << key;
    EXPECT_EQ(readProfileText(files, "F", "s", key, "DEF"), "2") << key;
  }
  EXPECT_EQ(readProfileText(files, "F", "s", "??"), "7");
}

TEST(WriteProfileText, EmptyValueIsWrittenAndReadsAsEmptyNotDefault) {
  MemoryProfileFiles files;
  EXPECT_TRUE(writeProfileText(files, "F", "s", "k", ""));
  EXPECT_EQ(files.files["F"], "[s]\r\nk=\r\n");
  EXPECT_EQ(readProfileText(files, "F", "s", "k", "DEF"), "");
}

// Several values written together: each passes the same guard as a single write; a refused one is
// left out and the others still go to the file, in their order, in one write.
TEST(WriteProfileTexts, EachEntryPassesTheGuardAndTheRestGoTogether) {
  MemoryProfileFiles files;
  files.files["F"] = "[s]\r\nk=1\r\n[other]\r\nx=9\r\n";
  const ProfileValueWrite writes[] = {
      {"s", "k", "2\nx=evil"}, {"s", "k\nx", "0"}, {"other", "x", "8"}, {"s", "n", "3"},
      {"s", "k", "4"},
  };
  EXPECT_FALSE(writeProfileTexts(files, "F", writes)) << "one entry was refused";
  EXPECT_EQ(files.files["F"], "[s]\r\nk=4\r\nn=3\r\n[other]\r\nx=8\r\n");
  EXPECT_EQ(files.batches, 1);

  EXPECT_TRUE(writeProfileTexts(files, "F", std::span(writes + 2, 2)));
  EXPECT_FALSE(writeProfileTexts(files, "\0F"s, std::span(writes + 2, 2)));
  EXPECT_FALSE(writeProfileTexts(files, "F", std::span(writes + 1, 1)));
  EXPECT_EQ(files.batches, 2) << "no write reaches the file without a name or an entry to write";
}

}  // namespace
}  // namespace vexlo
