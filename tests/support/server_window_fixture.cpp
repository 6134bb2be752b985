/*
 * Runs a test's server and main window, and turns button presses and commands into calls that
 * return once the window's connection is idle. SetUp starts the server alone; ResetProgramState
 * and OpenMainWindow must both run before a logon, because the dialog's answer takes host and user
 * from the profile and the clicks go to main_. The session and the program state are shared with
 * the engine, so TearDown waits for the connection before it touches them.
 */
#include "support/server_window_fixture.h"

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/panes/pane_lists.h"
#include "gui/resources/session_dialog_templates.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"
#include "support/window_commands.h"

namespace ftptest {

void ServerWindowTest::SetUp() {
  ProgramTest::SetUp();
  std::string why;
  // The skip and the failed assertion both return from this function at once, so remote_ stays
  // empty unless the server started.
  if (!server_.Available(why)) GTEST_SKIP() << why;
  std::string error;
  ASSERT_TRUE(server_.Start(error)) << error;
  remote_ = server_.local_root();
}

void ServerWindowTest::TearDown() {
  // A time-out here is reported but does not end the clean-up, as an assertion would.
  EXPECT_TRUE(guitest::WaitForConnection(main_));
  CloseSessionSockets(ActiveSession(), false);
  ActiveSession().conn.connected = 0;
  if (plat::is_window(main_)) plat::destroy_window(main_);
  plat::pump_events();
  ProgramTest::TearDown();
}

void ServerWindowTest::ResetProgramState(const std::filesystem::path& ini_dir) const {
  ResetProgram();
  ResetPaneLists();
  g_program.UseIniFile((ini_dir / "KORVEL.INI").string());
  g_program.settings.autosave = 0;
  g_program.profile = SessionProfile{};
  g_program.profile.name = "local vsftpd";
  g_program.profile.host = "127.0.0.1";
  g_program.profile.port = server_.port();
  g_program.profile.user = kLocalUser;
  g_program.profile.passive = 1;
  g_program.profile.timeout = 20;
  // An answer left over from an earlier test could otherwise meet this test's first dialog.
  plat::script_clear();
}

void ServerWindowTest::OpenMainWindow() {
  main_ = CreateMainWindow(10, 10, 800, 560);
  ASSERT_NE(main_, plat::kNoWindow);
}

MainWindow& ServerWindowTest::Window() const { return guitest::StateOf(main_); }

void ServerWindowTest::AnswerSessionDialog(const std::string& password) {
  plat::ScriptedAnswer a;
  a.expect = "DLG_HOST";
  a.texts = {{host_ids::kHost, g_program.profile.host},
             {host_ids::kUser, g_program.profile.user},
             {host_ids::kPassword, password}};
  plat::script_push(a);
}

void ServerWindowTest::PressConnect(const std::string& password) {
  // Queued before the click, because the dialog opens while the click is being handled.
  AnswerSessionDialog(password);
  EXPECT_TRUE(guitest::ClickAndWait(main_, plat::item(main_, ids::kConnect)));
}

void ServerWindowTest::LogOn(const std::string& password) {
  PressConnect(password);
  // A refused logon also ends with an idle connection, so success is read from the connected flag.
  ASSERT_EQ(Session().conn.connected, 1);
}

::testing::AssertionResult ServerWindowTest::RunCommand(int id, int code) const {
  return guitest::RunCommand(main_, id, code);
}

::testing::AssertionResult ServerWindowTest::ClickAndWait(int id) const {
  return guitest::ClickAndWait(main_, plat::item(main_, id));
}

FtpSession& ServerWindowTest::Session() const { return guitest::WindowSession(main_); }

}  // namespace ftptest
