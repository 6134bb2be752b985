// The SYST and HELP probe against real servers on 127.0.0.1 (vsftpd and pure-ftpd): the type they
// are recognised as, the commands their HELP reply offers, and a control connection still in step
// afterwards (the whole HELP reply was read).
#include <gtest/gtest.h>

#include <memory>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"

namespace {

using ftptest::RealFtpServer;

bool LogHas(const std::string& line) {
  for (const std::string& l : g_program.log.lines)
    if (l == line) return true;
  return false;
}

class ProbeServers : public testing::TestWithParam<RealFtpServer::Kind> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(GetParam());
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
    ResetProgram();
    g_program.profile = SessionProfile{};
    g_program.profile.host = "127.0.0.1";
    g_program.profile.port = server_->port();
    g_program.profile.user = ftptest::kLocalUser;
    g_program.profile.password = ftptest::kLocalPassword;
    g_program.profile.timeout = 10;
    ctrl_ = LogonSocket(WithProgramConfig());
    ASSERT_NE(ctrl_, kNoSocket) << server_->log_text();
    ActiveSession().conn.ctrl_skt = ctrl_;
  }
  void TearDown() override {
    if (ctrl_ != kNoSocket) CancelAndCloseSocket(ActiveSession(), ctrl_);
    ActiveSession().conn.ctrl_skt = kNoSocket;
    ActiveSession().conn.connected = 0;
    if (server_) server_->Stop();
  }
  std::unique_ptr<RealFtpServer> server_;
  Socket ctrl_ = kNoSocket;
};

TEST_P(ProbeServers, RecognisesUnixAndReadsTheWholeHelpReply) {
  EXPECT_EQ(g_program.profile.host_type, host::kAuto);  // neither greeting names a known keyword
  EXPECT_EQ(ActiveSession().caps.probed, 0);
  ProbeRemoteHost(ActiveSession());
  EXPECT_EQ(HostTypeInForce(ActiveSession()), host::kUnix);
  EXPECT_EQ(g_program.profile.host_type, host::kAuto) << "the profile learns nothing";
  EXPECT_TRUE(LogHas("Host type (2): UNIX (standard)"));
  EXPECT_EQ(ActiveSession().caps.probed, 1);
  // vsftpd's HELP lists every command it has; pure-ftpd's lists only its SITE commands, which
  // is no list of the base commands, so the standard set stays.
  EXPECT_EQ(ActiveSession().caps.can_mkd + ActiveSession().caps.can_rmd +
                ActiveSession().caps.can_rename + ActiveSession().caps.can_delete,
            4);
  // Nothing of the HELP reply is left over for the next command.
  EXPECT_EQ(PrintRemoteDir(ActiveSession()).ok(), true);
  EXPECT_EQ(ActiveSession().conn.reply_code, 257) << ActiveSession().conn.reply_line;
}

INSTANTIATE_TEST_SUITE_P(Servers, ProbeServers,
                         testing::Values(RealFtpServer::Kind::Vsftpd,
                                         RealFtpServer::Kind::PureFtpd),
                         [](const auto& info) {
                           return std::string(
                               info.param == RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pureftpd");
                         });

}  // namespace
