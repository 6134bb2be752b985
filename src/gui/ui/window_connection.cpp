#include "gui/ui/window_connection.h"

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "engine/connection/ftp_connection.h"
#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "gui/ui/main_window_state.h"

namespace {

constexpr auto kLoanWaitSlice = std::chrono::milliseconds(1);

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
  if (lent_own_) {
    deferred_.push_back(std::move(op));  // the session is in use on this thread
    return;
  }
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

void WindowConnection::Cancel() {
  if (lent_ != nullptr) CancelCurrentOperation(*lent_);
  connection_->Cancel();
  // Work that waited for a loan to end does not start either.
  std::vector<Op> dropped;
  dropped.swap(deferred_);
  for (Op& op : dropped) {
    queue_.Post([weak = weak_from_this(), done = std::move(op.done), quiet = op.quiet] {
      const std::shared_ptr<WindowConnection> self = weak.lock();
      if (!self) return;
      if (done && self->window_ != nullptr) done(Result::Cancelled());
      self->Ended(quiet);
    });
  }
}

bool WindowConnection::Busy() const {
  return commands_ > 0 || (lent_ != nullptr && SessionWaiting(*lent_));
}

bool WindowConnection::Idle() const {
  return commands_ == 0 && quiet_ == 0 && lent_ == nullptr && deferred_.empty() &&
         !connection_->Busy();
}

void WindowConnection::WhenIdle(std::function<void()> then) {
  if (Idle()) {
    then();
    return;
  }
  idle_waiters_.push_back(std::move(then));
}

const RemoteFsStatus& WindowConnection::status() const {
  if (lent_ != nullptr) status_ = SessionStatus(*lent_);
  return status_;
}

void WindowConnection::ForgetOpen() {
  status_.open = false;
  status_.caps = {};
}

FtpSession* WindowConnection::SessionWhenIdle() {
  if (lent_own_) return &ftp_->session();
  return Idle() ? &ftp_->session() : nullptr;
}

void WindowConnection::Lend(FtpSession* session, bool own) {
  lent_ = session;
  lent_own_ = own;
}

void WindowConnection::GiveBack(FtpSession* outer, bool outer_own) {
  const bool was_own = lent_own_;
  lent_ = outer;
  lent_own_ = outer_own;
  if (!was_own || lent_own_) return;
  // The connection has its session back: what it knows now, and the work that waited.
  if (config_) ftp_->session().SetConfig(std::move(config_));
  status_ = SessionStatus(ftp_->session());
  std::vector<Op> waiting;
  waiting.swap(deferred_);
  for (Op& op : waiting) Launch(std::move(op));
  CheckIdle();
}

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

SessionLoan::SessionLoan(plat::Hwnd main) {
  WindowConnection* connection = ConnectionOf(main);
  if (connection == nullptr) return;
  owner_ = connection->shared_from_this();
  outer_ = connection->lent_;
  outer_own_ = connection->lent_own_;
  if (outer_ != nullptr) {
    // Inside another loan: the session already lent goes on serving the window.
    session_ = outer_;
    connection->Lend(session_, outer_own_);
    return;
  }
  if (connection->commands_ > 0) {
    owner_.reset();
    return;
  }
  {
    // A keep-alive may be under way on the connection's thread: it ends by itself (no event
    // loop needed: its results are run here).
    while (connection->connection_->Busy()) {
      connection->queue_.RunPending();
      std::this_thread::sleep_for(kLoanWaitSlice);
    }
    connection->queue_.RunPending();
  }
  session_ = &connection->ftp_->session();
  if (connection->config_) session_->SetConfig(std::move(connection->config_));
  connection->Lend(session_, true);
}

SessionLoan::SessionLoan(plat::Hwnd main, FtpSession& session) {
  WindowConnection* connection = ConnectionOf(main);
  if (connection == nullptr) return;
  owner_ = connection->shared_from_this();
  outer_ = connection->lent_;
  outer_own_ = connection->lent_own_;
  session_ = &session;
  connection->Lend(session_, false);
}

SessionLoan::~SessionLoan() {
  if (owner_) owner_->GiveBack(outer_, outer_own_);
}

FtpSession* LentSession(plat::Hwnd main) {
  WindowConnection* connection = ConnectionOf(main);
  return connection != nullptr ? connection->lent_session() : nullptr;
}
