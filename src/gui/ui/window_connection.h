// The main window's connection to its server: a Connection (a thread of its own) over an
// FtpConnection, made at connect from the window's profile and the settings. A command posts its
// work and returns to the event loop; the work runs on the connection's thread and the command
// goes on in its `done`, back on the GUI thread. Nothing here waits for the network.
//
// The window is busy from the moment a command's work is posted until its `done` has returned:
// the dispatcher then ignores every command except Cancel, disconnect and exit. Work the window
// does of its own accord (the keep-alive) does not make it busy; a command posted meanwhile
// runs after it.
//
// Nothing calls the engine on the GUI thread: every operation of the window's goes through here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/connection/connection.h"
#include "engine/connection/remote_file_system.h"
#include "engine/host.h"
#include "engine/result.h"
#include "engine/session/connection_config.h"
#include "gui/app/gui_front_end_queue.h"
#include "platform/qt/window.h"

class FtpConnection;
class FtpSession;
class MainWindow;

class WindowConnection : public std::enable_shared_from_this<WindowConnection> {
 public:
  using Work = std::function<Result(RemoteFileSystem&)>;
  using Done = std::function<void(const Result&)>;

  // Not connected, with the default configuration, until the first connect renews it. What the
  // connection posts runs as an event of `window` (its WindowScope), answered by `front_host`.
  WindowConnection(MainWindow& window, EngineHost& front_host);
  // Cancels what runs and joins the thread; the `done`s not yet run never run, the log lines
  // the connection posted reach the log.
  ~WindowConnection();
  WindowConnection(const WindowConnection&) = delete;
  WindowConnection& operator=(const WindowConnection&) = delete;

  // A new connection for the next logon, with this configuration and the firewall password typed
  // in the session dialog. Only while Idle(); what the old one held goes with it.
  void Renew(ConnectionConfigPtr config, const std::string& firewall_password);
  // The configuration the operations posted from now on work with (a changed option), handed to
  // the session on the connection's thread before the next one.
  void Configure(ConnectionConfigPtr config);
  // The window is going: nothing more runs as its event.
  void Detach();

  // A command's work: runs on the connection's thread after what was posted before, then `done`
  // here. The window is busy until `done` has returned.
  void Run(Work work, Done done);
  // The window's own work (the keep-alive): the window is not busy for it. `done` may be empty.
  void RunQuietly(Work work, Done done);
  // Any time: the running operation ends within a second, the queued ones do not start (their
  // `done`s get Result::Cancelled()).
  void Cancel();

  // A command's work is queued or running.
  bool Busy() const;
  // Nothing is queued or running, and every `done` has run.
  bool Idle() const;
  // `then` runs once Idle() holds: now, or after the last `done`.
  void WhenIdle(std::function<void()> then);

  // What the connection knew at the end of its last operation.
  const RemoteFsStatus& status() const;
  // The window shows "not connected" at once (a close while busy) before the connection let go.
  void ForgetOpen();

  // The FTP session behind the connection, on this thread while nothing runs on the
  // connection's (Idle()): for tests that look at what the session holds. nullptr while
  // something runs.
  FtpSession* SessionWhenIdle();
  // A close while busy runs: a second one does nothing.
  bool force_closing = false;

 private:
  struct Op {
    Work work;
    Done done;
    bool quiet = false;
  };
  void Start(Op op);
  void Launch(Op op);
  void Ended(bool quiet);
  void CheckIdle();
  void MakeConnection(std::unique_ptr<FtpConnection> ftp);

  MainWindow* window_;
  EngineHost& front_host_;
  GuiFrontEndQueue queue_;        // outlives connection_, which posts to it
  FtpConnection* ftp_ = nullptr;  // owned by connection_
  std::unique_ptr<Connection> connection_;
  mutable RemoteFsStatus status_;
  int commands_ = 0;  // a command's operations whose `done` has not returned
  int quiet_ = 0;     // the window's own ones
  std::vector<std::function<void()>> idle_waiters_;
  ConnectionConfigPtr config_;  // for the next operation, if it changed
};

// The connection of the main window `main`; nullptr for any other handle (and for a window made
// elsewhere that stands in for the main window).
WindowConnection* ConnectionOf(plat::Hwnd main);
// Made at the main window's creation; it goes with the window's state.
void OpenWindowConnection(MainWindow& window);
// The window's connection is busy (the busy rule), or logged on as it last showed; false for a
// window without one.
bool WindowBusy(const MainWindow* window);
bool WindowConnected(const MainWindow* window);
