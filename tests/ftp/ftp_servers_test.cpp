// Logon and the directory commands against real vsftpd and pure-ftpd on 127.0.0.1.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "support/ftp_test_fixture.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"

namespace fs = std::filesystem;

namespace ftptest {
namespace {

// Runs logon and the directory commands against real vsftpd and pure-ftpd processes, once as an
// anonymous and once as a local user. The fixture starts the server named by the test parameter,
// and LogOn fills the profile and puts the control socket in the active session, where the later
// commands find it. Results are checked twice, by the server's answer and by looking at the same
// folder on the local disk. A second, smaller fixture covers a wrong password, where no session
// may be left connected.
struct Account {
  const char* name;
  bool anonymous;
};

class FtpServersTest
    : public FtpTest,
      public ::testing::WithParamInterface<std::tuple<RealFtpServer::Kind, Account>> {
 protected:
  // A server that isn't available skips the test instead of failing it. TearDown still runs after
  // a skip, so it has to cope with a session that never connected.
  void SetUp() override {
    FtpTest::SetUp();
    server_ = std::make_unique<RealFtpServer>(std::get<0>(GetParam()));
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
  }
  // QUIT goes out while the server is still running, and only if there is a control socket; the
  // server itself is released last.
  void TearDown() override {
    if (ActiveSession().conn.ctrl_skt != kNoSocket) SendCommandReply(ActiveSession(), "QUIT");
    FtpTest::TearDown();
    server_.reset();
  }

  bool anonymous() const { return std::get<1>(GetParam()).anonymous; }
  // Where the account may write, as the server and as the local disk see it.
  std::string RemoteDir() const { return anonymous() ? server_->anon_remote_dir() : "."; }
  // Must name the same folder as RemoteDir: for the local user the login directory "." is
  // local_root() on disk.
  std::string LocalDir() const { return anonymous() ? server_->anon_dir() : server_->local_root(); }

  // The profile has to be complete before WithProgramConfig hands the session over. A failed logon
  // stores kNoSocket, which also keeps TearDown from sending QUIT.
  Socket LogOn() {
    g_program.profile.name = "test";
    g_program.profile.host = "127.0.0.1";
    g_program.profile.port = server_->port();
    g_program.profile.user = anonymous() ? "anonymous" : kLocalUser;
    g_program.profile.password = anonymous() ? "korvel@example.org" : kLocalPassword;
    g_program.profile.timeout = 20;
    Socket s = LogonSocket(WithProgramConfig());
    ActiveSession().conn.ctrl_skt = s;
    return s;
  }

  std::unique_ptr<RealFtpServer> server_;
};

// The steps build on each other: the folder made first is entered, left, then removed, so a
// failure early on tends to bring more after it.
TEST_P(FtpServersTest, LogonAndDirectoryCommands) {
  Socket s = LogOn();
  ASSERT_NE(s, kNoSocket) << LogText() << server_->log_text();
  EXPECT_EQ(ActiveSession().conn.connected, 1);
  // pure-ftpd takes anonymous users at USER (230); the others ask for the password.
  const bool pure_anonymous =
      anonymous() && std::get<0>(GetParam()) == RealFtpServer::Kind::PureFtpd;
  // The log shows PASS with a masked password, and only where the server asked for one. The next
  // check makes sure that the real password is nowhere in the log.
  EXPECT_EQ(LogHas("PASS xxxxxx"), !pure_anonymous) << LogText();
  EXPECT_FALSE(LogContains(anonymous() ? "korvel@example.org" : kLocalPassword)) << LogText();

  // Start from the writable folder, whatever the login directory is.
  ASSERT_TRUE(ChangeRemoteDir(ActiveSession(), RemoteDir()).ok()) << LogText();
  ASSERT_EQ(PrintRemoteDir(ActiveSession()).ok(), true) << LogText();
  // The whole 257 line is kept, so that after going down and back up the same line proves the
  // return to the starting folder.
  const std::string base = ActiveSession().conn.reply_line;
  EXPECT_EQ(ActiveSession().conn.reply_code, 257);

  EXPECT_TRUE(MakeRemoteDir(ActiveSession(), "korvel dir").ok()) << LogText();
  EXPECT_TRUE(fs::is_directory(LocalDir() + "/korvel dir"));
  const Result again = MakeRemoteDir(ActiveSession(), "korvel dir");  // there: 550, no fallback
  EXPECT_EQ(again.kind(), ResultKind::kServerReply);
  EXPECT_EQ(again.reply_code() / 100, 5);

  EXPECT_TRUE(ChangeRemoteDir(ActiveSession(), "korvel dir").ok()) << LogText();
  ASSERT_EQ(PrintRemoteDir(ActiveSession()).ok(), true);
  // Only the folder name is looked for, since the path before it depends on the server and the
  // account.
  EXPECT_NE(ActiveSession().conn.reply_line.find("korvel dir"), std::string::npos)
      << ActiveSession().conn.reply_line;
  EXPECT_TRUE(ChangeRemoteDir(ActiveSession(), "..").ok()) << LogText();  // CDUP
  ASSERT_EQ(PrintRemoteDir(ActiveSession()).ok(), true);
  EXPECT_EQ(ActiveSession().conn.reply_line, base);
  const Result no_dir = ChangeRemoteDir(ActiveSession(), "no such dir");
  EXPECT_EQ(no_dir.kind(), ResultKind::kServerReply);
  EXPECT_EQ(no_dir.reply_code() / 100, 5);

  // pure-ftpd never lets anonymous users remove anything; that refusal is the server's and is
  // checked as such.
  const Result removed = RemoveRemoteDir(ActiveSession(), "korvel dir");
  EXPECT_EQ(removed.kind(), pure_anonymous ? ResultKind::kServerReply : ResultKind::kOk)
      << LogText();
  // The disk must agree with the answer: after a refusal the folder is still there, after a
  // success it is gone.
  EXPECT_EQ(fs::exists(LocalDir() + "/korvel dir"), pure_anonymous);

  // A file put there by the local side, deleted through FTP.
  const std::string file = LocalDir() + "/gone.txt";
  { std::ofstream(file) << "bytes\n"; }
  fs::permissions(file, fs::perms::all);
  EXPECT_EQ(DeleteRemoteFile(ActiveSession(), "gone.txt").kind(),
            pure_anonymous ? ResultKind::kServerReply : ResultKind::kOk)
      << LogText();
  EXPECT_EQ(fs::exists(file), pure_anonymous);
  // Refused for each account, though for different reasons: the file is already gone, or pure-ftpd
  // still won't let an anonymous user delete it.
  EXPECT_EQ(DeleteRemoteFile(ActiveSession(), "gone.txt").kind(), ResultKind::kServerReply);

  // Typed commands and the refusal of a smuggled second command.
  EXPECT_TRUE(SendQuote(ActiveSession(), "NOOP").ok());
  // CR LF ends an FTP command, so this text would reach the server as two. It is turned down
  // before sending, hence kNotStarted and not a server reply.
  EXPECT_EQ(SendQuote(ActiveSession(), "MKD x\r\nMKD y").kind(), ResultKind::kNotStarted);
  EXPECT_FALSE(fs::exists(LocalDir() + "/y"));
  EXPECT_TRUE(SendQuote(ActiveSession(), "NOOP").ok());  // the channel is still in step
}

class FtpServersRefusalTest : public FtpTest,
                              public ::testing::WithParamInterface<RealFtpServer::Kind> {};

TEST_P(FtpServersRefusalTest, WrongPasswordIsALogonFailure) {
  RealFtpServer server(GetParam());
  std::string why;
  if (!server.Available(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(server.Start(why)) << why;
  g_program.profile.host = "127.0.0.1";
  g_program.profile.port = server.port();
  g_program.profile.user = kLocalUser;
  g_program.profile.password = "wrong-password";
  g_program.profile.timeout = 20;
  // Logon gives the Result itself, where LogonSocket gives a socket, so the server's 530 can be
  // checked.
  const Result logon = Logon(WithProgramConfig());
  EXPECT_EQ(logon.kind(), ResultKind::kServerReply) << logon.Message();
  EXPECT_EQ(logon.reply_code(), 530);
  EXPECT_TRUE(LogHas("logon failure, so quitting")) << LogText();
  EXPECT_EQ(ActiveSession().conn.connected, 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpServersRefusalTest,
                         ::testing::Values(RealFtpServer::Kind::Vsftpd,
                                           RealFtpServer::Kind::PureFtpd),
                         [](const ::testing::TestParamInfo<RealFtpServer::Kind>& info) {
                           return std::string(
                               info.param == RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pureftpd");
                         });

// Gives names such as vsftpd_anonymous. The hyphen of pure-ftpd is dropped because GoogleTest
// doesn't accept it in a test name.
std::string Name(const ::testing::TestParamInfo<FtpServersTest::ParamType>& info) {
  std::string server =
      std::get<0>(info.param) == RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pureftpd";
  return server + "_" + std::get<1>(info.param).name;
}

// Two servers times two accounts make four runs. Combine yields tuples in this order, which must
// match the fixture's parameter type: server kind first, then account.
INSTANTIATE_TEST_SUITE_P(Servers, FtpServersTest,
                         ::testing::Combine(::testing::Values(RealFtpServer::Kind::Vsftpd,
                                                              RealFtpServer::Kind::PureFtpd),
                                            ::testing::Values(Account{"anonymous", true},
                                                              Account{"local", false})),
                         Name);

}  // namespace
}  // namespace ftptest
