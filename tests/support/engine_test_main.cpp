// main() of the `*_engine_test` programs: the engine alone, no toolkit, no window. Each test
// installs the host it needs (support/scripted_host.h); without one the engine's quiet host
// cancels every question.
#include <gtest/gtest.h>

#include "support/test_dirs.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  testdirs::IsolateProcess();
  return RUN_ALL_TESTS();
}
