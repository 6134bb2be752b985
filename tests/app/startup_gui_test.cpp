// KORVEL's start and close with the real main window: banner, options, placement, "SESSION".
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/ftp/control_connection.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/app/interface_language.h"
#include "gui/app/startup.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/net/ini.h"
#include "platform/qt/dialog.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = testdirs::NewDir("start");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    ResetProgram();
    ResetStartupState();
    g_program.profile = SessionProfile{};
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  // The main window the start made (0 before it and once it is closed).
  static plat::Hwnd Main() { return guitest::FirstMainWindow(); }
  // Closes the main window the way the exit button does and runs the loop to its end.
  int CloseAndRun() {
    plat::post_command(Main(), ids::kExit);
    return RunKorvel();
  }
  std::string Ini() const { return (dir_ / "KORVEL.INI").string(); }
  fs::path old_cwd_, dir_;
};

// The LANGUAGE setting against the locale's language: the main window speaks the chosen one.
TEST_F(StartupTest, LanguageSettingChoosesTheInterfaceLanguage) {
  const struct {
    const char* setting;  // LANGUAGE line, "" for none
    res::Language locale;
    const char* connect;
  } cases[] = {
      {"", res::Language::kChinese, "連線[&C]"},
      {"", res::Language::kEnglish, "&Connect"},
      {"LANGUAGE=1\n", res::Language::kEnglish, "連線[&C]"},
      {"LANGUAGE=2\n", res::Language::kChinese, "&Connect"},
  };
  for (const auto& c : cases) {
    g_program.settings = ProgramSettings{};
    std::ofstream(Ini()) << "[_config_]\nAUTOSTART=0\n" << c.setting;
    SetLocaleLanguage(c.locale);
    ASSERT_EQ(StartKorvel({}, plat::ShowCmd::Normal), 0);
    EXPECT_EQ(plat::get_item_text(Main(), ids::kConnect), c.connect) << c.setting;
    EXPECT_EQ(CloseAndRun(), 0);
  }
  SetLocaleLanguage(res::Language::kChinese);
  ApplyInterfaceLanguage(kLanguageChinese);
}

TEST_F(StartupTest, StartsWritesBannerAndSessionOnClose) {
  std::ofstream(Ini()) << "[_config_]\nAUTOSTART=0\nLOC=100,50,640,480,200,150\nMAXIMIZE=2\n"
                          "SESSION=old\n";
  std::string listing = (dir_ / "DIRtemp").string(), view = (dir_ / "DSPtemp").string();
  ASSERT_EQ(StartKorvel({"-p", "mysite"}, plat::ShowCmd::Normal), 0);
  const plat::Hwnd main = Main();
  ActiveSession().listing_temp_file = listing;
  guitest::StateOf(main).view_temp_file = view;
  std::ofstream(listing) << "x";
  std::ofstream(view) << "y";

  EXPECT_EQ(g_program.settings.ini_path, Ini());
  EXPECT_EQ(g_program.profile.name, "mysite");
  EXPECT_EQ(g_program.log.lines[0].rfind("WINSOCK.DLL: ", 0), 0u) << g_program.log.lines[0];
  EXPECT_GT(g_program.log.lines[0].size(), std::string("WINSOCK.DLL: ").size());
  EXPECT_EQ(g_program.log.lines[1], std::string("KORVEL ") + kVersionText + ", " + kNoticeText);
  EXPECT_FALSE(g_startup.command_line_mode);
  EXPECT_EQ(g_startup.start_w, 640);
  EXPECT_EQ(g_startup.start_split_x, 200);
  EXPECT_EQ(g_startup.start_split_y, 150);
  EXPECT_EQ(g_startup.startup_dir, dir_.string());
  ASSERT_NE(main, plat::kNoWindow);
  EXPECT_TRUE(plat::is_visible(main));
  EXPECT_FALSE(plat::is_maximized(main));  // only exactly 1 maximises

  EXPECT_EQ(CloseAndRun(), 0);
  EXPECT_FALSE(plat::is_window(main));
  EXPECT_EQ(plat::ini_read_string(Ini(), kConfigSection, "SESSION", "none"), "mysite");
  EXPECT_FALSE(fs::exists(listing));
  EXPECT_FALSE(fs::exists(view));
}

// What reading the settings had to say (a planted file skipped, copies a killed run left, a
// profile name cut) comes after the banner, which stays the second line.
TEST_F(StartupTest, SettingsNoticesFollowTheBanner) {
  std::ofstream(Ini()) << "[_config_]\nAUTOSTART=0\n";
  ::chmod(Ini().c_str(), 0664);  // others may write it: not used
  const fs::path config = dir_ / "xdg" / "korvel";
  fs::create_directories(config);
  std::ofstream(config / "KORVEL.INI") << "[_config_]\nAUTOSTART=0\n";
  // Sits beside the file that ends up in use and has a suffix in mkstemp's pattern, so it is the
  // one copy the log reports as removed.
  std::ofstream(config / ".KORVEL.INI.Ab12Cd") << "[p]\nPWD=616365\n";
  ASSERT_EQ(StartKorvel({"-p", std::string(100, 'n')}, plat::ShowCmd::Normal), 0);
  // With the file in the current folder skipped, the search goes on to the config folder.
  EXPECT_EQ(g_program.settings.ini_path, (config / "KORVEL.INI").string());
  const auto& lines = g_program.log.lines;
  EXPECT_EQ(lines[0].rfind("WINSOCK.DLL: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], std::string("KORVEL ") + kVersionText + ", " + kNoticeText);
  // log.next is the index after the last line written. The search starts at 2, so a notice that
  // came before the banner would not be found.
  const auto logged_after_banner = [&](const std::string& start) {
    for (int i = 2; i < g_program.log.next; ++i)
      if (lines[i].rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(logged_after_banner("Not using " + dir_.string().substr(0, 30)));
  EXPECT_TRUE(logged_after_banner("Removed 1 temporary copies"));
  EXPECT_TRUE(logged_after_banner("Profile name cut to 79 characters"));
  EXPECT_FALSE(fs::exists(config / ".KORVEL.INI.Ab12Cd"));
  EXPECT_EQ(CloseAndRun(), 0);
}

TEST_F(StartupTest, StartTurnsCoreDumpsOff) {
  std::ofstream(Ini()) << "[_config_]\nAUTOSTART=0\n";
  ASSERT_EQ(StartKorvel({}, plat::ShowCmd::Normal), 0);
  struct rlimit core {};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
  EXPECT_EQ(core.rlim_cur, 0u);
  // A zero hard limit matters more than the soft one, since a process without privileges cannot
  // raise it again.
  EXPECT_EQ(core.rlim_max, 0u);
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  EXPECT_EQ(CloseAndRun(), 0);
}

TEST_F(StartupTest, ShortRestIsNoCommandLineAndMaximizeOne) {
  std::ofstream(Ini()) << "[_config_]\nAUTOSTART=0\nMAXIMIZE=1\nSESSION=home\n";
  ASSERT_EQ(StartKorvel({"abc"}, plat::ShowCmd::Normal), 0);
  EXPECT_EQ(g_startup.rest, "abc");
  EXPECT_FALSE(g_startup.command_line_mode);
  EXPECT_EQ(g_program.profile.name, "home");
  EXPECT_TRUE(plat::is_maximized(Main()));
  EXPECT_EQ(CloseAndRun(), 0);
  EXPECT_EQ(plat::ini_read_string(Ini(), kConfigSection, "SESSION", "none"), "home");
}

TEST_F(StartupTest, CommandLineModeStartsMinimisedWithTheBanner) {
  std::ofstream(Ini()) << "[_config_]\nMAXIMIZE=1\n";
  ASSERT_EQ(StartKorvel({"-P", "site", "127.0.0.1:/pub/file", "-ascii"}, plat::ShowCmd::Normal), 0);
  EXPECT_TRUE(g_startup.command_line_mode);
  EXPECT_EQ(g_startup.rest, "127.0.0.1:/pub/file -ascii");
  EXPECT_TRUE(plat::is_minimized(Main()));
  EXPECT_EQ(g_program.log.next, 2);  // the banner was written after minimising
  // Closing at once destroys the window before the posted transfer command reaches it.
  CloseMainWindow(Main());
  EXPECT_EQ(RunKorvel(), 0);
  EXPECT_EQ(plat::ini_read_string(Ini(), kConfigSection, "SESSION", "none"), "site");
}

// A reply that never comes: the exit button and the frame's close box both end the wait at once
// (no QUIT, no waiting out the 65-second time-out) and close the window.
TEST_F(StartupTest, ClosingWhileAReplyIsAwaitedClosesAtOnce) {
  struct Row {
    const char* how;
    std::function<void(plat::Hwnd)> close;
  } rows[] = {
      {"exit button", [](plat::Hwnd h) { plat::post_command(h, ids::kExit); }},
      {"close box", [](plat::Hwnd h) { plat::simulate_close(h); }},
  };
  for (const Row& row : rows) {
    ResetProgram();
    g_program.UseIniFile(Ini());
    ftptest::ScriptedFtpServer server;
    server.Reply("220 ready").Expect("USER u").Reply("331 pw").Expect("PASS p").Reply("230 in");
    server.Expect("FEAT").Reply("500 FEAT not understood");
    server.Expect("PWD").Stall();
    server.Start();
    plat::Hwnd main = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main, plat::kNoWindow);
    g_program.profile = SessionProfile{};
    g_program.profile.name = "stall";
    g_program.profile.host = "127.0.0.1";
    g_program.profile.port = server.port();
    g_program.profile.user = "u";
    g_program.profile.password = "p";
    SaveProfile(g_program.store, g_program.profile);
    plat::ScriptedAnswer ok;
    ok.expect = "DLG_HOST";
    ok.texts = {{106, "127.0.0.1"}, {108, "u"}, {109, "p"}};
    plat::script_push(ok);
    ASSERT_TRUE(guitest::RunCommand(main, ids::kMenuConnect, plat::kMenuCommand)) << row.how;
    ASSERT_EQ(guitest::WindowSession(main).conn.connected, 1) << row.how;

    // The close arrives from a timer while PWD waits for its reply.
    static std::function<void()> fire;
    fire = [&] { row.close(main); };
    plat::WindowSpec desc;
    desc.proc = [](plat::Hwnd h, const plat::Message& m) {
      if (m.type != plat::Msg::Timer) return false;
      plat::kill_timer(h, 1);
      fire();
      return true;
    };
    plat::Hwnd timer = plat::create_window(desc);
    plat::set_timer(timer, 1, 300);
    const auto start = std::chrono::steady_clock::now();
    plat::send_command(main, ids::kMenuPwd, plat::kMenuCommand);
    // The session as the connection left it, just before the window goes.
    Socket ctrl = 0;
    int connected = -1;
    ConnectionOf(main)->WhenIdle([&] {
      ctrl = guitest::WindowSession(main).conn.ctrl_skt;
      connected = guitest::WindowSession(main).conn.connected;
    });
    EXPECT_TRUE(guitest::WaitForConnection(main, 10000)) << row.how;
    const auto took = std::chrono::steady_clock::now() - start;
    plat::destroy_window(timer);

    EXPECT_LT(took, std::chrono::seconds(5)) << row.how;
    EXPECT_FALSE(plat::is_window(main)) << row.how;
    EXPECT_EQ(ctrl, kNoSocket) << row.how;
    EXPECT_EQ(connected, 0) << row.how;
    EXPECT_TRUE(server.WaitDone(5000)) << row.how;
    const auto got = server.received();
    EXPECT_EQ(std::count(got.begin(), got.end(), "QUIT"), 0) << row.how;
    EXPECT_EQ(plat::ini_read_string(Ini(), kConfigSection, "SESSION", "none"), "stall") << row.how;
    EXPECT_EQ(plat::run_message_loop(), 0);  // takes the quit message the close posted
  }
}

}  // namespace
