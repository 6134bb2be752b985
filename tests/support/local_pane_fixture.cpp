/*
 * Prepares folders, program state and a real main window in separate steps that a test calls
 * itself, since there is no SetUp() here. MakeFolders() comes before OpenMainWindow() if the pane
 * is to be filled from the test's folder. TearDown() copes with a test that skipped the folder
 * step.
 */
#include "support/local_pane_fixture.h"

#include <cstdlib>

#include "engine/settings/settings.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/program_start.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "support/program_fixture.h"
#include "support/test_dirs.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace panetest {

void LocalPaneWindowTest::TearDown() {
  plat::script_clear();
  ResetProgramLaunchers();
  EXPECT_TRUE(guitest::WaitForConnection(main_));
  if (plat::is_window(main_)) plat::destroy_window(main_);
  handling_.reset();
  plat::pump_events();
  // The process leaves the folder before it is deleted; both paths are empty if MakeFolders()
  // never ran.
  if (!old_dir_.empty()) fs::current_path(old_dir_);
  if (!root_.empty()) fs::remove_all(root_);
  ProgramTest::TearDown();
}

void LocalPaneWindowTest::MakeFolders(std::string_view tag) {
  root_ = testdirs::NewDir(tag);
  fs::remove_all(root_);
  fs::create_directories(root_ / "work" / "subdir");
  fs::create_directories(root_ / "config");
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  // Saved before the change below, as TearDown() returns here.
  old_dir_ = fs::current_path();
  fs::current_path(root_ / "work");
}

void LocalPaneWindowTest::ResetPaneState() {
  g_program.settings = ProgramSettings{};
  ResetPaneLists();
  ResetProgramLaunchers();
  plat::script_clear();
}

void LocalPaneWindowTest::OpenMainWindow() {
  main_ = CreateMainWindow(10, 10, 640, 480);
  // A failure returns from this function only, leaving handling_ empty, so Window() must not be
  // used after it.
  ASSERT_NE(main_, plat::kNoWindow);
  handling_.emplace(main_);
  FillLocalPane(Window());
}

::testing::AssertionResult LocalPaneWindowTest::RunCommand(int id, int code) const {
  return guitest::RunCommand(main_, id, code);
}

}  // namespace panetest
