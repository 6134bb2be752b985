// Real FTP servers (vsftpd, pure-ftpd) started by the tests on 127.0.0.1 with a temporary
// configuration, and stopped again by the destructor.
//
// Accounts: anonymous (any password; both servers run it as the system user "ftp"), and the
// local test user kLocalUser / kLocalPassword,
// a system account made by scripts/install-deps. vsftpd checks it through PAM (no service file
// of its own, so the system's "other" stack, i.e. pam_unix); pure-ftpd knows it as a virtual user
// of a temporary puredb mapped onto the same system account.
//
// Directories: anonymous may write in anon_dir() (local path), which the server shows as
// anon_remote_dir(); the local user logs on into local_root() (writable).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace ftptest {

constexpr const char* kLocalUser = "korvelftp";
constexpr const char* kLocalPassword = "korvel-Test-pw1";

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
  void Stop();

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
  bool WaitForGreeting(std::string& error);

  Kind kind_;
  std::string work_dir_;
  std::string anon_dir_;
  std::string anon_remote_dir_;
  std::string local_root_;
  std::string log_path_;
  std::uint16_t port_ = 0;
  std::uint16_t pasv_min_ = 0;
  pid_t pid_ = -1;
};

}  // namespace ftptest
