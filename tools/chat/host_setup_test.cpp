// Where a host finds the plugin when none is chosen: beside vexlo, else where an installation
// keeps it.
#include "tools/chat/host_setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tools/chat/chat_platform.h"

namespace vexlo::chat {
namespace {

TEST(HostSetup, FindsThePluginBesideVexloElseInTheInstalledLibraryFolder) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vexlo-host-setup-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(root);
  const std::filesystem::path bin = root / "bin", lib = root / "lib" / "vexlo";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(lib);
  EXPECT_EQ(findDefaultPlugin(bin), bin / defaultPluginName());  // neither: named for the error
  std::ofstream(lib / defaultPluginName()).put('x');
  EXPECT_EQ(findDefaultPlugin(bin), bin.parent_path() / "lib" / "vexlo" / defaultPluginName());
  std::ofstream(bin / defaultPluginName()).put('x');
  EXPECT_EQ(findDefaultPlugin(bin), bin / defaultPluginName());
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vexlo::chat
