// The progress dialog and the keyboard focus, offscreen (where every window shown is made active,
// as some window managers do): the window that had the focus keeps it while the dialog shows,
// and has it again when the dialog closes, also after the dialog was clicked. The same on a
// real window manager: tests/ui/progress_dialog_desktop_test.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/host.h"
#include "engine/program.h"
#include "gui/dialogs/progress.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"

namespace {

class ProgressFocus : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    main_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main_, plat::kNoWindow);
    handling_.emplace(main_);
    plat::show_window(main_, plat::ShowCmd::Normal);
    plat::WindowSpec other;
    other.class_name = "KORVELTEST";
    other.title = "another window";
    other.x = 700;
    other.proc = [](plat::Hwnd, const plat::Message&) { return false; };
    other_ = plat::create_window(other);
    plat::ControlSpec edit;
    edit.kind = plat::ControlKind::Edit;
    edit.id = 100;
    edit.w = 200;
    edit.h = 24;
    other_edit_ = plat::create_control(other_, edit);
    plat::show_window(other_, plat::ShowCmd::Normal);
    plat::pump_events();
  }
  void TearDown() override {
    if (handling_) ResetProgress(Window());
    plat::destroy_window(other_);
    plat::destroy_window(main_);
    handling_.reset();
    plat::pump_events();
    ProgramTest::TearDown();
  }
  static void FocusOn(plat::Hwnd window, plat::Hwnd control) {
    plat::activate_window(window);
    plat::set_focus(control);
    plat::pump_events();
    ASSERT_EQ(plat::active_window(), window);
    ASSERT_EQ(plat::focus(), control);
  }

  MainWindow& Window() { return handling_->state(); }
  ProgressState& Progress() { return Window().progress; }

  plat::Hwnd main_ = plat::kNoWindow;
  std::optional<guitest::HandlingMainWindow> handling_;
  plat::Hwnd other_ = plat::kNoWindow;
  plat::Hwnd other_edit_ = plat::kNoWindow;
};

TEST_F(ProgressFocus, TheFocusStaysWithAndComesBackToTheWindowThatHadIt) {
  struct Case {
    const char* name;
    bool other_window;  // another window of the program has the focus, not the main window
    bool two_files;     // a run of two transfers: the dialog is shown again for the second
    bool clicked;       // the user activates the dialog before it closes
  } cases[] = {
      {"main window", false, false, false},
      {"another window", true, false, false},
      {"main window, two files", false, true, false},
      {"another window, dialog clicked", true, false, true},
      {"main window, dialog clicked, two files", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::Hwnd window = c.other_window ? other_ : main_;
    const plat::Hwnd control = c.other_window ? other_edit_ : Window().Control(rows::kLocalFiles);
    FocusOn(window, control);
    ProgressRun run(Window());
    for (int file = 0; file < (c.two_files ? 2 : 1); ++file) {
      SCOPED_TRACE(file);
      OpenProgress(Window(), kProgressReceiving, true,
                   "150 Opening BINARY connection (1234 bytes).");
      plat::pump_events();
      ASSERT_NE(Progress().dialog, plat::kNoWindow);
      EXPECT_TRUE(plat::is_visible(Progress().dialog));
      EXPECT_EQ(plat::active_window(), window);
      EXPECT_EQ(plat::focus(), control);
      if (c.clicked) {
        plat::activate_window(Progress().dialog);
        plat::pump_events();
        ASSERT_EQ(plat::active_window(), Progress().dialog);
      }
      CloseProgress(Window());
      plat::pump_events();
      EXPECT_EQ(plat::active_window(), window);
      EXPECT_EQ(plat::focus(), control);
    }
  }
}

}  // namespace
