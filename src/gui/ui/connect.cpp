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
#include "platform/qt/system.h"

namespace {

constexpr int kListCached = 1;

void EnterLocalDirectory(const std::string& configured) {
  std::string dir = EqualsNoCase(configured, kOrigDir) ? g_startup.startup_dir : configured;
  if (dir.size() >= 2 && dir[1] == ':') dir.erase(0, 2);  // no drives here
  if (!dir.empty()) plat::set_current_dir(dir);  // a failure leaves the directory as it was
  FillLocalPane();
}

void ShowNotConnected(plat::Hwnd hwnd) {
  plat::set_text(hwnd, kPlainTitle);
  plat::set_item_text(hwnd, ids::kConnect, ConnectText());
}

void ConnectOnce(plat::Hwnd hwnd, int command);

}  // namespace

void ConnectCommand(plat::Hwnd hwnd, int command) {
  // A logon in progress is not a connection to close.
  const FtpSession& session = g_program.session();
  if (session.conn.ctrl_skt != kNoSocket && !session.logging_on) {
    DisconnectCommand(hwnd);
    return;
  }
  // Between two attempts nothing is busy; a second connect meanwhile would nest a session.
  static bool running = false;
  if (running) return;
  running = true;
  ConnectOnce(hwnd, command);
  running = false;
}

namespace {

void ConnectOnce(plat::Hwnd hwnd, int command) {
  FtpSession& session = g_program.session();
  FreeListingCache(g_program.session());
  SessionProfile working = g_program.profile;
  if (RunSessionDialog(hwnd, working) == 1) {
    session.conn.aborted = 0;
    session.conn.cancelled = 0;
    g_program.profile = working;
    plat::set_item_text(hwnd, ids::kLocalMask, g_program.profile.local_mask);
    plat::set_item_text(hwnd, ids::kRemoteMask, g_program.profile.remote_mask);
    SetLocalMask(g_program.profile.local_mask);
    SetRemoteMask(g_program.profile.remote_mask);
    if (!g_program.profile.local_dir.empty()) EnterLocalDirectory(g_program.profile.local_dir);
    RecreateRemoteFileList();

    plat::set_cursor(plat::CursorShape::Wait);
    const Result logged_on = LogonWithRetries(session, g_program.profile);
    if (!logged_on) MarkNewestLineFailed();  // the logon's last word
    if (logged_on) {
      plat::set_item_text(hwnd, ids::kConnect, kCloseText);
      // A folder that cannot be entered says so in the log; the listing shows where it is.
      if (!g_program.profile.remote_dir.empty())
        static_cast<void>(ChangeRemoteDir(session, g_program.profile.remote_dir));
      if (command == ids::kConnect) DoDirList(hwnd, kListCached);
    }
  }
  UpdateButtonStates(hwnd);
  plat::set_cursor(plat::CursorShape::Arrow);
  plat::post_command(hwnd, ids::kShowMode);
  if (g_program.settings.bell) PlayCue(session.conn.connected ? kCueConnect : kCueError);
}

}  // namespace

void DisconnectCommand(plat::Hwnd hwnd) {
  g_program.session().conn.cancelled = 1;
  CloseConnection(hwnd);
  UpdateButtonStates(hwnd);
  plat::set_text(hwnd, kPlainTitle);
  FreeListingCache(g_program.session());
}

int CloseConnection(plat::Hwnd hwnd) {
  FtpSession& session = g_program.session();
  if (session.close_running) return session.conn.connected;
  session.close_running = true;
  CloseSessionSockets(session);
  session.close_running = false;
  ShowNotConnected(hwnd);
  DoDirList(hwnd, kListCached);
  ClearRemoteCapabilities(g_program.session().caps);
  UpdateButtonStates(hwnd);
  return session.conn.connected;
}

void OnKeepAliveTimer(plat::Hwnd hwnd) {
  FtpSession& session = g_program.session();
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
  FtpSession& session = g_program.session();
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
