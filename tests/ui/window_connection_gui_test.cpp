// The main window's connection on a real main window (offscreen) against the scripted server:
// a listing that stalls leaves the event loop running (no event is handled inside another),
// the commands sent meanwhile are ignored, and Cancel ends the listing within a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/extension_list.h"
#include "gui/resources/session_dialog_templates.h"
#include "gui/ui/connect.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/test_dirs.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

class WindowConnectionTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir_ = testdirs::NewDir("window-connection");
    fs::create_directories(dir_);
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.settings.autosave = 0;
    g_program.profile = SessionProfile{};
    g_program.profile.name = "stalls";
    g_program.profile.timeout = 20;  // far longer than the test may take: only Cancel ends it
    plat::script_clear();
    plat::script_clear_seen();
    main_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main_, plat::kNoWindow);
    // No keep-alive: after a cancel it would settle the connection with a NOOP that these
    // stalled servers never answer, and the connection would be working, whenever its tick
    // came in the moment after the cancelled command's end, until the time-out.
    plat::kill_timer(main_, kKeepAliveTimerId);
  }
  void TearDown() override {
    plat::script_clear();
    EXPECT_TRUE(guitest::WaitForConnection(main_));
    if (plat::is_window(main_)) plat::destroy_window(main_);
    plat::pump_events();
    fs::remove_all(dir_);
    ProgramTest::TearDown();
  }
  // The connect button (9000: log on, then list): the session dialog answered with the
  // profile that `server` is reached by.
  void PressConnect(ftptest::ScriptedFtpServer& server) {
    server.Start();
    g_program.profile.host = "127.0.0.1";
    g_program.profile.port = server.port();
    g_program.profile.user = "u";
    g_program.profile.password = "p";
    static_cast<void>(SaveProfile(g_program.store, g_program.profile));
    plat::ScriptedAnswer ok;
    ok.expect = "DLG_HOST";
    ok.texts = {{host_ids::kHost, "127.0.0.1"}, {host_ids::kUser, "u"}, {host_ids::kPassword, "p"}};
    plat::script_push(ok);
    plat::send_command(main_, ids::kConnect, plat::kButtonClicked);
  }
  // Runs the event loop until the server has received `command`.
  static bool WaitForCommand(const ftptest::ScriptedFtpServer& server, const std::string& command) {
    for (int i = 0; i < 1000; ++i) {
      const std::vector<std::string> got = server.received();
      if (std::find(got.begin(), got.end(), command) != got.end()) return true;
      plat::wait_events(5);
    }
    return false;
  }

  fs::path dir_;
  plat::Hwnd main_ = plat::kNoWindow;
};

TEST_F(WindowConnectionTest, CommandsWhileAListingStallsAreIgnoredAndCancelEndsIt) {
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  server.Expect("PWD").Stall();  // the first listing's PWD is never answered
  PressConnect(server);
  ASSERT_TRUE(WaitForCommand(server, "PWD")) << server.failure();
  // The session dialog is closed: from here on no event may be handled inside another.
  plat::reset_deepest_event_loop();
  WindowConnection* connection = ConnectionOf(main_);
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(connection->Busy());
  // The event loop runs: the window takes events while the listing waits.
  plat::wait_events(50);
  EXPECT_TRUE(connection->Busy());

  // Every command but Cancel, disconnect and exit is ignored while busy: no prompt, no dialog,
  // nothing more on the wire.
  plat::script_clear_seen();
  const std::size_t received = server.received().size();
  for (int id : {ids::kLocalMkDir, ids::kRemoteMkDir, ids::kRemoteRefresh, ids::kConnect,
                 ids::kMenuQuote, ids::kMenuPwd, ids::kOptions})
    plat::send_command(main_, id, plat::kButtonClicked);
  plat::wait_events(50);
  EXPECT_TRUE(plat::script_seen().empty());
  EXPECT_EQ(server.received().size(), received);
  EXPECT_TRUE(connection->Busy());

  const auto pressed = std::chrono::steady_clock::now();
  plat::send_command(main_, ids::kCancel, plat::kButtonClicked);
  EXPECT_TRUE(guitest::WaitForConnection(main_, 1000)) << "the listing did not end within 1 s";
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
  EXPECT_EQ(plat::deepest_event_loop(), 1) << "an event was handled inside another";

  // Logged on, the listing cancelled: the folder list keeps ".." alone, the window is usable.
  EXPECT_EQ(guitest::WindowSession(main_).conn.connected, 1);
  EXPECT_EQ(plat::get_item_text(main_, ids::kConnect), kCloseText);
  const plat::Hwnd dirs = plat::item(main_, ids::kRemoteDirList);
  ASSERT_EQ(plat::list_count(dirs), 1);
  EXPECT_EQ(plat::list_text(dirs, 0), "..");
  EXPECT_EQ(plat::list_count(plat::item(main_, ids::kRemoteFileList)), 0);
  EXPECT_FALSE(connection->Busy());
  plat::ScriptedAnswer cancel;
  cancel.expect = "DLG_INPUT";
  cancel.press = plat::kIdCancel;
  plat::script_push(cancel);
  EXPECT_TRUE(guitest::RunCommand(main_, ids::kLocalMkDir, plat::kButtonClicked));
  EXPECT_EQ(plat::script_seen(), std::vector<std::string>{"DLG_INPUT"});
}

// Exit while the listing stalls: the window stays until the connection has let go, which is at
// once, and nothing more is said to the server.
TEST_F(WindowConnectionTest, ExitWhileAListingStallsClosesWithinASecond) {
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  server.Expect("PWD").Stall();
  PressConnect(server);
  ASSERT_TRUE(WaitForCommand(server, "PWD")) << server.failure();
  plat::reset_deepest_event_loop();
  const auto pressed = std::chrono::steady_clock::now();
  plat::send_command(main_, ids::kExit, plat::kButtonClicked);
  EXPECT_EQ(plat::get_text(main_), "KORVEL");  // shown not connected at once
  EXPECT_TRUE(guitest::WaitForConnection(main_, 1000));
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
  EXPECT_FALSE(plat::is_window(main_));
  EXPECT_EQ(plat::deepest_event_loop(), 1);
  EXPECT_TRUE(server.WaitDone(5000));
  const std::vector<std::string> got = server.received();
  EXPECT_EQ(std::count(got.begin(), got.end(), "QUIT"), 0);
  EXPECT_EQ(plat::run_message_loop(), 0);  // takes the quit message the close posted
}

// The remote pane's operations run on the connection too: a Refresh whose PWD never comes back
// returns at once and leaves the window taking events; Cancel, pressed from a timer, ends it.
TEST_F(WindowConnectionTest, ARefreshThatStallsLeavesTheWindowTakingEvents) {
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  server.Expect("PWD").Stall();
  ASSERT_TRUE(guitest::LogOnToScriptedServer(main_, server));
  static plat::Hwnd s_main;
  static bool s_pressed;
  s_main = main_;
  s_pressed = false;
  plat::WindowSpec desc;
  desc.proc = [](plat::Hwnd h, const plat::Message& m) {
    if (m.type != plat::Msg::Timer) return false;
    plat::kill_timer(h, 1);
    s_pressed = true;
    plat::send_command(s_main, ids::kCancel, plat::kButtonClicked);
    return true;
  };
  const plat::Hwnd timer = plat::create_window(desc);
  plat::set_timer(timer, 1, 300);
  plat::reset_deepest_event_loop();
  // The button's command comes from the event loop, as a click's does.
  plat::post_command(main_, ids::kRemoteRefresh);
  plat::pump_events();
  // Handled, and back at once: the listing still waits for its PWD.
  EXPECT_FALSE(s_pressed);
  EXPECT_TRUE(ConnectionOf(main_)->Busy());
  EXPECT_TRUE(guitest::WaitForConnection(main_, 5000));
  plat::destroy_window(timer);
  EXPECT_TRUE(s_pressed);
  EXPECT_EQ(plat::deepest_event_loop(), 1) << "an event was handled inside another";
  const plat::Hwnd dirs = plat::item(main_, ids::kRemoteDirList);
  ASSERT_EQ(plat::list_count(dirs), 1);
  EXPECT_EQ(plat::list_text(dirs, 0), "..");
  EXPECT_EQ(guitest::WindowSession(main_).conn.connected, 1);
}

// A transfer of the window in automatic mode shows the mode it chose, whatever session the
// window's connection works with.
TEST_F(WindowConnectionTest, AutomaticModeShowsTheModeAWindowTransferChose) {
  g_program.settings.amode = 1;
  g_program.settings.ext_path = (dir_ / "none.ext").string();
  LoadExtensionList(g_program.settings.ext_path);  // no file: ".TXT" alone goes as text
  g_program.shown_mode = 'I';
  g_program.profile.passive = 1;
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  // A text file: the connection's TYPE A already, so no TYPE goes out.
  server.Expect("PASV").ReplyPassive().Expect("RETR notes.txt").Reply("150 go").DataAccept();
  server.DataSend("a\r\nb\r\n").DataClose().Reply("226 done");
  ASSERT_TRUE(guitest::LogOnToScriptedServer(main_, server));
  for (const char* name : {"notes.txt", "notes.txt"}) {  // the remote name, then the local one
    plat::ScriptedAnswer a;
    a.expect = "DLG_INPUT";
    a.texts = {{3020, name}};
    plat::script_push(a);
  }
  EXPECT_TRUE(guitest::RunCommand(main_, ids::kMenuRetr, plat::kMenuCommand));
  EXPECT_TRUE(server.WaitDone(5000)) << server.failure();
  EXPECT_EQ(g_program.shown_mode, 'A');
  EXPECT_EQ(plat::get_check(plat::item(main_, ids::kModeAscii)), 1);
  EXPECT_EQ(plat::get_check(plat::item(main_, ids::kModeBinary)), 0);
}

}  // namespace
