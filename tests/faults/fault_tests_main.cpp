// The fault tests' main: runs the tests and ends with status 77 (ctest's "skipped") when every test
// that was to run skipped itself because its fault could not be set up here.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  if (status == 0 && tests.test_to_run_count() > 0 &&
      tests.skipped_test_count() == tests.test_to_run_count()) {
    return 77;
  }
  return status;
}
