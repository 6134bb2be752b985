#include "engine/transfer/session_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/transfer/queue_item_runner.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/clock.h"
#include "platform/net/interrupts.h"
#include "platform/net/socket.h"

namespace {
constexpr int kSliceMs = 15;
constexpr int kProgressEveryMs = 250;

struct InUse {
  explicit InUse(int& n) : n(n) { ++n; }
  ~InUse() { --n; }
  int& n;
};
}  // namespace

// One extra session and the thread it runs on. Its own host: nothing it does reaches a window.
class SessionWorker : public TransferWorker, public EngineHost {
 public:
  SessionWorker(SessionWorkerPool& pool) : pool_(pool), session_(*this) {
    thread_ = std::thread([this] { ThreadMain(); });
  }
  ~SessionWorker() override {
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = Job::kStop;
      cancel_ = true;  // a wait in progress ends at its next slice, a question unanswered
    }
    cv_.notify_all();
    answer_cv_.notify_all();
    thread_.join();
    pool_.Forget(this);
  }

  // Logs on from the worker's thread; the calling (program's) thread pumps while it waits.
  bool Logon(int& code, std::string& reply) {
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = Job::kLogon;
    }
    cv_.notify_all();
    std::unique_lock<std::mutex> lock(m_);
    while (job_ == Job::kLogon) {
      lock.unlock();
      ProgramHost().PumpEventsIfDue();
      lock.lock();
      cv_.wait_for(lock, std::chrono::milliseconds(kSliceMs));
    }
    code = logon_code_;
    reply = logon_reply_;
    return logon_ok_;
  }

  void Begin(const QueueItem& item) override {
    {
      std::lock_guard<std::mutex> lock(m_);
      item_ = item;
      cancel_ = false;
      job_ = Job::kItem;
    }
    cv_.notify_all();
  }
  void Cancel() override {
    {
      // Under the lock, so a worker between its check and its wait in WaitForAnswer sees it.
      std::lock_guard<std::mutex> lock(m_);
      cancel_ = true;
    }
    answer_cv_.notify_all();
  }

  // The program's thread answers a question this worker asked.
  // An answer to a question this worker no longer waits for (it was cancelled) is dropped.
  void Answer(std::uint64_t serial, std::optional<ExistsChoice> choice) {
    {
      std::lock_guard<std::mutex> lock(m_);
      if (serial != waiting_for_) return;
      answer_ = choice;
      answered_ = true;
    }
    answer_cv_.notify_all();
  }
  // On the worker's thread: the number of the question about to be asked.
  std::uint64_t NextQuestion() {
    std::lock_guard<std::mutex> lock(m_);
    answered_ = false;
    return waiting_for_ = ++questions_;
  }
  // Waits for Answer() (Cancel ends the wait with nothing).
  std::optional<ExistsChoice> WaitForAnswer() {
    std::unique_lock<std::mutex> lock(m_);
    answer_cv_.wait(lock, [this] { return answered_ || cancel_; });
    const bool got = answered_;
    answered_ = false;
    waiting_for_ = 0;
    return got ? answer_ : std::nullopt;
  }

  // EngineHost: no window, no person to ask.
  std::optional<std::string> AskText(const TextRequest&) override { return std::nullopt; }
  BoxAnswer ShowMessageBox(const MessageBoxRequest& r) override {
    lines_.emplace_back(r.text, true);
    return BoxAnswer::kCancel;
  }
  void OpenProgress(int, const std::string&, bool) override { last_progress_ = plat::steady_now(); }
  void UpdateProgress(const ProgressFigures& f) override {
    const auto now = plat::steady_now();
    if (f.total == 0 || now - last_progress_ < std::chrono::milliseconds(kProgressEveryMs)) return;
    last_progress_ = now;
    const double secs = std::max(0.1, (f.now_tick - f.start_tick) / 1000.0);
    SessionWorkerPool::Mail mail;
    mail.worker = this;
    mail.has_progress = true;
    mail.bytes = f.total;
    mail.rate = f.total / secs;
    pool_.Post(std::move(mail));
  }
  void CloseProgress() override {}
  void PlayCue(SoundCue) override {}
  void ShowTransferMode() override {}
  void SetTitle(const std::string&) override {}
  void ShowRemoteCapabilities(const RemoteCapabilities&) override {}
  void ShowStatusLine(StatusLine, std::string_view, bool) override {}
  void AppendLogWindowLine(std::string_view, bool) override {}
  void MarkLogWindowLastLine() override {}
  void PumpEvents() override { Pump(); }
  void PumpEventsIfDue() override { Pump(); }
  void WaitEvents(int ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kSliceMs)));
    Pump();
  }

 private:
  enum class Job { kNone, kLogon, kItem, kStop };
  static thread_local SessionWorker* t_worker;
  static void PumpThunk() {
    if (t_worker != nullptr) t_worker->Pump();
  }
  // Cancelled, or the run was interrupted (SIGINT, SIGTERM): the item ends, its partial file kept.
  bool Stopping() const { return cancel_ || plat::interrupted() != 0; }

  // Between the slices of every wait on this thread: Cancel. (The waits run the blocking-call
  // timer themselves.)
  void Pump() {
    if (Stopping()) {
      session_.conn.aborted = 1;
      if (plat::is_blocking()) plat::cancel_blocking_call();
    }
  }

  void Flush(SessionWorkerPool::Mail& mail) { mail.lines.swap(lines_); }
  // An item that went well is logged by its summary line alone: four sessions' commands and
  // replies side by side say nothing more, and the program's thread would spend its time on
  // them. A failed item keeps every line, for its reason. VERBOSE keeps them all.
  void KeepSummaryLines() {
    if (g_program.settings.verbose != 0) return;
    std::erase_if(lines_, [](const std::pair<std::string, bool>& l) {
      return !l.second && l.first.find(", transfer ") == std::string::npos;
    });
  }

  void ThreadMain() {
    t_worker = this;
    SetThreadHost(this);
    ThreadLogSink sink = [this](std::string_view text, bool failed) {
      lines_.emplace_back(std::string(text), failed);
    };
    SetThreadLogSink(&sink);
    plat::set_thread_wait_pump(&SessionWorker::PumpThunk);
    // The block sizes of the whole run, read once on the program's thread.
    session_.run_recv_block = pool_.recv_block_;
    session_.run_send_block = pool_.send_block_;
    for (;;) {
      Job job;
      QueueItem item;
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] {
          return job_ == Job::kLogon || job_ == Job::kItem || job_ == Job::kStop;
        });
        job = job_;
        item = item_;
      }
      if (job == Job::kStop) break;
      SessionWorkerPool::Mail mail;
      mail.worker = this;
      if (job == Job::kLogon) {
        SessionProfile profile = pool_.profile_;
        profile.retries = 0;  // a refused extra logon is not tried again
        const bool ok = ::Logon(session_, profile) != kNoSocket;
        Flush(mail);
        pool_.Post(std::move(mail));
        std::lock_guard<std::mutex> lock(m_);
        logon_ok_ = ok;
        logon_code_ = session_.conn.reply_code;
        logon_reply_ = session_.conn.reply_line;
        job_ = Job::kNone;
        cv_.notify_all();
        continue;
      }
      session_.conn.aborted = 0;
      const ExistsChooser choose = [this](const ExistsQuestion& q) {
        SessionWorkerPool::Mail lines;
        lines.worker = this;
        Flush(lines);  // what was logged before the question, in order
        pool_.Post(std::move(lines));
        return pool_.Choose(this, q);
      };
      mail.outcome = RunQueueItem(session_, item, choose, pool_.mode_, pool_.item_options_);
      if (Stopping() && mail.outcome.state != QueueItemState::kDone) {
        mail.outcome.state = QueueItemState::kCancelled;
        if (plat::interrupted() != 0) mail.outcome.reason = "interrupted";
      }
      if (mail.outcome.state == QueueItemState::kDone) KeepSummaryLines();
      mail.ended = true;
      {
        std::lock_guard<std::mutex> lock(m_);
        if (job_ == Job::kItem) job_ = Job::kNone;
      }
      Flush(mail);
      pool_.Post(std::move(mail));
    }
    if (session_.conn.ctrl_skt != kNoSocket) CloseSessionSockets(session_, true);
    SessionWorkerPool::Mail last;
    last.worker = this;
    Flush(last);
    pool_.Post(std::move(last));
    plat::set_thread_wait_pump(nullptr);
    SetThreadLogSink(nullptr);
    SetThreadHost(nullptr);
  }

  SessionWorkerPool& pool_;
  FtpSession session_;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  Job job_ = Job::kNone;
  QueueItem item_;
  bool logon_ok_ = false;
  int logon_code_ = 0;
  std::string logon_reply_;
  std::atomic<bool> cancel_{false};
  std::condition_variable answer_cv_;
  bool answered_ = false;
  std::uint64_t questions_ = 0, waiting_for_ = 0;
  std::optional<ExistsChoice> answer_;
  std::vector<std::pair<std::string, bool>> lines_;  // this thread's lines since the last mail
  plat::Clock::TimePoint last_progress_;
};

thread_local SessionWorker* SessionWorker::t_worker = nullptr;

SessionWorkerPool::SessionWorkerPool(FtpSession& main, const SessionProfile& profile,
                                     ExistsPolicy& policy, char mode)
    : profile_(profile),
      policy_(policy),
      mode_(mode),
      recv_block_(ReceiveBlockSize(main)),
      send_block_(SendBlockSize(main)) {}

SessionWorkerPool::~SessionWorkerPool() = default;

WorkerOpenResult SessionWorkerPool::Open(int index) {
  const InUse use(in_use_);
  WorkerOpenResult r;
  LogMessage("queue: logging on connection %d", index);
  auto worker = std::make_unique<SessionWorker>(*this);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.push_back(worker.get());
  }
  int code = 0;
  std::string reply;
  const bool ok = worker->Logon(code, reply);
  Deliver(0);  // the logon's lines, in order
  if (ok) {
    r.kind = WorkerOpenResult::Kind::kOpened;
    r.worker = std::move(worker);
    return r;
  }
  r.kind = IsConnectionLimitReply(code, reply) ? WorkerOpenResult::Kind::kRefused
                                               : WorkerOpenResult::Kind::kFailed;
  r.reply = reply;
  worker.reset();
  Deliver(0);
  return r;
}

void SessionWorkerPool::Forget(SessionWorker* worker) {
  // Called after the worker's thread ended: its last lines are logged now, its other mail goes.
  std::vector<Mail> mine;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(workers_, worker);
    std::erase_if(deferred_, [&](const Mail& m) { return m.worker == worker; });
    for (auto it = mail_.begin(); it != mail_.end();) {
      if (it->worker == worker) {
        mine.push_back(std::move(*it));
        it = mail_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const Mail& m : mine)
    for (const auto& [text, failed] : m.lines)
      failed ? LogFailedMessage("%s", text.c_str()) : LogLine(text);
}

void SessionWorkerPool::Post(Mail mail) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mail_.push_back(std::move(mail));
  }
  wake_.notify_all();
}

std::optional<ExistsChoice> SessionWorkerPool::Choose(SessionWorker* worker,
                                                      const ExistsQuestion& question) {
  {
    std::lock_guard<std::mutex> lock(policy_mutex_);
    if (policy_.decided()) return policy_.Choose(question);  // asks nobody
  }
  Mail mail;
  mail.worker = worker;
  mail.has_question = true;
  mail.question = question;
  mail.serial = worker->NextQuestion();
  Post(std::move(mail));
  return worker->WaitForAnswer();
}

void SessionWorkerPool::CancelAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (SessionWorker* w : workers_) w->Cancel();
}

void SessionWorkerPool::Deliver(int wait_ms) {
  const InUse use(in_use_);
  std::vector<Mail> mail;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (mail_.empty() && deferred_.empty() && wait_ms > 0)
      wake_.wait_for(lock, std::chrono::milliseconds(wait_ms));
    if (!asking_) mail.swap(deferred_);
    for (Mail& m : mail_) mail.push_back(std::move(m));
    mail_.clear();
  }
  for (Mail& m : mail) {
    if (m.has_question) {
      // One question at a time: the dialog's own event loop may come back here.
      if (asking_) {
        std::lock_guard<std::mutex> lock(mutex_);
        deferred_.push_back(std::move(m));
        continue;
      }
      asking_ = true;
      std::optional<ExistsChoice> choice;
      {
        // Held through the dialog: a worker that asks meanwhile waits, then finds the answer
        // if "apply to all" was ticked.
        std::lock_guard<std::mutex> lock(policy_mutex_);
        choice = policy_.Choose(m.question);  // may open the dialog (this thread only)
      }
      asking_ = false;
      m.worker->Answer(m.serial, choice);
      continue;
    }
    for (const auto& [text, failed] : m.lines)
      failed ? LogFailedMessage("%s", text.c_str()) : LogLine(text);
    if (scheduler_ == nullptr) continue;
    if (m.has_progress) scheduler_->Progress(m.worker, m.bytes, m.rate);
    if (m.ended) scheduler_->ItemEnded(m.worker, m.outcome);
  }
}

void SessionWorkerPool::RunToEnd() {
  if (scheduler_ == nullptr) return;
  scheduler_->Step();
  bool stopped = false;
  while (!scheduler_->Idle()) {
    if (!stopped && plat::interrupted() != 0) {
      stopped = true;  // nothing more starts; the running items end as cancelled
      scheduler_->CancelAll();
    }
    Deliver(kSliceMs);
    ProgramHost().PumpEventsIfDue();
  }
  Deliver(0);
}
