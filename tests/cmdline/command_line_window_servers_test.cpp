// The command-line run as the program starts it (command 7654 to the main window, offscreen): it
// works on the window's connection, on that connection's thread, while the program's thread only
// takes events (no event is handled inside another), and the program exits at its end. Cancel
// or a close of the window while the run waits for the server stops it within a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmdline/command_line.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/scripted_ftp_server.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEndMs = 5000;

class CommandLineWindow : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ResetCommandLineRetries();
    g_command_line_exit_status = 0;
    dir_ = testdirs::NewDir("cmdwindow");
    fs::create_directories(dir_);
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.settings.autosave = 0;
    g_program.profile = SessionProfile{};
    g_program.profile.timeout = 20;  // far longer than the test may take: only a stop ends a wait
    g_program.profile.passive = 1;
    plat::script_clear();
    plat::script_clear_seen();
    main_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main_, plat::kNoWindow);
  }
  void TearDown() override {
    plat::script_clear();
    EXPECT_TRUE(guitest::WaitForConnection(main_));
    if (plat::is_window(main_)) plat::destroy_window(main_);
    plat::pump_events();
    fs::remove_all(dir_);
    ProgramTest::TearDown();
  }
  // The run started as the program starts it: the command posted, taken from the event loop.
  void StartRun(const std::string& line) {
    plat::reset_deepest_event_loop();
    plat::post_command(main_, ids::kCommandLineTransfer, 0, line);
    plat::pump_events();
  }
  // Runs the event loop until the window has gone (the run ended and the program exits); then
  // the quit message its close posted is taken. Whether it went within `ms`.
  bool WaitForExit(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (plat::is_window(main_) && std::chrono::steady_clock::now() < until) plat::wait_events(5);
    if (plat::is_window(main_)) return false;
    EXPECT_EQ(plat::run_message_loop(), 0);
    return true;
  }

  fs::path dir_;
  plat::Hwnd main_ = plat::kNoWindow;
};

TEST_F(CommandLineWindow, AReceiveRunsOnTheWindowsConnectionAndTheProgramExitsAfterIt) {
  ftptest::RealFtpServer server(ftptest::RealFtpServer::Kind::Vsftpd);
  std::string why;
  if (!server.Available(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(server.Start(why)) << why;
  const fs::path remote = server.local_root();
  testfiles::WriteBytes(remote / "hello.txt", "hello\r\n");
  fs::permissions(remote / "hello.txt", fs::perms::all);
  std::ofstream(g_program.settings.ini_path)
      << "[_config_]\n\n[bench]\nHOST=127.0.0.1\nPORT=" << server.port()
      << "\nUID=" << ftptest::kLocalUser
      << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";

  StartRun("bench:hello.txt local:" + (dir_ / "got.txt").string());
  EXPECT_TRUE(WaitForExit(kEndMs)) << "the program did not exit after the run";
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "got.txt"), "hello\r\n");
  EXPECT_EQ(g_command_line_exit_status, 0);
  EXPECT_EQ(g_command_line_retries, 0);
  EXPECT_TRUE(plat::script_seen().empty()) << "a box was shown";
  EXPECT_EQ(plat::deepest_event_loop(), 1) << "an event was handled inside another";
  server.Stop();
}

// The boxes of a run in a window: one the engine shows on the connection's thread (a file to send
// that cannot be opened), asked of the window as a request and answered there, and the run's own
// failure box at its end; then the program exits with 7 (a local file error).
TEST_F(CommandLineWindow, TheEnginesBoxAndTheFailureBoxAreShownInTheWindow) {
  ftptest::RealFtpServer server(ftptest::RealFtpServer::Kind::Vsftpd);
  std::string why;
  if (!server.Available(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(server.Start(why)) << why;
  std::ofstream(g_program.settings.ini_path)
      << "[_config_]\n\n[bench]\nHOST=127.0.0.1\nPORT=" << server.port()
      << "\nUID=" << ftptest::kLocalUser
      << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
  for (int i = 0; i < 2; ++i) {
    plat::ScriptedAnswer ok;
    ok.expect = "MessageBox";
    plat::script_push(ok);
  }
  const std::string missing = (dir_ / "no-such-file").string();
  StartRun("local:" + missing + " bench:x.bin");
  EXPECT_TRUE(WaitForExit(kEndMs)) << "the program did not exit after the run";
  EXPECT_EQ(g_command_line_exit_status, kExitLocalFile);
  const std::vector<std::string>& seen = plat::script_seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("cannot open " + missing + ": No such file or directory"),
            std::string::npos)
      << seen[0];
  EXPECT_EQ(seen[0].find("(2)"), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("Transfer failed for x.bin from 127.0.0.1"), std::string::npos) << seen[1];
  EXPECT_FALSE(fs::exists(fs::path(server.local_root()) / "x.bin"));
  server.Stop();
}

// The run waits for a reply that never comes; a timer presses the command while it waits (the
// window takes events meanwhile), and the run ends within a second of it.
TEST_F(CommandLineWindow, CancelOrACloseStopsARunWithinASecond) {
  struct Case {
    const char* what;
    int command;
  };
  const Case cases[] = {
      {"Cancel", ids::kCancel},
      {"exit", ids::kExit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!plat::is_window(main_)) main_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main_, plat::kNoWindow);
    g_command_line_exit_status = 0;
    plat::script_clear();
    plat::script_clear_seen();
    plat::ScriptedAnswer ok;  // the run's failure box, if one is shown
    ok.expect = "MessageBox";
    plat::script_push(ok);
    ftptest::ScriptedFtpServer server;
    guitest::ScriptLogOn(server);
    server.Expect("CWD sub").Stall();
    server.Start();

    static plat::Hwnd s_main;
    static int s_command;
    static std::chrono::steady_clock::time_point s_pressed;
    s_main = main_;
    s_command = c.command;
    s_pressed = {};
    plat::WindowSpec desc;
    desc.proc = [](plat::Hwnd h, const plat::Message& m) {
      if (m.type != plat::Msg::Timer) return false;
      plat::kill_timer(h, 1);
      s_pressed = std::chrono::steady_clock::now();
      plat::send_command(s_main, s_command, plat::kButtonClicked);
      return true;
    };
    const plat::Hwnd timer = plat::create_window(desc);

    StartRun("ftp://u:p@127.0.0.1:" + std::to_string(server.port()) + "/sub");
    WindowConnection* connection = ConnectionOf(main_);
    ASSERT_NE(connection, nullptr);
    for (int i = 0; i < 1000 && server.received().size() < 4; ++i) plat::wait_events(5);
    ASSERT_EQ(server.received().back(), "CWD sub") << server.failure();
    EXPECT_TRUE(connection->Busy()) << "the window is busy while the run works";
    plat::set_timer(timer, 1, 100);
    EXPECT_TRUE(WaitForExit(kEndMs)) << "the program did not exit after the run";
    plat::destroy_window(timer);
    ASSERT_NE(s_pressed, std::chrono::steady_clock::time_point{}) << "the timer never fired";
    EXPECT_LT(std::chrono::steady_clock::now() - s_pressed, std::chrono::seconds(1));
    EXPECT_EQ(plat::deepest_event_loop(), 1) << "an event was handled inside another";
    EXPECT_EQ(g_command_line_exit_status, 1);
    const std::vector<std::string> got = server.received();
    EXPECT_EQ(std::count(got.begin(), got.end(), "RETR sub"), 0) << "the run went on after it";
    server.Stop();
  }
}

// A tree on one connection and on two: once every connection has bytes of a file on disk,
// Cancel stops them all within a second; no file is complete, what arrived is kept as NAME.part,
// and nothing more starts.
TEST_F(CommandLineWindow, CancelStopsEveryConnectionOfATreeWithinASecond) {
  ftptest::RealFtpServer server(ftptest::RealFtpServer::Kind::Vsftpd);
  std::string why;
  if (!server.Available(why)) GTEST_SKIP() << why;
  server.set_max_rate(64 * 1024);  // each file takes seconds
  ASSERT_TRUE(server.Start(why)) << why;
  const fs::path remote = fs::path(server.local_root()) / "site";
  fs::create_directories(remote);
  const std::string data(1024 * 1024, 'k');
  const char* names[] = {"a.bin", "b.bin", "c.bin"};
  for (const char* name : names) testfiles::WriteBytes(remote / name, data);
  ftptest::GiveToTestUser(remote.string());
  std::ofstream(g_program.settings.ini_path)
      << "[_config_]\n\n[bench]\nHOST=127.0.0.1\nPORT=" << server.port()
      << "\nUID=" << ftptest::kLocalUser
      << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
  for (const std::size_t connections : {1u, 2u}) {
    SCOPED_TRACE("-P " + std::to_string(connections));
    if (!plat::is_window(main_)) main_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main_, plat::kNoWindow);
    plat::script_clear();
    plat::ScriptedAnswer ok;  // the run's failure box
    ok.expect = "MessageBox";
    plat::script_push(ok);
    const fs::path got = dir_ / ("got" + std::to_string(connections));
    StartRun("-r bench:site local:" + got.string() + " -P " + std::to_string(connections));
    bool under_way = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20000);
    while (!under_way && std::chrono::steady_clock::now() < until) {
      std::size_t with_bytes = 0;
      if (fs::exists(got))
        for (const auto& e : fs::directory_iterator(got)) {
          std::error_code ec;
          if (e.path().filename().string().rfind(".korvel-", 0) == 0 &&
              fs::file_size(e.path(), ec) > 0 && !ec)
            ++with_bytes;
        }
      under_way = with_bytes == connections;
      if (!under_way) plat::wait_events(5);
    }
    ASSERT_TRUE(under_way);
    const auto pressed = std::chrono::steady_clock::now();
    plat::send_command(main_, ids::kCancel, plat::kButtonClicked);
    EXPECT_TRUE(WaitForExit(kEndMs)) << "the program did not exit after the run";
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
    EXPECT_EQ(g_command_line_exit_status, kExitTreeIncomplete);
    EXPECT_EQ(plat::deepest_event_loop(), 1) << "an event was handled inside another";
    std::size_t parts = 0;
    for (const char* name : names) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(fs::exists(got / name));  // none was complete
      const std::string part = testfiles::ReadBytes(got / (std::string(name) + ".part"));
      if (part.empty()) continue;
      ++parts;
      EXPECT_LT(part.size(), data.size());
    }
    EXPECT_EQ(parts, connections) << "one part for each file under way, and no other began";
  }
  server.Stop();
}

}  // namespace
