#include "support/real_ftp_servers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/scripted_ftp_server.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace ftptest {

namespace {

constexpr const char* kVsftpdBinary = "/opt/korvel-tools/vsftpd/usr/sbin/vsftpd";
constexpr const char* kPureFtpdBinary = "/usr/sbin/pure-ftpd";
constexpr const char* kPurePwBinary = "/usr/bin/pure-pw";
constexpr const char* kOpensslBinary = "/usr/bin/openssl";
constexpr const char* kAnonSystemUser = "ftp";     // both servers' anonymous account
constexpr const char* kVirtualSystemUser = "ftp";  // what the virtual test user acts as
constexpr const char* kPamDir = "/etc/pam.d";
constexpr const char* kPamServicePrefix = "korvel-test-";
// Passive ports per server: vsftpd tries ten random ports of its range before it fails a PASV,
// so the range is wide; blocks of parallel runs may overlap (a held port is skipped).
constexpr int kPasvPorts = 2000;
constexpr int kStartWaitMs = 8000;
constexpr int kStartAttempts = 3;  // a listening port taken between pick and bind: pick again

bool IsExecutable(const char* path) { return ::access(path, X_OK) == 0; }

// The server's folders live in the test process's own folder; the servers' unprivileged
// accounts must be able to pass through it.
std::string MakeWorkDir(const char* tag) {
  std::string dir = testdirs::NewDir(tag).string();
  ::chmod(dir.c_str(), 0755);
  return dir;
}

bool WriteFile(const std::string& path, const std::string& text, mode_t mode = 0600) {
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) return false;
  }
  return ::chmod(path.c_str(), mode) == 0;
}

bool ChownTo(const std::string& path, const char* user) {
  passwd* pw = ::getpwnam(user);
  if (!pw) return false;
  return ::chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

// Whether the socket listening on 127.0.0.1:port (or [::1]:port) belongs to process pid (from
// /proc/net/tcp or tcp6 and the process's descriptors). Another test's server may have bound the
// picked port first; its greeting must not pass for this one's. True when /proc cannot be read.
bool ListenerBelongsTo(pid_t pid, std::uint16_t port, bool ipv6) {
  std::ifstream tcp(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp");
  if (!tcp) return true;
  char want[48];
  std::snprintf(want, sizeof want, ipv6 ? "00000000000000000000000001000000:%04X" : "0100007F:%04X",
                port);
  std::string line, inode;
  std::getline(tcp, line);  // the header
  while (std::getline(tcp, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state, queues, timer, retr, uid, timeout;
    f >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
    if (local == want && state == "0A") break;  // 0A: LISTEN
    inode.clear();
  }
  if (inode.empty()) return false;
  const std::string target = "socket:[" + inode + "]";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(e.path(), link_ec).string() == target) return true;
  }
  return ec ? true : false;
}

std::string MissingUser(const char* user) {
  return std::string("the system user \"") + user +
         "\" (the servers' unprivileged account) does not exist (scripts/install-deps "
         "creates it)";
}

// A block of passive ports unlikely to clash with a parallel test run, below the kernel's range
// of ephemeral ports: a port there can be held by any outgoing connection of the machine (also
// in TIME_WAIT), and the server's bind then fails ("500 OOPS: vsf_sysutil_bind") once many data
// connections have been made.
std::uint16_t PickPasvBase() {
  constexpr int kLowest = 10000;
  int ephemeral_low = 32768;  // Linux's default when the setting cannot be read
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral_low;
  int blocks = (ephemeral_low - kLowest) / kPasvPorts;
  if (blocks < 1) return 61000;  // the range starts unusually low: take the ports above it
  return static_cast<std::uint16_t>(kLowest + (::getpid() % blocks) * kPasvPorts);
}

// A SHA-512 crypt(3) hash of the test password with a fresh salt; "" when openssl fails.
std::string PasswordHash() {
  testproc::Spawn s;
  s.argv = {kOpensslBinary, "passwd", "-6", "-stdin"};
  std::string out;
  if (testproc::Run(s, std::string(kLocalPassword) + "\n", &out) != 0) return {};
  out = out.substr(0, out.find('\n'));
  return out.rfind("$6$", 0) == 0 ? out : std::string();
}

// PAM service files of test processes that are gone (killed before Stop) are removed, so a
// crashed run leaves nothing behind for long. Names are korvel-test-PID-PORT.
void RemoveStalePamServices() {
  DIR* d = ::opendir(kPamDir);
  if (!d) return;
  const std::string prefix = kPamServicePrefix;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
      ::unlink((std::string(kPamDir) + "/" + name).c_str());
  }
  ::closedir(d);
}

}  // namespace

void GiveToTestUser(const std::string& path) { ChownTo(path, kVirtualSystemUser); }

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
  if (!ChownTo(local_root_, kVirtualSystemUser)) {
    // Not being root is the usual reason when the account exists.
    error = ::getpwnam(kVirtualSystemUser)
                ? std::string("cannot give the server's folder to \"") + kVirtualSystemUser +
                      "\" (the servers tests run as root)"
                : MissingUser(kVirtualSystemUser);
    return false;
  }
  std::string empty = work_dir_ + "/empty";
  fs::create_directories(empty);
  ::chmod(empty.c_str(), 0755);

  // The test user: a line in a password file of this run, read by pam_pwdfile through a PAM
  // service of this run. PAM only reads services from its own folder, so the service file goes
  // there under a name no real login uses.
  const std::string hash = PasswordHash();
  const std::string users = work_dir_ + "/virtual-users";
  if (hash.empty() || !WriteFile(users, std::string(kLocalUser) + ":" + hash + "\n")) {
    error = "cannot write the virtual user file (openssl passwd -6)";
    return false;
  }
  RemoveStalePamServices();
  const std::string service =
      kPamServicePrefix + std::to_string(::getpid()) + "-" + std::to_string(port_);
  pam_service_path_ = std::string(kPamDir) + "/" + service;
  if (!WriteFile(pam_service_path_,
                 "# vsftpd started by a KORVEL test (removed when it stops): virtual users only\n"
                 "auth required pam_pwdfile.so pwdfile=" +
                     users + "\naccount required pam_permit.so\n",
                 0644)) {
    error = "cannot write " + pam_service_path_ + " (the servers tests run as root)";
    pam_service_path_.clear();
    return false;
  }

  std::ostringstream c;
  if (ipv6_)
    c << "listen=NO\nlisten_ipv6=YES\nlisten_address6=::1\nlisten_port=" << port_ << "\n";
  else
    c << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port_ << "\n";
  c << "background=NO\n"
    << "anonymous_enable=YES\nno_anon_password=NO\nanon_root=" << anon_root << "\n"
    << "ftp_username=" << kAnonSystemUser << "\nnopriv_user=nobody\n"
    << "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
    << "anon_other_write_enable=YES\nanon_umask=022\n"
    // Every other logon is a guest: checked by the service above, acting as the system user.
    << "local_enable=YES\nguest_enable=YES\nguest_username=" << kVirtualSystemUser << "\n"
    << "virtual_use_local_privs=YES\npam_service_name=" << service << "\n"
    << "local_root=" << local_root_ << "\nlocal_umask=022\n"
    << "chroot_local_user=NO\nallow_writeable_chroot=YES\n"
    << "secure_chroot_dir=" << empty << "\n"
    << "seccomp_sandbox=NO\nisolate_network=NO\nisolate=NO\n"
    << "pasv_enable=YES\n"
    << (ipv6_ ? "" : "pasv_address=127.0.0.1\n") << "pasv_min_port=" << pasv_min_
    << "\npasv_max_port=" << (pasv_min_ + pasv_count_ - 1) << "\n"
    << "port_enable=YES\nconnect_from_port_20=NO\n"
    << "xferlog_enable=NO\nuse_localtime=NO\ndirmessage_enable=NO\n"
    << "max_per_ip=" << max_per_ip_ << "\nmax_clients=0\n"
    << "local_max_rate=" << max_rate_ << "\nanon_max_rate=" << max_rate_ << "\n"
    << VsftpdTlsConfig();
  config_path = work_dir_ + "/vsftpd.conf";
  if (!WriteFile(config_path, c.str())) {
    error = "cannot write " + config_path;
    return false;
  }
  return true;
}

std::string RealFtpServer::VsftpdTlsConfig() const {
  if (tls_.mode == TlsOptions::Mode::Off) return "ssl_enable=NO\n";
  auto yes = [](bool on) { return on ? "YES\n" : "NO\n"; };
  std::ostringstream c;
  c << "ssl_enable=YES\nallow_anon_ssl=YES\n"
    << "force_local_logins_ssl=YES\nforce_local_data_ssl=YES\n"
    << "force_anon_logins_ssl=NO\nforce_anon_data_ssl=NO\n"
    << "require_ssl_reuse=" << yes(tls_.require_reuse)
    << "strict_ssl_read_eof=" << yes(tls_.strict_upload_end)
    << "implicit_ssl=" << yes(tls_.mode == TlsOptions::Mode::Implicit)
    << "rsa_cert_file=" << cert_->cert << "\nrsa_private_key_file=" << cert_->key
    << "\n"
    // Debian's default list names one RSA suite only; the test keys are EC.
    << "ssl_ciphers=HIGH\nssl_request_cert=NO\n";
  return c.str();
}

bool RealFtpServer::PrepareTls(std::string& error) {
  cert_ = nullptr;
  openssl_conf_.clear();
  if (tls_.mode == TlsOptions::Mode::Off) return true;
  if (tls_.mode == TlsOptions::Mode::Implicit && kind_ == Kind::PureFtpd) {
    error = "pure-ftpd as Debian builds it has no implicit TLS";
    return false;
  }
  const testpki::Pki* pki = testpki::TestPki(&error);
  if (!pki) return false;
  cert_ = &pki->get(tls_.cert);
  if (!tls_.allow_tls13) {
    openssl_conf_ = work_dir_ + "/openssl-tls12.cnf";
    if (!WriteFile(openssl_conf_,
                   "openssl_conf = korvel_test_init\n[korvel_test_init]\nssl_conf = "
                   "korvel_test_ssl\n[korvel_test_ssl]\nsystem_default = korvel_test_tls12\n"
                   "[korvel_test_tls12]\nMinProtocol = TLSv1.2\nMaxProtocol = TLSv1.2\n",
                   0644)) {
      error = "cannot write " + openssl_conf_;
      return false;
    }
  }
  return true;
}

bool RealFtpServer::PreparePureFtpd(std::string& error) {
  passwd* anon = ::getpwnam(kAnonSystemUser);
  if (!anon || !anon->pw_dir) {
    error = MissingUser(kAnonSystemUser);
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
  passwd* pw = ::getpwnam(kVirtualSystemUser);
  if (!pw) {
    error = MissingUser(kVirtualSystemUser);
    return false;
  }
  const std::string uid = std::to_string(pw->pw_uid), gid = std::to_string(pw->pw_gid);
  ::chown(local_root_.c_str(), pw->pw_uid, pw->pw_gid);
  std::string passwd_file = work_dir_ + "/pureftpd.passwd";
  std::string pdb = work_dir_ + "/pureftpd.pdb";
  // pure-pw hashes with argon2id at a cost of about 2 s per hash, paid again at every logon;
  // a SHA-512 crypt line (which pure-ftpd checks through crypt()) makes the same user cheaply.
  bool made = false;
  const std::string hash = PasswordHash();
  if (!hash.empty())
    made = WriteFile(passwd_file, std::string(kLocalUser) + ":" + hash + ":" + uid + ":" + gid +
                                      "::" + local_root_ + "/./::::::::::::\n");
  testproc::Spawn pure_pw;
  pure_pw.log_path = log_path_;
  if (!made) {
    pure_pw.argv = {kPurePwBinary, "useradd", kLocalUser,  "-u", uid,        "-g",
                    gid,           "-d",      local_root_, "-f", passwd_file};
    made = testproc::Run(pure_pw, std::string(kLocalPassword) + "\n" + kLocalPassword + "\n") == 0;
  }
  pure_pw.argv = {kPurePwBinary, "mkdb", pdb, "-f", passwd_file};
  if (!made || testproc::Run(pure_pw) != 0) {
    error = "pure-pw could not make the virtual user database: " + log_text();
    return false;
  }
  return true;
}

bool RealFtpServer::Start(std::string& error) {
  if (!Available(error)) return false;
  work_dir_ = MakeWorkDir(kind_ == Kind::Vsftpd ? "vsftpd" : "pureftpd");
  log_path_ = work_dir_ + "/server.log";
  if (pasv_first_ == 0) {
    pasv_min_ = PickPasvBase();
    pasv_count_ = kPasvPorts;
  } else {
    pasv_min_ = pasv_first_;
  }
  if (!PrepareTls(error)) return false;
  for (int attempt = 1;; ++attempt) {
    port_ = UnusedLocalPort();
    std::string config;
    bool prepared = kind_ == Kind::Vsftpd ? PrepareVsftpd(error, config) : PreparePureFtpd(error);
    if (!prepared) return false;
    bool ended = false;
    if (Launch(error) && WaitForGreeting(error, ended)) return true;
    Stop();
    if (!ended || attempt == kStartAttempts) return false;
    if (kind_ == Kind::PureFtpd) {  // its anonymous folder is named after the port
      std::error_code ec;
      fs::remove_all(anon_dir_, ec);
    }
  }
}

bool RealFtpServer::Launch(std::string& error) {
  testproc::Spawn s;
  if (kind_ == Kind::Vsftpd) {
    s.argv = {kVsftpdBinary, work_dir_ + "/vsftpd.conf"};
  } else {
    std::string range =
        std::to_string(pasv_min_) + ":" + std::to_string(pasv_min_ + pasv_count_ - 1);
    s.argv = {kPureFtpdBinary,
              "-S",
              std::string(host()) + "," + std::to_string(port_),
              "-l",
              "puredb:" + work_dir_ + "/pureftpd.pdb",
              "-p",
              range,
              "-g",
              work_dir_ + "/pure-ftpd.pid",
              "-M",  // anonymous may create directories
              "-H",  // no reverse lookups
              "-u",
              "100",  // virtual users map to ordinary system uids
              "-U",
              "022:022"};
    // On IPv4 the passive address is fixed to the loopback; on ::1 the server takes EPSV.
    if (!ipv6_) s.argv.insert(s.argv.end(), {"-P", "127.0.0.1", "-4"});
    if (tls_.mode != TlsOptions::Mode::Off) {
      s.argv.insert(s.argv.end(), {"-Y", "3", "-2", cert_->combined});
    }
  }
  if (!openssl_conf_.empty()) s.env.push_back("OPENSSL_CONF=" + openssl_conf_);
  s.log_path = log_path_;
  s.own_group = true;  // so Stop() also ends the per-session children
  pid_ = testproc::Start(s);
  if (pid_ < 0) {
    error = "cannot start " + std::string(name());
    return false;
  }
  return true;
}

bool RealFtpServer::WaitForGreeting(std::string& error, bool& ended) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      ended = true;
      error = std::string(name()) + " ended at start (status " + std::to_string(status) +
              ", port " + std::to_string(port_) + "): " + log_text();
      return false;
    }
    int fd = ::socket(ipv6_ ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(port_);
    a6.sin6_addr = in6addr_loopback;
    const int connected = ipv6_ ? ::connect(fd, reinterpret_cast<sockaddr*>(&a6), sizeof a6)
                                : ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (connected == 0 && tls_.mode == TlsOptions::Mode::Implicit) {
      // It waits for a TLS handshake, not for a command: listening is all there is to see.
      ::close(fd);
      if (ListenerBelongsTo(pid_, port_, ipv6_)) return true;
      error = std::string(name()) + ": another server holds port " + std::to_string(port_);
      ended = true;
      return false;
    }
    if (connected == 0) {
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
      if (got.rfind("220", 0) == 0) {
        if (ListenerBelongsTo(pid_, port_, ipv6_)) return true;
        error = std::string(name()) + ": another server holds port " + std::to_string(port_);
        ended = true;  // start again on another port
        return false;
      }
      error = std::string(name()) + " answered \"" + got + "\": " + log_text();
      // Silence is not this server: another process's listener took the picked port before it
      // could bind, or the connect met itself. Start again on another port.
      ended = got.empty();
      return false;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error = std::string(name()) + " did not start listening: " + log_text();
  return false;
}

void RealFtpServer::Stop() {
  if (pid_ > 0) testproc::Stop(pid_, true);
  pid_ = -1;
  if (!pam_service_path_.empty()) {
    ::unlink(pam_service_path_.c_str());
    pam_service_path_.clear();
  }
}

}  // namespace ftptest
