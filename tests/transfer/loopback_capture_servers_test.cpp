// The loopback capture of tests/support against real transfers by lftp and curl: a plain FTP logon
// and transfer show the password and the file's text in the capture; the same under TLS show
// neither, though the capture saw every byte of it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "support/child_process.h"
#include "support/loopback_capture.h"
#include "support/real_ftp_servers.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/test_pki.h"

namespace fs = std::filesystem;

namespace ftptest {
namespace {

constexpr const char* kMarker = "KORVEL capture marker: plain text of the file";

// Random bytes with the marker at a few places, one of them across the usual 64 KiB segment
// size of loopback, so only a stream put back together holds it whole.
std::string FileWithMarkers() {
  std::mt19937 rng(std::random_device{}());
  std::string s(1024 * 1024, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  for (std::size_t at : {std::size_t{100}, std::size_t{65483 - 10}, std::size_t{700000}})
    s.replace(at, std::strlen(kMarker), kMarker);
  return s;
}

class LoopbackCaptureTest : public ::testing::TestWithParam<bool> {};

TEST_P(LoopbackCaptureTest, SeesPlainTextOnlyWhenTheTransferIsPlain) {
  const bool tls = GetParam();
  std::string why;
  if (!testcap::LoopbackCapture::Available(why)) GTEST_SKIP() << why;
  RealFtpServer server(RealFtpServer::Kind::Vsftpd);
  if (!server.Available(why)) GTEST_SKIP() << why;
  const testpki::Pki* pki = testpki::TestPki(&why);
  ASSERT_NE(pki, nullptr) << why;
  // TLS 1.2: uploads to this vsftpd under TLS 1.3 fail now and then with lftp and curl (see
  // ftps_peers_servers_test.cpp).
  if (tls) server.set_tls({.mode = TlsOptions::Mode::Explicit, .allow_tls13 = false});
  ASSERT_TRUE(server.Start(why)) << why;

  const fs::path dir = testdirs::NewDir("capture-test");
  const std::string bytes = FileWithMarkers();
  testfiles::WriteBytes(dir / "up.bin", bytes);

  testcap::LoopbackCapture capture;
  ASSERT_TRUE(
      capture.Start({{server.port(), server.port()}, {server.pasv_min(), server.pasv_max()}}, why))
      << why;
  const std::string base = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/";

  auto run = [&](std::vector<std::string> argv) {
    testproc::Spawn s;
    s.argv = std::move(argv);
    s.log_path = (dir / "client.log").string();
    return testproc::Run(s);
  };
  // lftp sends (curl's TLS 1.3 uploads to vsftpd fail now and then), curl fetches.
  ASSERT_EQ(
      run({"lftp", "-c",
           std::string("set cmd:fail-exit yes; set net:max-retries 1; set net:timeout 20; ") +
               (tls ? "set ftp:ssl-force yes; set ftp:ssl-protect-data yes; set ssl:ca-file " +
                          pki->ca_cert
                    : std::string("set ftp:ssl-allow no")) +
               "; open -u " + kLocalUser + "," + kLocalPassword + " " + base + "; put " +
               (dir / "up.bin").string() + " -o up.bin"}),
      0)
      << testfiles::ReadBytes(dir / "client.log");
  std::vector<std::string> get = {"curl", "-sS",    "--max-time",
                                  "20",   "--user", std::string(kLocalUser) + ":" + kLocalPassword};
  if (tls) get.insert(get.end(), {"--ssl-reqd", "--cacert", pki->ca_cert});
  get.insert(get.end(), {base + "up.bin", "-o", (dir / "down.bin").string()});
  ASSERT_EQ(run(get), 0) << testfiles::ReadBytes(dir / "client.log");
  ASSERT_TRUE(capture.Stop(why)) << why;
  EXPECT_TRUE(testfiles::ReadBytes(dir / "down.bin") == bytes);

  // Both transfers crossed the capture's ports, under TLS with some overhead.
  EXPECT_GE(capture.payload_bytes(), 2 * bytes.size());
  EXPECT_EQ(capture.Contains(std::string("PASS ") + kLocalPassword), !tls);
  EXPECT_EQ(capture.Contains(kMarker), !tls);
  EXPECT_FALSE(capture.Contains("a text that no one sent"));
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, LoopbackCaptureTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

}  // namespace
}  // namespace ftptest
