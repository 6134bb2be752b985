// The dispatcher on a real main window (offscreen): the busy rule with the forced close, the
// mode buttons, double clicks by DBLCLK, Tab order, Enter in a mask edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/gui_host.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/program_start.h"
#include "gui/ui/commands.h"
#include "gui/ui/connect.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("commands");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_dir_ = fs::current_path();
    fs::current_path(dir_);
    std::ofstream("a.txt") << "a";
    std::ofstream("b.bin") << "b";
    ResetProgram();
    ResetPaneLists();
    ResetProgramLaunchers();
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    plat::script_clear();
    plat::script_clear_seen();
    main_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main_, plat::kNoWindow);
  }
  void TearDown() override {
    plat::script_clear();
    ResetProgramLaunchers();
    EXPECT_TRUE(guitest::WaitForConnection(main_));
    if (plat::is_window(main_)) plat::destroy_window(main_);
    plat::pump_events();
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  plat::Hwnd Item(int id) const { return plat::item(main_, id); }
  MainWindow& Window() const { return guitest::StateOf(main_); }
  plat::Hwnd ControlAt(int row) const { return Window().Control(row); }
  // Logs on through the connect command to a server that then answers nothing more.
  void ConnectToStallingServer(ftptest::ScriptedFtpServer& server) {
    server.Reply("220 ready")
        .Expect("USER u")
        .Reply("331 pw")
        .Expect("PASS p")
        .Reply("230 in")
        .Expect("FEAT")
        .Reply("500 FEAT not understood")
        .Stall();
    server.Start();
    g_program.profile = SessionProfile{};
    g_program.profile.name = "busy";
    g_program.profile.host = "127.0.0.1";
    g_program.profile.port = server.port();
    g_program.profile.user = "u";
    g_program.profile.password = "p";
    SaveProfile(g_program.store, g_program.profile);
    plat::ScriptedAnswer ok;
    ok.expect = "DLG_HOST";
    ok.texts = {{106, "127.0.0.1"}, {108, "u"}, {109, "p"}};
    plat::script_push(ok);
    EXPECT_TRUE(guitest::RunCommand(main_, ids::kMenuConnect, plat::kMenuCommand));
  }
  // A command whose reply never comes: the window stays busy with it.
  void StartStalledCommand() {
    plat::send_command(main_, ids::kMenuPwd, plat::kMenuCommand);
    ASSERT_TRUE(ConnectionOf(main_)->Busy());
  }
  FtpSession& Session() const { return guitest::WindowSession(main_); }
  void SelectLocal(const std::string& name) {
    const plat::Hwnd list = Item(ids::kLocalFileList);
    const int i = plat::list_find_exact(list, name);
    ASSERT_GE(i, 0);
    plat::list_set_cur_sel(list, i);
    plat::list_set_sel(list, i, true);
  }

  fs::path dir_, old_dir_;
  plat::Hwnd main_ = plat::kNoWindow;
};

TEST_F(CommandsTest, WhileBusyOnlyCancelExitAndCloseAct) {
  guitest::BusyHold busy(main_);  // a command's work runs on the window's connection
  for (int id : {ids::kLocalMkDir, ids::kRemoteChgDir, ids::kSendFiles, ids::kConnect})
    plat::send_command(main_, id, plat::kButtonClicked);
  EXPECT_TRUE(plat::script_seen().empty());  // no prompt, no session dialog
  EXPECT_TRUE(guitest::RunCommand(main_, ids::kCancel, plat::kButtonClicked));
  EXPECT_TRUE(busy.ended());
  EXPECT_TRUE(busy.cancelled());  // the work was stopped as cancelled
  plat::ScriptedAnswer cancel;
  cancel.press = plat::kIdCancel;
  plat::script_push(cancel);
  plat::send_command(main_, ids::kLocalMkDir, plat::kButtonClicked);
  ASSERT_EQ(plat::script_seen().size(), 1u);
  EXPECT_EQ(plat::script_seen()[0], "DLG_INPUT");
}

// "C&lose" in the middle of an operation: the sockets go at once (the QUIT is refused because
// `aborted` is set), the remote lists are emptied and the window stays.
TEST_F(CommandsTest, CloseWhileBusyEndsTheConnection) {
  ftptest::ScriptedFtpServer server;
  ConnectToStallingServer(server);
  ASSERT_EQ(Session().conn.connected, 1);
  plat::list_add(Item(ids::kRemoteFileList), "listed.txt");
  StartStalledCommand();
  plat::send_command(main_, ids::kMenuClose, plat::kMenuCommand);
  // A second forced close while the first runs does nothing.
  EXPECT_FALSE(ForceCloseConnection(main_));
  EXPECT_TRUE(guitest::WaitForConnection(main_, 5000));
  EXPECT_EQ(Session().conn.ctrl_skt, kNoSocket);
  EXPECT_EQ(Session().conn.connected, 0);
  EXPECT_EQ(plat::get_text(main_), "KORVEL");
  EXPECT_EQ(plat::get_item_text(main_, ids::kConnect), ConnectText());
  EXPECT_EQ(plat::list_count(Item(ids::kRemoteFileList)), 0);
  EXPECT_FALSE(plat::is_enabled(Item(ids::kRecvFiles)));
  EXPECT_TRUE(plat::is_window(main_));
  EXPECT_TRUE(server.WaitDone(5000));
  const auto got = server.received();
  EXPECT_EQ(std::count(got.begin(), got.end(), "QUIT"), 0);
}

TEST_F(CommandsTest, ModeButtonsShowTheMode) {
  plat::simulate_click(Item(ids::kModeAscii));
  EXPECT_EQ(g_program.shown_mode, 'A');
  EXPECT_EQ(plat::get_check(Item(ids::kModeAscii)), 1);
  EXPECT_EQ(plat::get_check(Item(ids::kModeBinary)), 0);
  // Automatic mode is a flag beside the letter: this click sets amode and leaves shown_mode at
  // 'A', while a click on a fixed mode changes the letter and clears the flag.
  plat::simulate_click(Item(ids::kModeAuto));
  EXPECT_EQ(g_program.settings.amode, 1);
  EXPECT_EQ(plat::get_check(Item(ids::kModeAuto)), 1);
  EXPECT_EQ(g_program.shown_mode, 'A');  // the letter stays
  plat::simulate_click(Item(ids::kModeBinary));
  EXPECT_EQ(g_program.shown_mode, 'I');
  EXPECT_EQ(g_program.settings.amode, 0);
  EXPECT_EQ(plat::get_check(Item(ids::kModeBinary)), 1);
  EXPECT_EQ(plat::get_check(Item(ids::kModeAuto)), 0);
}

// The buttons set the fixed mode that transfers and the session options use; switching
// automatic mode off returns from the mode the extension last chose to the fixed one.
TEST_F(CommandsTest, ModeButtonsSetTheFixedModeAndAutoOffReturnsToIt) {
  plat::simulate_click(Item(ids::kModeAscii));
  EXPECT_EQ(g_program.settings.mode, 'A');
  plat::simulate_click(Item(ids::kModeAuto));
  g_program.shown_mode = 'I';  // what automatic mode chose for a binary name
  // The second click on the button switches automatic mode off. shown_mode then comes from
  // settings.mode, which stayed 'A' while 'I' was shown.
  plat::simulate_click(Item(ids::kModeAuto));
  EXPECT_EQ(g_program.settings.amode, 0);
  EXPECT_EQ(g_program.shown_mode, 'A');
  EXPECT_EQ(plat::get_check(Item(ids::kModeAscii)), 1);
  plat::simulate_click(Item(ids::kModeBinary));
  EXPECT_EQ(g_program.settings.mode, 'I');
}

TEST_F(CommandsTest, DoubleClickFollowsDblclk) {
  std::vector<std::string> viewed;
  // The second launcher stands in for the viewer: it records the path and reports success, so no
  // program is started.
  SetProgramLaunchers({{}, [&](const std::string& path) {
                         viewed.push_back(path);
                         return true;
                       }});
  SelectLocal("a.txt");
  g_program.settings.dblclk = 2;  // nothing but the button rule
  // Disabled by hand so that the double click can be seen to enable it again, though nothing is
  // viewed.
  plat::enable(Item(ids::kLocalView), false);
  plat::send_command(main_, ids::kLocalFileList, plat::kListDoubleClick);
  EXPECT_TRUE(viewed.empty());
  EXPECT_TRUE(plat::script_seen().empty());
  EXPECT_TRUE(plat::is_enabled(Item(ids::kLocalView)));
  g_program.settings.dblclk = 1;  // view
  plat::send_command(main_, ids::kLocalFileList, plat::kListDoubleClick);
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_EQ(fs::path(viewed[0]).filename(), "a.txt");
}

TEST_F(CommandsTest, TabMovesThroughUsableControlsAndEnterAppliesTheMask) {
  const std::vector<plat::Hwnd>& order = Window().layout.tab_order;
  ASSERT_GE(order.size(), 3u);
  plat::show_window(main_, plat::ShowCmd::Normal);
  plat::set_foreground(main_);
  plat::pump_events();
  const plat::Hwnd connect = ControlAt(rows::kConnect);
  const auto at = std::find(order.begin(), order.end(), connect) - order.begin();
  ASSERT_LT(static_cast<std::size_t>(at), order.size() - 2);
  plat::set_focus(connect);
  plat::enable(order[at + 1], false);  // a disabled control is skipped
  plat::simulate_key(connect, plat::kKeyTab, 0, "\t");
  EXPECT_EQ(plat::focus(), order[at + 2]);
  plat::simulate_key(order[at + 2], plat::kKeyTab, plat::kModShift, "\t");
  EXPECT_EQ(plat::focus(), connect);
  plat::enable(order[at + 1], true);
  // From the last control forward wraps to the first usable one.
  plat::set_focus(order.back());
  plat::simulate_key(order.back(), plat::kKeyTab, 0, "\t");
  std::size_t first = 0;
  while (!plat::is_enabled(order[first]) || !plat::is_visible(order[first])) ++first;
  EXPECT_EQ(plat::focus(), order[first]);

  const plat::Hwnd mask = Item(ids::kLocalMask);
  plat::set_text(mask, "*.TXT");
  plat::set_focus(mask);
  plat::simulate_key(mask, plat::kKeyReturn, 0, "\r");
  EXPECT_EQ(Window().local_mask, "*.TXT");
  EXPECT_EQ(plat::list_count(Item(ids::kLocalFileList)), 1);
  EXPECT_GE(plat::list_find_exact(Item(ids::kLocalFileList), "a.txt"), 0);
}

// Enter in either mask edit while an operation runs leaves the mask and the lists alone.
TEST_F(CommandsTest, EnterInAMaskIsIgnoredWhileBusy) {
  plat::list_add(Item(ids::kRemoteDirList), "pub");
  plat::list_add(Item(ids::kRemoteFileList), "README");
  struct Case {
    int mask, list;
    int count;  // entries the list keeps
  };
  for (const Case& c : {Case{ids::kLocalMask, ids::kLocalFileList, 2},
                        Case{ids::kRemoteMask, ids::kRemoteFileList, 1}}) {
    const std::string local_mask = Window().local_mask, remote_mask = Window().remote_mask;
    const plat::Hwnd mask = Item(c.mask);
    plat::set_text(mask, "*.TXT");
    {
      const guitest::BusyHold busy(main_);
      plat::simulate_key(mask, plat::kKeyReturn, 0, "\r");
    }
    EXPECT_EQ(plat::list_count(Item(c.list)), c.count) << c.mask;
    EXPECT_EQ(plat::list_count(Item(ids::kRemoteDirList)), 1) << c.mask;
    EXPECT_EQ(Window().local_mask, local_mask);
    EXPECT_EQ(Window().remote_mask, remote_mask);
  }
}

// The menu opens when the right button is released, centred horizontally on the pointer.
TEST_F(CommandsTest, RightButtonOpensTheFtpMenuOnControlsAndWindow) {
  for (plat::Hwnd target : {Item(ids::kLocalFileList), Item(ids::kRemoteMask), main_}) {
    plat::script_clear_seen();
    plat::ScriptedAnswer pick;
    // Two answers are queued in the order they are used: the menu picks the associate command,
    // then the dialog that opens is cancelled.
    pick.expect = "PopupMenu";
    pick.press = ids::kMenuAssociate;
    plat::script_push(pick);
    plat::ScriptedAnswer cancel;
    cancel.expect = "DLG_ASSOCIATE";
    cancel.press = plat::kIdCancel;
    plat::script_push(cancel);
    plat::simulate_mouse(target, plat::Msg::RightDown, 5, 5);
    plat::pump_events();
    // Both answers are still waiting after the press; the release uses the menu's answer and the
    // dialog's, which leaves none.
    EXPECT_EQ(plat::script_pending(), 2u) << "no menu on the press";
    plat::simulate_mouse(target, plat::Msg::RightUp, 5, 5);
    plat::pump_events();
    EXPECT_EQ(plat::script_pending(), 0u) << target;
    int x = 5, y = 5;
    // The click is given in the target's own coordinates, the menu's rectangle in screen
    // coordinates, so the point is converted before comparing.
    plat::screen_from_client(target, x, y);
    const plat::Rect menu = plat::last_popup_rect();
    EXPECT_GT(menu.w, 0);
    // Halving an odd width drops half a pixel, for example 101 / 2 = 50, so the centre may be one
    // pixel off.
    EXPECT_LE(std::abs(menu.x + menu.w / 2 - x), 1) << target;
    EXPECT_EQ(menu.y, y);
    ASSERT_FALSE(plat::script_seen().empty());
    EXPECT_EQ(plat::script_seen().back(), "DLG_ASSOCIATE");
  }
  EXPECT_NE(FtpMenu(), 0);
}

// The main window's keys work while the log window has the focus.
TEST_F(CommandsTest, AcceleratorsWorkInTheLogWindow) {
  OpenLogWindow(main_);
  ASSERT_NE(Window().log_controls.log_window_text, plat::kNoWindow);
  plat::ScriptedAnswer close;
  close.expect = "DLG_ABOUT";
  close.press = plat::kIdOk;
  plat::script_push(close);
  plat::simulate_key(Window().log_controls.log_window_text, 'A', plat::kModAlt, "a");
  plat::pump_events();
  EXPECT_EQ(plat::script_pending(), 0u);
  ASSERT_FALSE(plat::script_seen().empty());
  EXPECT_EQ(plat::script_seen().back(), "DLG_ABOUT");
  CloseLogWindow(main_);
}

TEST_F(CommandsTest, StatusScrollBarScrollsTheStatusLines) {
  // Several lines are logged first so that the view has room to move up.
  for (int i = 0; i < 5; ++i) LogMessage("line %d", i);
  // The position is compared with this start value, so the test does not depend on how many lines
  // the log already held.
  const int view = g_program.log.view;
  const plat::Hwnd bar = ControlAt(rows::kStatusScroll);
  // The scroll bar reports as a command with its own control id, and one line up lowers the view
  // by one.
  plat::send_command(main_, plat::control_id(bar), plat::kScrollLineUp);
  EXPECT_EQ(g_program.log.view, view - 1);
  plat::send_command(main_, plat::control_id(bar), plat::kScrollLineDown);
  EXPECT_EQ(g_program.log.view, view);
}

// "結 束" in the middle of an operation: the connection goes at once and the window closes.
// Last in this file: the closing sequence posts the quit message.
TEST_F(CommandsTest, ZExitWhileBusyClosesConnectionAndWindow) {
  ftptest::ScriptedFtpServer server;
  ConnectToStallingServer(server);
  ASSERT_EQ(Session().conn.connected, 1);
  StartStalledCommand();
  plat::send_command(main_, ids::kExit, plat::kButtonClicked);
  // The window shows the connection gone at once, and goes once the connection let go: the
  // stalled command stopped, the sockets closed without a word to the server.
  EXPECT_EQ(plat::get_text(main_), "KORVEL");
  EXPECT_EQ(plat::get_item_text(main_, ids::kConnect), ConnectText());
  EXPECT_TRUE(guitest::WaitForConnection(main_, 5000));
  EXPECT_FALSE(plat::is_window(main_));
  EXPECT_TRUE(server.WaitDone(5000));
  const auto got = server.received();
  EXPECT_EQ(std::count(got.begin(), got.end(), "QUIT"), 0);
}

}  // namespace
