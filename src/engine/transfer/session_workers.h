// Queue workers that are extra connections to the same server (the browsing connection's
// configuration, their own logon), each a Connection with a thread of its own, so the transfers
// run side by side while the front end's thread keeps its event loop and its own session.
//
// Nothing here waits on the front end's thread: a worker's logon is its connection's first
// operation, and the scheduler hears of its end (QueueScheduler::Opened) as it hears of an item's.
// A worker's engine calls reach no window: no person is asked anything from there (a message box
// is logged), and what the front end's thread must see (the item's lines, its progress, its end,
// a "target exists" question, a logon's end) comes back through the pool's news, which that
// thread takes in Deliver(): called by the pool itself, as an event posted to the front end's
// queue, when it was given one; else by the front end's own loop (RunToEnd). A cancel stops a
// worker's operation, its logon too, through its stop token.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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

// What the workers log on with, taken from the browsing session (on the thread that uses it):
// its configuration with the password and account typed for it and the host type it recognised,
// no retries, and the block sizes of the run.
struct WorkerSetup {
  ConnectionConfigPtr config;
  std::uint32_t recv_block = 0, send_block = 0;
};
// `config`: the browsing connection's; nullptr takes the session's own.
WorkerSetup WorkerSetupFor(const FtpSession& main, const ConnectionConfigPtr& config);

// What the front end hears of a run, on its thread, each after the workers' news was taken.
struct QueueRunEvents {
  std::function<void()> changed;  // progress, an item ended, a logon ended
  std::function<void()> ended;    // the run is over: nothing runs and nothing more can start
};

class SessionWorkerPool : public WorkerSource {
 public:
  // `main` is the caller's logged-on session, on the caller's thread (WorkerSetupFor). `policy`
  // is asked on the front end's thread. The scheduler, which owns the workers, goes before the
  // pool.
  SessionWorkerPool(FtpSession& main, ConnectionConfigPtr config, ExistsPolicy& policy, char mode);
  // `wake`: the front end's queue, where the pool posts the taking of its news as an event;
  // nullptr: the front end calls Deliver (RunToEnd) itself. It outlives the pool.
  SessionWorkerPool(WorkerSetup setup, ExistsPolicy& policy, char mode, FrontEndQueue* wake);
  ~SessionWorkerPool() override;
  SessionWorkerPool(const SessionWorkerPool&) = delete;
  SessionWorkerPool& operator=(const SessionWorkerPool&) = delete;

  void set_scheduler(QueueScheduler* scheduler) { scheduler_ = scheduler; }
  // Lent when no extra logon could be had (may be null).
  void set_shared(TransferWorker* shared) { shared_ = shared; }
  // What the workers' transfers are run with (before the first item).
  void set_item_options(const TransferOptions& options) { item_options_ = options; }
  void set_events(QueueRunEvents events) { events_ = std::move(events); }

  // Starts a logon on a new connection and returns at once (kOpening).
  WorkerOpenResult Open(int index) override;
  TransferWorker* Shared() override { return shared_; }
  void CancelOpening() override;
  // The profile the workers log on with.
  const SessionProfile& profile() const { return config_->profile; }

  // Steps the scheduler and returns: the run's news and its end come as events (set_events),
  // the end too when nothing could start.
  void Start();
  // On the front end's thread: logs the workers' lines and reports their progress, the items
  // they ended and the logons to the scheduler; waits up to `wait_ms` when there is nothing yet.
  // Nothing is taken while a "target exists" question is open (its dialog's loop may come back
  // here).
  void Deliver(int wait_ms);
  // Steps the scheduler and delivers until the queue is idle: for a thread that has nothing else
  // to do meanwhile (a command-line tree's run connection; never the GUI's). A stop of the
  // thread's token or a signal cancels the run.
  void RunToEnd();
  // Cancels every worker, one still logging on too.
  void CancelAll();
  // Any thread (the pool outlives the call): what every worker does, a logon too, ends at once
  // through its stop token, and nothing more starts: the scheduler cancels the rest on the front
  // end's thread, where the items' ends and the run's come as ever.
  void StopAll();
  // True while Deliver is on the stack (the policy's question): the pool, its scheduler and its
  // policy must outlive it.
  bool in_use() const { return in_use_ > 0; }

 private:
  friend class PoolWorker;
  friend class WorkerFrontHost;
  // The workers' news, held until the front end's thread takes it; with a queue to wake, the
  // first news after a taking posts one event there that takes it.
  class News : public FrontEndQueue {
   public:
    News(SessionWorkerPool& pool, FrontEndQueue* wake);
    ~News() override;
    void Post(std::function<void()> task) override;
    // Posts the event that takes the news (none without a queue to wake).
    void Wake();
    void Taken() { woken_.store(false); }
    ManualFrontEndQueue held;

   private:
    struct Link {
      SessionWorkerPool* pool;  // null once the pool is gone; the front end's thread alone
    };
    FrontEndQueue* wake_;
    std::shared_ptr<Link> link_;
    std::atomic<bool> woken_{false};
  };
  // From a worker's thread: the choice for a target that exists, asked on the front end's
  // thread unless it is decided already; nullopt when the worker was stopped meanwhile.
  std::optional<ExistsChoice> Choose(PoolWorker& worker, const ExistsQuestion& question);
  // On the front end's thread: the policy's choice (its dialog, one at a time).
  std::optional<ExistsChoice> AskOnFront(const ExistsQuestion& question);
  // On the front end's thread: the logon `index` ended.
  void LoggedOn(int index, const Result& logon);
  void Forget(PoolWorker* worker);
  // The news taken by the event posted to the front end's queue.
  void Woken();
  // The events after news was taken.
  void Tell();

  ConnectionConfigPtr config_;
  ExistsPolicy& policy_;
  char mode_;
  TransferOptions item_options_;
  std::uint32_t recv_block_, send_block_;
  QueueScheduler* scheduler_ = nullptr;
  TransferWorker* shared_ = nullptr;
  QueueRunEvents events_;
  News front_;
  std::mutex workers_mutex_;             // workers_ is read from any thread by StopAll
  std::vector<PoolWorker*> workers_;     // owned by the scheduler (or by opening_ while it logs on)
  std::unique_ptr<PoolWorker> opening_;  // the worker whose logon is under way
  // Each worker's host on this thread, kept until the pool goes: tasks in the queue may name it.
  std::vector<std::unique_ptr<WorkerFrontHost>> front_hosts_;
  std::mutex decided_mutex_;
  std::optional<ExistsChoice> decided_;  // the policy's choice for every target, once it has one
  bool asking_ = false;                  // a question is open on the front end's thread
  bool running_ = false;                 // a run started and its end not told yet
  int in_use_ = 0;                       // Deliver calls on the front end's thread
};
