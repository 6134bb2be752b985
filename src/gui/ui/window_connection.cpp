#include "gui/ui/window_connection.h"

#include <optional>
#include <utility>

#include "engine/connection/ftp_connection.h"
#include "engine/ftp/ftp_session.h"
#include "gui/ui/main_window_state.h"

namespace {

// What a busy connection posts (its log lines above all) reaches the window in batches this far
// apart: a wake-up of the program's thread per batch rather than per line.
constexpr int kEventBatchMs = 5;

}  // namespace

WindowConnection::WindowConnection(MainWindow& window, EngineHost& front_host)
    : window_(&window),
      front_host_(front_host),
      queue_(
          [this](const std::function<void()>& task) {
            // What the connection shows and asks goes to its window, as that window's event.
            if (window_ == nullptr) {
              task();
              return;
            }
            const WindowScope scope(*window_);
            task();
          },
          kEventBatchMs) {
  MakeConnection(std::make_unique<FtpConnection>(ConnectionConfigPtr{}));
}

WindowConnection::~WindowConnection() {
  Detach();
  connection_.reset();  // joined; what it posted stays in queue_, run by its destructor
  ftp_ = nullptr;
}

void WindowConnection::Detach() {
  window_ = nullptr;
  queue_.DropAround();
}

void WindowConnection::MakeConnection(std::unique_ptr<FtpConnection> ftp) {
  config_ = nullptr;  // the new session has its own
  status_ = ftp->Status();
  connection_.reset();  // the old thread ends first
  ftp_ = ftp.get();
  connection_ = std::make_unique<Connection>(std::move(ftp), queue_, front_host_);
}

void WindowConnection::Renew(ConnectionConfigPtr config, const std::string& firewall_password) {
  auto ftp = std::make_unique<FtpConnection>(std::move(config));
  // Typed in the session dialog, or at an earlier logon of this run: the logon's firewall steps
  // use it (the session is not on any thread yet).
  ftp->session().firewall_password = firewall_password;
  MakeConnection(std::move(ftp));
}

void WindowConnection::Configure(ConnectionConfigPtr config) { config_ = std::move(config); }

void WindowConnection::Run(Work work, Done done) {
  Start({std::move(work), std::move(done), false});
}

void WindowConnection::RunQuietly(Work work, Done done) {
  Start({std::move(work), std::move(done), true});
}

void WindowConnection::Start(Op op) {
  ++(op.quiet ? quiet_ : commands_);
  Launch(std::move(op));
}

void WindowConnection::Launch(Op op) {
  // What the connection knows at the end of the work, taken on its thread, shown here.
  auto seen = std::make_shared<std::optional<RemoteFsStatus>>();  // none: the work never ran
  // A changed configuration reaches the session on its thread, between two operations.
  FtpConnection* ftp = config_ ? ftp_ : nullptr;
  auto work = [work = std::move(op.work), seen, ftp,
               config = std::move(config_)](RemoteFileSystem& fs) {
    if (ftp != nullptr) ftp->session().SetConfig(config);
    Result result = work(fs);
    *seen = fs.Status();
    return result;
  };
  auto done = [weak = weak_from_this(), done = std::move(op.done), seen,
               quiet = op.quiet](const Result& result) {
    const std::shared_ptr<WindowConnection> self = weak.lock();
    if (!self) return;
    if (*seen) self->status_ = std::move(**seen);
    if (done && self->window_ != nullptr) done(result);  // the window is there to see it
    self->Ended(quiet);
  };
  connection_->Run(std::move(work), std::move(done));
}

void WindowConnection::Ended(bool quiet) {
  --(quiet ? quiet_ : commands_);
  CheckIdle();
}

void WindowConnection::CheckIdle() {
  if (!Idle() || idle_waiters_.empty()) return;
  std::vector<std::function<void()>> waiters;
  waiters.swap(idle_waiters_);
  const std::shared_ptr<WindowConnection> keep = shared_from_this();
  for (auto& then : waiters) then();
}

void WindowConnection::Cancel() { connection_->Cancel(); }

bool WindowConnection::Busy() const { return commands_ > 0; }

bool WindowConnection::Idle() const {
  return commands_ == 0 && quiet_ == 0 && !connection_->Busy();
}

void WindowConnection::WhenIdle(std::function<void()> then) {
  if (Idle()) {
    then();
    return;
  }
  idle_waiters_.push_back(std::move(then));
}

const RemoteFsStatus& WindowConnection::status() const { return status_; }

void WindowConnection::ForgetOpen() {
  status_.open = false;
  status_.caps = {};
}

FtpSession* WindowConnection::SessionWhenIdle() { return Idle() ? &ftp_->session() : nullptr; }

WindowConnection* ConnectionOf(plat::Hwnd main) {
  MainWindow* window = GuiWindows().Find(main);
  return window != nullptr ? window->connection.get() : nullptr;
}

void OpenWindowConnection(MainWindow& window) {
  window.connection = std::make_shared<WindowConnection>(window, ProgramHost());
}

bool WindowBusy(const MainWindow* window) {
  return window != nullptr && window->connection && window->connection->Busy();
}

bool WindowConnected(const MainWindow* window) {
  return window != nullptr && window->connection && window->connection->status().open;
}
