// The index against the locator's own scan: on files made of the bytes that matter it must find the
// same section, entry and insertion point, and after any run of writes it must still find what a
// scan of the written bytes finds, whether it followed each write or had to index anew.
#include "runtime/profile_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/profile_document.h"

namespace vexlo {
namespace {

using namespace std::string_literals;

// What a lookup finds, in a form both lookups give alike.
std::string describe(std::string_view bytes, const ProfileSpot& spot) {
  switch (spot.found) {
    case ProfileSpot::Found::Entry:
      return "entry at " + std::to_string(spot.line.begin) + "-" + std::to_string(spot.line.end) +
             " [" + std::string(spot.entry.name) + "]=[" + std::string(spot.entry.value) + "] " +
             (spot.entry.hasValue ? "with value" : "without value");
    case ProfileSpot::Found::Section:
      return "section, insert at " + std::to_string(spot.insertAt) +
             (spot.insertNeedsLineEnd ? " after a line end" : "");
    case ProfileSpot::Found::Nothing:
      return std::string("nothing") + (spot.endsWithoutLineEnd ? ", last line open" : "") + " of " +
             std::to_string(bytes.size());
  }
  return "";
}

const std::vector<std::string> kPieces = {
    "[", "]", "=", " ", "\t", "\x1A", "\r", "\n", "\r\n", "\r\n", "\r\n", "\0"s, "s", "S", "k",
    "K", "kk", "123", "\x81[", "\x81]", "\x81=", "\xD6\xD0", "\x81", "\"", "[s]\r\n", "[t]\r\n",
    "k=1\r\n", "K=2\r\n",
};
const std::vector<std::string> kSections = {"s", " S\t", "", "t", "kk", "\x81[", "\xD6\xD0", "new"};
const std::vector<std::string> kKeys = {"k", "K ", "kk", "", "s", "\x81=", "\xD6\xD0", "123", "n"};

std::string randomFile(std::mt19937& random) {
  std::string file;
  const int length = std::uniform_int_distribution<int>(0, 60)(random);
  for (int i = 0; i < length; ++i) {
    file += kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(random)];
  }
  return file;
}

void expectSameAsScan(const ProfileIndex& index, std::string_view bytes, const std::string& where) {
  for (const std::string& section : kSections) {
    for (const std::string& key : kKeys) {
      ASSERT_EQ(describe(bytes, index.locate(bytes, section, key)),
                describe(bytes, locateProfileEntry(bytes, section, key)))
          << where << " section [" << section << "] key [" << key << "] in\n" << bytes;
    }
  }
}

TEST(ProfileIndex, FindsWhatTheScanFinds) {
  std::mt19937 random(20250301);
  for (int round = 0; round < 3000; ++round) {
    const std::string file = randomFile(random);
    expectSameAsScan(ProfileIndex(file, {}), file, "round " + std::to_string(round));
  }
}

// Writes of every kind (a changed entry, a new key, a new section, a file without a last line end,
// names and values that add lines or break a header) through a document, which follows each with
// its index: the index stays equal to a scan of the bytes.
TEST(ProfileIndex, FollowsWritesAsAScanOfTheWrittenBytes) {
  const std::vector<std::string> values = {"1", "22", "", " v ", "x=y", "[h]", "\r\nevil=1", "a\0b"s};
  std::mt19937 random(20250302);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  // Twelve writes, each with a lookup: the document itself scans first, then indexes the file and
  // follows its later writes too; now and then sixty, so that the moves the index holds back are
  // applied to its entries more than once.
  for (int round = 0; round < 1000; ++round) {
    ProfileDocument doc = ProfileDocument::parse(randomFile(random));
    ProfileIndex followed(doc.bytes(), {});
    const int writes = round % 10 == 0 ? 60 : 12;
    for (int write = 0; write < writes; ++write) {
      const std::string section = pick(kSections), key = pick(kKeys), value = pick(values);
      const std::string before = doc.bytes();
      const ProfileSpot spot = followed.locate(before, section, key);
      const auto edit = profileEditAt(before, spot, section, key, value);
      const bool changed = doc.setValue(section, key, value);
      ASSERT_EQ(changed, edit.has_value());
      if (!changed) continue;
      std::string after = before;
      after.replace(edit->from, edit->to - edit->from, edit->text);
      ASSERT_EQ(doc.bytes(), after);
      if (!followed.follow(after, spot, *edit, section, key)) followed = ProfileIndex(after, {});
      const std::string where = "round " + std::to_string(round) + " write " +
                                std::to_string(write) + " [" + section + "] " + key + "=" + value;
      expectSameAsScan(followed, after, where);
      if (::testing::Test::HasFatalFailure()) return;
      EXPECT_EQ(doc.read(section, key, "D"), profileReadResult(locateProfileEntry(after, section, key), "D",
                                                                ProfileDocument::kReadBufferSize))
          << where;
    }
  }
}

// The plain writes of a score book are followed without a new pass.
TEST(ProfileIndex, FollowsThePlainWritesOfAScoreBook) {
  std::string book = "[a]\r\n1=1\r\n2=2\r\n[b]\r\n1=3";
  ProfileIndex index(book, {});
  const struct {
    const char *section, *key, *value;
  } writes[] = {{"a", "1", "10"}, {"a", "3", "x"}, {"b", "1", "4"}, {"b", "2", "5"}, {"c", "1", "6"},
                {"c", "2", "7"},  {"a", "2", ""}};
  for (const auto& w : writes) {
    const ProfileSpot spot = index.locate(book, w.section, w.key);
    const auto edit = profileEditAt(book, spot, w.section, w.key, w.value);
    ASSERT_TRUE(edit);
    book.replace(edit->from, edit->to - edit->from, edit->text);
    ASSERT_TRUE(index.follow(book, spot, *edit, w.section, w.key)) << w.section << " " << w.key;
  }
  EXPECT_EQ(book, "[a]\r\n1=10\r\n2=\r\n3=x\r\n[b]\r\n1=4\r\n2=5\r\n[c]\r\n1=6\r\n2=7\r\n");
  expectSameAsScan(index, book, "after the writes");
}

}  // namespace
}  // namespace vexlo
