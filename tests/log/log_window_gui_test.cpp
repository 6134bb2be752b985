// The log window offscreen: opened once, filled from the store, receiving new lines whole,
// saved through the input dialog, closed by its menu command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/app/gui_host.h"
#include "gui/resources/input_dialog_templates.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "platform/qt/dialog.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Drives the log window through its life on an offscreen main window: opening, filling from the
// stored lines, receiving new ones, saving and closing. Lines logged before opening reach the text
// from the store, which keeps them cut, while lines logged during display arrive whole. Menu
// commands and mouse messages are sent directly, and the save dialog is answered by a script
// queued beforehand. The fixture resets the global settings, log and script for a test, and the
// main window's state records the handle of the text control.
class LogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("logwin");
    fs::create_directories(dir_);
    g_program.settings = ProgramSettings{};
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.log = MessageLog{};
    // Answers left over from another test would otherwise be taken by the first dialog opened
    // here.
    plat::script_clear();
    plat::WindowSpec desc;
    desc.class_name = "KORVEL";
    desc.title = "KORVEL";
    desc.x = 20;
    desc.y = 30;
    desc.w = 600;
    desc.h = 400;
    main_ = plat::create_window(desc);
    // A plain window standing in for the main window: its log window and the lines it shows.
    window_ = &GuiWindows().Adopt(main_);
    // Held in an optional so that TearDown can end the scope before the window it refers to is
    // released.
    handling_.emplace(*window_);
    plat::show_window(main_, plat::ShowCmd::Normal);
    plat::pump_events();
  }
  // Takes things down in the reverse of SetUp: the log window first, then the scope, the
  // registered state and the main window itself.
  void TearDown() override {
    CloseLogWindow(main_);
    handling_.reset();
    GuiWindows().Release(*window_);
    plat::destroy_window(main_);
    // The hook set by the menu test captures that test's local variables by reference, so it must
    // not outlive the test.
    g_show_ftp_popup = nullptr;
    plat::pump_events();
    plat::script_clear();
    fs::remove_all(dir_);
  }
  static std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Ten lines leave next at 10, and both the window and the saved file show entries 0 through 10.
  // Entry 10 is still empty, hence the extra line end.
  static std::string TenLines() {
    std::string want;
    for (int i = 1; i <= 10; ++i) want += "line " + std::to_string(i) + "\n";
    return want + "\n";  // the empty entry at next
  }
  void LogTen() {
    for (int i = 1; i <= 10; ++i) LogMessage("line %d", i);
  }
  // The member hides the global function of the same name, so the call needs the leading colons to
  // avoid calling itself.
  plat::Hwnd LogWindow() const { return ::LogWindow(main_); }
  // Returns a reference to the live state, so a handle cleared by closing is seen at the next
  // call.
  const LogControls& Shown() const { return window_->log_controls; }

  fs::path dir_;
  plat::Hwnd main_ = plat::kNoWindow;
  MainWindow* window_ = nullptr;
  std::optional<WindowScope> handling_;
};

TEST_F(LogWindowTest, OpensOnceBelowTheMainWindowWithTheStore) {
  LogTen();
  OpenLogWindow(main_);
  const plat::Hwnd win = LogWindow();
  ASSERT_NE(win, plat::kNoWindow);
  EXPECT_EQ(plat::get_text(Shown().log_window_text), TenLines());
  EXPECT_EQ(plat::item(win, kLogTextId), Shown().log_window_text);
  const plat::Rect m = plat::window_rect(main_);
  const plat::Rect r = plat::window_rect(win);
  EXPECT_EQ(r.x, m.x);
  // The window opens 40 below the main window's top edge, at its full width and half its height.
  EXPECT_EQ(r.y, m.y + 40);
  // The new window's size is given as the main window's outer size; allow for a frame the
  // platform adds around it.
  const int frame_w = m.w - plat::client_size(main_).w;
  const int frame_h = m.h - plat::client_size(main_).h;
  EXPECT_NEAR(r.w, m.w, frame_w);
  EXPECT_NEAR(r.h, m.h / 2, frame_h);

  OpenLogWindow(main_);  // the second time brings the first to the front
  EXPECT_EQ(LogWindow(), win);
  // Opening again must not append the store a second time.
  EXPECT_EQ(plat::get_text(Shown().log_window_text), TenLines());
}

// The same 300-character line is seen in both forms: whole as it arrives, and as 99 characters
// once the text is rebuilt from the store.
TEST_F(LogWindowTest, LongLineShownWholeWhileOpenAndCutWhenReopened) {
  OpenLogWindow(main_);
  const std::string long_line(300, 'x');
  LogLine(long_line);
  EXPECT_NE(plat::get_text(Shown().log_window_text).find(long_line), std::string::npos);
  plat::send_command(LogWindow(), kLogCmdClose);
  plat::pump_events();
  EXPECT_EQ(LogWindow(), plat::kNoWindow);
  EXPECT_EQ(Shown().log_window_text, plat::kNoWindow);
  OpenLogWindow(main_);
  const std::string text = plat::get_text(Shown().log_window_text);
  EXPECT_EQ(text.find(long_line), std::string::npos);
  // The line end right after 99 characters proves the cut; without it a longer run would match as
  // well.
  EXPECT_NE(text.find(std::string(99, 'x') + "\n"), std::string::npos);
}

TEST_F(LogWindowTest, SaveWritesTheStoreUnderTheNameAsked) {
  LogTen();
  OpenLogWindow(main_);
  const fs::path target = dir_ / "saved.log";
  plat::ScriptedAnswer answer;
  answer.expect = "DLG_INPUT";
  answer.texts = {{input_ids::kEntry, target.string()}};
  answer.press = plat::kIdOk;
  // Queued before the command, because the dialog takes its answer while the command is still
  // running.
  plat::script_push(answer);
  plat::send_command(LogWindow(), kLogCmdSave);
  plat::pump_events();
  // Asserted first, since calling back() on an empty list is undefined.
  ASSERT_FALSE(plat::script_seen().empty());
  EXPECT_EQ(plat::script_seen().back(), "DLG_INPUT");
  EXPECT_EQ(prompt_text, "Enter name for log file:");
  EXPECT_EQ(ReadFile(target), TenLines());
}

TEST_F(LogWindowTest, CancelledOrUncreatableSaveWritesNothing) {
  LogTen();
  plat::ScriptedAnswer cancel;
  cancel.press = plat::kIdCancel;
  plat::script_push(cancel);
  EXPECT_FALSE(SaveLog(main_));
  // The parent folders do not exist and are not created, so the write reports failure. The next
  // call writes the same store to an existing folder and succeeds, which puts the failure down to
  // the path.
  EXPECT_FALSE(WriteLogStore(g_program.log, (dir_ / "no" / "such" / "dir.log").string()));
  EXPECT_TRUE(WriteLogStore(g_program.log, (dir_ / "direct.log").string()));
  EXPECT_EQ(ReadFile(dir_ / "direct.log"), TenLines());
}

// Sends the close message straight to the window procedure, where the earlier test goes through
// the menu command. Both ways must clear the window and the text handle.
TEST_F(LogWindowTest, CloseMessageClearsTheTextHandle) {
  OpenLogWindow(main_);
  plat::Message close;
  close.type = plat::Msg::Close;
  EXPECT_TRUE(STATUSWNDPROC(LogWindow(), close));
  EXPECT_EQ(LogWindow(), plat::kNoWindow);
  EXPECT_EQ(Shown().log_window_text, plat::kNoWindow);
  LogLine("after close");  // must not reach a destroyed control
}

TEST_F(LogWindowTest, RightButtonInTheTextShowsTheFtpMenuForTheMainWindow) {
  OpenLogWindow(main_);
  plat::Hwnd owner = plat::kNoWindow;
  int shown = 0;
  // Replaces the real menu with a recorder of its owner and the number of calls.
  g_show_ftp_popup = [&](plat::Hwnd o, int, int) {
    owner = o;
    ++shown;
  };
  plat::Message m;
  m.type = plat::Msg::RightDown;
  m.x = 5;
  m.y = 5;
  EXPECT_TRUE(LISTPROC(Shown().log_window_text, m)) << "the click is not passed on";
  EXPECT_EQ(shown, 0) << "the menu opens on the release";
  m.type = plat::Msg::RightUp;
  EXPECT_TRUE(LISTPROC(Shown().log_window_text, m));
  EXPECT_EQ(owner, main_);
  // A double click opens the menu too, which brings the count from one to two.
  m.type = plat::Msg::DoubleClick;
  EXPECT_TRUE(LISTPROC(Shown().log_window_text, m));
  EXPECT_EQ(shown, 2);
  m.type = plat::Msg::KeyDown;
  m.param = plat::kKeyDown;
  EXPECT_FALSE(LISTPROC(Shown().log_window_text, m)) << "keys go to the edit itself";
  // Over the window outside the text (its menu area): owned by the log window.
  m.type = plat::Msg::RightUp;
  // The same release on the log window itself names that window as owner, where a click in the
  // text names the main window.
  EXPECT_TRUE(STATUSWNDPROC(LogWindow(), m));
  EXPECT_EQ(owner, LogWindow());
}

// Not a check: writes the picture of the log window that is looked at by eye.
TEST_F(LogWindowTest, Screenshots) {
  // Written to the build folder and not to the test's own, which TearDown deletes.
  const fs::path out = fs::path(KORVEL_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  LogLine("WINSOCK.DLL: KORVEL POSIX sockets");
  LogLine("220 ProFTPD Server (Debian) [127.0.0.1]");
  LogLine("USER anonymous");
  LogLine("331 Anonymous login ok, send your complete email address as your password");
  LogLine("PASS xxxxxx");
  LogLine("230 Anonymous access granted, restrictions apply");
  OpenLogWindow(main_);
  // Lets pending events, painting among them, run before the picture is taken.
  plat::pump_events();
  EXPECT_TRUE(plat::grab_to_png(LogWindow(), (out / "log-window.png").string()));
}

}  // namespace
