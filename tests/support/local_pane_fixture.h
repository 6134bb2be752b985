// A fixture for tests of the local pane on a real main window (offscreen): a folder of the test
// with work/subdir and config (XDG_CONFIG_HOME), the current directory in work, fresh settings,
// pane lists and program launchers, and the main window with the local pane filled. TearDown()
// closes the window, returns to the old directory and removes the folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"

namespace panetest {

class LocalPaneWindowTest : public ProgramTest {
 protected:
  void TearDown() override;

  // root_ = a new folder named after tag, holding work/subdir and config; cd work.
  void MakeFolders(std::string_view tag);
  // Fresh settings, pane lists, program launchers and scripted answers.
  static void ResetPaneState();
  // The main window at 10,10, 640 x 480, in main_, with the local pane filled; the test's calls
  // are handled for it.
  void OpenMainWindow();
  plat::Hwnd List(int id) const { return plat::item(main_, id); }
  MainWindow& Window() { return handling_->state(); }
  // The command sent to the main window, the event loop run until its connection is idle.
  ::testing::AssertionResult RunCommand(int id, int code = 0) const;
  plat::Hwnd ControlAt(int row) { return Window().Control(row); }

  std::filesystem::path root_, old_dir_;
  plat::Hwnd main_ = plat::kNoWindow;
  std::optional<guitest::HandlingMainWindow> handling_;
};

}  // namespace panetest
