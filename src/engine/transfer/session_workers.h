// Queue workers that are extra logged-on sessions to the same server (same profile, their own
// logon), each on a thread of its own so that the transfers run side by side while the
// program's thread keeps its event loop and its own session.
//
// A worker's thread reaches no window: its log lines, progress and questions go to the pool,
// which hands the lines and the ends of items to the program's thread in Deliver(). Its waits
// keep their time-out and are cancelled through the worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/session/connection_config.h"
#include "engine/session/session_profile.h"
#include "engine/transfer/target_exists.h"
#include "engine/transfer/transfer_engine.h"
#include "engine/transfer/transfer_queue.h"

class FtpSession;
class SessionWorker;

// What an extra logon to the server of `main` works with: its configuration, with the password
// and account typed for it (so no worker asks again), the host type it recognised, and no logon
// retries (a refused extra logon is not tried again).
ConnectionConfigPtr WorkerConfig(const FtpSession& main);

class SessionWorkerPool : public WorkerSource {
 public:
  // `policy` is asked from the workers' threads: give it a fixed choice (or no asker).
  // `main` is the caller's logged-on session: the workers log on with a copy of its
  // configuration (WorkerConfig) and take its block sizes.
  SessionWorkerPool(FtpSession& main, ExistsPolicy& policy, char mode);
  ~SessionWorkerPool() override;
  SessionWorkerPool(const SessionWorkerPool&) = delete;
  SessionWorkerPool& operator=(const SessionWorkerPool&) = delete;

  void set_scheduler(QueueScheduler* scheduler) { scheduler_ = scheduler; }
  // Lent when no extra logon could be had (may be null).
  void set_shared(TransferWorker* shared) { shared_ = shared; }
  // What the workers' transfers are run with (before the first item).
  void set_item_options(const TransferOptions& options) { item_options_ = options; }

  // Logs a new session on (waiting for it, the program's thread pumping meanwhile).
  WorkerOpenResult Open(int index) override;
  TransferWorker* Shared() override { return shared_; }
  // The profile the workers log on with.
  const SessionProfile& profile() const { return config_->profile; }

  // On the program's thread: logs the workers' lines and reports the items they ended to the
  // scheduler; waits up to `wait_ms` when there is nothing yet.
  void Deliver(int wait_ms);
  // Steps the scheduler and delivers until the queue is idle.
  void RunToEnd();
  // Cancels every worker, one still logging on too.
  void CancelAll();
  // True while Open or Deliver is on the stack (a logon waited for, the policy's question):
  // the pool, its scheduler and its policy must outlive it.
  bool in_use() const { return in_use_ > 0; }

  // From the workers.
  struct Mail {
    SessionWorker* worker = nullptr;
    std::vector<std::pair<std::string, bool>> lines;
    bool ended = false;
    QueueOutcome outcome;
    bool has_question = false;  // the worker waits for the answer to this one
    ExistsQuestion question;
    std::uint64_t serial = 0;
    bool has_progress = false;
    std::uint64_t bytes = 0;
    double rate = 0;
  };
  void Post(Mail mail);
  // From a worker's thread: the policy's choice, asked on the program's thread when it asks.
  std::optional<ExistsChoice> Choose(SessionWorker* worker, const ExistsQuestion& question);

 private:
  friend class SessionWorker;
  void Forget(SessionWorker* worker);
  const ConnectionConfigPtr config_;  // every worker's, read on their threads, written by none
  ExistsPolicy& policy_;
  char mode_;
  TransferOptions item_options_;
  std::uint32_t recv_block_, send_block_;
  QueueScheduler* scheduler_ = nullptr;
  TransferWorker* shared_ = nullptr;
  std::vector<SessionWorker*> workers_;  // owned by the scheduler
  std::mutex mutex_;
  std::vector<Mail> mail_;
  std::condition_variable wake_;
  std::mutex policy_mutex_;
  bool asking_ = false;         // a question is open on the program's thread
  std::vector<Mail> deferred_;  // questions that came while it was
  int in_use_ = 0;              // Open and Deliver calls on the program's thread
};
