// The connect and disconnect commands and the remote pane operations against the scripted FTP
// server on 127.0.0.1, through the real main window and session dialog (offscreen).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/panes/pane_lists.h"
#include "gui/ui/connect.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"
#include "support/full_listener.h"
#include "support/manual_clock.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("connect");
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "local");
    ResetProgram();
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.settings.autosave = 0;
    g_program.profile = SessionProfile{};
    g_program.profile.name = "scripted";
    g_program.profile.host = "127.0.0.1";
    g_program.profile.user = "tester";
    g_program.profile.password = "secret";
    g_program.profile.timeout = 10;
    plat::script_clear();
    plat::script_clear_seen();
    main_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main_, plat::kNoWindow);
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& seen : plat::script_seen())
        std::fprintf(stderr, "seen: %s\n", seen.c_str());
      for (const std::string& line : g_program.log.lines)
        if (!line.empty()) std::fprintf(stderr, "log: %s\n", line.c_str());
    }
    plat::script_clear();
    EXPECT_TRUE(guitest::WaitForConnection(main_));
    if (plat::is_window(main_)) plat::destroy_window(main_);
    plat::pump_events();
    fs::remove_all(dir_);
  }
  // The command, then the event loop until the window's connection is idle.
  ::testing::AssertionResult Run(int id, int code) const {
    return guitest::RunCommand(main_, id, code);
  }
  FtpSession& Session() const { return guitest::WindowSession(main_); }
  // The profile as saved in KORVEL.INI (the dialog shows the stored one), then OK.
  static void AcceptSessionDialog(std::function<void(plat::Hwnd)> before = {}) {
    SaveProfile(g_program.store, g_program.profile);
    plat::ScriptedAnswer a;
    a.expect = "DLG_HOST";
    // What the user sees typed in: the host, the user and the password fields.
    a.texts = {{106, g_program.profile.host},
               {108, g_program.profile.user},
               {109, g_program.profile.password}};
    a.before_press = std::move(before);
    a.press = plat::kIdOk;
    plat::script_push(a);
  }
  static bool LogHas(const std::string& text) {
    for (const std::string& line : g_program.log.lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  static int Count(const std::vector<std::string>& v, const std::string& prefix) {
    return static_cast<int>(std::count_if(
        v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }

  fs::path dir_;
  plat::Hwnd main_ = plat::kNoWindow;
};

TEST_F(ConnectTest, RetriesMakeNPlusOneAttemptsAndCountDown) {
  ftptest::ScriptedFtpServer server;
  server.Reply("421 Too many users").NextConnection();
  server.Reply("421 Too many users").NextConnection();
  server.Reply("421 Too many users").Close();
  server.Start();
  g_program.profile.port = server.port();
  g_program.profile.retries = 2;
  AcceptSessionDialog();
  EXPECT_TRUE(Run(ids::kConnect, plat::kButtonClicked));
  EXPECT_TRUE(server.WaitDone(5000)) << server.failure();
  EXPECT_EQ(server.connections(), 3);
  EXPECT_EQ(Session().conn.ctrl_skt, kNoSocket);
  EXPECT_EQ(Session().conn.connected, 0);
  // The session counts the tries down; the profile keeps its count for the next connect.
  EXPECT_EQ(Session().retries_left, -1);
  EXPECT_EQ(g_program.profile.retries, 2);
  EXPECT_EQ(plat::get_item_text(main_, ids::kConnect), ConnectText());
}

// A host that never answers: each connect ends at the time-out as "連線時間超過", which is no
// cancel, so retries 1 makes two attempts.
TEST_F(ConnectTest, RetriesGoOnAfterConnectsThatTimeOut) {
  // A listener whose queue is full drops further connection requests: the connect stays open.
  ftptest::FullListener full;
  ASSERT_NO_FATAL_FAILURE(full.Open());

  g_program.profile.port = full.port();
  g_program.profile.timeout = 5;
  g_program.profile.retries = 1;
  AcceptSessionDialog();
  // The time-outs pass on the test's clock, a second for each slice the connects wait.
  ftptest::ManualClock clock(std::chrono::seconds(1));
  EXPECT_TRUE(Run(ids::kConnect, plat::kButtonClicked));
  EXPECT_EQ(clock.Elapsed(), std::chrono::seconds(10));  // two attempts, one 5 s tick each
  std::vector<std::string> lines;
  for (const std::string& line : g_program.log.lines)
    if (!line.empty()) lines.push_back(line);
  EXPECT_EQ(Count(lines, "connecting to 127.0.0.1 ..."), 2);
  EXPECT_EQ(Count(lines, "can't connect to 127.0.0.1 - 連線時間超過"), 2);
  EXPECT_EQ(Count(lines, "can't connect to 127.0.0.1 - 取消當掉的呼叫"), 0);
  EXPECT_EQ(Session().retries_left, -1);
  EXPECT_EQ(g_program.profile.retries, 1);
  EXPECT_EQ(Session().conn.connected, 0);
}

TEST_F(ConnectTest, CancelEndsTheRetriesLoop) {
  ftptest::ScriptedFtpServer server;
  server.Pause(400).Reply("421 Too many users").NextConnection();
  server.Reply("421 Too many users").Close();
  server.Start();
  g_program.profile.port = server.port();
  g_program.profile.retries = 5;
  AcceptSessionDialog();
  plat::send_command(main_, ids::kConnect, plat::kButtonClicked);
  // The logon runs on the connection's thread; the cancel comes while its first attempt waits
  // for the greeting.
  for (int i = 0; i < 500 && server.connections() < 1; ++i) plat::wait_events(10);
  ASSERT_EQ(server.connections(), 1);
  plat::send_command(main_, ids::kCancel, plat::kButtonClicked);
  EXPECT_TRUE(guitest::WaitForConnection(main_));
  EXPECT_LE(server.connections(), 1);
  EXPECT_EQ(Session().retries_left, 4);
  EXPECT_EQ(g_program.profile.retries, 5);
  EXPECT_EQ(Session().conn.connected, 0);
}

TEST_F(ConnectTest, CancelledSessionDialogConnectsNothing) {
  plat::ScriptedAnswer cancel;
  cancel.expect = "DLG_HOST";
  cancel.press = plat::kIdCancel;
  plat::script_push(cancel);
  EXPECT_TRUE(Run(ids::kConnect, plat::kButtonClicked));
  EXPECT_EQ(Session().conn.ctrl_skt, kNoSocket);
  EXPECT_EQ(plat::get_item_text(main_, ids::kConnect), ConnectText());
}

// Menu connect (1320): logs on, the refused remote directory leaves the login directory, no
// listing is fetched; then the remote operations and the disconnect by the connect button.
TEST_F(ConnectTest, MenuConnectRemoteOperationsAndDisconnect) {
  ftptest::ScriptedFtpServer server;
  server.Reply("220 scripted ready")
      .Expect("USER tester")
      .Reply("331 password please")
      .Expect("PASS secret")
      .Reply("230 logged on")
      .Expect("FEAT")
      .Reply("500 FEAT not understood")
      .Expect("CWD /nowhere")
      .Reply("550 /nowhere: no such directory")
      // rename refused at RNFR: no RNTO follows
      .Expect("RNFR old name.txt")
      .Reply("550 not allowed")
      // delete of three files: Yes, No, Cancel -> one DELE
      .Expect("DELE a.txt")
      .Reply("250 deleted")
      // make a directory with DOUPDATE off: no listing afterwards
      .Expect("MKD fresh")
      .Reply("257 \"/fresh\" created")
      .Expect("QUIT")
      .Reply("221 bye")
      .Close();
  server.Start();
  g_program.profile.port = server.port();
  g_program.profile.remote_dir = "/nowhere";
  g_program.profile.local_dir = (dir_ / "local").string();
  AcceptSessionDialog();
  EXPECT_TRUE(Run(ids::kMenuConnect, plat::kMenuCommand));
  ASSERT_EQ(Session().conn.connected, 1) << server.failure();
  EXPECT_EQ(plat::get_item_text(main_, ids::kConnect), kCloseText);
  EXPECT_EQ(guitest::StateOf(main_).local_folder, (dir_ / "local").string());
  EXPECT_TRUE(plat::is_enabled(plat::item(main_, ids::kRecvFiles)));
  EXPECT_TRUE(LogHas("550 /nowhere: no such directory"));

  const plat::Hwnd files = plat::item(main_, ids::kRemoteFileList);
  for (const char* name : {"old name.txt", "a.txt", "b.txt", "c.txt"}) plat::list_add(files, name);
  g_program.settings.doupdate = 0;
  // Rename
  plat::list_set_cur_sel(files, plat::list_find_exact(files, "old name.txt"));
  plat::ScriptedAnswer new_name;
  new_name.expect = "DLG_INPUT";
  new_name.texts = {{3020, "new name.txt"}};
  plat::script_push(new_name);
  EXPECT_TRUE(Run(ids::kRemoteRename, plat::kButtonClicked));
  // Delete with confirmation
  g_program.settings.vrfydel = 1;
  plat::list_set_cur_sel(files, plat::list_find_exact(files, "a.txt"));
  for (const char* name : {"b.txt", "c.txt"})
    plat::list_set_sel(files, plat::list_find_exact(files, name), true);
  for (int answer : {plat::kIdYes, plat::kIdNo, plat::kIdCancel}) {
    plat::ScriptedAnswer a;
    a.expect = "MessageBox";
    a.press = answer;
    plat::script_push(a);
  }
  EXPECT_TRUE(Run(ids::kRemoteDelete, plat::kButtonClicked));
  // MkDir
  plat::ScriptedAnswer dir_name;
  dir_name.expect = "DLG_INPUT";
  dir_name.texts = {{3020, "fresh"}};
  plat::script_push(dir_name);
  EXPECT_TRUE(Run(ids::kRemoteMkDir, plat::kButtonClicked));
  EXPECT_EQ(plat::list_count(files), 4);  // DOUPDATE off: the lists stay as they were

  // The connect button while connected disconnects.
  EXPECT_TRUE(Run(ids::kConnect, plat::kButtonClicked));
  EXPECT_TRUE(server.WaitDone(5000)) << server.failure();
  EXPECT_EQ(server.failure(), "");
  const std::vector<std::string> got = server.received();
  EXPECT_EQ(Count(got, "RNTO"), 0);
  EXPECT_EQ(Count(got, "DELE"), 1);
  EXPECT_EQ(Count(got, "LIST"), 0);
  EXPECT_EQ(Count(got, "QUIT"), 1);
  EXPECT_EQ(Session().conn.ctrl_skt, kNoSocket);
  EXPECT_EQ(Session().conn.connected, 0);
  EXPECT_EQ(plat::get_text(main_), "KORVEL");
  EXPECT_EQ(plat::get_item_text(main_, ids::kConnect), ConnectText());
  EXPECT_EQ(plat::list_count(files), 0);
  EXPECT_FALSE(plat::is_enabled(plat::item(main_, ids::kRecvFiles)));
  EXPECT_EQ(Session().caps.use_cdup, 1);
}

}  // namespace
