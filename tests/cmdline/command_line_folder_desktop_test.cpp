// A command-line receive whose remote path is a folder, on a real screen (the private test
// desktop): the run, on the main window's connection, stays open on that folder as an ordinary
// session, the window listing it. Without a screen it ends (command_line_servers_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cmdline/command_line.h"
#include "engine/ftp/control_connection.h"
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
#include "support/test_dirs.h"
#include "support/window_commands.h"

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
  std::ofstream(remote / "top.txt") << "y";
  fs::permissions(remote / "top.txt", fs::perms::all);
  // A folder named by a profile's host:path, and a link to the server as a desktop hands it
  // over ("ftp://user:password@host:port/", korvel %u): its login folder.
  const struct {
    std::string line;
    fs::path folder;
    const char* listed;
  } runs[] = {
      {"bench:sub", remote / "sub", "inside.txt"},
      {"ftp://" + std::string(ftptest::kLocalUser) + ":" + ftptest::kLocalPassword +
           "@127.0.0.1:" + std::to_string(server.port()) + "/",
       remote, "top.txt"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.line);
    plat::script_clear();
    plat::script_clear_seen();
    // A message box would wait for a click on this screen: one answer is queued, and must stay.
    plat::ScriptedAnswer ok;
    ok.expect = "MessageBox";
    plat::script_push(ok);

    plat::Hwnd window = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(window, plat::kNoWindow);
    // As the program starts a run: command 7654 from the event loop. The run works on the
    // window's connection; this thread only takes events meanwhile.
    // Typed for an earlier logon of the window's connection: the run's connection is made afresh.
    guitest::WindowSession(window).firewall_password = "typed at an earlier prompt";
    plat::reset_deepest_event_loop();
    plat::post_command(window, ids::kCommandLineTransfer, 0, run.line);
    plat::pump_events();
    ASSERT_TRUE(guitest::WaitForConnection(window));
    EXPECT_EQ(g_command_line_exit_status, 0);
    EXPECT_EQ(plat::script_pending(), 1u) << "a message box was shown";
    EXPECT_TRUE(plat::is_window(window)) << "the window stays open on the folder";
    EXPECT_EQ(plat::deepest_event_loop(), 1) << "an event was handled inside another";
    // The window's own connection is the run's, logged on in the folder, which the pane lists.
    EXPECT_TRUE(WindowConnected(GuiWindows().Find(window)));
    FtpSession& session = guitest::WindowSession(window);
    EXPECT_NE(session.conn.ctrl_skt, kNoSocket);
    EXPECT_EQ(session.remote_current_dir, run.folder.string());
    EXPECT_FALSE(session.listing_cache.slots.empty());
    EXPECT_TRUE(session.firewall_password.empty());
    const plat::Hwnd files = plat::item(window, ids::kRemoteFileList);
    bool listed = false;
    for (int i = 0; i < plat::list_count(files); ++i)
      listed = listed || plat::list_text(files, i).rfind(run.listed, 0) == 0;
    EXPECT_TRUE(listed) << run.listed;
    if (run.line == "bench:sub") {
      ASSERT_EQ(plat::list_count(files), 1);
      EXPECT_EQ(plat::list_text(files, 0).rfind("inside.txt", 0), 0u) << plat::list_text(files, 0);
    }

    plat::script_clear();
    plat::destroy_window(window);
    plat::pump_events();
  }
  fs::current_path(old_dir);
  fs::remove_all(local);
  server.Stop();
}

}  // namespace
