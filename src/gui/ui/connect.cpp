// Connect: session dialog, the chosen profile made current, the local directory, the logon loop
// with its retries, the remote directory and the first listing. Disconnect: QUIT, every socket
// closed, the remote side reset and the listing cache forgotten.
#include "gui/ui/connect.h"

#include <cctype>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/keep_alive.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/connection_config.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/text/text_case.h"
#include "gui/app/sound_cues.h"
#include "gui/app/startup.h"
#include "gui/dialogs/session_dialog.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/remote_lists.h"
#include "gui/ui/button_rules.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window_state.h"
#include "platform/qt/system.h"

namespace {

constexpr int kListCached = 1;

void EnterLocalDirectory(MainWindow& window, const std::string& configured) {
  std::string dir = EqualsNoCase(configured, kOrigDir) ? g_startup.startup_dir : configured;
  if (dir.size() >= 2 && dir[1] == ':') dir.erase(0, 2);  // no drives here
  if (!dir.empty()) EnterLocalFolder(window, dir);        // a failure leaves the folder as it was
  FillLocalPane(window);
}

void ShowNotConnected(plat::Hwnd hwnd) {
  plat::set_text(hwnd, kPlainTitle);
  plat::set_item_text(hwnd, ids::kConnect, ConnectText());
}

void ConnectOnce(MainWindow& window, int command);

}  // namespace

void HandConnectionConfig(MainWindow& window) {
  window.session().SetConfig(MakeConnectionConfig(window.profile(), g_program.settings));
}

void ConnectCommand(MainWindow& window, int command) {
  // A logon in progress is not a connection to close.
  const FtpSession& session = window.session();
  if (session.conn.ctrl_skt != kNoSocket && !session.logging_on) {
    DisconnectCommand(window);
    return;
  }
  // Between two attempts nothing is busy; a second connect meanwhile would nest a session.
  if (window.connecting) return;
  window.connecting = true;
  ConnectOnce(window, command);
  window.connecting = false;
}

namespace {

void ConnectOnce(MainWindow& window, int command) {
  const plat::Hwnd hwnd = window.hwnd();
  FtpSession& session = window.session();
  FreeListingCache(session);
  SessionProfile working = window.profile();
  if (RunSessionDialog(hwnd, working) == 1) {
    session.conn.aborted = 0;
    session.conn.cancelled = 0;
    SessionProfile& profile = window.profile();
    profile = working;
    plat::set_item_text(hwnd, ids::kLocalMask, profile.local_mask);
    plat::set_item_text(hwnd, ids::kRemoteMask, profile.remote_mask);
    SetLocalMask(window, profile.local_mask);
    SetRemoteMask(window, profile.remote_mask);
    if (!profile.local_dir.empty()) EnterLocalDirectory(window, profile.local_dir);
    RecreateRemoteFileList(window);

    plat::set_cursor(plat::CursorShape::Wait);
    HandConnectionConfig(window);
    const Result logged_on = LogonWithRetries(session);
    if (!logged_on) MarkNewestLineFailed();  // the logon's last word
    if (logged_on) {
      plat::set_item_text(hwnd, ids::kConnect, kCloseText);
      // A folder that cannot be entered says so in the log; the listing shows where it is.
      if (!profile.remote_dir.empty())
        static_cast<void>(ChangeRemoteDir(session, profile.remote_dir));
      if (command == ids::kConnect) DoDirList(hwnd, kListCached);
    }
  }
  UpdateButtonStates(hwnd);
  plat::set_cursor(plat::CursorShape::Arrow);
  plat::post_command(hwnd, ids::kShowMode);
  if (g_program.settings.bell) PlayCue(session.conn.connected ? kCueConnect : kCueError);
}

}  // namespace

void DisconnectCommand(MainWindow& window) {
  const plat::Hwnd hwnd = window.hwnd();
  window.session().conn.cancelled = 1;
  CloseConnection(hwnd);
  UpdateButtonStates(hwnd);
  plat::set_text(hwnd, kPlainTitle);
  FreeListingCache(window.session());
}

namespace {

// The connection of the main window `hwnd`; the program's for any other handle.
FtpSession& SessionOf(plat::Hwnd hwnd) {
  MainWindow* window = GuiWindows().Find(hwnd);
  return window != nullptr ? window->session() : CurrentSession();
}

}  // namespace

int CloseConnection(plat::Hwnd hwnd) {
  FtpSession& session = SessionOf(hwnd);
  if (session.close_running) return session.conn.connected;
  session.close_running = true;
  CloseSessionSockets(session);
  session.close_running = false;
  ShowNotConnected(hwnd);
  DoDirList(hwnd, kListCached);
  ClearRemoteCapabilities(session.caps);
  UpdateButtonStates(hwnd);
  return session.conn.connected;
}

void OnKeepAliveTimer(plat::Hwnd hwnd) {
  FtpSession& session = SessionOf(hwnd);
  if (!SessionIsIdle(session)) return;
  IdleState state = CheckIdleConnection(session);
  const int interval = g_program.settings.keepalive;
  if (state == IdleState::kAlive && interval > 0 &&
      IdleMilliseconds(session) >= static_cast<std::uint32_t>(interval) * 1000u)
    state = SendKeepAlive(session);
  if (state == IdleState::kAlive) return;
  LogFailedMessage("Connection closed by the server");
  session.close_running = true;
  CloseSessionSockets(session, false);
  session.close_running = false;
  ShowNotConnected(hwnd);
  DoDirList(hwnd, kListCached);
  ClearRemoteCapabilities(session.caps);
  FreeListingCache(session);
  UpdateButtonStates(hwnd);
}

bool ForceCloseConnection(plat::Hwnd hwnd) {
  FtpSession& session = SessionOf(hwnd);
  session.conn.aborted = 1;
  if (session.close_running) return false;
  session.close_running = true;
  CloseSessionSockets(session);
  session.close_running = false;
  ShowNotConnected(hwnd);
  ApplyRemoteDirRule(hwnd);
  ApplyRemoteFileRule(hwnd);
  return true;
}
