#include <gtest/gtest.h>

#include "gui/app/gui_host.h"
#include "platform/qt/window.h"
#include "support/test_dirs.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // CTest lists the tests first: that needs no folders and no application object.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  testdirs::IsolateProcess();
  plat::init_app(argc, argv);
  UseGuiHost();
  return RUN_ALL_TESTS();
}
