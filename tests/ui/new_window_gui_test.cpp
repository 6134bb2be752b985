// "New window", offscreen: the menu entry and Ctrl+N open a further main window with its own
// profile, settings and log; the two save their profiles and options into the one KORVEL.INI
// without losing each other's; the titles tell them apart; closing one leaves the other and the
// program ends with the last. The start option "-n" opens such windows at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/app/config_loader.h"
#include "gui/app/startup.h"
#include "gui/dialogs/session_dialog.h"
#include "gui/dialogs/session_options.h"
#include "gui/resources/options_dialog_templates.h"
#include "gui/resources/session_dialog_templates.h"
#include "gui/resources/session_options_templates.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/new_window.h"
#include "gui/ui/options_dialogs.h"
#include "gui/ui/window_connection.h"
#include "platform/net/ini.h"
#include "platform/qt/dialog.h"
#include "support/ini_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/test_files.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTwoProfiles =
    "[_config_]\nAUTOSTART=0\nSESSION=one\n"
    "[one]\nHOST=one.example\nUID=ann\n"
    "[two]\nHOST=two.example\nUID=bob\nMODE=65\nPROMPT=1\n";

class NewWindowTest : public IniFixture {
 protected:
  void SetUp() override {
    IniFixture::SetUp();
    PutIni(kTwoProfiles);
    ReadProgramSettings();
    first_ = CreateMainWindow(10, 10, 700, 480);
    ASSERT_NE(first_, plat::kNoWindow);
    LoadWindowProfile(guitest::StateOf(first_), "one");
    plat::show_window(first_, plat::ShowCmd::Normal);
    plat::pump_events();
  }
  void TearDown() override {
    std::vector<plat::Hwnd> open;
    for (MainWindow* w : GuiWindows().All()) open.push_back(w->hwnd());
    for (plat::Hwnd w : open)
      if (plat::is_window(w)) plat::destroy_window(w);
    plat::pump_events();
    IniFixture::TearDown();
  }
  // The windows other than the first, oldest first.
  static std::vector<plat::Hwnd> Others(plat::Hwnd first) {
    std::vector<plat::Hwnd> out;
    for (MainWindow* w : GuiWindows().All())
      if (w->hwnd() != first) out.push_back(w->hwnd());
    return out;
  }
  // Ctrl+N typed in the window's local file list. The toolkit takes the modifiers of the last
  // key pressed as the ones held (a release does not change them), so an unmodified key on the
  // window follows: a later Ctrl/Shift test (the transfer arrows' prompt) sees none held.
  static void PressCtrlN(plat::Hwnd main) {
    plat::simulate_key(plat::item(main, ids::kLocalFileList), 'N', plat::kModCtrl);
    plat::simulate_key(main, 'Z', 0);
    plat::pump_events();
    EXPECT_EQ(plat::current_modifiers(), 0);
  }
  plat::Hwnd OpenSecond(const std::string& profile) {
    return OpenNewMainWindow(profile, NewWindowPlacement(first_, 1));
  }
  // The session options dialog of `main`, its controls set by `answer` and stored with OK.
  static void StoreSessionOptions(plat::Hwnd main, plat::ScriptedAnswer answer) {
    answer.expect = "DLG_SES_OPTIONS";
    answer.press = plat::kIdOk;
    plat::script_push(std::move(answer));
    RunSessionOptionsDialog(main);
  }
  // The second window with the profile "two" on `server` (DOUPDATE and PROMPT off), logged on
  // through its session dialog and the FTP menu's connect; 0 with a failure when it could not log
  // on.
  plat::Hwnd OpenSecondLoggedOn(ftptest::ScriptedFtpServer& server) {
    server.Start();
    EXPECT_TRUE(g_program.store.WriteText("two", "HOST", "127.0.0.1"));
    EXPECT_TRUE(g_program.store.WriteInt("two", "PORT", server.port()));
    EXPECT_TRUE(g_program.store.WriteText("two", "UID", "u"));
    EXPECT_TRUE(g_program.store.WriteInt("two", "DOUPDATE", 0));
    EXPECT_TRUE(g_program.store.WriteInt("two", "PROMPT", 0));  // no local name asked
    const plat::Hwnd second = OpenSecond("two");
    if (second == plat::kNoWindow) return second;
    guitest::StateOf(second).local_folder = dir_.string();
    plat::ScriptedAnswer logon;
    logon.expect = "DLG_HOST";
    logon.texts = {{host_ids::kPassword, "p"}};
    plat::script_push(logon);
    EXPECT_TRUE(guitest::RunCommand(second, ids::kMenuConnect, plat::kMenuCommand));
    if (!WindowConnected(&guitest::StateOf(second))) {
      ADD_FAILURE() << "not logged on: " << server.failure();
      return plat::kNoWindow;
    }
    return second;
  }
  // The session dialog of `main` over its profile: `name` typed as a new profile with `host`,
  // saved, then cancelled (no logon).
  static void SaveNewProfile(plat::Hwnd main, const std::string& name, const std::string& host) {
    plat::ScriptedAnswer a;
    a.expect = "DLG_HOST";
    a.before_press = [name, host](plat::Hwnd dlg) {
      plat::send_command(dlg, host_ids::kNew, plat::kButtonClicked);
      plat::set_item_text(dlg, host_ids::kName, name);
      plat::set_item_text(dlg, host_ids::kHost, host);
      plat::send_command(dlg, host_ids::kSave, plat::kButtonClicked);
    };
    a.press = plat::kIdCancel;
    plat::script_push(std::move(a));
    SessionProfile working = guitest::StateOf(main).profile();
    RunSessionDialog(main, working);
  }

  plat::Hwnd first_ = plat::kNoWindow;
};

// Both ways the user opens one (the FTP menu's entry, Ctrl+N) give a window of its own with the
// profile of the window it was opened from, loaded from the file.
TEST_F(NewWindowTest, TheMenuEntryAndCtrlNOpenAWindowWithItsOwnState) {
  plat::ScriptedAnswer pick;
  pick.expect = "PopupMenu";
  pick.press = ids::kMenuNewWindow;
  plat::script_push(pick);
  ShowFtpMenu(first_, 20, 20);
  plat::pump_events();
  ASSERT_EQ(Others(first_).size(), 1u) << "the menu entry";
  PressCtrlN(first_);
  ASSERT_EQ(Others(first_).size(), 2u) << "Ctrl+N";

  MainWindow& a = guitest::StateOf(first_);
  for (plat::Hwnd other : Others(first_)) {
    MainWindow& b = guitest::StateOf(other);
    EXPECT_TRUE(plat::is_visible(other));
    EXPECT_FALSE(b.has_program_state());
    EXPECT_NE(&b.profile(), &a.profile());
    EXPECT_NE(&b.settings(), &a.settings());
    EXPECT_NE(&b.log(), &a.log());
    EXPECT_EQ(b.profile().name, "one");
    EXPECT_EQ(b.profile().host, "one.example");
    // Down and to the right of the first, its size.
    const plat::Rect ra = plat::window_rect(first_), rb = plat::window_rect(other);
    EXPECT_GT(rb.x, ra.x);
    EXPECT_GT(rb.y, ra.y);
    EXPECT_EQ(rb.w, ra.w);
  }
  EXPECT_TRUE(a.has_program_state());
  EXPECT_EQ(&a.profile(), &g_program.profile);
}

// A window busy with an operation still opens another (that one has a connection of its own), and
// the new one takes commands while the first stays busy.
TEST_F(NewWindowTest, ABusyWindowStillOpensANewOne) {
  guitest::BusyHold busy(first_);
  ASSERT_TRUE(WindowBusy(&guitest::StateOf(first_)));
  PressCtrlN(first_);
  ASSERT_EQ(Others(first_).size(), 1u);
  const plat::Hwnd second = Others(first_).front();
  EXPECT_FALSE(WindowBusy(&guitest::StateOf(second)));
  plat::ScriptedAnswer about;
  about.expect = "DLG_ABOUT";
  about.press = plat::kIdOk;
  plat::script_push(about);
  plat::send_command(second, ids::kAbout, plat::kButtonClicked);
  EXPECT_EQ(plat::script_pending(), 0u) << "the new window is not busy";
  EXPECT_TRUE(WindowBusy(&guitest::StateOf(first_)));
  busy.Release();
}

// Each window's profile-level settings are its profile's: the mode buttons, PROMPT; the
// program-wide ones are shared, changed in one and seen by the other.
TEST_F(NewWindowTest, EachWindowHasItsProfilesSettings) {
  const plat::Hwnd second = OpenSecond("two");
  ASSERT_NE(second, plat::kNoWindow);
  plat::pump_events();  // the posted mode display
  MainWindow& a = guitest::StateOf(first_);
  MainWindow& b = guitest::StateOf(second);
  EXPECT_EQ(b.profile().name, "two");
  EXPECT_EQ(b.profile().host, "two.example");
  EXPECT_EQ(a.profile().name, "one");
  EXPECT_EQ(b.shown_mode(), 'A');
  EXPECT_EQ(a.shown_mode(), 'I');
  EXPECT_EQ(plat::get_check(plat::item(second, ids::kModeAscii)), 1);
  EXPECT_EQ(plat::get_check(plat::item(first_, ids::kModeAscii)), 0);
  EXPECT_EQ(b.settings().prompt, 1);
  EXPECT_EQ(a.settings().prompt, 0);

  // The mode buttons of one window leave the other's mode alone.
  plat::send_command(first_, ids::kModeAuto, plat::kButtonClicked);
  EXPECT_EQ(a.settings().amode, 1);
  EXPECT_EQ(b.settings().amode, 0);
  EXPECT_EQ(plat::get_check(plat::item(second, ids::kModeAuto)), 0);
  plat::send_command(second, ids::kModeBinary, plat::kButtonClicked);
  EXPECT_EQ(b.shown_mode(), 'I');
  EXPECT_EQ(a.settings().mode, 'I');

  // A program-wide setting is one for all.
  g_program.settings.dblclk = 2;
  EXPECT_EQ(b.settings().dblclk, 2);
}

// A change on the server is listed again as the window's own profile says (DOUPDATE off for
// "two"), not as the first window's ("one" has it on): nothing follows the MKD.
TEST_F(NewWindowTest, AChangeIsListedAgainAsTheWindowsOwnProfileSays) {
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  server.Expect("MKD made").Reply("257 \"made\" created");
  const plat::Hwnd second = OpenSecondLoggedOn(server);
  ASSERT_NE(second, plat::kNoWindow);
  ASSERT_EQ(guitest::StateOf(first_).settings().doupdate, 1);
  ASSERT_EQ(guitest::StateOf(second).settings().doupdate, 0);
  plat::ScriptedAnswer name;
  name.expect = "DLG_INPUT";
  name.texts = {{0, "made"}};
  plat::script_push(name);
  ASSERT_TRUE(guitest::RunCommand(second, ids::kRemoteMkDir, plat::kButtonClicked));
  EXPECT_EQ(server.failure(), "");
  ASSERT_FALSE(server.received().empty());
  EXPECT_EQ(server.received().back(), "MKD made");
}

// A window's transfers go in its own profile's mode ("two": ASCII, the lines converted) while
// the first window's is binary.
TEST_F(NewWindowTest, AWindowsTransfersGoInItsOwnMode) {
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  // A new session is in ASCII already: no TYPE (binary would send TYPE I first).
  server.Expect("PASV").ReplyPassive();
  server.Expect("RETR f.txt").Reply("150 go").DataAccept().DataSend("one\r\ntwo\r\n");
  server.DataClose().Reply("226 done");
  const plat::Hwnd second = OpenSecondLoggedOn(server);
  ASSERT_NE(second, plat::kNoWindow);
  EXPECT_EQ(guitest::StateOf(first_).shown_mode(), 'I');
  plat::ScriptedAnswer name;
  name.expect = "DLG_INPUT";
  name.texts = {{0, "f.txt"}};
  plat::script_push(name);
  ASSERT_TRUE(guitest::RunCommand(second, ids::kRecvFiles, plat::kButtonClicked));
  EXPECT_EQ(server.failure(), "");
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "f.txt"), "one\ntwo\n");
  EXPECT_EQ(guitest::StateOf(first_).shown_mode(), 'I');
}

// Two windows save their profiles and their session options into the one KORVEL.INI: each
// lands in its own profile's section and neither loses the other's.
TEST_F(NewWindowTest, TwoWindowsSaveProfilesAndOptionsAndBothSurvive) {
  const plat::Hwnd second = OpenSecond("two");
  ASSERT_NE(second, plat::kNoWindow);
  using namespace sesopt_ids;
  plat::ScriptedAnswer first_options;  // "one": the progress dialog off, prompting on
  first_options.checks = {{kHash, 0}, {kPrompt, 1}};
  StoreSessionOptions(first_, first_options);
  plat::ScriptedAnswer second_options;  // "two": prompting off, "do update" off, L8
  second_options.checks = {{kPrompt, 0},     {kDoUpdate, 0}, {kModeAscii, 0},
                           {kModeBinary, 0}, {kModeL8, 1},   {kModeAuto, 0}};
  StoreSessionOptions(second, second_options);
  SaveNewProfile(first_, "three", "three.example");
  SaveNewProfile(second, "four", "four.example");
  EXPECT_EQ(plat::script_pending(), 0u);

  EXPECT_EQ(Read("one", "HASH"), "0");
  EXPECT_EQ(Read("one", "PROMPT"), "1");
  EXPECT_EQ(Read("one", "HOST"), "one.example");
  EXPECT_EQ(Read("two", "PROMPT"), "0");
  EXPECT_EQ(Read("two", "DOUPDATE"), "0");
  EXPECT_EQ(Read("two", "MODE"), "76");
  EXPECT_EQ(Read("two", "HASH"), "1");
  EXPECT_EQ(Read("two", "HOST"), "two.example");
  EXPECT_EQ(Read("three", "HOST"), "three.example");
  EXPECT_EQ(Read("four", "HOST"), "four.example");
  EXPECT_EQ(Read(kConfigSection, "PROMPT"), "<absent>") << "no profile's value is the program's";

  // And in memory each window keeps its own.
  MainWindow& a = guitest::StateOf(first_);
  MainWindow& b = guitest::StateOf(second);
  EXPECT_EQ(a.settings().prompt, 1);
  EXPECT_EQ(a.settings().hash, 0);
  EXPECT_EQ(a.settings().doupdate, 1);
  EXPECT_EQ(b.settings().prompt, 0);
  EXPECT_EQ(b.settings().hash, 1);
  EXPECT_EQ(b.settings().mode, 'L');
  EXPECT_EQ(a.settings().mode, 'I');
}

// The program options are one for all: the list font stored from one window's dialog is the
// font of every window's lists.
TEST_F(NewWindowTest, TheListFontChosenInOneWindowIsEveryWindows) {
  const plat::Hwnd second = OpenSecond("two");
  ASSERT_NE(second, plat::kNoWindow);
  const plat::FontId before = plat::get_font(plat::item(second, ids::kLocalFileList));
  using namespace prog_ids;
  plat::ScriptedAnswer a;
  a.expect = "DLG_PROG_OPTIONS";
  for (int i = 0; i < 5; ++i) a.checks.push_back({kFontFirst + i, i == 3 ? 1 : 0});
  plat::script_push(a);
  ASSERT_EQ(RunProgramOptionsDialog(first_), 1);
  EXPECT_EQ(Read(kConfigSection, "FONT"), "3");
  const plat::FontId chosen = plat::get_font(plat::item(first_, ids::kLocalFileList));
  EXPECT_NE(chosen, before);
  for (plat::Hwnd w : {first_, second})
    for (int list : {ids::kLocalFileList, ids::kRemoteDirList})
      EXPECT_EQ(plat::get_font(plat::item(w, list)), chosen) << w << " " << list;
}

// While several windows are open each title names its profile; alone, the title is as always.
TEST_F(NewWindowTest, TitlesNameTheProfileWhileSeveralAreOpen) {
  EXPECT_EQ(plat::get_text(first_), "KORVEL");
  const plat::Hwnd second = OpenSecond("two");
  ASSERT_NE(second, plat::kNoWindow);
  EXPECT_EQ(plat::get_text(first_), "KORVEL [one]");
  EXPECT_EQ(plat::get_text(second), "KORVEL [two]");
  {
    const WindowScope logged_on(guitest::StateOf(second));
    ProgramHost().SetTitle("KORVEL two.example");  // as the logon shows the host
  }
  EXPECT_EQ(plat::get_text(second), "KORVEL two.example [two]");
  EXPECT_EQ(plat::get_text(first_), "KORVEL [one]");
  plat::send_command(second, ids::kExit, plat::kButtonClicked);
  ASSERT_TRUE(guitest::WaitForConnection(second, 5000));
  EXPECT_FALSE(plat::is_window(second));
  EXPECT_EQ(plat::get_text(first_), "KORVEL");
}

// Closing a window leaves the others working; the program ends when the last one has closed,
// and the profile of the window closed last is the one the next start selects.
TEST_F(NewWindowTest, ClosingOneLeavesTheOtherAndTheLastEndsTheProgram) {
  const plat::Hwnd second = OpenSecond("two");
  ASSERT_NE(second, plat::kNoWindow);
  plat::send_command(first_, ids::kExit, plat::kButtonClicked);
  ASSERT_TRUE(guitest::WaitForConnection(first_, 5000));
  EXPECT_FALSE(plat::is_window(first_));
  EXPECT_FALSE(plat::quit_posted());
  ASSERT_TRUE(plat::is_window(second));
  EXPECT_EQ(Read(kConfigSection, "SESSION"), "one");
  // The one left still takes commands: its local folder lists again.
  plat::send_command(second, ids::kLocalRefresh, plat::kButtonClicked);
  EXPECT_GT(plat::list_count(plat::item(second, ids::kLocalDirList)), 0);

  plat::send_command(second, ids::kExit, plat::kButtonClicked);
  ASSERT_TRUE(guitest::WaitForConnection(second, 5000));
  EXPECT_FALSE(plat::is_window(second));
  EXPECT_TRUE(plat::quit_posted());
  EXPECT_EQ(Read(kConfigSection, "SESSION"), "two");
  EXPECT_EQ(plat::run_message_loop(), 0);  // takes the quit message
}

// A window destroyed while logged on: its connection's last lines (QUIT) are run as its state
// goes, and they go to its own log, not to the window left (nor anywhere that is half gone).
TEST_F(NewWindowTest, AWindowsLastLinesGoToItsOwnLogAsItGoes) {
  const plat::Hwnd second = OpenSecond("two");
  ASSERT_NE(second, plat::kNoWindow);
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  ASSERT_TRUE(guitest::LogOnToScriptedServer(first_, server));
  MessageLog& second_log = guitest::StateOf(second).log();
  second_log = MessageLog{};
  g_program.log = MessageLog{};
  plat::destroy_window(first_);  // not through the close: the connection goes with the state
  EXPECT_EQ(GuiWindows().All().size(), 1u);
  auto has_quit = [](const MessageLog& log) {
    for (const std::string& line : log.lines)
      if (line == "QUIT") return true;
    return false;
  };
  EXPECT_TRUE(has_quit(g_program.log)) << "the first window's own log";
  EXPECT_FALSE(has_quit(second_log));
  EXPECT_TRUE(plat::is_window(second));
}

// ---------------------------------------------------------------------------------------------

class NewWindowStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = testdirs::NewDir("new-window-start");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    ResetProgram();
    ResetStartupState();
    std::ofstream(dir_ / "KORVEL.INI") << kTwoProfiles;
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  fs::path old_cwd_, dir_;
};

// "-n NAME" opens a window with that profile, a bare "-n" one with the start profile; closing
// them all ends the run.
TEST_F(NewWindowStartTest, EachDashNOpensAWindowWithItsProfile) {
  ASSERT_EQ(StartKorvel({"-p", "two", "-n", "one", "-n"}, plat::ShowCmd::Normal), 0);
  const std::vector<MainWindow*> windows = GuiWindows().All();
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0]->profile().name, "two");
  EXPECT_EQ(windows[1]->profile().name, "one");
  EXPECT_EQ(windows[1]->profile().host, "one.example");
  EXPECT_EQ(windows[2]->profile().name, "two");
  EXPECT_EQ(windows[2]->shown_mode(), 'A');
  EXPECT_EQ(windows[1]->shown_mode(), 'I');
  EXPECT_FALSE(g_startup.command_line_mode);
  for (MainWindow* w : windows) EXPECT_TRUE(plat::is_visible(w->hwnd()));
  EXPECT_EQ(plat::get_text(windows[1]->hwnd()), "KORVEL [one]");
  for (MainWindow* w : windows) plat::post_command(w->hwnd(), ids::kExit);
  EXPECT_EQ(RunKorvel(), 0);
  EXPECT_TRUE(GuiWindows().All().empty());
}

}  // namespace
