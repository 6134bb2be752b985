// FTP over TLS against real servers on 127.0.0.1 (vsftpd with ssl_enable, require_ssl_reuse,
// force_local_logins_ssl and force_local_data_ssl; pure-ftpd with TLS required), TLS 1.2 and 1.3,
// explicit and implicit, passive and active, on 127.0.0.1 and ::1: logon, listing, binary and ASCII
// both ways with the bytes compared; refused, trusted and changed certificates; a server that dies
// mid-transfer; and a capture of the loopback traffic that holds neither the password nor the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftps.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "support/ipv6_loopback.h"
#include "support/loopback_capture.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"
#include "support/test_pki.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;
using ftptest::TlsOptions;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read | fs::perms::others_write);
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

// The scripted host, answering certificate questions from a queue (none queued: cancel).
class TlsHost : public ftptest::ScriptedHost {
 public:
  TrustAnswer AskTrustCertificate(const CertificateQuestion& q) override {
    questions.push_back(q);
    if (answers.empty()) return TrustAnswer::kCancel;
    const TrustAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void UpdateProgress(const ProgressFigures& figures) override {
    ScriptedHost::UpdateProgress(figures);
    if (on_progress) on_progress(figures.total);
  }
  std::vector<TrustAnswer> answers;
  std::vector<CertificateQuestion> questions;
  std::function<void(std::uint64_t)> on_progress;
};

// A TLS server, the test host installed, the program reset, a folder for local files.
class FtpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    pki_ = testpki::TestPki(&why);
    ASSERT_NE(pki_, nullptr) << why;
    testpki::UseTestCa(*pki_);
    ResetProgram();
    previous_host_ = g_program.host;
    g_program.host = &host_;
    g_program.settings.hash = 0;
    g_program.settings.bell = 0;
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    local_ = testdirs::NewDir("ftps");
  }
  void TearDown() override {
    Disconnect();
    g_program.host = previous_host_;
    if (server_) server_->Stop();
  }
  // False (the test skipped) when the server is not installed.
  bool StartServer(RealFtpServer::Kind kind, const TlsOptions& tls, bool ipv6 = false) {
    server_ = std::make_unique<RealFtpServer>(kind);
    server_->set_tls(tls);
    server_->set_ipv6(ipv6);
    std::string why;
    if (!server_->Available(why)) {
      skipped_ = why;
      return false;
    }
    EXPECT_TRUE(server_->Start(why)) << why;
    return true;
  }
  void UseProfile(int tls_mode, bool passive) {
    g_program.profile = SessionProfile{};
    g_program.profile.host = server_->host();
    g_program.profile.port = server_->port();
    g_program.profile.user = ftptest::kLocalUser;
    g_program.profile.password = ftptest::kLocalPassword;
    g_program.profile.timeout = 10;
    g_program.profile.passive = static_cast<std::int16_t>(passive);
    g_program.profile.tls_mode = static_cast<std::int16_t>(tls_mode);
  }
  bool Connect() {
    ctrl_ = LogonSocket(WithProgramConfig());
    ResetServerType(ActiveSession());
    return ctrl_ != kNoSocket;
  }
  void Disconnect() {
    if (ctrl_ != kNoSocket) CloseSessionSockets(ActiveSession());
    ctrl_ = kNoSocket;
  }

  const testpki::Pki* pki_ = nullptr;
  std::unique_ptr<RealFtpServer> server_;
  std::string skipped_;
  TlsHost host_;
  EngineHost* previous_host_ = nullptr;
  fs::path local_;
  Socket ctrl_ = kNoSocket;
};

struct ServerSetup {
  const char* name;
  RealFtpServer::Kind kind;
  TlsOptions::Mode mode;
  bool tls13;
  bool passive;
  bool ipv6 = false;  // the server on ::1: the certificate is checked for that address
};

class FtpsTransfers : public FtpsTest, public ::testing::WithParamInterface<ServerSetup> {};

const ServerSetup kSetups[] = {
    {"vsftpd_tls13_passive", RealFtpServer::Kind::Vsftpd, TlsOptions::Mode::Explicit, true, true},
    {"vsftpd_tls13_active", RealFtpServer::Kind::Vsftpd, TlsOptions::Mode::Explicit, true, false},
    {"vsftpd_tls12_passive", RealFtpServer::Kind::Vsftpd, TlsOptions::Mode::Explicit, false, true},
    {"vsftpd_tls12_active", RealFtpServer::Kind::Vsftpd, TlsOptions::Mode::Explicit, false, false},
    {"vsftpd_implicit_passive", RealFtpServer::Kind::Vsftpd, TlsOptions::Mode::Implicit, true,
     true},
    {"pureftpd_tls13_passive", RealFtpServer::Kind::PureFtpd, TlsOptions::Mode::Explicit, true,
     true},
    {"pureftpd_tls13_active", RealFtpServer::Kind::PureFtpd, TlsOptions::Mode::Explicit, true,
     false},
    {"pureftpd_tls12_passive", RealFtpServer::Kind::PureFtpd, TlsOptions::Mode::Explicit, false,
     true},
    {"vsftpd_ipv6_passive", RealFtpServer::Kind::Vsftpd, TlsOptions::Mode::Explicit, true, true,
     true},
};
INSTANTIATE_TEST_SUITE_P(Servers, FtpsTransfers, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return std::string(info.param.name); });

// Logon, listing and transfers both ways, every data connection under TLS; vsftpd refuses any
// data connection that does not resume the control connection's session, so its transfers
// passing prove the resumption.
TEST_P(FtpsTransfers, LogonListingAndTransfersBothWays) {
  const ServerSetup& s = GetParam();
  TlsOptions tls;
  tls.mode = s.mode;
  tls.allow_tls13 = s.tls13;
  if (s.ipv6) SKIP_WITHOUT_IPV6_LOOPBACK();
  if (!StartServer(s.kind, tls, s.ipv6)) GTEST_SKIP() << skipped_;
  UseProfile(s.mode == TlsOptions::Mode::Implicit ? kTlsImplicit : kTlsExplicitRequired, s.passive);
  ASSERT_TRUE(Connect()) << server_->log_text();
  EXPECT_TRUE(LogHas(s.tls13 ? "TLS: TLSv1.3, " : "TLS: TLSv1.2, "));
  EXPECT_TRUE(host_.questions.empty());
  const fs::path remote = server_->local_root();

  const std::string data = RandomBytes(3 * 1024 * 1024 + 17, 7);
  WriteAll(remote / "src.bin", data);
  const std::string got = (local_ / "got.bin").string();
  ASSERT_TRUE(RecvFile(ActiveSession(), "RETR src.bin", got, 'I').ok()) << server_->log_text();
  EXPECT_TRUE(ReadAll(got) == data);
  ASSERT_TRUE(SendFile(ActiveSession(), "STOR up.bin", got, 'I').ok()) << server_->log_text();
  EXPECT_TRUE(ReadAll(remote / "up.bin") == data);

  // ASCII: LF here, CR LF on the wire, LF again after the round trip.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of the text\n";
  const fs::path text_file = local_ / "text.txt";
  WriteAll(text_file, text);
  ASSERT_TRUE(SendFile(ActiveSession(), "STOR text.txt", text_file.string(), 'A').ok());
  const std::string back = (local_ / "back.txt").string();
  ASSERT_TRUE(RecvFile(ActiveSession(), "RETR text.txt", back, 'A').ok());
  EXPECT_TRUE(ReadAll(back) == text);

  const std::string listing = (local_ / "list.txt").string();
  ASSERT_TRUE(RecvFile(ActiveSession(), "LIST", listing, 'A').ok());
  EXPECT_NE(ReadAll(listing).find("src.bin"), std::string::npos);
  if (s.kind == RealFtpServer::Kind::Vsftpd)
    EXPECT_TRUE(LogHas("TLS data connection, session resumed"));
  EXPECT_EQ(ActiveSession().conn.data_skt, kNoSocket);
  EXPECT_EQ(ActiveSession().conn.busy, 0);
}

// Certificates that do not verify: refused unless the user says otherwise; trusted once, or
// always (then kept in the trust file, mode 0600, and never asked again); a certificate other
// than the one trusted before is asked about again, as changed.
TEST_F(FtpsTest, CertificatesRefusedTrustedAndChanged) {
  TlsOptions tls;
  tls.mode = TlsOptions::Mode::Explicit;
  tls.cert = testpki::Cert::SelfSigned;
  if (!StartServer(RealFtpServer::Kind::Vsftpd, tls)) GTEST_SKIP() << skipped_;
  UseProfile(kTlsExplicitRequired, true);
  fs::remove(TrustedCertificatesPath());

  EXPECT_FALSE(Connect());  // no answer queued: cancel
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].certificate.sha256, pki_->self_signed.sha256);
  EXPECT_EQ(host_.questions[0].certificate.reason, "self-signed certificate");
  EXPECT_EQ(host_.questions[0].host, "127.0.0.1");
  EXPECT_EQ(host_.questions[0].port, server_->port());
  EXPECT_TRUE(host_.questions[0].trusted_sha256.empty());
  EXPECT_TRUE(LogHas("certificate refused, so quitting"));

  host_.answers = {TrustAnswer::kOnce};
  ASSERT_TRUE(Connect());
  WriteAll(fs::path(server_->local_root()) / "f.txt", "trusted once\n");
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR f.txt", (local_ / "f.txt").string(), 'I').ok());
  Disconnect();
  EXPECT_FALSE(fs::exists(TrustedCertificatesPath()));

  host_.answers = {TrustAnswer::kAlways};
  ASSERT_TRUE(Connect());
  Disconnect();
  struct stat st {};
  ASSERT_EQ(::stat(TrustedCertificatesPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TrustedFingerprint("127.0.0.1", server_->port()), pki_->self_signed.sha256);
  host_.questions.clear();
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(host_.questions.empty());
  Disconnect();

  // Another certificate on the same host and port: a warning, and a question again.
  server_->Stop();
  tls.cert = testpki::Cert::Expired;
  server_->set_tls(tls);
  std::string why;
  ASSERT_TRUE(server_->Start(why)) << why;
  g_program.profile.port = server_->port();
  ASSERT_TRUE(TrustFingerprint("127.0.0.1", server_->port(), pki_->self_signed.sha256));
  EXPECT_FALSE(Connect());
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].trusted_sha256, pki_->self_signed.sha256);
  EXPECT_EQ(host_.questions[0].certificate.sha256, pki_->expired.sha256);
  EXPECT_EQ(host_.questions[0].certificate.reason, "certificate has expired");
  EXPECT_TRUE(LogHas("has CHANGED"));
}

// A certificate for another name fails for that reason; a server that refuses TLS is never
// logged on to in the clear when TLS is required.
TEST_F(FtpsTest, WrongNameAndPlainServerWhenTlsIsRequired) {
  TlsOptions tls;
  tls.mode = TlsOptions::Mode::Explicit;
  tls.cert = testpki::Cert::WrongName;
  if (!StartServer(RealFtpServer::Kind::Vsftpd, tls)) GTEST_SKIP() << skipped_;
  UseProfile(kTlsExplicitRequired, true);
  EXPECT_FALSE(Connect());
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].certificate.reason, "IP address mismatch");

  server_->Stop();
  server_->set_tls(TlsOptions{});  // plain: AUTH TLS is refused
  std::string why;
  ASSERT_TRUE(server_->Start(why)) << why;
  UseProfile(kTlsExplicitRequired, true);
  EXPECT_FALSE(Connect());
  EXPECT_FALSE(LogHas("PASS "));

  // "If offered" (the default of a new anonymous profile) logs on to the same server in the
  // clear, with the warning.
  UseProfile(kTlsExplicitIfOffered, true);
  EXPECT_TRUE(Connect());
  EXPECT_TRUE(LogHas("UNENCRYPTED"));
}

// The server's session process dies in the middle of a download: the TLS stream ends without
// close_notify, which is a failed receive (the old local file stays), not a short file.
TEST_F(FtpsTest, ServerGoneMidTransferIsAFailure) {
  TlsOptions tls;
  tls.mode = TlsOptions::Mode::Explicit;
  if (!StartServer(RealFtpServer::Kind::Vsftpd, tls)) GTEST_SKIP() << skipped_;
  UseProfile(kTlsExplicitRequired, true);
  ASSERT_TRUE(Connect());
  const std::string data = RandomBytes(64 * 1024 * 1024, 3);
  WriteAll(fs::path(server_->local_root()) / "big.bin", data);
  const fs::path got = local_ / "big.bin";
  WriteAll(got, "the old copy");
  // vsftpd's session processes are the server's children: its own (first) process stays.
  const std::string config =
      (fs::path(server_->local_root()).parent_path() / "vsftpd.conf").string();
  bool killed = false;
  host_.on_progress = [&](std::uint64_t total) {
    if (killed || total < 1024 * 1024) return;
    killed = true;
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string pid = e.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream cmd(e.path() / "cmdline");
      std::string line((std::istreambuf_iterator<char>(cmd)), {});
      std::ifstream stat_file(e.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
      const std::size_t close = stat.rfind(')');
      if (line.find(config) == std::string::npos || close == std::string::npos) continue;
      const int ppid = std::atoi(stat.c_str() + close + 4);  // ") S PPID"
      if (ppid != ::getpid()) ::kill(std::stoi(pid), SIGKILL);
    }
  };
  EXPECT_FALSE(RecvFile(ActiveSession(), "RETR big.bin", got.string(), 'I').ok());
  EXPECT_TRUE(killed);
  EXPECT_EQ(ReadAll(got), "the old copy");
  EXPECT_TRUE(LogHas("TLS receive failed: the connection was closed without a TLS close_notify"));
}

// What crosses the loopback during a logon and a transfer both ways: TLS records only, no
// password, no command, no byte of the file in the clear.
TEST_F(FtpsTest, CaptureHoldsNoPlainTextOfPasswordOrFile) {
  std::string why;
  if (!testcap::LoopbackCapture::Available(why)) GTEST_SKIP() << why;
  TlsOptions tls;
  tls.mode = TlsOptions::Mode::Explicit;
  if (!StartServer(RealFtpServer::Kind::Vsftpd, tls)) GTEST_SKIP() << skipped_;
  UseProfile(kTlsExplicitRequired, true);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "KORVEL-SECRET-LINE " + std::to_string(i) + "\n";
  WriteAll(fs::path(server_->local_root()) / "secret.txt", text);
  testcap::LoopbackCapture cap;
  ASSERT_TRUE(cap.Start(
      {{server_->port(), server_->port()}, {server_->pasv_min(), server_->pasv_max()}}, why))
      << why;
  ASSERT_TRUE(Connect());
  const std::string got = (local_ / "secret.txt").string();
  ASSERT_TRUE(RecvFile(ActiveSession(), "RETR secret.txt", got, 'I').ok());
  ASSERT_TRUE(SendFile(ActiveSession(), "STOR again.txt", got, 'I').ok());
  Disconnect();
  ASSERT_TRUE(cap.Stop(why)) << why;
  EXPECT_GT(cap.payload_bytes(), 2 * text.size());
  EXPECT_TRUE(cap.Contains("AUTH TLS"));  // the one command sent before TLS
  EXPECT_FALSE(cap.Contains(ftptest::kLocalPassword));
  EXPECT_FALSE(cap.Contains(ftptest::kLocalUser));
  EXPECT_FALSE(cap.Contains("KORVEL-SECRET-LINE"));
  EXPECT_FALSE(cap.Contains("RETR"));
}

}  // namespace
