#include "engine/transfer/session_workers.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "engine/connection/connection.h"
#include "engine/connection/ftp_connection.h"
#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/transfer/queue_item_runner.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/clock.h"
#include "platform/net/interrupts.h"
#include "platform/net/stop.h"

namespace {
constexpr int kSliceMs = 15;
constexpr int kProgressEveryMs = 250;

struct InUse {
  explicit InUse(int& n) : n(n) { ++n; }
  ~InUse() { --n; }
  int& n;
};

// What the worker's engine calls see on its thread: nobody to ask, nothing to show; a message
// box is a failed line of the item's, progress goes on to the connection's host.
class WorkerThreadHost : public EngineHost {
 public:
  EngineHost* progress_to = nullptr;  // the connection's ThreadedHost, set before it runs
  std::optional<std::string> AskText(const TextRequest&) override { return std::nullopt; }
  BoxAnswer ShowMessageBox(const MessageBoxRequest& r) override {
    LogFailedMessage("%s", r.text.c_str());
    return BoxAnswer::kCancel;
  }
  void OpenProgress(int direction, const std::string& status, bool dialog) override {
    progress_to->OpenProgress(direction, status, dialog);
  }
  void UpdateProgress(const ProgressFigures& f) override { progress_to->UpdateProgress(f); }
  void CloseProgress() override { progress_to->CloseProgress(); }
  void PlayCue(SoundCue) override {}
  void ShowTransferMode(char) override {}
  void SetTitle(const std::string&) override {}
  void ShowRemoteCapabilities(const RemoteCapabilities&) override {}
  void ShowStatusLine(StatusLine, std::string_view, bool) override {}
  void AppendLogWindowLine(std::string_view, bool) override {}
  void MarkLogWindowLastLine() override {}
  void WaitEvents(int ms) override { progress_to->WaitEvents(ms); }
};

}  // namespace

// A worker's host on the program's thread: its progress, at most every 250 ms, to the scheduler.
class WorkerFrontHost : public EngineHost {
 public:
  explicit WorkerFrontHost(SessionWorkerPool& pool) : pool_(pool) {}
  TransferWorker* worker = nullptr;  // cleared when the worker goes

  std::optional<std::string> AskText(const TextRequest&) override { return std::nullopt; }
  BoxAnswer ShowMessageBox(const MessageBoxRequest&) override { return BoxAnswer::kCancel; }
  void OpenProgress(int, const std::string&, bool) override { last_ = plat::steady_now(); }
  void UpdateProgress(const ProgressFigures& f) override {
    const auto now = plat::steady_now();
    if (f.total == 0 || now - last_ < std::chrono::milliseconds(kProgressEveryMs)) return;
    last_ = now;
    if (worker == nullptr || pool_.scheduler_ == nullptr) return;
    const double secs = std::max(0.1, (f.now_tick - f.start_tick) / 1000.0);
    pool_.scheduler_->Progress(worker, f.total, f.total / secs);
  }
  void CloseProgress() override {}
  void PlayCue(SoundCue) override {}
  void ShowTransferMode(char) override {}
  void SetTitle(const std::string&) override {}
  void ShowRemoteCapabilities(const RemoteCapabilities&) override {}
  void ShowStatusLine(StatusLine, std::string_view, bool) override {}
  void AppendLogWindowLine(std::string_view, bool) override {}
  void MarkLogWindowLastLine() override {}
  void WaitEvents(int) override {}

 private:
  SessionWorkerPool& pool_;
  plat::Clock::TimePoint last_;
};

// One extra connection: a Connection over FTP with the pool's configuration.
class PoolWorker : public TransferWorker {
 public:
  PoolWorker(SessionWorkerPool& pool, WorkerFrontHost& front_host)
      : pool_(pool), front_host_(front_host) {
    auto ftp = std::make_unique<FtpConnection>(pool.config_, &thread_host_);
    ftp_ = ftp.get();
    // The block sizes of the whole run, read once on the program's thread.
    ftp_->session().run_recv_block = pool.recv_block_;
    ftp_->session().run_send_block = pool.send_block_;
    connection_ = std::make_unique<Connection>(std::move(ftp), pool.front_, front_host_);
    thread_host_.progress_to = &connection_->host();
    front_host_.worker = this;
  }
  ~PoolWorker() override {
    pool_.Forget(this);   // first: StopAll no longer reaches it
    connection_.reset();  // cancels, joins; what it still posted names the front host, kept
    front_host_.worker = nullptr;
  }

  // Logs on as the connection's first operation; `done` gets what it came to, on the front end's
  // thread.
  void Logon(std::function<void(const Result&)> done) {
    connection_->Run([](RemoteFileSystem& fs) { return fs.Open(); }, std::move(done));
  }

  void Begin(const QueueItem& item) override {
    auto outcome = std::make_shared<std::optional<QueueOutcome>>();
    connection_->Run(
        [this, item, outcome](RemoteFileSystem&) {
          *outcome = RunItem(item);
          return Result::Ok();
        },
        [this, outcome](const Result&) {
          QueueOutcome o;
          if (*outcome) {
            o = **outcome;
          } else {
            o.state = QueueItemState::kCancelled;  // stopped before it began
          }
          if (pool_.scheduler_ != nullptr) pool_.scheduler_->ItemEnded(this, o);
        });
  }
  void Cancel() override { connection_->Cancel(); }
  // The connection's host on its thread, for the questions the pool asks the program's thread.
  ThreadedHost& host() { return connection_->host(); }

 private:
  // On the worker's thread: the item run to its end, its lines handed on as they are to be kept.
  QueueOutcome RunItem(const QueueItem& item) {
    ftp_->Begin();  // what a cancelled item left owing is read first
    FtpSession& session = ftp_->session();
    session.conn.aborted = 0;
    ThreadLogSink* outer = connection_->host().LogSink();
    std::vector<std::pair<std::string, bool>> lines;
    auto hand_on = [&] {
      for (const auto& [text, failed] : lines) (*outer)(text, failed);
      lines.clear();
    };
    ThreadLogSink collect = [&](std::string_view text, bool failed) {
      lines.emplace_back(std::string(text), failed);
    };
    QueueOutcome o;
    {
      const ScopedThreadLogSink scope(&collect);
      const ExistsChooser choose = [&](const ExistsQuestion& q) {
        hand_on();  // what was logged before the question, in order
        return pool_.Choose(*this, q);
      };
      o = RunQueueItem(session, item, choose, pool_.mode_, pool_.item_options_);
    }
    // Cancelled, or the run was interrupted (SIGINT, SIGTERM): the item ends, its partial file
    // kept.
    if ((plat::stop_requested() || plat::interrupted() != 0) && o.state != QueueItemState::kDone) {
      o.state = QueueItemState::kCancelled;
      if (plat::interrupted() != 0) o.reason = "interrupted";
      // A read the stop cut short is not a lost connection: the next item settles it first
      // (and finds it lost if it is).
      o.connection_lost = false;
      static_cast<void>(ftp_->Done(Result::Cancelled()));
    }
    // An item that went well is logged by its summary line alone: four sessions' commands and
    // replies side by side say nothing more, and the program's thread would spend its time on
    // them. A failed item keeps every line, for its reason. VERBOSE keeps them all.
    if (o.state == QueueItemState::kDone && pool_.config_->settings.verbose == 0)
      std::erase_if(lines, [](const std::pair<std::string, bool>& l) {
        return !l.second && l.first.find(", transfer ") == std::string::npos;
      });
    hand_on();
    return o;
  }

  SessionWorkerPool& pool_;
  WorkerFrontHost& front_host_;
  WorkerThreadHost thread_host_;
  FtpConnection* ftp_ = nullptr;  // owned by the connection; used on its thread
  std::unique_ptr<Connection> connection_;
};

WorkerSetup WorkerSetupFor(const FtpSession& main, const ConnectionConfigPtr& config) {
  // The browsing connection's configuration, with the password and account typed for it (so no
  // worker asks again), the host type it recognised (the same server), and no retries (a refused
  // extra logon is not tried again).
  ConnectionConfig c = config != nullptr ? *config : main.config();
  if (main.typed_password) c.profile.password = *main.typed_password;
  if (c.profile.account.empty() && main.typed_account) c.profile.account = *main.typed_account;
  if (c.profile.host_type == host::kAuto)
    c.profile.host_type = static_cast<std::int16_t>(HostTypeInForce(main));
  c.profile.retries = 0;
  WorkerSetup setup;
  setup.config = std::make_shared<const ConnectionConfig>(std::move(c));
  setup.recv_block = ReceiveBlockSize(main);
  setup.send_block = SendBlockSize(main);
  return setup;
}

SessionWorkerPool::News::News(SessionWorkerPool& pool, FrontEndQueue* wake)
    : wake_(wake), link_(std::make_shared<Link>(Link{&pool})) {}

SessionWorkerPool::News::~News() { link_->pool = nullptr; }

void SessionWorkerPool::News::Post(std::function<void()> task) {
  held.Post(std::move(task));
  if (wake_ != nullptr && !woken_.exchange(true)) Wake();
}

void SessionWorkerPool::News::Wake() {
  if (wake_ == nullptr) return;
  woken_.store(true);
  wake_->Post([link = link_] {
    if (SessionWorkerPool* pool = link->pool) pool->Woken();
  });
}

SessionWorkerPool::SessionWorkerPool(FtpSession& main, ConnectionConfigPtr config,
                                     ExistsPolicy& policy, char mode)
    : SessionWorkerPool(WorkerSetupFor(main, config), policy, mode, nullptr) {}

SessionWorkerPool::SessionWorkerPool(WorkerSetup setup, ExistsPolicy& policy, char mode,
                                     FrontEndQueue* wake)
    : config_(std::move(setup.config)),
      policy_(policy),
      mode_(mode),
      recv_block_(setup.recv_block),
      send_block_(setup.send_block),
      front_(*this, wake) {
  // A policy that never asks (the command line's) answers on the workers' threads.
  if (policy_.decided()) decided_ = policy_.Choose(ExistsQuestion{});
}

SessionWorkerPool::~SessionWorkerPool() {
  // A logon under way is stopped; the other workers are gone (their scheduler went first): what
  // they posted last is logged now, and nothing of it reaches the scheduler or the front end.
  scheduler_ = nullptr;
  events_ = {};
  opening_.reset();
  front_.held.RunPending();
}

WorkerOpenResult SessionWorkerPool::Open(int index) {
  LogMessage("queue: logging on connection %d", index);
  front_hosts_.push_back(std::make_unique<WorkerFrontHost>(*this));
  opening_ = std::make_unique<PoolWorker>(*this, *front_hosts_.back());
  {
    std::lock_guard<std::mutex> lock(workers_mutex_);
    workers_.push_back(opening_.get());
  }
  // The logon's lines come before its end, through the same news.
  opening_->Logon([this, index](const Result& logon) { LoggedOn(index, logon); });
  WorkerOpenResult r;
  r.kind = WorkerOpenResult::Kind::kOpening;
  return r;
}

void SessionWorkerPool::CancelOpening() {
  if (opening_) opening_->Cancel();
}

void SessionWorkerPool::LoggedOn(int index, const Result& logon) {
  std::unique_ptr<PoolWorker> worker = std::move(opening_);
  if (logon.ok()) {
    WorkerOpenResult r;
    r.kind = WorkerOpenResult::Kind::kOpened;
    r.worker = std::move(worker);
    if (scheduler_ != nullptr) scheduler_->Opened(index, std::move(r));
    return;
  }
  const bool replied = logon.kind() == ResultKind::kServerReply;
  const WorkerOpenResult::Kind kind =
      logon.kind() == ResultKind::kCancelled ? WorkerOpenResult::Kind::kCancelled
      : replied && IsConnectionLimitReply(logon.reply_code(), logon.reply_text())
          ? WorkerOpenResult::Kind::kRefused
          : WorkerOpenResult::Kind::kFailed;
  std::string reply = replied ? logon.reply_text() : logon.Message();
  worker.reset();  // joined; what its end logged (QUIT) comes before the scheduler's line
  front_.Post([this, index, kind, reply = std::move(reply)] {
    WorkerOpenResult r;
    r.kind = kind;
    r.reply = reply;
    if (scheduler_ != nullptr) scheduler_->Opened(index, std::move(r));
  });
}

void SessionWorkerPool::Forget(PoolWorker* worker) {
  std::lock_guard<std::mutex> lock(workers_mutex_);
  std::erase(workers_, worker);
}

std::optional<ExistsChoice> SessionWorkerPool::Choose(PoolWorker& worker,
                                                      const ExistsQuestion& question) {
  {
    std::lock_guard<std::mutex> lock(decided_mutex_);
    if (decided_) return decided_;  // asks nobody
  }
  return worker.host().Ask<std::optional<ExistsChoice>>(
      [this, question](EngineHost&) { return AskOnFront(question); }, std::nullopt);
}

std::optional<ExistsChoice> SessionWorkerPool::AskOnFront(const ExistsQuestion& question) {
  if (policy_.decided()) return policy_.Choose(question);  // another answer was for all
  asking_ = true;
  const std::optional<ExistsChoice> choice = policy_.Choose(question);  // may open the dialog
  asking_ = false;
  if (choice && policy_.decided()) {
    std::lock_guard<std::mutex> lock(decided_mutex_);
    decided_ = choice;
  }
  return choice;
}

void SessionWorkerPool::CancelAll() {
  std::lock_guard<std::mutex> lock(workers_mutex_);
  for (PoolWorker* w : workers_) w->Cancel();
}

void SessionWorkerPool::StopAll() {
  CancelAll();
  front_.Post([this] {
    if (scheduler_ != nullptr) scheduler_->CancelAll();
  });
}

void SessionWorkerPool::Deliver(int wait_ms) {
  if (asking_) return;
  const InUse use(in_use_);
  front_.held.WaitAndRun(wait_ms);
}

void SessionWorkerPool::Start() {
  running_ = true;
  if (scheduler_ != nullptr) scheduler_->Step();
  // Told as an event, also when nothing started at all.
  front_.Wake();
}

void SessionWorkerPool::Woken() {
  front_.Taken();  // news posted from now on wakes the front end again
  Deliver(0);
  Tell();
}

void SessionWorkerPool::Tell() {
  if (asking_ || scheduler_ == nullptr) return;  // told once the question's answer came back
  if (events_.changed) events_.changed();
  if (!scheduler_->Idle()) {
    running_ = true;  // a retry or a resume started it again
  } else if (running_) {
    running_ = false;
    if (events_.ended) events_.ended();
  }
}

void SessionWorkerPool::RunToEnd() {
  if (scheduler_ == nullptr) return;
  scheduler_->Step();
  bool stopped = false;
  while (!scheduler_->Idle()) {
    if (!stopped && (plat::interrupted() != 0 || plat::stop_requested())) {
      stopped = true;  // nothing more starts; the running items end as cancelled
      scheduler_->CancelAll();
    }
    Deliver(kSliceMs);  // wakes as soon as a worker posts: no event loop to turn here
  }
  Deliver(0);
}
