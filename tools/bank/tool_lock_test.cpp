// The tools' hold of the run directory's lock: taken beside the files hosts use, nowhere else.
#include <gtest/gtest.h>

#include <condition_variable>  // std::chrono (see run_directory_lock.h)
#include <system_error>

#include "store/fixed_texts.h"
#include "tools/bank/tool_files.h"

namespace vexlo::tools {
namespace {

namespace fs = std::filesystem;

TEST(ToolLock, IsHeldBesideTheFilesHostsUseAndNowhereElse) {
  // Unique to this run: other trees' test programs may run meanwhile.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path folder = fs::temp_directory_path() / ("vexlo-tool-lock-" + std::to_string(now));
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder / "plugin");
  const LocatedFile bank = locateProfileFile(folder.string(), texts::bankTail);
  const fs::path lockFile = folder / "plugin" / "Vexlo.lock";
  std::string error;
  {
    const HeldRunLock held = holdRunLockFor(bank.path, texts::bankTail, "test: ");
    ASSERT_TRUE(held.hold.has_value());
    const auto other = run_lock::FileLock::open(lockFile, error);
    ASSERT_NE(other, nullptr) << error;
    EXPECT_FALSE(other->tryLock()) << "the tool holds it";
  }
  {
    const auto other = run_lock::FileLock::open(lockFile, error);
    ASSERT_NE(other, nullptr) << error;
    EXPECT_TRUE(other->tryLock()) << "released";
    other->unlock();
  }  // closed before the folder goes: Windows keeps an open file's folder

  // A file no host reads (another name) is written without a lock, and no lock file appears.
  const HeldRunLock none =
      holdRunLockFor((folder / "questions.ini").string(), texts::bankTail, "test: ");
  EXPECT_FALSE(none.hold.has_value());
  EXPECT_FALSE(fs::exists(folder / "Vexlo.lock"));
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace vexlo::tools
