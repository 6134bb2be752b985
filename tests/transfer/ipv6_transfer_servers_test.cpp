// Logon, FEAT, a listing and transfers both ways against real vsftpd and pure-ftpd on 127.0.0.1
// and ::1, passive (EPSV) and active (EPRT), byte-exact, and the keep-alive's NOOP.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/keep_alive.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "support/ipv6_loopback.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

// Each case takes one Param, starts its server, points the global program profile at it, then logs
// on once and reuses that single control connection for an upload, a download, a listing and a
// NOOP. Results are judged from three sides: the files on disk, the state of the active session,
// and the lines in the program's log. SetUp therefore has to reset the program before it fills in
// the profile, and the logon in the test body reads what SetUp left there.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Matches only at the start of a line, since rfind with position 0 tries no later place. It
// searches the whole log, so a hit says that a line exists, not when it was written.
bool LogStarts(const std::string& prefix) {
  for (const std::string& line : g_program.log.lines)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

struct Param {
  RealFtpServer::Kind kind;
  bool ipv6;
  bool passive;
};

// Builds the suffix of the test name, such as "vsftpd_ipv6_passive". All three fields go in
// because gtest needs the names within a suite to be unique.
std::string Name(const ::testing::TestParamInfo<Param>& info) {
  return std::string(info.param.kind == RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pureftpd") +
         (info.param.ipv6 ? "_ipv6" : "_ipv4") + (info.param.passive ? "_passive" : "_active");
}

class AddressFamilyServers : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    // A skip here leaves server_ null and local_ empty. gtest still runs TearDown after a skip,
    // which is why both are tested there.
    if (GetParam().ipv6) SKIP_WITHOUT_IPV6_LOOPBACK();
    server_ = std::make_unique<RealFtpServer>(GetParam().kind);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    // The family is chosen before Start; host and port are read only once the server runs.
    server_->set_ipv6(GetParam().ipv6);
    ASSERT_TRUE(server_->Start(why)) << why;
    ResetProgram();
    g_program.settings.hash = 0;
    g_program.settings.bell = 0;
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.profile = SessionProfile{};
    g_program.profile.host = server_->host();
    g_program.profile.port = server_->port();
    g_program.profile.user = ftptest::kLocalUser;
    g_program.profile.password = ftptest::kLocalPassword;
    g_program.profile.timeout = 10;
    g_program.profile.passive = GetParam().passive;
    local_ = testdirs::NewDir("family");
    fs::create_directories(local_);
  }
  void TearDown() override {
    CloseSessionSockets(ActiveSession(), false);
    if (!local_.empty()) fs::remove_all(local_);
    if (server_) server_->Stop();
  }

  std::unique_ptr<RealFtpServer> server_;
  fs::path local_;
};

TEST_P(AddressFamilyServers, LogonListingAndTransfersBothWays) {
  const Param& p = GetParam();
  Socket s = LogonSocket(WithProgramConfig());
  ASSERT_NE(s, kNoSocket) << server_->log_text();
  EXPECT_EQ(ActiveSession().last_connect_address.is_ipv6(), p.ipv6);
  // Both list the extended commands; pure-ftpd lists MLST and UTF8 too.
  EXPECT_TRUE(ActiveSession().caps.features.listed);
  EXPECT_TRUE(ActiveSession().caps.features.Has("EPSV"));
  EXPECT_TRUE(ActiveSession().caps.features.Has("EPRT"));
  const bool pure = p.kind == RealFtpServer::Kind::PureFtpd;
  // Checked as an equality, so vsftpd listing MLST would fail just as pure-ftpd leaving it out
  // would.
  EXPECT_EQ(ActiveSession().caps.features.Has("MLST"), pure);
  EXPECT_EQ(LogStarts("OPTS UTF8 ON"), ActiveSession().caps.features.Has("UTF8"));

  std::mt19937 rng(7);
  // 1048579 bytes, an odd length, so a copy in blocks of any even size ends with a partial block.
  // The fixed seed above gives the same bytes on each run.
  std::string data(1024 * 1024 + 3, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  // The temporary stream closes at the end of this statement, so the file is complete before
  // SendFile opens it.
  std::ofstream(local_ / "up.bin", std::ios::binary) << data;
  ASSERT_TRUE(SendFile(ActiveSession(), "STOR up.bin", (local_ / "up.bin").string(), 'I').ok())
      << server_->log_text();
  // Compared inside EXPECT_TRUE so that a mismatch does not print a megabyte of binary data.
  EXPECT_TRUE(ReadAll(fs::path(server_->local_root()) / "up.bin") == data);
  ASSERT_TRUE(RecvFile(ActiveSession(), "RETR up.bin", (local_ / "down.bin").string(), 'I').ok());
  EXPECT_TRUE(ReadAll(local_ / "down.bin") == data);
  // A listing takes the same receive path as a file, but with type 'A' instead of 'I'.
  ASSERT_TRUE(RecvFile(ActiveSession(), "LIST", (local_ / "list.txt").string(), 'A').ok());
  EXPECT_NE(ReadAll(local_ / "list.txt").find("up.bin"), std::string::npos);

  // The extended commands went out and the old ones did not.
  if (p.passive) {
    EXPECT_TRUE(LogStarts("EPSV"));
    EXPECT_FALSE(LogStarts("PASV"));
  } else {
    // The prefix stops before the port, which differs from run to run.
    EXPECT_TRUE(LogStarts(p.ipv6 ? "EPRT |2|::1|" : "EPRT |1|127.0.0.1|"));
    EXPECT_FALSE(LogStarts("PORT "));
  }
  // After three transfers neither a data socket nor a listening one may be left open.
  EXPECT_EQ(ActiveSession().conn.data_skt, kNoSocket);
  EXPECT_EQ(ActiveSession().conn.listen_skt, kNoSocket);
  // The keep-alive's NOOP keeps the connection: vsftpd "200 NOOP ok.", pure-ftpd "200 Zzz...".
  EXPECT_EQ(SendKeepAlive(ActiveSession()), IdleState::kAlive);
  EXPECT_EQ(ActiveSession().conn.reply_code, 200);
  EXPECT_EQ(ActiveSession().conn.connected, 1);
  SendCommandReply(ActiveSession(), "QUIT");
}

INSTANTIATE_TEST_SUITE_P(Servers, AddressFamilyServers,
                         ::testing::Values(Param{RealFtpServer::Kind::Vsftpd, false, true},
                                           Param{RealFtpServer::Kind::Vsftpd, false, false},
                                           Param{RealFtpServer::Kind::Vsftpd, true, true},
                                           Param{RealFtpServer::Kind::Vsftpd, true, false},
                                           Param{RealFtpServer::Kind::PureFtpd, false, true},
                                           Param{RealFtpServer::Kind::PureFtpd, false, false},
                                           Param{RealFtpServer::Kind::PureFtpd, true, true},
                                           Param{RealFtpServer::Kind::PureFtpd, true, false}),
                         Name);

}  // namespace
