#include "support/real_ftp_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/scripted_ftp_server.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace ftptest {

namespace {

constexpr const char* kVsftpdBinary = "/opt/korvel-tools/vsftpd/usr/sbin/vsftpd";
constexpr const char* kPureFtpdBinary = "/usr/sbin/pure-ftpd";
constexpr const char* kPurePwBinary = "/usr/bin/pure-pw";
constexpr const char* kOpensslBinary = "/usr/bin/openssl";
constexpr const char* kAnonSystemUser = "ftp";  // pure-ftpd's anonymous account
constexpr int kPasvPorts = 20;
constexpr int kStartWaitMs = 8000;

bool IsExecutable(const char* path) { return ::access(path, X_OK) == 0; }

// The server's folders live in the test process's own folder; the servers' unprivileged
// accounts must be able to pass through it.
std::string MakeWorkDir(const char* tag) {
  std::string dir = testdirs::NewDir(tag).string();
  ::chmod(dir.c_str(), 0755);
  return dir;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

bool ChownTo(const std::string& path, const char* user) {
  passwd* pw = ::getpwnam(user);
  if (!pw) return false;
  return ::chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

// A block of passive ports unlikely to clash with a parallel test run.
std::uint16_t PickPasvBase() {
  return static_cast<std::uint16_t>(30000 + (::getpid() % 1500) * kPasvPorts);
}

// Runs argv with stdin text; returns the exit status (or -1).
int RunWithInput(const std::vector<std::string>& argv, const std::string& input,
                 const std::string& log_path) {
  int in[2];
  if (::pipe(in) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::close(in[1]);
    int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  if (::write(in[1], input.data(), input.size()) < 0) {
  }
  ::close(in[1]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RealFtpServer::RealFtpServer(Kind kind) : kind_(kind) {}

RealFtpServer::~RealFtpServer() {
  Stop();
  if (!work_dir_.empty()) {
    std::error_code ec;
    fs::remove_all(work_dir_, ec);
  }
  if (kind_ == Kind::PureFtpd && !anon_dir_.empty()) {
    std::error_code ec;
    fs::remove_all(anon_dir_, ec);
  }
}

bool RealFtpServer::Available(std::string& why) const {
  const char* bin = kind_ == Kind::Vsftpd ? kVsftpdBinary : kPureFtpdBinary;
  if (IsExecutable(bin)) return true;
  why = std::string(name()) + " is not installed at " + bin + " (run scripts/install-deps)";
  return false;
}

std::string RealFtpServer::log_text() const {
  std::ifstream f(log_path_);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool RealFtpServer::PrepareVsftpd(std::string& error, std::string& config_path) {
  // Anonymous: the root must not be writable by the anonymous account (vsftpd refuses to
  // chroot into a writable root); "pub" below it is.
  std::string anon_root = work_dir_ + "/anon";
  anon_dir_ = anon_root + "/pub";
  anon_remote_dir_ = "/pub";
  fs::create_directories(anon_dir_);
  ::chmod(anon_root.c_str(), 0755);
  ::chmod(anon_dir_.c_str(), 0777);
  ChownTo(anon_dir_, kAnonSystemUser);
  local_root_ = work_dir_ + "/local";
  fs::create_directories(local_root_);
  if (!ChownTo(local_root_, kLocalUser)) {
    error = std::string("the local test user \"") + kLocalUser +
            "\" does not exist (scripts/install-deps creates it)";
    return false;
  }
  std::string empty = work_dir_ + "/empty";
  fs::create_directories(empty);
  ::chmod(empty.c_str(), 0755);

  std::ostringstream c;
  c << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port_ << "\n"
    << "background=NO\n"
    << "anonymous_enable=YES\nno_anon_password=NO\nanon_root=" << anon_root << "\n"
    << "ftp_username=" << kAnonSystemUser << "\nnopriv_user=nobody\n"
    << "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
    << "anon_other_write_enable=YES\nanon_umask=022\n"
    << "local_enable=YES\nlocal_root=" << local_root_ << "\nlocal_umask=022\n"
    << "chroot_local_user=NO\nallow_writeable_chroot=YES\n"
    // No PAM service file of its own: the system's "other" stack (pam_unix) checks the password.
    << "pam_service_name=korvel-vsftpd-test\n"
    << "secure_chroot_dir=" << empty << "\n"
    << "seccomp_sandbox=NO\nisolate_network=NO\nisolate=NO\n"
    << "pasv_enable=YES\npasv_address=127.0.0.1\npasv_min_port=" << pasv_min_
    << "\npasv_max_port=" << (pasv_min_ + kPasvPorts - 1) << "\n"
    << "port_enable=YES\nconnect_from_port_20=NO\n"
    << "xferlog_enable=NO\nuse_localtime=NO\ndirmessage_enable=NO\n"
    << "max_per_ip=0\nmax_clients=0\n";
  config_path = work_dir_ + "/vsftpd.conf";
  if (!WriteFile(config_path, c.str())) {
    error = "cannot write " + config_path;
    return false;
  }
  ::chmod(config_path.c_str(), 0600);
  return true;
}

bool RealFtpServer::PreparePureFtpd(std::string& error) {
  passwd* anon = ::getpwnam(kAnonSystemUser);
  if (!anon || !anon->pw_dir) {
    error =
        "the system user \"ftp\" (pure-ftpd's anonymous account) does not exist "
        "(scripts/install-deps creates it)";
    return false;
  }
  // pure-ftpd roots anonymous sessions in the home of "ftp"; each run uses its own folder there,
  // so parallel runs do not meet.
  fs::create_directories(anon->pw_dir);
  std::string folder = "korvel-" + std::to_string(::getpid()) + "-" + std::to_string(port_);
  anon_dir_ = std::string(anon->pw_dir) + "/" + folder;
  anon_remote_dir_ = "/" + folder;
  fs::create_directories(anon_dir_);
  ::chmod(anon_dir_.c_str(), 0777);
  ChownTo(anon_dir_, kAnonSystemUser);

  local_root_ = work_dir_ + "/local";
  fs::create_directories(local_root_);
  passwd* pw = ::getpwnam(kLocalUser);
  if (!pw) {
    error = std::string("the local test user \"") + kLocalUser +
            "\" does not exist (scripts/install-deps creates it)";
    return false;
  }
  ::chown(local_root_.c_str(), pw->pw_uid, pw->pw_gid);
  std::string passwd_file = work_dir_ + "/pureftpd.passwd";
  std::string pdb = work_dir_ + "/pureftpd.pdb";
  // pure-pw hashes with argon2id at a cost of about 2 s per hash, paid again at every logon;
  // a SHA-512 crypt line (which pure-ftpd checks through crypt()) makes the same user cheaply.
  bool made = false;
  const std::string hash_file = work_dir_ + "/hash.txt";
  if (IsExecutable(kOpensslBinary) &&
      RunWithInput({kOpensslBinary, "passwd", "-6", "-salt", "korveltest", kLocalPassword}, "",
                   hash_file) == 0) {
    std::ifstream h(hash_file);
    std::string hash;
    std::getline(h, hash);
    if (hash.rfind("$6$", 0) == 0) {
      made =
          WriteFile(passwd_file, std::string(kLocalUser) + ":" + hash + ":" +
                                     std::to_string(pw->pw_uid) + ":" + std::to_string(pw->pw_gid) +
                                     "::" + local_root_ + "/./::::::::::::\n");
    }
  }
  if (!made) {
    std::string pw_text = std::string(kLocalPassword) + "\n" + kLocalPassword + "\n";
    made = RunWithInput({kPurePwBinary, "useradd", kLocalUser, "-u", std::to_string(pw->pw_uid),
                         "-g", std::to_string(pw->pw_gid), "-d", local_root_, "-f", passwd_file},
                        pw_text, log_path_) == 0;
  }
  if (!made || RunWithInput({kPurePwBinary, "mkdb", pdb, "-f", passwd_file}, "", log_path_) != 0) {
    error = "pure-pw could not make the virtual user database: " + log_text();
    return false;
  }
  return true;
}

bool RealFtpServer::Start(std::string& error) {
  if (!Available(error)) return false;
  work_dir_ = MakeWorkDir(kind_ == Kind::Vsftpd ? "vsftpd" : "pureftpd");
  if (work_dir_.empty()) {
    error = "cannot make a temporary folder";
    return false;
  }
  log_path_ = work_dir_ + "/server.log";
  port_ = UnusedLocalPort();
  pasv_min_ = PickPasvBase();

  std::vector<std::string> argv;
  if (kind_ == Kind::Vsftpd) {
    std::string config;
    if (!PrepareVsftpd(error, config)) return false;
    argv = {kVsftpdBinary, config};
  } else {
    if (!PreparePureFtpd(error)) return false;
    std::string range =
        std::to_string(pasv_min_) + ":" + std::to_string(pasv_min_ + kPasvPorts - 1);
    argv = {kPureFtpdBinary,
            "-S",
            "127.0.0.1," + std::to_string(port_),
            "-l",
            "puredb:" + work_dir_ + "/pureftpd.pdb",
            "-p",
            range,
            "-P",
            "127.0.0.1",
            "-g",
            work_dir_ + "/pure-ftpd.pid",
            "-M",  // anonymous may create directories
            "-H",  // no reverse lookups
            "-4",
            "-u",
            "100",  // virtual users map to ordinary system uids
            "-U",
            "022:022"};
  }

  pid_ = ::fork();
  if (pid_ < 0) {
    error = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    ::setpgid(0, 0);  // its own group, so Stop() also ends the per-session children
    int log = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);
  return WaitForGreeting(error);
}

bool RealFtpServer::WaitForGreeting(std::string& error) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = std::string(name()) + " ended at start (status " + std::to_string(status) +
              ", port " + std::to_string(port_) + "): " + log_text();
      return false;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      pollfd p{fd, POLLIN, 0};
      std::string got;
      while (::poll(&p, 1, 2000) > 0) {
        char buf[256];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        if (got.find('\n') != std::string::npos) break;
      }
      ::send(fd, "QUIT\r\n", 6, MSG_NOSIGNAL);
      ::close(fd);
      if (got.rfind("220", 0) == 0) return true;
      error = std::string(name()) + " answered \"" + got + "\": " + log_text();
      return false;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error = std::string(name()) + " did not start listening: " + log_text();
  return false;
}

void RealFtpServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace ftptest
