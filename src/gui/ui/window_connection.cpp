#include "gui/ui/window_connection.h"

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "engine/connection/ftp_connection.h"
#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/program.h"
#include "gui/ui/main_window.h"

namespace {

// The main window's connection (one main window for now).
std::shared_ptr<WindowConnection> g_connection;
plat::Hwnd g_connection_window = plat::kNoWindow;

constexpr auto kLoanWaitSlice = std::chrono::milliseconds(1);

}  // namespace

WindowConnection::WindowConnection(EngineHost& front_host) : front_host_(front_host) {
  MakeConnection(std::make_unique<FtpConnection>(ConnectionConfigPtr{}));
}

WindowConnection::~WindowConnection() {
  connection_.reset();  // joined; what it posted stays in queue_, run by its destructor
  ftp_ = nullptr;
}

void WindowConnection::MakeConnection(std::unique_ptr<FtpConnection> ftp) {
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

void WindowConnection::Adopt(FtpSession&& session) {
  MakeConnection(std::make_unique<FtpConnection>(std::move(session)));
}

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
  auto work = [work = std::move(op.work), seen](RemoteFileSystem& fs) {
    Result result = work(fs);
    *seen = fs.Status();
    return result;
  };
  auto done = [weak = weak_from_this(), done = std::move(op.done), seen,
               quiet = op.quiet](const Result& result) {
    const std::shared_ptr<WindowConnection> self = weak.lock();
    if (!self) return;
    if (*seen) self->status_ = std::move(**seen);
    if (done) done(result);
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
      if (done) done(Result::Cancelled());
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
  status_ = SessionStatus(ftp_->session());
  std::vector<Op> waiting;
  waiting.swap(deferred_);
  for (Op& op : waiting) Launch(std::move(op));
  CheckIdle();
}

WindowConnection* ConnectionOf(plat::Hwnd main) {
  if (main == plat::kNoWindow || main != g_connection_window) return nullptr;
  return g_connection.get();
}

void OpenWindowConnection(plat::Hwnd main) {
  g_connection = std::make_shared<WindowConnection>(ProgramHost());
  g_connection_window = main;
}

void CloseWindowConnection(plat::Hwnd main) {
  if (main != g_connection_window) return;
  g_connection_window = plat::kNoWindow;
  g_connection.reset();
}

bool MainWindowBusy() {
  const WindowConnection* connection = ConnectionOf(g_main_window);
  return connection != nullptr && connection->Busy();
}

bool MainWindowConnected() {
  const WindowConnection* connection = ConnectionOf(g_main_window);
  return connection != nullptr && connection->status().open;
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

FtpSession& LoanedSession() {
  FtpSession* lent = g_connection ? g_connection->lent_session() : nullptr;
  return lent != nullptr ? *lent : g_program.session();
}

FtpSession* LentSession(plat::Hwnd main) {
  WindowConnection* connection = ConnectionOf(main);
  return connection != nullptr ? connection->lent_session() : nullptr;
}
