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

namespace ftptest {

constexpr const char* kLocalUser = "korveltest";  // no system account of that name
constexpr const char* kLocalPassword = "korvel-Test-pw1";

// Gives a file or folder the test made under local_root() to the system account the test user
// acts as, so the server may change or delete it.
void GiveToTestUser(const std::string& path);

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
  void Stop();
  // Listen on ::1 instead of 127.0.0.1 from the next Start() on (vsftpd with listen_ipv6).
  void set_ipv6(bool on) { ipv6_ = on; }
  // At most this many connections from one address (vsftpd max_per_ip; 0 = no limit), from the
  // next Start() on.
  void set_max_per_ip(int n) { max_per_ip_ = n; }
  bool ipv6() const { return ipv6_; }
  // The address the server listens on: "127.0.0.1" or "::1".
  const char* host() const { return ipv6_ ? "::1" : "127.0.0.1"; }

  std::uint16_t port() const { return port_; }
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
};

}  // namespace ftptest
