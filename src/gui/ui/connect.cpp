// Connect: session dialog, the chosen profile made current, the local directory, then on the
// window's connection the logon with its retries, the remote directory and the first listing.
// Disconnect: QUIT, every socket closed, the remote side reset and the listing cache forgotten.
// Each posts its work to the connection and finishes in its `done`.
#include "gui/ui/connect.h"

#include <memory>
#include <utility>

#include "engine/connection/remote_file_system.h"
#include "engine/ftp/control_connection.h"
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
#include "gui/ui/new_window.h"
#include "gui/ui/window_connection.h"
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
  if (MainWindow* window = GuiWindows().Find(hwnd)) ShowWindowTitle(*window, kPlainTitle);
  plat::set_item_text(hwnd, ids::kConnect, ConnectText());
}

// The remote side after the connection closed: title, connect button, empty lists, buttons.
void ShowClosed(plat::Hwnd hwnd) {
  if (!plat::is_window(hwnd)) return;
  ShowNotConnected(hwnd);
  DoDirList(hwnd, kListCached);  // not connected: clears the remote lists
  UpdateButtonStates(hwnd);
}

// Step 10 of the connect command, whatever came of it.
void FinishConnect(plat::Hwnd hwnd) {
  if (!plat::is_window(hwnd)) return;
  UpdateButtonStates(hwnd);
  plat::set_cursor(plat::CursorShape::Arrow);
  plat::post_command(hwnd, ids::kShowMode);
  const WindowConnection* connection = ConnectionOf(hwnd);
  const bool connected = connection != nullptr && connection->status().open;
  MainWindow* window = GuiWindows().Find(hwnd);
  if (window != nullptr && window->settings().bell) PlayCue(connected ? kCueConnect : kCueError);
}

void ConnectOnce(MainWindow& window, int command, WindowConnection& connection);

}  // namespace

void HandConnectionConfig(MainWindow& window) {
  ConnectionConfigPtr config = MakeConnectionConfig(window.profile(), window.settings());
  window.session().SetConfig(config);  // the session on loan, or the program's own
  if (window.connection) window.connection->Configure(std::move(config));
}

void ConnectCommand(MainWindow& window, int command) {
  WindowConnection* connection = window.connection.get();
  if (connection == nullptr) return;
  if (connection->status().open) {
    DisconnectCommand(window);
    return;
  }
  if (window.connecting) return;  // the session dialog is open, or the logon runs
  ConnectOnce(window, command, *connection);
}

namespace {

struct ConnectOutcome {
  RemoteListing listing;
  Result listed = Result::NotStarted("not listed");
  bool list = false;
};

void ConnectOnce(MainWindow& window, int command, WindowConnection& connection) {
  const plat::Hwnd hwnd = window.hwnd();
  window.connecting = true;
  SessionProfile working = window.profile();
  const bool chosen = RunSessionDialog(hwnd, working) == 1;
  if (!chosen || GuiWindows().Find(hwnd) != &window || window.connection.get() != &connection) {
    if (GuiWindows().Find(hwnd) == &window) window.connecting = false;
    FinishConnect(hwnd);
    return;
  }
  SessionProfile& profile = window.profile();
  profile = working;
  ShowWindowTitle(window, window.title_base);  // the profile chosen
  plat::set_item_text(hwnd, ids::kLocalMask, profile.local_mask);
  plat::set_item_text(hwnd, ids::kRemoteMask, profile.remote_mask);
  SetLocalMask(window, profile.local_mask);
  SetRemoteMask(window, profile.remote_mask);
  if (!profile.local_dir.empty()) EnterLocalDirectory(window, profile.local_dir);
  RecreateRemoteFileList(window);

  plat::set_cursor(plat::CursorShape::Wait);
  // The connection works with what the window has now; the firewall password typed in the
  // session dialog goes with it.
  connection.Renew(MakeConnectionConfig(profile, window.settings()), window.firewall_password());
  auto outcome = std::make_shared<ConnectOutcome>();
  outcome->list = command == ids::kConnect;
  outcome->listing.mask = window.remote_mask;
  const std::string remote_dir = profile.remote_dir;
  connection.Run(
      [outcome, remote_dir](RemoteFileSystem& fs) {
        Result logon = fs.Open();
        if (!logon) return logon;
        // A folder that cannot be entered says so in the log; the listing shows where it is.
        if (!remote_dir.empty()) static_cast<void>(fs.ChangeDir(remote_dir));
        if (outcome->list) outcome->listed = fs.List(outcome->listing, false);
        return logon;
      },
      [hwnd, outcome, &window](const Result& logon) {
        window.connecting = false;
        if (!plat::is_window(hwnd)) return;
        if (!logon) {
          MarkNewestLineFailed();  // the logon's last word
        } else {
          plat::set_item_text(hwnd, ids::kConnect, kCloseText);
          if (outcome->list) ShowRemoteListing(hwnd, outcome->listing, outcome->listed);
        }
        FinishConnect(hwnd);
      });
}

}  // namespace

void DisconnectCommand(MainWindow& window) {
  WindowConnection* connection = window.connection.get();
  if (connection == nullptr) return;
  const plat::Hwnd hwnd = window.hwnd();
  connection->Run(
      [](RemoteFileSystem& fs) {
        fs.Close();  // QUIT, its reply read; every socket closed; the listing cache freed
        return Result::Ok();
      },
      [hwnd](const Result&) { ShowClosed(hwnd); });
}

void CloseWindowConnectionThen(plat::Hwnd hwnd, std::function<void()> then) {
  WindowConnection* connection = ConnectionOf(hwnd);
  if (connection == nullptr) {
    then();
    return;
  }
  if (connection->Busy()) {
    // The operation is told to stop; the window goes once the connection has let go.
    ForceCloseConnection(hwnd);
  } else if (connection->status().open) {
    connection->Run(
        [](RemoteFileSystem& fs) {
          fs.Close();
          return Result::Ok();
        },
        [](const Result&) {});
  }
  connection->WhenIdle(std::move(then));
}

void OnKeepAliveTimer(plat::Hwnd hwnd) {
  WindowConnection* connection = ConnectionOf(hwnd);
  if (connection == nullptr || !connection->Idle() || !connection->status().open) return;
  connection->RunQuietly([](RemoteFileSystem& fs) { return fs.KeepAlive(); },
                         [hwnd](const Result&) {
                           const WindowConnection* now = ConnectionOf(hwnd);
                           // A server that closed the connection meanwhile: shown at once.
                           if (now != nullptr && !now->status().open) ShowClosed(hwnd);
                         });
}

bool ForceCloseConnection(plat::Hwnd hwnd) {
  WindowConnection* connection = ConnectionOf(hwnd);
  if (connection == nullptr) return false;
  if (connection->force_closing) return false;  // one runs already
  connection->force_closing = true;
  connection->Cancel();
  // After the stopped operation: the sockets closed, nothing more said to the server.
  connection->Run(
      [](RemoteFileSystem& fs) {
        fs.Abandon();
        return Result::Ok();
      },
      [connection](const Result&) { connection->force_closing = false; });
  connection->ForgetOpen();
  ShowNotConnected(hwnd);
  ApplyRemoteDirRule(hwnd);
  ApplyRemoteFileRule(hwnd);
  return true;
}
