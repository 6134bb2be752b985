/*
 * Drives the main window from a test as a user would, then runs the event loop until the work it
 * started on the connection's thread has come back. RunCommand, ClickAndWait and the scripted
 * logon all end in WaitForConnection, which judges idleness and not success, so callers check the
 * outcome themselves. BusyHold does the opposite and parks an operation on that thread, sharing a
 * small state with it.
 */
#include "support/window_commands.h"

#include <stop_token>
#include <string>

#include "engine/connection/remote_file_system.h"
#include "engine/program.h"
#include "engine/result.h"
#include "engine/session/session_profile.h"
#include "gui/resources/session_dialog_templates.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/net/files.h"
#include "platform/net/stop.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

namespace guitest {

namespace {

constexpr int kLoopSliceMs = 5;

}  // namespace

::testing::AssertionResult WaitForConnection(plat::Hwnd main, int timeout_ms) {
  const std::uint32_t start = plat::tick_ms();
  for (;;) {
    // Looked up anew on each pass, since the events run below may close the window and end its
    // connection.
    WindowConnection* connection = ConnectionOf(main);
    if (connection == nullptr || connection->Idle()) break;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    if (plat::tick_ms() - start > static_cast<std::uint32_t>(timeout_ms)) {
      return ::testing::AssertionFailure()
             << "the window's connection was still "
             << (connection->Busy() ? "busy with a command" : "working") << " after " << timeout_ms
             << " ms";
    }
    // Sleeping instead would never end the wait: the operations finish in this event loop.
    plat::wait_events(kLoopSliceMs);
  }
  plat::pump_events();  // what the last `done` posted (a command, a repaint)
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult RunCommand(plat::Hwnd main, int id, int code, int timeout_ms) {
  plat::send_command(main, id, code);
  return WaitForConnection(main, timeout_ms);
}

::testing::AssertionResult ClickAndWait(plat::Hwnd main, plat::Hwnd control, int timeout_ms) {
  plat::simulate_click(control);
  return WaitForConnection(main, timeout_ms);
}

void ScriptLogOn(ftptest::ScriptedFtpServer& server) {
  server.Reply("220 ready").Expect("USER u").Reply("331 pw").Expect("PASS p").Reply("230 in");
  server.Expect("FEAT").Reply("500 FEAT not understood");
}

::testing::AssertionResult LogOnToScriptedServer(plat::Hwnd main,
                                                 ftptest::ScriptedFtpServer& server) {
  // Started first, because the profile takes its port from the running server.
  server.Start();
  if (g_program.profile.name.empty()) g_program.profile.name = "scripted";
  g_program.profile.host = "127.0.0.1";
  g_program.profile.port = server.port();
  g_program.profile.user = "u";
  g_program.profile.password = "p";
  static_cast<void>(SaveProfile(g_program.store, g_program.profile));
  plat::ScriptedAnswer ok;
  ok.expect = "DLG_HOST";
  ok.texts = {{host_ids::kHost, "127.0.0.1"}, {host_ids::kUser, "u"}, {host_ids::kPassword, "p"}};
  plat::script_push(ok);
  ::testing::AssertionResult ran = RunCommand(main, ids::kMenuConnect, plat::kMenuCommand);
  if (!ran) return ran;
  // The command can finish in time with the logon refused, so the connection is checked apart from
  // the wait.
  if (!WindowConnected(GuiWindows().Find(main)))
    return ::testing::AssertionFailure() << "not logged on: " << server.failure();
  return ::testing::AssertionSuccess();
}

FtpSession& WindowSession(plat::Hwnd main) {
  static FtpSession unconnected;
  WindowConnection* connection = ConnectionOf(main);
  if (connection == nullptr) {
    ADD_FAILURE() << "no connection: not the main window";
    return unconnected;
  }
  FtpSession* session = connection->SessionWhenIdle();
  if (session == nullptr) {
    ADD_FAILURE() << "the window's connection is not idle";
    return unconnected;
  }
  return *session;
}

BusyHold::BusyHold(plat::Hwnd main) : main_(main) {
  WindowConnection* connection = ConnectionOf(main);
  if (connection == nullptr) {
    ADD_FAILURE() << "no connection: not the main window";
    return;
  }
  // Both callbacks hold the shared state and not this object, so the state lives until the last of
  // them is gone.
  connection->Run(
      [state = state_](RemoteFileSystem&) {
        std::unique_lock<std::mutex> lock(state->mutex);
        // Until released, or the connection's Cancel stops the operation.
        const bool released =
            state->wake.wait(lock, plat::current_stop_token(), [&] { return state->released; });
        // The wait returns the condition's own value: true after Release(), even if a stop came
        // too, and false when a stop alone ended it.
        return released ? Result::Ok() : Result::Cancelled();
      },
      [state = state_](const Result& result) {
        state->ended = true;
        state->cancelled = result.kind() == ResultKind::kCancelled;
      });
}

BusyHold::~BusyHold() {
  // Without the release first, the wait below would run into its time-out.
  Release();
  EXPECT_TRUE(WaitForConnection(main_));
}

void BusyHold::Release() {
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the waiter's check
    // and its sleep.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->released = true;
  }
  state_->wake.notify_all();
}

}  // namespace guitest
