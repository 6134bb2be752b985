// TLS on the socket layer against real peers on 127.0.0.1: `openssl s_server` (TLS 1.2 and 1.3)
// for handshakes, certificates and session resumption, and a small OpenSSL server thread of the
// test for the ends of a stream (close_notify both ways, a connection cut mid-stream, a peer that
// never answers). Certificates come from the test PKI (support/test_pki.h).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"
#include "platform/net/stop.h"
#include "platform/net/tls.h"
#include "support/child_process.h"
#include "support/manual_clock.h"
#include "support/test_dirs.h"
#include "support/test_pki.h"

namespace fs = std::filesystem;

namespace {

// ---- the test PKI (support/test_pki.h) ----

using KeyCert = testpki::CertFiles;

const testpki::Pki& TestPki() {
  std::string why;
  const testpki::Pki* pki = testpki::TestPki(&why);
  if (!pki) ADD_FAILURE() << why;
  static const testpki::Pki none{};
  return pki ? *pki : none;
}

// The trust store for one test: the test CA, or (empty) the system's.
class TrustStore {
 public:
  explicit TrustStore(const std::string& file) {
    if (file.empty())
      unsetenv("SSL_CERT_FILE");
    else
      setenv("SSL_CERT_FILE", file.c_str(), 1);
  }
  ~TrustStore() { unsetenv("SSL_CERT_FILE"); }
};

// ---- peers ----

// `openssl s_server -rev` (sends each line back reversed) on 127.0.0.1, one connection at a time.
class SServer {
 public:
  SServer(const KeyCert& kc, const char* version) {
    log_ = (testdirs::NewDir("s_server") / "log").string();
    testproc::Spawn sp;
    sp.argv = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
               kc.cert,   "-key",     kc.key,    version,       "-rev"};
    sp.log_path = log_;
    pid_ = testproc::Start(sp);
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream in(log_);
      std::string line;
      while (std::getline(in, line))
        if (line.rfind("ACCEPT 127.0.0.1:", 0) == 0) port_ = std::stoi(line.substr(17));
    }
  }
  ~SServer() { testproc::Stop(pid_); }
  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }

 private:
  std::string log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A TLS server of the test's own, in a thread: accepts one connection, runs `body` on it.
class ThreadServer {
 public:
  using Body = std::function<void(SSL*, int fd)>;
  ThreadServer(const KeyCert& kc, Body body) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx_, kc.cert.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, kc.key.c_str(), SSL_FILETYPE_PEM);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, body] {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) body(ssl, fd);
      SSL_free(ssl);
      ::close(fd);
    });
  }
  ~ThreadServer() {
    Join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// ---- client side ----

plat::Socket Connect(std::uint16_t port) {
  plat::Socket s = plat::sock_create(true, plat::protocol_number("tcp"));
  EXPECT_NE(s, plat::kNoSocket);
  EXPECT_TRUE(plat::sock_connect(s, plat::SockAddress::Loopback(plat::AddressFamily::kIPv4, port)));
  return s;
}

bool SendAll(plat::Socket s, const std::string& data) {
  for (std::size_t sent = 0; sent < data.size();) {
    const int n = plat::sock_send(s, data.data() + sent, static_cast<int>(data.size() - sent));
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads as the transfer loops do: wait for readable, then receive. Ends at the stream's end
// (returns 0), on an error (-1) or when nothing comes for two seconds (-2).
int ReadUntilEnd(plat::Socket s, std::string& got, std::size_t stop_after = SIZE_MAX) {
  char buf[65536];
  while (got.size() < stop_after) {
    if (!plat::sock_readable(s, 2000)) return -2;
    const int n = plat::sock_recv(s, buf, sizeof buf);
    if (n <= 0) return n;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return 1;
}

// A line sent to `s_server -rev` comes back reversed.
std::string Echo(plat::Socket s, const std::string& line) {
  if (!SendAll(s, line + "\n")) return "(send failed)";
  std::string got;
  char buf[256];
  while (got.find('\n') == std::string::npos) {
    if (!plat::sock_readable(s, 3000)) return got + "(nothing)";
    const int n = plat::sock_recv(s, buf, sizeof buf);
    if (n <= 0) return got + "(ended)";
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got.substr(0, got.find('\n'));
}

std::string RandomBytes(std::size_t n) {
  std::mt19937 rng(42);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

struct VersionCase {
  const char* flag;
  const char* version;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.version; }
class TlsVersions : public ::testing::TestWithParam<VersionCase> {};
INSTANTIATE_TEST_SUITE_P(Tls, TlsVersions,
                         ::testing::Values(VersionCase{"-tls1_2", "TLSv1.2"},
                                           VersionCase{"-tls1_3", "TLSv1.3"}),
                         [](const auto& info) { return std::string(info.param.flag + 1); });

// A certificate by the trusted CA verifies for its name and for its address, the socket calls
// then go through TLS, and session tickets that arrive are not mistaken for data.
TEST_P(TlsVersions, HandshakeVerifiesNameAndAddressAndCarriesData) {
  const testpki::Pki& pki = TestPki();
  TrustStore trust(pki.ca_cert);
  SServer server(pki.host, GetParam().flag);
  ASSERT_NE(server.port(), 0);
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    plat::TlsSession session;
    plat::Socket s = Connect(server.port());
    ASSERT_TRUE(plat::tls_start_control(s, host, session)) << plat::tls_last_error();
    EXPECT_TRUE(plat::tls_active(s));
    const plat::TlsCertificate& cert = session.certificate();
    EXPECT_TRUE(cert.verified()) << cert.reason;
    EXPECT_EQ(cert.reason, "");
    EXPECT_EQ(cert.subject, "CN=localhost");
    EXPECT_EQ(cert.issuer, "CN=KORVEL test CA");
    EXPECT_EQ(cert.names, (std::vector<std::string>{"127.0.0.1", "::1", "localhost"}));
    EXPECT_EQ(cert.sha256, pki.host.sha256);
    EXPECT_EQ(cert.sha256.size(), 32u * 3 - 1);
    EXPECT_TRUE(cert.not_after.ends_with(" UTC")) << cert.not_after;
    const plat::TlsConnectionInfo info = plat::tls_connection_info(s);
    EXPECT_EQ(info.version, GetParam().version);
    EXPECT_FALSE(info.cipher.empty());
    EXPECT_FALSE(info.resumed);
    // Only tickets (TLS 1.3) or nothing have come: no data to read yet.
    EXPECT_FALSE(plat::sock_readable(s, 200));
    EXPECT_TRUE(plat::tls_wait_resumable(session, 2000));
    EXPECT_EQ(Echo(s, "hello over tls"), "slt revo olleh");
    EXPECT_TRUE(plat::sock_close(s));
    EXPECT_FALSE(plat::tls_active(s));
  }
}

// Data connections resume the control connection's session, again and again; each reports it.
TEST_P(TlsVersions, DataConnectionsResumeTheControlSession) {
  const testpki::Pki& pki = TestPki();
  TrustStore trust(pki.ca_cert);
  SServer server(pki.host, GetParam().flag);
  ASSERT_NE(server.port(), 0);
  plat::TlsSession session;
  plat::Socket control = Connect(server.port());
  ASSERT_TRUE(plat::tls_start_control(control, "localhost", session)) << plat::tls_last_error();
  ASSERT_TRUE(plat::tls_wait_resumable(session, 2000));
  EXPECT_TRUE(session.resumable());
  // s_server serves one connection at a time: the control connection makes way.
  plat::sock_close(control);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    plat::Socket data = Connect(server.port());
    ASSERT_TRUE(plat::tls_start_data(data, session)) << plat::tls_last_error();
    const plat::TlsConnectionInfo info = plat::tls_connection_info(data);
    EXPECT_TRUE(info.resumed);
    EXPECT_EQ(info.version, GetParam().version);
    EXPECT_EQ(Echo(data, "data " + std::to_string(i)), std::to_string(i) + " atad");
    plat::sock_close(data);
  }
}

// A certificate that does not verify leaves the connection up and says why, with what a person
// needs to decide; the caller may go on with this very connection.
TEST(TlsCertificates, FailuresAreDescribedAndTheConnectionStaysUsable) {
  const testpki::Pki& pki = TestPki();
  const struct {
    const char* what;
    const KeyCert* kc;
    const char* host;
    bool trust_ca;
    int error;
    const char* reason;
  } cases[] = {
      {"self-signed", &pki.self_signed, "localhost", true, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
       "self-signed certificate"},
      {"expired", &pki.expired, "localhost", true, X509_V_ERR_CERT_HAS_EXPIRED,
       "certificate has expired"},
      {"wrong name", &pki.wrong_name, "localhost", true, X509_V_ERR_HOSTNAME_MISMATCH,
       "hostname mismatch"},
      {"wrong address", &pki.wrong_name, "127.0.0.1", true, X509_V_ERR_IP_ADDRESS_MISMATCH,
       "IP address mismatch"},
      {"unknown CA", &pki.host, "localhost", false, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
       "unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The system's store does not hold the test CA.
    TrustStore trust(c.trust_ca ? pki.ca_cert : "");
    SServer server(*c.kc, "-tls1_3");
    ASSERT_NE(server.port(), 0);
    plat::TlsSession session;
    plat::Socket s = Connect(server.port());
    ASSERT_TRUE(plat::tls_start_control(s, c.host, session)) << plat::tls_last_error();
    const plat::TlsCertificate& cert = session.certificate();
    EXPECT_FALSE(cert.verified());
    EXPECT_EQ(cert.verify_error, c.error);
    EXPECT_EQ(cert.reason, c.reason);
    EXPECT_EQ(cert.sha256, c.kc->sha256);
    EXPECT_FALSE(cert.subject.empty());
    EXPECT_FALSE(cert.issuer.empty());
    EXPECT_FALSE(cert.not_before.empty());
    EXPECT_FALSE(cert.not_after.empty());
    EXPECT_EQ(Echo(s, "still here"), "ereh llits");
    plat::sock_close(s);
  }
}

// A data connection that could not resume must show the control connection's certificate, and
// one that does not speak TLS at all fails.
TEST(TlsCertificates, DataConnectionsMustSpeakTheControlServersTls) {
  const testpki::Pki& pki = TestPki();
  TrustStore trust(pki.ca_cert);
  SServer control_server(pki.host, "-tls1_2");
  SServer data_server(pki.host_second, "-tls1_2");
  ASSERT_NE(control_server.port(), 0);
  ASSERT_NE(data_server.port(), 0);
  plat::TlsSession session;
  plat::Socket control = Connect(control_server.port());
  ASSERT_TRUE(plat::tls_start_control(control, "localhost", session));
  ASSERT_TRUE(session.certificate().verified());
  plat::Socket data = Connect(data_server.port());
  EXPECT_FALSE(plat::tls_start_data(data, session));
  EXPECT_EQ(plat::sock_last_error(), plat::NetError::kConnectionAborted);
  EXPECT_NE(plat::tls_last_error().find("certificate"), std::string::npos)
      << plat::tls_last_error();
  EXPECT_FALSE(plat::tls_active(data));
  plat::sock_close(data);

  // A plain data connection after PROT P: the file's bytes are never taken for data.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::listen(listener, 1);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread plain([listener] {
    const int fd = ::accept(listener, nullptr, nullptr);
    const std::string file(20000, 'x');
    ::send(fd, file.data(), file.size(), MSG_NOSIGNAL);
    char buf[512];
    ::recv(fd, buf, sizeof buf, 0);
    ::close(fd);
  });
  data = Connect(ntohs(a.sin_port));
  EXPECT_FALSE(plat::tls_start_data(data, session, 3000));
  EXPECT_EQ(plat::tls_last_error().rfind("TLS handshake failed: ", 0), 0u)
      << plat::tls_last_error();
  EXPECT_FALSE(plat::tls_active(data));
  plain.join();
  plat::sock_close(data);
  ::close(listener);
  plat::sock_close(control);
}

// Not a TLS peer at all (a plain FTP greeting): the handshake fails with a reason.
TEST(TlsHandshake, PlainPeerFailsWithAReason) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::listen(listener, 1);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread plain([listener] {
    const int fd = ::accept(listener, nullptr, nullptr);
    const char greeting[] = "220 plain FTP here, no TLS at all, just text\r\n";
    ::send(fd, greeting, sizeof greeting - 1, MSG_NOSIGNAL);
    char buf[512];
    ::recv(fd, buf, sizeof buf, 0);  // the ClientHello
    ::close(fd);
  });
  plat::TlsSession session;
  plat::Socket s = Connect(ntohs(a.sin_port));
  EXPECT_FALSE(plat::tls_start_control(s, "localhost", session));
  EXPECT_NE(plat::sock_last_error(), plat::NetError::kNone);
  EXPECT_EQ(plat::tls_last_error().rfind("TLS handshake failed: ", 0), 0u)
      << plat::tls_last_error();
  EXPECT_FALSE(plat::tls_active(s));
  plain.join();
  plat::sock_close(s);
  ::close(listener);
}

// The ends of a stream, as a transfer sees them: a download ends with the server's close_notify
// (receive returns 0), an upload ends with ours (the server reads a proper end and every byte),
// and a server that cuts the connection without close_notify is an error, not an end.
// Queue workers run TLS sessions on threads of their own: connections start, carry data and
// end on several threads at once, each seeing only its own stream.
TEST(TlsThreads, SessionsOnSeveralThreadsAtOnce) {
  const testpki::Pki& pki = TestPki();
  TrustStore trust(pki.ca_cert);
  constexpr int kThreads = 4, kRounds = 3, kLines = 20;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        ThreadServer server(pki.host, [](SSL* ssl, int) {
          char buf[256];
          int n;
          while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) SSL_write(ssl, buf, n);
        });
        plat::TlsSession session;
        plat::Socket s = Connect(server.port());
        if (!plat::tls_start_control(s, "127.0.0.1", session)) {
          ++wrong;
          plat::sock_close(s);
          continue;
        }
        for (int i = 0; i < kLines; ++i) {
          const std::string line = std::to_string(t) + ":" + std::to_string(i);
          if (!SendAll(s, line + "\n")) ++wrong;
          std::string got;
          if (ReadUntilEnd(s, got, line.size() + 1) != 1 || got != line + "\n") ++wrong;
        }
        plat::sock_close(s);
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(TlsStreamEnds, DownloadUploadAndCutConnection) {
  const testpki::Pki& pki = TestPki();
  TrustStore trust(pki.ca_cert);
  const std::string payload = RandomBytes(3 * 1024 * 1024 + 17);
  struct Seen {
    std::string got;
    int end_error = 0;  // SSL_get_error of the read that ended the stream
    int shutdown = 0;
  };
  auto start = [&](plat::TlsSession& session, std::uint16_t port) {
    plat::Socket s = Connect(port);
    EXPECT_TRUE(plat::tls_start_control(s, "127.0.0.1", session)) << plat::tls_last_error();
    return s;
  };
  {
    SCOPED_TRACE("download");
    Seen seen;
    ThreadServer server(pki.host, [&](SSL* ssl, int) {
      SSL_write(ssl, payload.data(), static_cast<int>(payload.size()));
      seen.shutdown = SSL_shutdown(ssl);
      char c;
      seen.end_error = SSL_get_error(ssl, SSL_read(ssl, &c, 1));  // our close_notify
    });
    plat::TlsSession session;
    plat::Socket s = start(session, server.port());
    std::string got;
    EXPECT_EQ(ReadUntilEnd(s, got), 0);
    EXPECT_TRUE(got == payload) << got.size();
    EXPECT_TRUE(plat::tls_shutdown(s, 2000)) << plat::tls_last_error();
    server.Join();
    EXPECT_EQ(seen.end_error, SSL_ERROR_ZERO_RETURN);
    plat::sock_close(s);
  }
  {
    SCOPED_TRACE("upload");
    Seen seen;
    ThreadServer server(pki.host, [&](SSL* ssl, int) {
      char buf[65536];
      int n;
      while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) seen.got.append(buf, n);
      seen.end_error = SSL_get_error(ssl, n);
      seen.shutdown = SSL_shutdown(ssl);
    });
    plat::TlsSession session;
    plat::Socket s = start(session, server.port());
    EXPECT_TRUE(SendAll(s, payload));
    EXPECT_TRUE(plat::tls_shutdown(s, 2000)) << plat::tls_last_error();
    server.Join();
    EXPECT_EQ(seen.end_error, SSL_ERROR_ZERO_RETURN);
    EXPECT_TRUE(seen.got == payload) << seen.got.size();
    plat::sock_close(s);
  }
  {
    SCOPED_TRACE("cut mid-stream");
    ThreadServer server(pki.host, [&](SSL* ssl, int fd) {
      SSL_write(ssl, payload.data(), 100000);
      ::shutdown(fd, SHUT_RDWR);  // gone, without close_notify
    });
    plat::TlsSession session;
    plat::Socket s = start(session, server.port());
    std::string got;
    EXPECT_EQ(ReadUntilEnd(s, got), -1);
    EXPECT_EQ(got.size(), 100000u);
    EXPECT_EQ(plat::sock_last_error(), plat::NetError::kConnectionReset);
    EXPECT_NE(plat::tls_last_error().find("close_notify"), std::string::npos)
        << plat::tls_last_error();
    // Later calls report the same, and a proper end is no longer possible.
    char c;
    EXPECT_EQ(plat::sock_recv(s, &c, 1), -1);
    EXPECT_EQ(plat::sock_last_error(), plat::NetError::kConnectionReset);
    EXPECT_FALSE(plat::tls_shutdown(s, 100));
    server.Join();
    plat::sock_close(s);
  }
}

// Waits end: a peer that never answers our close_notify is given up on after the time-out, and
// a handshake with a silent peer ends on a stop from another thread (what Cancel does).
TEST(TlsWaits, ShutdownTimesOutAndHandshakeIsCancellable) {
  const testpki::Pki& pki = TestPki();
  TrustStore trust(pki.ca_cert);
  std::atomic<bool> release{false};
  {
    ThreadServer server(pki.host, [&](SSL* ssl, int) {
      char c;
      SSL_read(ssl, &c, 1);  // our close_notify; then silence
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    plat::TlsSession session;
    plat::Socket s = Connect(server.port());
    ASSERT_TRUE(plat::tls_start_control(s, "localhost", session));
    {
      // The time-out is on the program's clock, which each silent slice moves on by 500 ms.
      ftptest::ManualClock clock(std::chrono::milliseconds(500));
      EXPECT_FALSE(plat::tls_shutdown(s, 3000));
      EXPECT_EQ(plat::sock_last_error(), plat::NetError::kTimedOut);
      EXPECT_GE(clock.Elapsed(), std::chrono::milliseconds(3000));
      EXPECT_LE(clock.Elapsed(), std::chrono::milliseconds(3500));
    }
    release = true;
    server.Join();
    plat::sock_close(s);
  }
  {
    // A listener that never speaks: the kernel completes the connection, nobody answers.
    plat::Socket listener = plat::sock_create(true, plat::protocol_number("tcp"));
    ASSERT_TRUE(plat::sock_bind(listener, plat::SockAddress::Loopback(plat::AddressFamily::kIPv4)));
    ASSERT_TRUE(plat::sock_listen(listener, 1));
    plat::SockAddress bound;
    ASSERT_TRUE(plat::sock_local_address(listener, bound));
    const std::uint16_t port = bound.port;
    // The stop comes from another thread while the handshake waits, as a connection's Cancel.
    std::stop_source stop;
    const plat::ScopedStopToken scope(stop.get_token());
    plat::TlsSession session;
    plat::Socket s = Connect(port);
    std::atomic<bool> stopped{false};
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));  // well into the wait
      stopped = true;
      stop.request_stop();
    });
    EXPECT_FALSE(plat::tls_start_control(s, "localhost", session));
    canceller.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(plat::sock_last_error(), plat::NetError::kCancelled);
    EXPECT_FALSE(plat::tls_active(s));
    plat::sock_close(s);
    plat::sock_close(listener);
  }
}

}  // namespace
