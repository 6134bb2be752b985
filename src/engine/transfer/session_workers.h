// Queue workers that are extra connections to the same server (the browsing connection's
// configuration, their own logon), each a Connection with a thread of its own, so the transfers
// run side by side while the program's thread keeps its event loop and its own session.
//
// A worker's engine calls reach no window: no person is asked anything from there (a message box
// is logged), and what the program's thread must see (the item's lines, its progress, its end, a
// "target exists" question) comes back through the pool's front-end queue, which the program's
// thread empties in Deliver(). A cancel stops a worker's operation through its stop token.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/connection/front_end_queue.h"
#include "engine/session/connection_config.h"
#include "engine/session/session_profile.h"
#include "engine/transfer/target_exists.h"
#include "engine/transfer/transfer_engine.h"
#include "engine/transfer/transfer_queue.h"

class FtpSession;
class PoolWorker;
class WorkerFrontHost;

class SessionWorkerPool : public WorkerSource {
 public:
  // `main` is the caller's logged-on session: the workers take its block sizes and the password
  // typed at its logon. `config`: what they log on with (tried once each). `policy` is asked on
  // the program's thread. The scheduler, which owns the workers, goes before the pool.
  SessionWorkerPool(FtpSession& main, ConnectionConfigPtr config, ExistsPolicy& policy, char mode);
  ~SessionWorkerPool() override;
  SessionWorkerPool(const SessionWorkerPool&) = delete;
  SessionWorkerPool& operator=(const SessionWorkerPool&) = delete;

  void set_scheduler(QueueScheduler* scheduler) { scheduler_ = scheduler; }
  // Lent when no extra logon could be had (may be null).
  void set_shared(TransferWorker* shared) { shared_ = shared; }
  // What the workers' transfers are run with (before the first item).
  void set_item_options(const TransferOptions& options) { item_options_ = options; }

  // Logs a new connection on (waiting for it, the program's thread pumping meanwhile).
  WorkerOpenResult Open(int index) override;
  TransferWorker* Shared() override { return shared_; }
  // The profile the workers log on with.
  const SessionProfile& profile() const { return config_->profile; }

  // On the program's thread: logs the workers' lines and reports their progress and the items
  // they ended to the scheduler; waits up to `wait_ms` when there is nothing yet. Nothing is
  // taken while a "target exists" question is open (its dialog's loop may come back here).
  void Deliver(int wait_ms);
  // Steps the scheduler and delivers until the queue is idle.
  void RunToEnd();
  // Cancels every worker, one still logging on too.
  void CancelAll();
  // True while Open or Deliver is on the stack (a logon waited for, the policy's question):
  // the pool, its scheduler and its policy must outlive it.
  bool in_use() const { return in_use_ > 0; }

 private:
  friend class PoolWorker;
  friend class WorkerFrontHost;
  // From a worker's thread: the choice for a target that exists, asked on the program's thread
  // unless it is decided already; nullopt when the worker was stopped meanwhile.
  std::optional<ExistsChoice> Choose(PoolWorker& worker, const ExistsQuestion& question);
  // On the program's thread: the policy's choice (its dialog, one at a time).
  std::optional<ExistsChoice> AskOnFront(const ExistsQuestion& question);
  void Forget(PoolWorker* worker);

  ConnectionConfigPtr config_;
  ExistsPolicy& policy_;
  char mode_;
  TransferOptions item_options_;
  std::uint32_t recv_block_, send_block_;
  QueueScheduler* scheduler_ = nullptr;
  TransferWorker* shared_ = nullptr;
  ManualFrontEndQueue front_;
  std::vector<PoolWorker*> workers_;  // owned by the scheduler (or by Open while it logs on)
  // Each worker's host on this thread, kept until the pool goes: tasks in the queue may name it.
  std::vector<std::unique_ptr<WorkerFrontHost>> front_hosts_;
  std::mutex decided_mutex_;
  std::optional<ExistsChoice> decided_;  // the policy's choice for every target, once it has one
  bool asking_ = false;                  // a question is open on the program's thread
  int in_use_ = 0;                       // Open and Deliver calls on the program's thread
};
