// The real korvel program in command-line mode over FTPS against vsftpd on 127.0.0.1: ftpes://
// (explicit TLS required), ftps:// (implicit) and a profile whose TLS key asks for it transfer the
// file byte for byte; a server whose certificate does not verify ends the run with exit 5 and
// the certificate's fingerprint in the message, without a transfer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/session/session_profile.h"
#include "support/child_process.h"
#include "support/real_ftp_servers.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/test_pki.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;
using ftptest::TlsOptions;

namespace {

class KorvelFtps : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    pki_ = testpki::TestPki(&why);
    ASSERT_NE(pki_, nullptr) << why;
    dir_ = testdirs::NewDir("korvel-ftps");
    data_.resize(700000);
    std::mt19937 rng(5);
    for (char& c : data_) c = static_cast<char>(rng());
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }
  bool Start(TlsOptions::Mode mode, testpki::Cert cert) {
    if (server_) server_->Stop();
    server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    TlsOptions tls;
    tls.mode = mode;
    tls.cert = cert;
    server_->set_tls(tls);
    std::string why;
    if (!server_->Available(why)) return false;
    EXPECT_TRUE(server_->Start(why)) << why;
    const fs::path src = fs::path(server_->local_root()) / "data.bin";
    testfiles::WriteBytes(src, data_);
    fs::permissions(src, fs::perms::all);
    std::ofstream(dir_ / "KORVEL.INI")
        << "[_config_]\nAUTOSTART=0\n\n[srv]\nHOST=127.0.0.1\nPORT=" << server_->port()
        << "\nTIMEOUT=10\nTLS=2\nUID=" << ftptest::kLocalUser
        << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
    return true;
  }
  // korvel with these words, trusting the test CA alone; the exit status, its output in *out.
  int Run(const std::vector<std::string>& words, std::string* out) {
    testproc::Spawn s;
    s.argv = {std::string(KORVEL_BINARY_DIR) + "/bin/korvel", "-i", (dir_ / "KORVEL.INI").string()};
    s.argv.insert(s.argv.end(), words.begin(), words.end());
    s.env = testpki::TrustTestCaEnv(*pki_);
    s.env.push_back("QT_QPA_PLATFORM=offscreen");
    s.env.push_back("XDG_CONFIG_HOME=" + dir_.string());
    return testproc::Run(s, "", out);
  }
  std::string Address(const char* scheme) const {
    return std::string(scheme) + ftptest::kLocalUser + ":" + ftptest::kLocalPassword +
           "@127.0.0.1:" + std::to_string(server_->port()) + "/data.bin";
  }

  const testpki::Pki* pki_ = nullptr;
  std::unique_ptr<RealFtpServer> server_;
  fs::path dir_;
  std::string data_;
};

TEST_F(KorvelFtps, SchemesProfileAndUnverifiedCertificate) {
  if (!Start(TlsOptions::Mode::Explicit, testpki::Cert::Host)) GTEST_SKIP() << "no vsftpd";
  const fs::path got = dir_ / "got.bin";
  std::string out;
  EXPECT_EQ(Run({Address("ftpes://"), "local:" + got.string()}, &out), 0) << out;
  EXPECT_TRUE(testfiles::ReadBytes(got) == data_);
  fs::remove(got);
  EXPECT_EQ(Run({"srv:data.bin", "local:" + got.string()}, &out), 0) << out;  // TLS=2
  EXPECT_TRUE(testfiles::ReadBytes(got) == data_);
  fs::remove(got);
  // Plain FTP: this server wants TLS for the logon, and gets no password in the clear.
  EXPECT_EQ(Run({Address("ftp://"), "local:" + got.string()}, &out), 3) << out;  // refused
  EXPECT_FALSE(fs::exists(got));

  ASSERT_TRUE(Start(TlsOptions::Mode::Implicit, testpki::Cert::Host));
  EXPECT_EQ(Run({Address("ftps://"), "local:" + got.string()}, &out), 0) << out;
  EXPECT_TRUE(testfiles::ReadBytes(got) == data_);
  fs::remove(got);

  ASSERT_TRUE(Start(TlsOptions::Mode::Explicit, testpki::Cert::SelfSigned));
  EXPECT_EQ(Run({Address("ftpes://"), "local:" + got.string()}, &out), 5) << out;
  EXPECT_NE(out.find(pki_->self_signed.sha256), std::string::npos) << out;
  EXPECT_NE(out.find("self-signed certificate"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(got));
}

}  // namespace
