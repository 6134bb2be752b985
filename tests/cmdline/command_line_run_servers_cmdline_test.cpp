// A command-line run with no window at all, against vsftpd on 127.0.0.1: this program links the
// command line and the engine alone (no Qt), and its host is the scripted one. Everything the run
// needs of a front end -- its boxes, its cues, its progress, a folder to stay open on -- reaches
// that host, and a host without a screen ends a folder's run instead of staying open.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cmdline/command_line.h"
#include "cmdline/program_arguments.h"
#include "engine/connection/ftp_connection.h"
#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

class CommandLineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
    ResetProgram();
    ResetCommandLineRetries();
    g_command_line_exit_status = 0;
    g_program.profile = SessionProfile{};
    g_program.profile.timeout = 10;
    g_program.profile.passive = 1;
    // The run's own cues sound whatever "BELL" says; with it off, the engine adds none of its own.
    g_program.settings.bell = 0;
    local_ = testdirs::NewDir("cmdrun");
    fs::create_directories(local_);
    old_dir_ = fs::current_path();
    fs::current_path(local_);
    g_program.UseIniFile((local_ / "KORVEL.INI").string());
    std::ofstream(g_program.settings.ini_path)
        << "[_config_]\n\n[bench]\nHOST=127.0.0.1\nPORT=" << server_->port()
        << "\nUID=" << ftptest::kLocalUser
        << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
    remote_ = server_->local_root();
  }
  void TearDown() override {
    if (ActiveSession().conn.ctrl_skt != kNoSocket) CloseSessionSockets(ActiveSession(), false);
    fs::current_path(old_dir_);
    if (server_) server_->Stop();
    ResetProgram();
  }
  // A file or folder under the server's root that the server may read.
  void RemoteFile(const fs::path& rel, const std::string& bytes) {
    fs::create_directories((remote_ / rel).parent_path());
    testfiles::WriteBytes(remote_ / rel, bytes);
    for (fs::path p = rel; !p.empty(); p = p.parent_path())
      fs::permissions(remote_ / p, fs::perms::all);
  }
  std::string BoxTexts() {
    std::string all;
    for (const MessageBoxRequest& b : host_->boxes) all += "[" + b.text + "]";
    return all;
  }

  std::unique_ptr<RealFtpServer> server_;
  fs::path local_, remote_, old_dir_;
  ftptest::ScriptedHostScope host_;
};

TEST_F(CommandLineRun, ReceiveAndSendPlayTheCompletionCueThroughTheHost) {
  RemoteFile("hello.txt", "hello\r\n");
  EXPECT_EQ(RunCommandLine("bench:hello.txt"), kRunSucceeded) << BoxTexts();
  EXPECT_EQ(g_command_line_exit_status, 0);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "hello.txt"), "hello\r\n");
  // The progress of the one file, in a dialog: the run forces "HASH" on.
  ASSERT_EQ(host_->progress_dialogs.size(), 1u);
  EXPECT_TRUE(host_->progress_dialogs[0]);
  EXPECT_EQ(host_->progress_directions[0], kProgressReceiving);

  testfiles::WriteBytes(local_ / "up.bin", "upload bytes");
  EXPECT_EQ(RunCommandLine("local:" + (local_ / "up.bin").string() + " bench:sent.bin"),
            kRunSucceeded)
      << BoxTexts();
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "sent.bin"), "upload bytes");

  EXPECT_EQ(host_->cues, (std::vector<SoundCue>{kCueComplete, kCueComplete}));
  EXPECT_TRUE(host_->boxes.empty()) << BoxTexts();
  EXPECT_EQ(host_->remote_folders_asked, 0);
  EXPECT_EQ(host_->unexpected, 0);
}

// Each failure is one OK box with the program's name as caption, after the error cue where the
// run got as far as the server.
TEST_F(CommandLineRun, FailuresAreOneBoxOnTheHost) {
  struct Case {
    const char* line;
    const char* box_holds;
    bool error_cue;
    int status;  // the exit status
  };
  const Case cases[] = {
      {"no-colon-here", "Syntax: KORVEL host:full_path", false, kUsageExitStatus},
      {"local: bench:x", "Can't send file with no name", false, kUsageExitStatus},
      {"-r bench:x local:y -P 11", kBadParallelText, false, kUsageExitStatus},
      {"bench:/no/such/file", "\nTransfer failed for /no/such/file from 127.0.0.1", true,
       kExitRemoteRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    host_->boxes.clear();
    host_->cues.clear();
    g_command_line_exit_status = 0;
    CommandLineAlone run;
    EXPECT_EQ(run.Run(c.line), kRunFailed);
    EXPECT_EQ(g_command_line_exit_status, c.status);
    ASSERT_EQ(host_->boxes.size(), 1u);
    EXPECT_NE(host_->boxes[0].text.find(c.box_holds), std::string::npos) << host_->boxes[0].text;
    EXPECT_EQ(host_->boxes[0].caption, "KORVEL");
    EXPECT_EQ(host_->boxes[0].buttons, BoxButtons::kOk);
    EXPECT_EQ(host_->cues,
              c.error_cue ? std::vector<SoundCue>{kCueError} : std::vector<SoundCue>{});
    // A line that got as far as the server leaves its connection closed.
    EXPECT_EQ(run.connection() != nullptr, c.error_cue);
    if (run.connection() != nullptr)
      EXPECT_EQ(run.connection()->session().conn.ctrl_skt, kNoSocket);
  }
}

// A folder stays open only where the host has a screen to show it on; otherwise the run ends with
// the error cue and a box, and the connection is closed.
TEST_F(CommandLineRun, AFolderStaysOpenOnlyWhereTheHostHasAScreen) {
  RemoteFile("sub/inside.txt", "x");
  for (const bool screen : {false, true}) {
    SCOPED_TRACE(screen ? "a screen" : "no screen");
    host_->has_screen = screen;
    host_->boxes.clear();
    host_->cues.clear();
    host_->remote_folders_asked = 0;
    host_->stayed_open = 0;
    ResetCommandLineRetries();
    g_command_line_exit_status = 0;
    CommandLineAlone run;
    EXPECT_EQ(run.Run("bench:sub"), screen ? kRunStayOpen : kRunFailed);
    EXPECT_EQ(g_command_line_exit_status, screen ? 0 : 1);
    EXPECT_EQ(host_->remote_folders_asked, 1);
    EXPECT_EQ(host_->stayed_open, screen ? 1 : 0);
    ASSERT_NE(run.connection(), nullptr);
    if (screen) {
      EXPECT_TRUE(host_->boxes.empty()) << BoxTexts();
      EXPECT_TRUE(host_->cues.empty());
      EXPECT_TRUE(run.connection()->IsOpen()) << "the connection stays logged on";
    } else {
      ASSERT_EQ(host_->boxes.size(), 1u);
      EXPECT_EQ(host_->boxes[0].text, std::string("sub") + kFolderWithoutWindowText);
      EXPECT_EQ(host_->cues, std::vector<SoundCue>{kCueError});
      EXPECT_EQ(run.connection()->session().conn.ctrl_skt, kNoSocket);
    }
    EXPECT_FALSE(fs::exists(local_ / "sub"));
  }
}

// A tree on the logged-on connection is one run of transfers for the host (one progress dialog
// kept for all its files), and the run's progress opens no dialog per file.
TEST_F(CommandLineRun, ATreeOnOneConnectionIsOneProgressRun) {
  RemoteFile("site/a.txt", "a");
  RemoteFile("site/deeper/b.txt", "bb");
  EXPECT_EQ(RunCommandLine("-r bench:site local:" + (local_ / "got").string() + " -P 1"),
            kRunSucceeded)
      << BoxTexts();
  EXPECT_EQ(testfiles::ReadBytes(local_ / "got" / "a.txt"), "a");
  EXPECT_EQ(testfiles::ReadBytes(local_ / "got" / "deeper" / "b.txt"), "bb");
  EXPECT_EQ(host_->progress_runs_begun, 1);
  EXPECT_EQ(host_->progress_runs_ended, 1);
  for (const bool dialog : host_->progress_dialogs) EXPECT_FALSE(dialog);
  EXPECT_EQ(host_->cues, std::vector<SoundCue>{kCueComplete});
}

// The run's engine work is on its connection's thread, but every line it logs reaches the
// message log on the front end's thread (through the connection), in the order logged: the one
// connection of -P 1, whose items collect their lines first, as well as the workers of -P 2.
std::thread::id g_front_thread;
std::atomic<int> g_lines_elsewhere{0};
MessageLog& FrontLogOnly() {
  if (std::this_thread::get_id() != g_front_thread) ++g_lines_elsewhere;
  return g_program.log;
}

TEST_F(CommandLineRun, EveryLineOfATreeIsLoggedOnTheFrontEndsThread) {
  RemoteFile("site/a.txt", "a");
  RemoteFile("site/b.txt", "b");
  RemoteFile("site/deeper/c.txt", "c");
  for (const char* parallel : {"1", "2"}) {
    SCOPED_TRACE(std::string("-P ") + parallel);
    const fs::path got = local_ / (std::string("got") + parallel);
    g_program.log = MessageLog{};
    g_front_thread = std::this_thread::get_id();
    g_lines_elsewhere = 0;
    SetLogStoreChooser(&FrontLogOnly);
    const int result =
        RunCommandLine("-r bench:site local:" + got.string() + " -P " + std::string(parallel));
    SetLogStoreChooser(nullptr);
    EXPECT_EQ(result, kRunSucceeded) << BoxTexts();
    EXPECT_EQ(testfiles::ReadBytes(got / "deeper" / "c.txt"), "c");
    EXPECT_EQ(g_lines_elsewhere.load(), 0) << "lines logged on another thread";
    // The summary, logged after every item, is the run's last line.
    ASSERT_FALSE(g_program.log.lines.empty());
    bool summary = false;
    for (const std::string& line : g_program.log.lines)
      summary = summary || line.rfind("tree: 3 files", 0) == 0;
    EXPECT_TRUE(summary);
  }
}

}  // namespace
