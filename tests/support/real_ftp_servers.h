// Real FTP servers (vsftpd, pure-ftpd) started by the tests on 127.0.0.1 (or ::1) with a temporary
// configuration, and stopped again by the destructor.
//
// Accounts: anonymous (any password; both servers run it as the system user "ftp"), and the
// test user kLocalUser / kLocalPassword, a virtual user of the one server run: no system login.
// vsftpd takes it as a guest user checked by pam_pwdfile against a password file of the run
// (through a PAM service file named after the process and port, removed at Stop); pure-ftpd
// finds it in a puredb file of the run. Both act for it as the unprivileged system user "ftp".
//
// Directories: anonymous may write in anon_dir() (local path), which the server shows as
// anon_remote_dir(); the test user logs on into local_root() (writable).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "support/test_pki.h"

namespace ftptest {

constexpr const char* kLocalUser = "korveltest";  // no system account of that name
constexpr const char* kLocalPassword = "korvel-Test-pw1";

// Gives a file or folder the test made under local_root() to the system account the test user
// acts as, so the server may change or delete it.
void GiveToTestUser(const std::string& path);

// FTP over TLS for a server's next Start(), with a certificate of the test PKI
// (support/test_pki.h; clients trust it through testpki::TrustTestCaEnv / UseTestCa).
//
// vsftpd: ssl_enable, force_local_logins_ssl and force_local_data_ssl, so the test user must
// log on and move data under TLS; anonymous may use TLS or not (allow_anon_ssl). pure-ftpd:
// -Y 3, every session (anonymous too) and every data connection under TLS.
struct TlsOptions {
  enum class Mode {
    Off,
    Explicit,  // AUTH TLS on the control connection
    Implicit,  // TLS from the first byte (vsftpd's implicit_ssl; Debian's pure-ftpd has none)
  };
  Mode mode = Mode::Off;
  // False: the server speaks TLS 1.2 at most. This vsftpd (3.0.3) and pure-ftpd have no
  // setting for it, so the server gets an OpenSSL configuration of its run (OPENSSL_CONF)
  // with MaxProtocol = TLSv1.2.
  bool allow_tls13 = true;
  testpki::Cert cert = testpki::Cert::Host;
  // vsftpd: a data connection must resume the control connection's TLS session
  // (require_ssl_reuse). pure-ftpd does not check.
  bool require_reuse = true;
  // vsftpd: an upload must end with the client's TLS close (strict_ssl_read_eof), so a data
  // connection cut short is a failed upload, not a short file. Off by default, as in vsftpd:
  // curl fails it now and then under TLS 1.3 ("426 Failure reading network stream"), as it
  // closes the socket with the server's unread session ticket, which resets the connection
  // before the close can be read.
  bool strict_upload_end = false;
};

class RealFtpServer {
 public:
  enum class Kind { Vsftpd, PureFtpd };

  explicit RealFtpServer(Kind kind);
  ~RealFtpServer();
  RealFtpServer(const RealFtpServer&) = delete;
  RealFtpServer& operator=(const RealFtpServer&) = delete;

  // False when the server's binary is not installed (the only reason to skip); why says so.
  bool Available(std::string& why) const;
  // Writes the configuration, starts the server and waits until it greets; false with error.
  bool Start(std::string& error);
  // Passive ports for the next Start(): `count` from `first`, instead of the block picked by
  // the process id (a benchmark of thousands of transfers needs more room).
  void set_pasv_ports(std::uint16_t first, int count) {
    pasv_first_ = first;
    pasv_count_ = count;
  }
  // TLS for the next Start(); Mode::Implicit is refused by Start() for pure-ftpd.
  void set_tls(const TlsOptions& tls) { tls_ = tls; }
  const TlsOptions& tls() const { return tls_; }
  void Stop();
  // Listen on ::1 instead of 127.0.0.1 from the next Start() on (vsftpd with listen_ipv6).
  void set_ipv6(bool on) { ipv6_ = on; }
  // At most this many connections from one address (vsftpd max_per_ip; 0 = no limit), from the
  // next Start() on.
  void set_max_per_ip(int n) { max_per_ip_ = n; }
  // vsftpd: at most this many bytes a second on each data connection (local_max_rate and
  // anon_max_rate; 0 = no limit), from the next Start() on: a transfer that takes a while.
  void set_max_rate(int bytes_per_second) { max_rate_ = bytes_per_second; }
  bool ipv6() const { return ipv6_; }
  // The address the server listens on: "127.0.0.1" or "::1".
  const char* host() const { return ipv6_ ? "::1" : "127.0.0.1"; }

  std::uint16_t port() const { return port_; }
  // The passive ports of the run (inclusive), e.g. for a capture filter.
  std::uint16_t pasv_min() const { return pasv_min_; }
  std::uint16_t pasv_max() const { return static_cast<std::uint16_t>(pasv_min_ + pasv_count_ - 1); }
  const std::string& anon_dir() const { return anon_dir_; }
  const std::string& anon_remote_dir() const { return anon_remote_dir_; }
  const std::string& local_root() const { return local_root_; }
  const char* name() const { return kind_ == Kind::Vsftpd ? "vsftpd" : "pure-ftpd"; }
  // The server's own output, for failure messages.
  std::string log_text() const;

 private:
  bool PrepareVsftpd(std::string& error, std::string& config_path);
  bool PreparePureFtpd(std::string& error);
  bool Launch(std::string& error);
  bool WaitForGreeting(std::string& error, bool& ended);
  bool PrepareTls(std::string& error);
  std::string VsftpdTlsConfig() const;

  TlsOptions tls_;
  const testpki::CertFiles* cert_ = nullptr;  // set by PrepareTls() when TLS is on
  std::string openssl_conf_;                  // the run's OpenSSL configuration, or ""

  Kind kind_;
  std::string work_dir_;
  std::string anon_dir_;
  std::string anon_remote_dir_;
  std::string local_root_;
  std::string log_path_;
  std::string pam_service_path_;  // vsftpd: the PAM service file of this run
  std::uint16_t port_ = 0;
  std::uint16_t pasv_min_ = 0;
  std::uint16_t pasv_first_ = 0;  // 0: PickPasvBase()
  int pasv_count_ = 0;            // set by Start() (a block of PickPasvBase()) or set_pasv_ports()
  pid_t pid_ = -1;
  bool ipv6_ = false;
  int max_per_ip_ = 0;
  int max_rate_ = 0;
};

}  // namespace ftptest
