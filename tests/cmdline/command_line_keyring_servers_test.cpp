// A command-line transfer that names a saved profile logs on with the password the profile keeps,
// wherever it keeps it: in a real Secret Service (gnome-keyring-daemon on a private session bus
// of this test process), or in the settings file's stored form; the firewall's password the
// same way. Receives from vsftpd on 127.0.0.1; the firewall is a scripted server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cmdline/command_line.h"
#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/firewall_settings.h"
#include "engine/session/session_profile.h"
#include "gui/app/profile_passwords.h"
#include "platform/qt/dialog.h"
#include "platform/qt/keyring.h"
#include "support/private_keyring.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/scripted_ftp_server.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

keyringtest::PrivateKeyring* g_keyring = nullptr;

class CommandLineKeyring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_keyring = new keyringtest::PrivateKeyring;
    std::string error;
    if (!g_keyring->Start(error)) start_error_ = error;
  }
  static void TearDownTestSuite() {
    delete g_keyring;
    g_keyring = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(start_error_.empty()) << start_error_;
    ResetProgram();
    ResetCommandLineRetries();
    g_program.profile = SessionProfile{};
    g_program.profile.timeout = 10;
    g_program.profile.passive = 1;
    local_ = testdirs::NewDir("cmdline-keyring");
    old_dir_ = fs::current_path();
    fs::current_path(local_);
    g_program.UseIniFile((local_ / "KORVEL.INI").string());
    UseKeyringForProfilePasswords();
    ASSERT_TRUE(plat::keyring_available()) << g_keyring->log_text();
    plat::script_clear();
    plat::script_clear_seen();
  }
  void TearDown() override {
    for (const char* name : {"bench", "127.0.0.1", "fwsite", kFirewallSection})
      plat::keyring_remove_profile(name);
    SetProfilePasswordStore({});
    if (ActiveSession().conn.ctrl_skt != kNoSocket)
      ActiveSession().conn.ctrl_skt =
          CancelAndCloseSocket(ActiveSession(), ActiveSession().conn.ctrl_skt);
    ActiveSession().conn.connected = 0;
    fs::current_path(old_dir_);
    if (server_) server_->Stop();
    plat::script_clear();
  }
  bool StartServer() {
    server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    std::string why;
    if (!server_->Available(why)) {
      skipped_ = why;
      return false;
    }
    EXPECT_TRUE(server_->Start(why)) << why;
    const fs::path root = server_->local_root();
    std::ofstream(root / "hello.txt", std::ios::binary) << "kept safe";
    fs::permissions(root / "hello.txt", fs::perms::all);
    return true;
  }
  static std::string LastBox() {
    const auto& seen = plat::script_seen();
    return seen.empty() ? std::string() : seen.back();
  }
  // How many items the keyring holds for the profile.
  static bool InKeyring(const std::string& profile) {
    std::string out;
    g_keyring->SecretTool({"search", "--all", "application", "korvel", "profile", profile}, "",
                          &out);
    return out.find("secret = ") != std::string::npos;
  }

  static std::string start_error_;
  std::unique_ptr<RealFtpServer> server_;
  fs::path local_, old_dir_;
  std::string skipped_;
};
std::string CommandLineKeyring::start_error_;

// Wherever the profile keeps its password, the run logs on with it; the file never holds it
// when the keyring does.
TEST_F(CommandLineKeyring, AProfilesPasswordComesFromWhereTheProfileKeepsIt) {
  if (!StartServer()) GTEST_SKIP() << skipped_;
  const std::string port = std::to_string(server_->port());
  struct Case {
    const char* what;
    const char* section;  // the profile's name
    bool keyring;         // saved through the program, so into the keyring
    bool host_key;        // the section has a "HOST" key
    const char* named;    // the host part of the command line
  } cases[] = {
      {"saved in the keyring", "bench", true, true, "bench"},
      {"saved in the keyring, named in other letters", "bench", true, true, "BENCH"},
      {"stored encoded in the file", "bench", false, true, "bench"},
      {"a section without HOST, its name the host", "127.0.0.1", false, false, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::keyring_remove_profile(c.section);
    fs::remove(g_program.settings.ini_path);
    if (c.keyring) {
      SessionProfile p;
      p.name = c.section;
      p.host = "127.0.0.1";
      p.user = ftptest::kLocalUser;
      p.password = ftptest::kLocalPassword;
      p.password_stored = 1;
      p.port = server_->port();
      ASSERT_TRUE(SaveProfile(g_program.store, p));
      ASSERT_TRUE(InKeyring(c.section));
      ASSERT_EQ(testfiles::ReadBytes(g_program.settings.ini_path).find("PWD="), std::string::npos);
    } else {
      std::ofstream(g_program.settings.ini_path)
          << "[" << c.section << "]\n"
          << (c.host_key ? "HOST=127.0.0.1\n" : "") << "PORT=" << port
          << "\nUID=" << ftptest::kLocalUser
          << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
    }
    fs::remove(local_ / "hello.txt");
    g_program.profile.password.clear();
    ASSERT_EQ(RunCommandLine(std::string(c.named) + ":hello.txt"), kRunSucceeded) << LastBox();
    EXPECT_EQ(testfiles::ReadBytes(local_ / "hello.txt"), "kept safe");
    EXPECT_EQ(g_program.profile.user, ftptest::kLocalUser);
  }
}

// Through the firewall: the firewall's own password and the profile's both come from the
// keyring, each sent where it belongs.
TEST_F(CommandLineKeyring, TheFirewallPasswordComesFromTheKeyringToo) {
  ftptest::ScriptedFtpServer firewall;
  firewall.Reply("220 firewall ready")
      .Expect("USER carol")
      .Reply("331 password for the firewall")
      .Expect("PASS gate pass")
      .Reply("230 through")
      .Expect("USER alice@ftp.example.org")
      .Reply("331 password for alice")
      .Expect("PASS s3cret pass")
      .Reply("530 that is all this test needed");
  firewall.Start();

  SessionProfile p;
  p.name = "fwsite";
  p.host = "ftp.example.org";
  p.user = "alice";
  p.password = "s3cret pass";
  p.password_stored = 1;
  p.use_firewall = 1;
  p.firewall_type = 1;
  ASSERT_TRUE(SaveProfile(g_program.store, p));
  FirewallSettings fw;
  fw.host = "127.0.0.1";
  fw.user = "carol";
  fw.port = firewall.port();
  fw.type = 1;  // USER after logon
  ASSERT_TRUE(SaveFirewallSettings(g_program.store, fw, "gate pass", true));
  ASSERT_TRUE(InKeyring("fwsite"));
  ASSERT_TRUE(InKeyring(kFirewallSection));
  const std::string file = testfiles::ReadBytes(g_program.settings.ini_path);
  ASSERT_EQ(file.find("PWD="), std::string::npos) << file;

  plat::ScriptedAnswer box;
  box.expect = "MessageBox";
  plat::script_push(box);
  EXPECT_EQ(RunCommandLine("fwsite:hello.txt"), kRunFailed);
  EXPECT_TRUE(firewall.WaitDone(5000));
  EXPECT_EQ(firewall.failure(), "") << ::testing::PrintToString(firewall.received());
  EXPECT_NE(LastBox().find("Connect failed to ftp.example.org"), std::string::npos) << LastBox();
}

}  // namespace
