/*
 * Runs an X server and a window manager as child processes for one test process and takes them
 * down again. Start() makes a private folder, has StartServer() create the cookie file, launch
 * Xvfb and learn its display number, then launches openbox and waits for its ready file. The order
 * matters: openbox and the client programs get their display and cookie through Env(), which is
 * complete only once the server has reported its number. The folder holds the cookie, the log and
 * the ready file, and Stop() removes it after both children have ended.
 */
#include "support/desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/qt/window.h"
#include "support/child_process.h"
#include "support/test_dirs.h"

namespace desktoptest {

namespace {

constexpr int kStartWaitMs = 15000;  // generous: many test processes may start at once
// Width, height and colour depth in the form Xvfb's -screen option takes.
constexpr const char* kScreen = "1280x1024x24";

std::string RandomCookie() {
  unsigned char bytes[16] = {};
  std::ifstream("/dev/urandom", std::ios::binary).read(reinterpret_cast<char*>(bytes), 16);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // High half first: the byte 0xA7 becomes "a7", so 16 bytes give the 32 hex digits passed to
  // xauth.
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Whether the child has ended, without reaping it (Stop() does that).
bool Exited(pid_t pid) {
  // Zeroed because with WNOHANG the call also succeeds while the child is still running; si_pid
  // then stays 0 and does not match.
  siginfo_t info{};
  // WNOWAIT leaves the ended child waitable for testproc::Stop(). An error, such as no child with
  // this pid, counts as ended.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid;
}

}  // namespace

// After an explicit Stop() this does nothing, since the pids are -1 and the folder name is empty.
DesktopSession::~DesktopSession() { Stop(); }

std::vector<std::string> DesktopSession::Env() const {
  return {"DISPLAY=" + display_, "XAUTHORITY=" + auth_path_};
}

int DesktopSession::RunClient(const std::vector<std::string>& argv, std::string* output) const {
  testproc::Spawn s;
  s.argv = argv;
  s.env = Env();
  s.log_path = log_path_;
  return testproc::Run(s, "", output);
}

std::string DesktopSession::log_text() const {
  std::ifstream f(log_path_);
  std::stringstream ss;
  ss << f.rdbuf();
  // A child that was never started has pid -1, for which waitid fails, so it is reported as ended.
  if (server_pid_ > 0 || wm_pid_ > 0) {
    ss << "Xvfb " << (Exited(server_pid_) ? "ended" : "runs") << ", openbox "
       << (Exited(wm_pid_) ? "ended" : "runs") << "\n";
    std::string clients;
    testproc::Spawn s;
    s.argv = {"xprop", "-root", "_NET_CLIENT_LIST"};
    s.env = Env();
    // No log_path is set, so xprop's error output lands in `clients` too and shows up in the
    // report.
    testproc::Run(s, "", &clients);
    ss << clients;
  }
  return ss.str();
}

// A failed start cleans up nothing itself; Stop() or the destructor ends whatever was already
// running.
bool DesktopSession::Start(std::string& error) {
  dir_ = testdirs::NewDir("desktop").string();
  auth_path_ = dir_ + "/Xauthority";
  log_path_ = dir_ + "/desktop.log";
  if (!StartServer(error)) return false;

  testproc::Spawn wm;
  // openbox runs the --startup command once it manages the screen and the windows on it; a
  // window mapped while it was still starting could be left unmanaged, so that is the signal.
  ready_path_ = dir_ + "/wm-ready";
  wm.argv = {"openbox", "--sm-disable", "--startup", "touch '" + ready_path_ + "'"};
  // Its settings and caches stay in the private folder, never the developer's own.
  wm.env = Env();
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    std::string d = dir_ + "/" + v;
    std::filesystem::create_directories(d);
    wm.env.push_back(std::string(v) + "=" + d);
  }
  wm.log_path = log_path_;
  // A negative pid means that the fork failed. A missing openbox program shows up later, as a
  // child that ends at once, and WaitForWindowManager() catches that.
  wm_pid_ = testproc::Start(wm);
  if (wm_pid_ < 0) {
    error = "cannot start openbox";
    return false;
  }
  return WaitForWindowManager(error);
}

bool DesktopSession::StartServer(std::string& error) {
  // Both xauth entries carry this one cookie: the server accepts the value it read at start, and
  // clients look it up under their own display.
  const std::string cookie = RandomCookie();
  // The server reads its cookie at start; the entry for the real display number follows once
  // the server has chosen it.
  if (RunClient({"xauth", "-q", "-f", auth_path_, "add", ":0", ".", cookie}) != 0) {
    error = "xauth could not write " + auth_path_ + ": " + log_text();
    return false;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return false;
  }
  testproc::Spawn x;
  x.argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
            "-nolisten", "tcp",        "-auth",
            auth_path_,  "-screen",    "0",
            kScreen,     "-noreset"};
  x.log_path = log_path_;
  // Child setup closes the other descriptors above 2 and clears close-on-exec on this one, so the
  // number given to -displayfd stays valid in the server.
  x.pass_fd = fds[1];
  // Our copy of the write end is closed right after this, so that the read below sees end of file
  // if the server dies.
  server_pid_ = testproc::Start(x);
  ::close(fds[1]);
  if (server_pid_ < 0) {
    ::close(fds[0]);
    error = "cannot start Xvfb";
    return false;
  }
  std::string number;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
  // The number may arrive in pieces, and only the newline marks it complete. Polling in steps of
  // 100 ms keeps the deadline in force while nothing arrives.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[32];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;  // the server ended before it chose a display
    number.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    error = "Xvfb did not report a display number: " + log_text();
    return false;
  }
  // For example, "57\n" becomes the display ":57".
  number.erase(number.find('\n'));
  display_ = ":" + number;
  if (RunClient({"xauth", "-q", "-f", auth_path_, "add", display_, ".", cookie}) != 0) {
    error = "xauth could not add " + display_ + ": " + log_text();
    return false;
  }
  return true;
}

bool DesktopSession::WaitForWindowManager(std::string& error) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
  while (std::chrono::steady_clock::now() < until) {
    // Checked before the ready file, so an openbox that signalled and then ended still counts as a
    // failure.
    if (Exited(wm_pid_)) {
      error = "openbox ended at start: " + log_text();
      return false;
    }
    if (::access(ready_path_.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  error = "openbox did not take the screen: " + log_text();
  return false;
}

void DesktopSession::Stop() {
  // The window manager goes first because it is a client of the server and would otherwise lose
  // its display while running.
  testproc::Stop(wm_pid_);
  wm_pid_ = -1;
  testproc::Stop(server_pid_);
  server_pid_ = -1;
  if (!dir_.empty()) {
    // The error_code form does not throw when a file cannot be removed, which matters because the
    // destructor comes through here.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }
}

DesktopSession& Desktop() {
  // Built on the first call and destroyed at process exit, so the children are also ended when
  // main returns early.
  static DesktopSession session;
  return session;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the deadline, so it is checked at least once, even with a
  // timeout of 0, and once more after the last wait.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    plat::wait_events(10);
  }
  return true;
}

}  // namespace desktoptest
