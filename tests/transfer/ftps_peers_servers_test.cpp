// The TLS set-ups of the real-server launcher, proved with real TLS clients, not with
// KORVEL's own code: each vsftpd and pure-ftpd variant takes a logon, a listing and a download
// (curl) and an upload (lftp; not to vsftpd under TLS 1.3, see below) under TLS with the test CA,
// speaks the TLS version it was set up for, and refuses a plain logon; the test certificates
// verify, or fail, as their names say.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/real_ftp_servers.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/test_pki.h"

namespace fs = std::filesystem;

namespace ftptest {
namespace {

constexpr int kCurlTlsConnectError = 35;
constexpr int kCurlPeerCertificate = 60;

struct PeerRun {
  int status = -1;
  std::string out;  // standard output (a listing)
  std::string log;  // standard error, with -v the TLS lines
};

// The server's first reply line after curl sent `command`, from curl's -v log ("> CMD" for what
// it sent, "< 200 ..." for what it got); "" when it never sent it.
std::string ReplyTo(const std::string& log, const std::string& command) {
  std::size_t at = log.find("> " + command + "\r\n");
  if (at == std::string::npos) at = log.find("> " + command + "\n");
  if (at == std::string::npos) return {};
  std::size_t reply = log.find("\n< ", at);
  if (reply == std::string::npos) return {};
  reply += 3;
  return log.substr(reply, log.find_first_of("\r\n", reply) - reply);
}

std::string RandomBytes(std::size_t n) {
  std::mt19937 rng(std::random_device{}());
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

class FtpsPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    pki_ = testpki::TestPki(&why);
    ASSERT_NE(pki_, nullptr) << why;
    dir_ = testdirs::NewDir("ftps-peer");
  }

  bool StartServer(RealFtpServer::Kind kind, const TlsOptions& tls, bool ipv6 = false) {
    server_ = std::make_unique<RealFtpServer>(kind);
    server_->set_tls(tls);
    server_->set_ipv6(ipv6);
    std::string why;
    if (!server_->Available(why)) {
      skipped_ = why;
      return false;
    }
    const bool started = server_->Start(why);
    EXPECT_TRUE(started) << why;
    return started;
  }

  // curl with the test CA as its only trust and `args` (Debian's curl names its own CA file,
  // so SSL_CERT_FILE does not reach it: --cacert does).
  PeerRun Curl(std::vector<std::string> args) {
    PeerRun r;
    testproc::Spawn s;
    s.argv = {"curl", "-sS", "-v", "--max-time", "20", "--cacert", pki_->ca_cert};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.log_path = (dir_ / ("curl-" + std::to_string(++runs_) + ".log")).string();
    r.status = testproc::Run(s, "", &r.out);
    r.log = testfiles::ReadBytes(s.log_path);
    return r;
  }

  // lftp (GnuTLS) sends the files, so both peers are shown at work.
  PeerRun LftpPut(bool implicit, const fs::path& local, const std::string& remote) {
    PeerRun r;
    testproc::Spawn s;
    s.argv = {"lftp", "-c",
              "set cmd:fail-exit yes; set net:max-retries 1; set net:timeout 20; "
              "set ssl:ca-file " +
                  pki_->ca_cert +
                  "; set ssl:check-hostname yes; "
                  "set ftp:ssl-force yes; set ftp:ssl-protect-data yes; open -u " +
                  std::string(kLocalUser) + "," + kLocalPassword + " " + Url(implicit, "") +
                  "; put " + local.string() + " -o " + remote};
    s.log_path = (dir_ / ("lftp-" + std::to_string(++runs_) + ".log")).string();
    r.status = testproc::Run(s, "", &r.out);
    r.log = testfiles::ReadBytes(s.log_path);
    return r;
  }

  std::string Url(bool implicit, const std::string& path = "/") const {
    return std::string(implicit ? "ftps" : "ftp") + "://" +
           (server_->ipv6() ? "[::1]" : "127.0.0.1") + ":" + std::to_string(server_->port()) + path;
  }
  std::vector<std::string> AsTestUser(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--user", std::string(kLocalUser) + ":" + kLocalPassword});
    return args;
  }

  const testpki::Pki* pki_ = nullptr;
  fs::path dir_;
  std::unique_ptr<RealFtpServer> server_;
  std::string skipped_;
  int runs_ = 0;
};

struct Variant {
  const char* label;
  RealFtpServer::Kind kind;
  TlsOptions::Mode mode;
  bool tls13;
  bool ipv6 = false;
};

using Kind = RealFtpServer::Kind;
using Mode = TlsOptions::Mode;
const Variant kVariants[] = {
    {"vsftpd explicit TLS 1.3", Kind::Vsftpd, Mode::Explicit, true},
    {"vsftpd explicit TLS 1.2", Kind::Vsftpd, Mode::Explicit, false},
    {"vsftpd implicit TLS 1.3", Kind::Vsftpd, Mode::Implicit, true},
    {"vsftpd implicit TLS 1.2", Kind::Vsftpd, Mode::Implicit, false},
    {"vsftpd explicit TLS 1.2 over IPv6", Kind::Vsftpd, Mode::Explicit, false, true},
    {"pure-ftpd explicit TLS 1.3", Kind::PureFtpd, Mode::Explicit, true},
    {"pure-ftpd explicit TLS 1.2", Kind::PureFtpd, Mode::Explicit, false},
    {"pure-ftpd explicit TLS 1.3 over IPv6", Kind::PureFtpd, Mode::Explicit, true, true},
};

class FtpsServerVariant : public FtpsPeers, public ::testing::WithParamInterface<Variant> {};

TEST_P(FtpsServerVariant, ServesTheTestUserUnderTlsAndRefusesAPlainLogon) {
  const std::string payload = RandomBytes(3 * 1024 * 1024 + 17);
  const Variant& v = GetParam();
  TlsOptions tls;
  tls.mode = v.mode;
  tls.allow_tls13 = v.tls13;
  if (!StartServer(v.kind, tls, v.ipv6)) {
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    return;
  }
  const bool implicit = v.mode == TlsOptions::Mode::Implicit;
  // Explicit: AUTH TLS demanded (--ssl-reqd); implicit: ftps:// (TLS from the first byte).
  const std::vector<std::string> tls_flag =
      implicit ? std::vector<std::string>{} : std::vector<std::string>{"--ssl-reqd"};
  auto with_tls = [&](std::vector<std::string> args) {
    args.insert(args.begin(), tls_flag.begin(), tls_flag.end());
    return AsTestUser(args);
  };
  const fs::path served = fs::path(server_->local_root()) / "served.bin";
  testfiles::WriteBytes(served, payload);
  GiveToTestUser(served.string());

  PeerRun list = Curl(with_tls({Url(implicit)}));
  ASSERT_EQ(list.status, 0) << list.log << server_->log_text();
  EXPECT_NE(list.out.find("served.bin"), std::string::npos) << list.out;
  const std::string version = v.tls13 ? "TLSv1.3" : "TLSv1.2";
  EXPECT_NE(list.log.find("SSL connection using " + version), std::string::npos) << list.log;
  // curl asks for PROT P, so the listing came over a data connection under TLS too.
  EXPECT_EQ(ReplyTo(list.log, "PROT P").substr(0, 4), "200 ") << list.log;

  const fs::path got = dir_ / "got.bin";
  PeerRun get = Curl(with_tls({Url(implicit, "/served.bin"), "-o", got.string()}));
  ASSERT_EQ(get.status, 0) << get.log << server_->log_text();
  EXPECT_TRUE(testfiles::ReadBytes(got) == payload) << "the download differs";

  // Uploads to this vsftpd under TLS 1.3 fail now and then with both peers ("426 Failure
  // reading network stream"; lftp up to half the time, curl less): they close the data
  // connection with the server's session ticket unread, the kernel answers the close with a
  // reset, and the reset throws away upload data the server had not read yet. A client must
  // read to the server's end of the connection before it closes. So no upload there.
  if (!(v.kind == RealFtpServer::Kind::Vsftpd && v.tls13)) {
    PeerRun put = LftpPut(implicit, got, "uploaded.bin");
    ASSERT_EQ(put.status, 0) << put.log << server_->log_text();
    EXPECT_TRUE(testfiles::ReadBytes(fs::path(server_->local_root()) / "uploaded.bin") == payload)
        << "the upload differs";
  }

  if (!v.tls13) {  // the cap holds: a client that insists on TLS 1.3 gets no connection
    PeerRun tls13 = Curl(with_tls({"--tlsv1.3", Url(implicit)}));
    EXPECT_EQ(tls13.status, kCurlTlsConnectError) << tls13.log;
  }
  if (!implicit) {  // a plain logon of the test user is refused at USER
    PeerRun plain = Curl(AsTestUser({Url(false)}));
    EXPECT_NE(plain.status, 0) << plain.log;
    // vsftpd: "530 Non-anonymous sessions must use encryption."; pure-ftpd: "421-Sorry,
    // cleartext sessions and weak ciphers are not accepted on this server." and it hangs up.
    const char* refusal = v.kind == RealFtpServer::Kind::Vsftpd ? "530 " : "421-";
    EXPECT_EQ(ReplyTo(plain.log, std::string("USER ") + kLocalUser).substr(0, 4), refusal)
        << plain.log;
  }
  // Anonymous works under TLS too (vsftpd: allowed, not forced; pure-ftpd: forced).
  PeerRun anon = Curl([&] {
    std::vector<std::string> a = tls_flag;
    a.push_back(Url(implicit, server_->anon_remote_dir() + "/"));
    return a;
  }());
  EXPECT_EQ(anon.status, 0) << anon.log << server_->log_text();
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpsServerVariant, ::testing::ValuesIn(kVariants),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.label; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c)))
                               name += *c;
                             else if (*c == ' ')
                               name += '_';
                           return name;
                         });

// The certificates of the test PKI against curl: the two host certificates verify by IP
// address and by name, the others fail verification.
TEST_F(FtpsPeers, TestCertificatesVerifyAsTheirNamesSay) {
  struct Case {
    testpki::Cert cert;
    int curl_status;
  };
  const Case cases[] = {{testpki::Cert::Host, 0},
                        {testpki::Cert::HostSecond, 0},
                        {testpki::Cert::SelfSigned, kCurlPeerCertificate},
                        {testpki::Cert::Expired, kCurlPeerCertificate},
                        {testpki::Cert::WrongName, kCurlPeerCertificate}};
  EXPECT_NE(pki_->host.sha256, pki_->host_second.sha256);
  EXPECT_EQ(pki_->host.subject, "CN = localhost");
  for (const Case& c : cases) {
    SCOPED_TRACE(pki_->get(c.cert).cert);
    TlsOptions tls;
    tls.mode = TlsOptions::Mode::Explicit;
    tls.cert = c.cert;
    if (!StartServer(RealFtpServer::Kind::Vsftpd, tls)) {
      if (!skipped_.empty()) GTEST_SKIP() << skipped_;
      continue;
    }
    const std::string port = std::to_string(server_->port());
    for (const std::string host : {"127.0.0.1", "localhost"}) {
      PeerRun r = Curl({"--ssl-reqd", "ftp://" + host + ":" + port + "/pub/"});
      EXPECT_EQ(r.status, c.curl_status) << host << "\n" << r.log;
    }
    server_.reset();
  }
}

}  // namespace
}  // namespace ftptest
