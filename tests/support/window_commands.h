// The main window's commands run their work on the window's connection (a thread of its own) and
// finish in the event loop. These helpers send a command and run the loop until the connection
// is idle again, look at the session behind it, and keep it busy with real work on its thread.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/ftp/ftp_session.h"
#include "platform/qt/window.h"
#include "support/scripted_ftp_server.h"

namespace guitest {

constexpr int kCommandTimeoutMs = 30000;

// Runs the event loop until the main window's connection is idle (nothing queued, running or
// lent, every `done` run), then once more for what the last `done` posted. Fails, saying what
// was still going on, after `timeout_ms`. A window that is gone counts as idle.
::testing::AssertionResult WaitForConnection(plat::Hwnd main, int timeout_ms = kCommandTimeoutMs);
// plat::send_command, then WaitForConnection.
::testing::AssertionResult RunCommand(plat::Hwnd main, int id, int code = 0,
                                      int timeout_ms = kCommandTimeoutMs);
// plat::simulate_click on the control, then WaitForConnection.
::testing::AssertionResult ClickAndWait(plat::Hwnd main, plat::Hwnd control,
                                        int timeout_ms = kCommandTimeoutMs);

// The logon of user "u" with password "p" as a script: the greeting, USER, PASS and a refused
// FEAT. What the test adds to the script afterwards comes after the logon.
void ScriptLogOn(ftptest::ScriptedFtpServer& server);
// Starts `server` and logs the main window on to it through the session dialog and the FTP
// menu's connect (no listing). The current profile (its name kept, "scripted" when it has none)
// is saved with the server's address, user "u" and password "p".
::testing::AssertionResult LogOnToScriptedServer(plat::Hwnd main,
                                                 ftptest::ScriptedFtpServer& server);

// The FTP session behind the window's connection, to look at while the connection is idle (a
// failure, and a session with no connection, otherwise).
FtpSession& WindowSession(plat::Hwnd main);

// An operation on the window's connection that holds it busy until Release() or a Cancel of
// the connection (its result is then "cancelled"); the window is busy meanwhile.
class BusyHold {
 public:
  explicit BusyHold(plat::Hwnd main);
  ~BusyHold();  // releases it and waits for the connection
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;
  void Release();
  bool ended() const { return state_->ended; }
  bool cancelled() const { return state_->cancelled; }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable_any wake;
    bool released = false;
    bool ended = false;      // its `done` ran
    bool cancelled = false;  // it came back as cancelled
  };
  plat::Hwnd main_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace guitest
