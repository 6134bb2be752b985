// A private X desktop for tests that need real window frames, placement or focus: an Xvfb
// server on a free display number (chosen by the server itself, so parallel test processes
// never collide), reachable only through a Unix socket and a cookie of this process, with the
// openbox window manager managing it.
//
// `*_desktop_test.cpp` files get a main (desktop_main.cpp) that starts one session before the
// application object exists, points DISPLAY, XAUTHORITY and QT_QPA_PLATFORM=xcb at it, and
// ends it after the last test. Tests reach it through Desktop().
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace desktoptest {

class DesktopSession {
 public:
  DesktopSession() = default;
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Starts Xvfb and openbox and waits until the window manager manages the screen.
  bool Start(std::string& error);
  void Stop();

  const std::string& display() const { return display_; }       // ":N"
  const std::string& xauthority() const { return auth_path_; }  // the cookie file
  // DISPLAY and XAUTHORITY entries for a child program.
  std::vector<std::string> Env() const;
  // Runs an X client (xdotool, xprop, xwininfo, ...) on this display; exit status, and its
  // standard output in *output.
  int RunClient(const std::vector<std::string>& argv, std::string* output = nullptr) const;
  // The server's and the window manager's own output, whether both still run, and the
  // window manager's client list, for failure messages.
  std::string log_text() const;

 private:
  bool StartServer(std::string& error);
  bool WaitForWindowManager(std::string& error);

  std::string dir_;
  std::string display_;
  std::string auth_path_;
  std::string log_path_;
  std::string ready_path_;
  pid_t server_pid_ = -1;
  pid_t wm_pid_ = -1;
};

// The session of this test process (started by the desktop tests' main).
DesktopSession& Desktop();

// Processes the program's events until `done` holds; false when it still does not after
// `timeout_ms`. The window manager answers in its own time: wait for the state, never a delay.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 10000);

}  // namespace desktoptest
