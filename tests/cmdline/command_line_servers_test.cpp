// Command-line transfers against vsftpd on 127.0.0.1: a saved profile names the server (the
// mode itself always uses port 21), receive, send, failures with their message boxes and exit
// status, and a directory that leaves the session open.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "cmdline/command_line.h"
#include "engine/connection/ftp_connection.h"
#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/resources/input_dialog_templates.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "support/ipv6_loopback.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

class CommandLineServers : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
    ResetProgram();
    ResetCommandLineRetries();
    g_program.profile = SessionProfile{};
    g_program.profile.timeout = 10;
    g_program.profile.passive = 1;
    ActiveSession().caps = RemoteCapabilities{};
    local_ = testdirs::NewDir("cmdline");
    fs::remove_all(local_);
    fs::create_directories(local_);
    old_dir_ = fs::current_path();
    fs::current_path(local_);
    g_program.UseIniFile((local_ / "KORVEL.INI").string());
    std::ofstream(g_program.settings.ini_path)
        << "[_config_]\n\n[bench]\nHOST=127.0.0.1\nPORT=" << server_->port()
        << "\nUID=" << ftptest::kLocalUser
        << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
    remote_ = server_->local_root();
    plat::script_clear();
    plat::script_clear_seen();
  }
  void TearDown() override {
    if (ActiveSession().conn.ctrl_skt != kNoSocket)
      ActiveSession().conn.ctrl_skt =
          CancelAndCloseSocket(ActiveSession(), ActiveSession().conn.ctrl_skt);
    ActiveSession().conn.connected = 0;
    if (window_ != plat::kNoWindow) plat::destroy_window(window_);
    handling_.reset();
    fs::current_path(old_dir_);
    fs::remove_all(local_);
    if (server_) server_->Stop();
  }
  // Answers the next message box with OK and returns what it said afterwards.
  void ExpectBox() {
    plat::ScriptedAnswer a;
    a.expect = "MessageBox";
    plat::script_push(a);
  }
  std::string LastBox() {
    const auto& seen = plat::script_seen();
    return seen.empty() ? std::string() : seen.back();
  }

  std::unique_ptr<RealFtpServer> server_;
  fs::path local_, remote_, old_dir_;
  plat::Hwnd window_ = plat::kNoWindow;
  std::optional<guitest::HandlingMainWindow> handling_;
};

TEST_F(CommandLineServers, ReceiveAndSendThroughAProfile) {
  std::ofstream(remote_ / "hello.txt", std::ios::binary) << "hello\r\nworld\r\n";
  fs::permissions(remote_ / "hello.txt", fs::perms::all);
  CommandLineAlone run;
  EXPECT_EQ(run.Run("bench:hello.txt"), kRunSucceeded);
  EXPECT_EQ(g_command_line_exit_status, 0);
  EXPECT_EQ(g_command_line_retries, 0);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "hello.txt"), "hello\r\nworld\r\n");  // binary by default
  ASSERT_NE(run.connection(), nullptr);
  EXPECT_EQ(run.connection()->session().conn.ctrl_skt, kNoSocket);

  EXPECT_EQ(RunCommandLine("bench:hello.txt local:" + (local_ / "text.txt").string() + " -ascii"),
            kRunSucceeded);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "text.txt"), "hello\nworld\n");

  std::ofstream(local_ / "up.bin", std::ios::binary) << "upload bytes";
  EXPECT_EQ(RunCommandLine("local:" + (local_ / "up.bin").string() + " bench:sent.bin"),
            kRunSucceeded);
  EXPECT_EQ(testfiles::ReadBytes(remote_ / "sent.bin"), "upload bytes");
  EXPECT_TRUE(plat::script_seen().empty());
}

TEST_F(CommandLineServers, FailuresShowABoxAndExitWithTheirStatus) {
  ExpectBox();
  CommandLineAlone run;
  EXPECT_EQ(run.Run("bench:/no/such/file"), kRunFailed);
  EXPECT_EQ(g_command_line_exit_status, kExitRemoteRefused);
  EXPECT_NE(LastBox().find("\nTransfer failed for /no/such/file from 127.0.0.1"), std::string::npos)
      << LastBox();
  EXPECT_NE(LastBox().find("MessageBox:KORVEL:"), std::string::npos);
  ASSERT_NE(run.connection(), nullptr);
  EXPECT_EQ(run.connection()->session().conn.ctrl_skt, kNoSocket);

  ExpectBox();
  ExpectBox();
  EXPECT_EQ(RunCommandLine("local:/no/such/local bench:x.bin"), kRunFailed);
  EXPECT_FALSE(fs::exists(remote_ / "x.bin"));
  bool open_box = false;
  for (const std::string& s : plat::script_seen())
    if (s.find("cannot open /no/such/local: No such file or directory") != std::string::npos)
      open_box = true;
  EXPECT_TRUE(open_box);

  plat::ScriptedAnswer ask;
  ask.expect = "DLG_INPUT";
  ask.press = plat::kIdCancel;
  plat::script_push(ask);
  EXPECT_EQ(RunCommandLine("-ASK"), kRunFailed);
  EXPECT_EQ(plat::script_pending(), 0u);

  // Nothing listens on port 1: the logon fails and the retries stay as the run set them.
  std::ofstream(g_program.settings.ini_path, std::ios::app) << "[closed]\nHOST=127.0.0.1\nPORT=1\n";
  ExpectBox();
  EXPECT_EQ(RunCommandLine("closed:x.bin"), kRunFailed);
  EXPECT_NE(LastBox().find("Connect failed to 127.0.0.1"), std::string::npos) << LastBox();
  EXPECT_EQ(g_command_line_retries, 3);

  ExpectBox();
  EXPECT_EQ(RunCommandLine("no-colon-here"), kRunFailed);
  EXPECT_NE(LastBox().find("Syntax: KORVEL host:full_path"), std::string::npos);
  ExpectBox();
  EXPECT_EQ(RunCommandLine("local: bench:x"), kRunFailed);
  EXPECT_NE(LastBox().find("Can't send file with no name\nSyntax:"), std::string::npos);
}

// Every byte as %XX, so the test also shows the escapes are decoded.
std::string Escaped(const std::string& text) {
  std::string out;
  char hex[4];
  for (unsigned char c : text) {
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += hex;
  }
  return out;
}

TEST_F(CommandLineServers, AnFtpUrlLogsOnWithItsUserAndPasswordAndNeverLogsThePassword) {
  std::ofstream(remote_ / "hello.txt", std::ios::binary) << "by url";
  fs::permissions(remote_ / "hello.txt", fs::perms::all);
  const std::string address = "ftp://" + Escaped(ftptest::kLocalUser) + ":" +
                              Escaped(ftptest::kLocalPassword) +
                              "@127.0.0.1:" + std::to_string(server_->port()) + "/hello.txt";
  EXPECT_EQ(RunCommandLine(address), kRunSucceeded);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "hello.txt"), "by url");
  bool masked = false;
  for (const std::string& line : g_program.log.lines) {
    EXPECT_EQ(line.find(ftptest::kLocalPassword), std::string::npos) << line;
    masked = masked || line == "PASS xxxxxx";
  }
  EXPECT_TRUE(masked);
  EXPECT_TRUE(plat::script_seen().empty());

  // Typed after -ask: the same logon, and the typed line does not stay in the prompt's buffer.
  fs::remove(local_ / "hello.txt");
  plat::ScriptedAnswer ask;
  ask.expect = "DLG_INPUT";
  ask.texts = {{input_ids::kEntry,
                "ftp://" + std::string(ftptest::kLocalUser) + ":" + ftptest::kLocalPassword +
                    "@127.0.0.1:" + std::to_string(server_->port()) + "/hello.txt"}};
  plat::script_push(ask);
  EXPECT_EQ(RunCommandLine("-ask"), kRunSucceeded);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "hello.txt"), "by url");
  EXPECT_EQ(input_text, "");
  for (const std::string& line : g_program.log.lines)
    EXPECT_EQ(line.find(ftptest::kLocalPassword), std::string::npos) << line;
  ask.texts = {{input_ids::kEntry, "ftp://joe:secret@127.0.0.1:1/x"}};  // nothing listens
  plat::script_push(ask);
  ExpectBox();
  EXPECT_EQ(RunCommandLine("-ask"), kRunFailed);
  EXPECT_EQ(input_text, "");

  // The password given is the one used: a wrong one fails the logon.
  ExpectBox();
  EXPECT_EQ(RunCommandLine("ftp://" + std::string(ftptest::kLocalUser) +
                           ":wrong@127.0.0.1:" + std::to_string(server_->port()) + "/hello.txt"),
            kRunFailed);
  EXPECT_NE(LastBox().find("Connect failed to 127.0.0.1"), std::string::npos) << LastBox();

  // user@host:path is refused before anything is sent.
  g_program.log = MessageLog{};
  ExpectBox();
  EXPECT_EQ(RunCommandLine("joe:secret@127.0.0.1:/hello.txt"), kRunFailed);
  EXPECT_NE(LastBox().find("ftp://user:password@host/path"), std::string::npos) << LastBox();
  for (const std::string& line : g_program.log.lines)
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// A URL's path is %-decoded before it is sent: "%20" is the blank in the server's name, and a
// decoded line break is refused before anything goes to the server.
TEST_F(CommandLineServers, AnFtpUrlPathIsDecodedAndALineBreakInItIsRefused) {
  fs::create_directories(remote_ / "my dir");
  std::ofstream(remote_ / "my dir" / "a file.txt", std::ios::binary) << "with blanks";
  fs::permissions(remote_ / "my dir", fs::perms::all);
  fs::permissions(remote_ / "my dir" / "a file.txt", fs::perms::all);
  const std::string base = "ftp://" + Escaped(ftptest::kLocalUser) + ":" +
                           Escaped(ftptest::kLocalPassword) +
                           "@127.0.0.1:" + std::to_string(server_->port()) + "/";
  EXPECT_EQ(RunCommandLine(base + "my%20dir/a%20file.txt"), kRunSucceeded);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "a file.txt"), "with blanks");

  g_program.log = MessageLog{};
  ExpectBox();
  EXPECT_EQ(RunCommandLine(base + "x%0D%0ADELE%20my%20dir/a%20file.txt"), kRunFailed);
  EXPECT_NE(LastBox().find("nothing was sent"), std::string::npos) << LastBox();
  EXPECT_TRUE(fs::exists(remote_ / "my dir" / "a file.txt"));
  for (const std::string& line : g_program.log.lines)
    EXPECT_EQ(line.find("DELE"), std::string::npos) << line;
}

TEST_F(CommandLineServers, Ipv6AddressesInUrlsAndProfiles) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  RealFtpServer v6(RealFtpServer::Kind::Vsftpd);
  v6.set_ipv6(true);
  std::string why;
  ASSERT_TRUE(v6.Start(why)) << why;
  const fs::path remote = v6.local_root();
  std::ofstream(remote / "six.txt", std::ios::binary) << "over ipv6";
  fs::permissions(remote / "six.txt", fs::perms::all);
  const std::string port = std::to_string(v6.port());
  // An ftp:// address with a bracketed literal and its port.
  const std::string url = "ftp://" + Escaped(ftptest::kLocalUser) + ":" +
                          Escaped(ftptest::kLocalPassword) + "@[::1]:" + port + "/six.txt";
  CommandLineAlone run;
  EXPECT_EQ(run.Run(url), kRunSucceeded) << LastBox();
  EXPECT_EQ(testfiles::ReadBytes(local_ / "six.txt"), "over ipv6");
  ASSERT_NE(run.connection(), nullptr);
  EXPECT_TRUE(run.connection()->session().last_connect_address.is_ipv6());
  // A profile whose host field is "[::1]:port": that port wins over the profile's 21.
  fs::remove(local_ / "six.txt");
  std::ofstream(g_program.settings.ini_path, std::ios::app)
      << "[six]\nHOST=[::1]:" << port << "\nPORT=21\nUID=" << ftptest::kLocalUser
      << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
  EXPECT_EQ(RunCommandLine("six:six.txt"), kRunSucceeded) << LastBox();
  EXPECT_EQ(testfiles::ReadBytes(local_ / "six.txt"), "over ipv6");
  v6.Stop();
}

// A directory stays open only on a screen (command_line_folder_desktop_test.cpp): here, offscreen
// or without a main window, nobody could use or close it, so the run ends with a failure.
TEST_F(CommandLineServers, ADirectoryWithoutAScreenEndsTheRunWithAMessage) {
  fs::create_directories(remote_ / "sub");
  std::ofstream(remote_ / "sub" / "inside.txt") << "x";
  fs::permissions(remote_ / "sub", fs::perms::all);
  fs::permissions(remote_ / "sub" / "inside.txt", fs::perms::all);
  window_ = CreateMainWindow(10, 10, 640, 480);
  ASSERT_NE(window_, plat::kNoWindow);
  handling_.emplace(window_);  // as its command 7654 runs it
  for (const bool with_window : {true, false}) {
    SCOPED_TRACE(with_window ? "offscreen main window" : "no main window");
    if (!with_window) {
      plat::destroy_window(window_);
      window_ = plat::kNoWindow;
      handling_.reset();
    }
    ResetCommandLineRetries();
    g_command_line_exit_status = 0;
    plat::script_clear_seen();
    ExpectBox();
    CommandLineAlone run;
    EXPECT_EQ(run.Run("bench:sub"), kRunFailed);
    EXPECT_EQ(g_command_line_exit_status, 1);
    EXPECT_EQ(LastBox(), std::string("MessageBox:KORVEL:sub") + kFolderWithoutWindowText);
    ASSERT_NE(run.connection(), nullptr);
    EXPECT_EQ(run.connection()->session().conn.ctrl_skt, kNoSocket);
    EXPECT_EQ(run.connection()->session().conn.connected, 0);
    EXPECT_FALSE(fs::exists(local_ / "sub"));
  }
}

}  // namespace
