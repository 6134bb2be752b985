// A command-line receive whose remote path is a folder, on a real screen (the private test
// desktop): the run stays open on that folder as an ordinary session. Without a screen it ends
// (command_line_servers_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "cmdline/command_line.h"
#include "engine/ftp/control_connection.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

TEST(CommandLineFolder, StaysOpenOnTheFolderWhereThereIsAScreen) {
  ASSERT_FALSE(plat::is_headless());
  RealFtpServer server(RealFtpServer::Kind::Vsftpd);
  std::string why;
  if (!server.Available(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(server.Start(why)) << why;
  ResetProgram();
  ResetCommandLineRetries();
  g_program.profile = SessionProfile{};
  g_program.profile.timeout = 10;
  g_program.profile.passive = 1;
  const fs::path local = testdirs::NewDir("cmdfolder");
  fs::create_directories(local);
  const fs::path old_dir = fs::current_path();
  fs::current_path(local);
  g_program.UseIniFile((local / "KORVEL.INI").string());
  std::ofstream(g_program.settings.ini_path)
      << "[_config_]\n\n[bench]\nHOST=127.0.0.1\nPORT=" << server.port()
      << "\nUID=" << ftptest::kLocalUser
      << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
  const fs::path remote = server.local_root();
  fs::create_directories(remote / "sub");
  std::ofstream(remote / "sub" / "inside.txt") << "x";
  fs::permissions(remote / "sub", fs::perms::all);
  fs::permissions(remote / "sub" / "inside.txt", fs::perms::all);
  plat::script_clear();
  plat::script_clear_seen();
  // A message box would wait for a click on this screen: one answer is queued, and must stay.
  plat::ScriptedAnswer ok;
  ok.expect = "MessageBox";
  plat::script_push(ok);

  plat::Hwnd window = CreateMainWindow(10, 10, 640, 480);
  ASSERT_NE(window, plat::kNoWindow);
  std::optional<guitest::HandlingMainWindow> handling(window);  // as its command 7654 runs it
  EXPECT_EQ(RunCommandLine("bench:sub"), kRunStayOpen);
  EXPECT_EQ(g_command_line_exit_status, 0);
  EXPECT_EQ(plat::script_pending(), 1u) << "a message box was shown";
  EXPECT_NE(ActiveSession().conn.ctrl_skt, kNoSocket);
  EXPECT_EQ(ActiveSession().remote_current_dir, (remote / "sub").string());
  EXPECT_FALSE(ActiveSession().listing_cache.slots.empty());

  plat::script_clear();
  CloseSessionSockets(ActiveSession(), false);
  plat::destroy_window(window);
  handling.reset();
  fs::current_path(old_dir);
  fs::remove_all(local);
  server.Stop();
}

}  // namespace
