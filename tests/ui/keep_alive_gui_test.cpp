// The keep-alive on a real main window (offscreen): a NOOP after the idle interval, and a server
// that drops an idle connection shown at once (title, connect button, log line), not at the
// next click.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/ui/connect.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/test_dirs.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;
using ftptest::ScriptedFtpServer;

namespace {

bool LogHas(const std::string& line) {
  for (const std::string& l : g_program.log.lines)
    if (l == line) return true;
  return false;
}

class KeepAliveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("keepalive");
    fs::create_directories(dir_);
    ResetProgram();
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    plat::script_clear();
    main_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main_, plat::kNoWindow);
  }
  void TearDown() override {
    plat::script_clear();
    EXPECT_TRUE(guitest::WaitForConnection(main_));
    if (plat::is_window(main_)) plat::destroy_window(main_);
    plat::pump_events();
    fs::remove_all(dir_);
    ResetProgram();
  }
  // Logs on through the menu's connect command.
  void Connect(ScriptedFtpServer& server) {
    server.Start();
    g_program.profile = SessionProfile{};
    g_program.profile.name = "idle";
    g_program.profile.host = "127.0.0.1";
    g_program.profile.port = server.port();
    g_program.profile.user = "u";
    g_program.profile.timeout = 10;
    SaveProfile(g_program.store, g_program.profile);
    plat::ScriptedAnswer ok;
    ok.expect = "DLG_HOST";
    ok.texts = {{106, "127.0.0.1"}, {108, "u"}};
    plat::script_push(ok);
    EXPECT_TRUE(guitest::RunCommand(main_, ids::kMenuConnect, plat::kMenuCommand));
  }
  // Runs the message loop until the window shows the connection gone or `limit_ms` passed; the
  // time it took.
  int WaitForDisconnect(int limit_ms) {
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
      return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
    };
    while (WindowConnected(GuiWindows().Find(main_)) && elapsed() < limit_ms) plat::wait_events(20);
    const int took = elapsed();
    EXPECT_TRUE(guitest::WaitForConnection(main_));
    return took;
  }
  void ExpectShownDisconnected() {
    EXPECT_EQ(guitest::WindowSession(main_).conn.connected, 0);
    EXPECT_EQ(guitest::WindowSession(main_).conn.ctrl_skt, kNoSocket);
    EXPECT_EQ(plat::get_item_text(main_, ids::kConnect), ConnectText());
    EXPECT_EQ(plat::get_text(main_), kPlainTitle);
    EXPECT_TRUE(LogHas("Connection closed by the server"));
  }

  fs::path dir_;
  plat::Hwnd main_ = plat::kNoWindow;
};

TEST_F(KeepAliveTest, AnIdleConnectionSendsNoopAfterTheInterval) {
  g_program.settings.keepalive = 1;
  ScriptedFtpServer server;
  server.Reply("220 ready").Expect("USER u").Reply("230 in").Expect("FEAT").Reply("500 no");
  // The NOOP answered; the second one finds the server gone.
  server.Expect("NOOP").Reply("200 NOOP ok").Expect("NOOP").Close();
  Connect(server);
  ASSERT_EQ(guitest::WindowSession(main_).conn.connected, 1) << server.failure();
  const int took = WaitForDisconnect(8000);
  EXPECT_GE(took, 1500);  // two intervals of one second, the first NOOP answered
  EXPECT_LT(took, 6000);
  EXPECT_EQ(server.failure(), "");
  int noops = 0;
  for (const std::string& line : server.received()) noops += line == "NOOP";
  EXPECT_EQ(noops, 2);
  ExpectShownDisconnected();
}

TEST_F(KeepAliveTest, AServerThatDropsAnIdleConnectionIsShownAtOnce) {
  struct Case {
    const char* name;
    const char* last_words;  // sent before the close; "" = none
  } cases[] = {{"421 then close", "421 Timeout."}, {"close alone", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSession();
    g_program.log = MessageLog{};
    g_program.settings.keepalive = 0;  // no NOOPs: only the watch on the idle connection
    ScriptedFtpServer server;
    server.Reply("220 ready").Expect("USER u").Reply("230 in").Expect("FEAT").Reply("500 no");
    server.Pause(300);
    if (*c.last_words) server.Reply(c.last_words);
    server.Close();
    Connect(server);
    ASSERT_EQ(guitest::WindowSession(main_).conn.connected, 1) << server.failure();
    const int took = WaitForDisconnect(5000);
    EXPECT_LT(took, 2500);
    ExpectShownDisconnected();
    if (*c.last_words) EXPECT_TRUE(LogHas(c.last_words));
    for (const std::string& line : server.received()) EXPECT_NE(line, "NOOP");
  }
}

}  // namespace
