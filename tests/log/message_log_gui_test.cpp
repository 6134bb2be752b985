// The status lines and the log window receive the log's lines through real controls.
#include <gtest/gtest.h>

#include <optional>

#include "engine/log/message_log.h"
#include "engine/settings/settings.h"
#include "gui/app/gui_host.h"
#include "gui/ui/main_window_state.h"
#include "support/program_fixture.h"

namespace {

class MessageLogWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    plat::WindowSpec desc;
    desc.class_name = "KORVEL";
    desc.title = "log";
    window_ = plat::create_window(desc);
    upper_ = plat::create_control(window_, {plat::ControlKind::Static, 1, "", 0, 0, 0, 300, 16});
    lower_ = plat::create_control(window_, {plat::ControlKind::Static, 2, "", 0, 0, 16, 300, 16});
    log_ = plat::create_control(
        window_, {plat::ControlKind::MultiEdit, 3, "", plat::kStyleReadOnly, 0, 40, 300, 100});
    // The window whose lines are shown: a stand-in for the main window with these controls.
    state_ = &GuiWindows().Adopt(window_);
    handling_.emplace(*state_);
    state_->log_controls.upper_status = upper_;
    state_->log_controls.lower_status = lower_;
  }
  void TearDown() override {
    handling_.reset();
    GuiWindows().Release(*state_);
    plat::destroy_window(window_);
    g_program.log = MessageLog{};
  }
  plat::Hwnd window_ = 0, upper_ = 0, lower_ = 0, log_ = 0;
  MainWindow* state_ = nullptr;
  std::optional<WindowScope> handling_;
};

TEST_F(MessageLogWindowsTest, StatusLinesShowTheNewestTwo) {
  plat::set_text(upper_, "untouched");
  LogLine("first");
  EXPECT_EQ(plat::get_text(lower_), "first");
  EXPECT_EQ(plat::get_text(upper_), "untouched");  // nothing above the first line
  LogLine("second");
  EXPECT_EQ(plat::get_text(lower_), "second");
  EXPECT_EQ(plat::get_text(upper_), "first");
  LogLine("[3] debug");  // VERBOSE off: neither stored nor shown
  EXPECT_EQ(plat::get_text(lower_), "second");
}

TEST_F(MessageLogWindowsTest, ScrollingShowsOlderLines) {
  for (int i = 1; i <= 4; ++i) LogMessage("line %d", i);  // entries 0-3, view 3, next 4
  ScrollStatusLines(-1);
  EXPECT_EQ(plat::get_text(lower_), "line 3");
  EXPECT_EQ(plat::get_text(upper_), "line 2");
  ScrollStatusLines(-1);
  ScrollStatusLines(-1);  // view 1: line 2 below, line 1 above
  ScrollStatusLines(-1);  // stays at 1, nothing changes
  EXPECT_EQ(plat::get_text(lower_), "line 2");
  EXPECT_EQ(plat::get_text(upper_), "line 1");
  for (int i = 0; i < 5; ++i) ScrollStatusLines(+1);  // stops at next: newest above, empty below
  EXPECT_EQ(plat::get_text(upper_), "line 4");
  EXPECT_EQ(plat::get_text(lower_), "");
}

TEST_F(MessageLogWindowsTest, LogWindowGetsLongLinesWhole) {
  state_->log_controls.log_window_text = log_;
  std::string reply = "250-" + std::string(296, 'r');
  LogLine(reply);
  std::string arg(400, 'f');
  LogMessage("%s", arg.c_str());  // longer than the 255-character format buffer
  EXPECT_EQ(plat::get_text(lower_), arg.substr(0, 99));
  EXPECT_EQ(plat::get_text(upper_), reply.substr(0, 99));
  EXPECT_EQ(plat::get_text(log_), reply + "\n" + arg + "\n");
}

}  // namespace
