// Fuzz target: plugmain over a run directory built from the input.
//
// Input: score book 0x1E bank 0x1E message 0x1E message ... (an empty file part: no such file);
// each message is chat kind 0x1F group id 0x1F sender id 0x1F text (a missing field is a null
// pointer). Each input starts from a fresh plugin state, a fixed clock and its own files.
//
// Invariants, after every message: no crash, no sanitizer report, and the entries a read reaches
// change only where the message may write them: in the score book the sender's entries of
// 用户积分, 正确题数, 错误题数 and 用户等级, the group's entry of 群答案, and 标题列表 of 内容类型; in the
// bank only 类型 of 内容类型.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/exports.h"
#include "host/process_state.h"
#include "runtime/code_page.h"
#include "store/fixed_texts.h"

namespace vexlo::fuzz {
namespace {

constexpr std::size_t kMaxMessages = 12;

struct RunFiles {
  std::string scoreBook;
  std::string bank;
};

// The on-disk path of a path tail "\plugin\<name>" under the scratch run directory.
std::string pathOf(std::string_view tail) {
  const auto utf8 = gbkToUtf8(tail.substr(tail.find_last_of('\\') + 1));
  if (!utf8) fail("a fixed file name has no UTF-8 form");
  return scratchDirectory() + "/plugin/" + *utf8;
}

const RunFiles& runFiles() {
  static const RunFiles files = [] {
    const std::string plugin = scratchDirectory() + "/plugin";
    std::filesystem::create_directories(plugin);
    return RunFiles{pathOf(texts::scoreBookTail), pathOf(texts::bankTail)};
  }();
  return files;
}

bool isSenderSection(std::string_view section) {
  for (std::string_view s : {texts::pointsSection, texts::correctCountSection,
                             texts::wrongCountSection, texts::levelSection}) {
    if (section == nameKey(s)) return true;
  }
  return false;
}

void checkScoreBook(const ReachableEntries& before, const ReachableEntries& after,
                    std::string_view groupId, std::string_view senderId) {
  for (const auto& [section, key] : changedEntries(before, after)) {
    if (isSenderSection(section) && keyNames(key, senderId)) continue;
    if (section == nameKey(texts::groupAnswerSection) && keyNames(key, groupId)) continue;
    if (section == nameKey(texts::selectionSection) && key == nameKey(texts::titleListKey)) continue;
    fail("the score book changed in [" + escaped(section) + "] " + escaped(key) + " (sender \"" +
         escaped(senderId) + "\", group \"" + escaped(groupId) + "\")");
  }
}

void checkBank(const ReachableEntries& before, const ReachableEntries& after) {
  for (const auto& [section, key] : changedEntries(before, after)) {
    if (section == nameKey(texts::selectionSection) && key == nameKey(texts::selectionKey)) continue;
    fail("the bank changed in [" + escaped(section) + "] " + escaped(key));
  }
}

}  // namespace
}  // namespace vexlo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexlo::fuzz;
  const std::vector<std::string_view> parts = inputParts(data, size);
  if (parts.size() < 3) return -1;  // not worth running: no message
  const RunFiles& files = runFiles();
  putFile(files.scoreBook, filePart(parts[0]));
  putFile(files.bank, filePart(parts[1]));

  vexlo::tearDownExamState();
  vexlo::setUpExamState();
  vexlo::RunTime& runTime = vexlo::processRunTime();
  runTime.runDirectory = scratchDirectory();
  runTime.clock = [] { return std::uint32_t{123456}; };

  for (std::size_t i = 2; i < parts.size() && i - 2 < kMaxMessages; ++i) {
    const std::vector<std::string_view> fields = splitAt(parts[i], kFieldSeparator);
    std::string texts[4];  // kind, group, sender, message: NUL-terminated copies
    for (std::size_t f = 0; f < 4 && f < fields.size(); ++f) texts[f] = std::string(fields[f]);
    auto argument = [&](std::size_t f) { return f < fields.size() ? texts[f].c_str() : nullptr; };
    const std::string groupId(texts[1].c_str()), senderId(texts[2].c_str());

    const std::string scoreBook = fileBytes(files.scoreBook).value_or("");
    const std::string bank = fileBytes(files.bank).value_or("");
    const auto scoreBefore = reachableEntries(scoreBook);
    const auto bankBefore = reachableEntries(bank);
    plugmain(argument(3), argument(0), argument(1), argument(2), nullptr);
    if (!holdsMalformedMarkedText(scoreBook)) {
      checkScoreBook(scoreBefore, reachableEntries(fileBytes(files.scoreBook).value_or("")), groupId,
                     senderId);
    }
    if (!holdsMalformedMarkedText(bank)) {
      checkBank(bankBefore, reachableEntries(fileBytes(files.bank).value_or("")));
    }
  }
  return 0;
}
