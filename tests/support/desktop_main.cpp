// main() of the `*_desktop_test` programs: a private X desktop (Xvfb and a window manager)
// before the application object, so Qt's xcb platform opens on it; ended after the last test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "gui/app/gui_host.h"
#include "platform/qt/window.h"
#include "support/desktop_session.h"
#include "support/test_dirs.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // CTest lists the tests first: no desktop for that.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  testdirs::IsolateProcess();
  auto& desktop = desktoptest::Desktop();
  std::string error;
  if (!desktop.Start(error)) {
    std::fprintf(stderr, "cannot start the test desktop: %s\n", error.c_str());
    return 1;
  }
  ::setenv("DISPLAY", desktop.display().c_str(), 1);
  ::setenv("XAUTHORITY", desktop.xauthority().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  plat::init_app(argc, argv);
  UseGuiHost();
  int rc = RUN_ALL_TESTS();
  // The application object stays (it cannot be destroyed safely); the server goes after the
  // last test, while no event of it is being read.
  desktop.Stop();
  return rc;
}
