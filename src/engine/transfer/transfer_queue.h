// The transfer queue: every file and folder of a transfer of many files, its state, and the
// scheduler that hands the items to the workers (logged-on sessions), one item at a time each.
//
// Pure data and logic: no window, no socket. A worker reports progress and the end of its item
// back to the scheduler; whether it runs the item at once (inside Begin) or later does not
// matter to the queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/result.h"

enum class QueueDirection : std::uint8_t { kReceive, kSend };
// A folder item makes the folder on the target side (mkdir or MKD); its files wait for it.
enum class QueueItemKind : std::uint8_t { kFile, kFolder };
enum class QueueItemState : std::uint8_t {
  kWaiting,
  kRunning,
  kDone,
  kFailed,
  kSkipped,
  kCancelled
};

using QueueItemId = std::uint64_t;  // 1, 2, ... in the order added; 0 = none

struct QueueItem {
  QueueItemId id = 0;
  QueueItemKind kind = QueueItemKind::kFile;
  QueueDirection direction = QueueDirection::kReceive;
  std::string local_path;   // bytes, as the local file system has them
  std::string remote_path;  // bytes, as the server listed them
  // A received tree: its destination, which local_path lies under. The folders from there down
  // are made and opened without following a symbolic link.
  std::string local_root;
  std::uint64_t size = 0;  // the listed or local size; 0 for a folder or when unknown
  bool size_known = false;
  char mode = 0;           // 'A', 'I', 'L'; 0: chosen when it runs, as for a single file
  QueueItemId folder = 0;  // the folder item that must be done before this one (0 = none)
  QueueItemState state = QueueItemState::kWaiting;
  std::string reason;  // why it failed, was skipped or cancelled
  std::uint64_t bytes_done = 0;
  double rate = 0;  // bytes per second, while running and at the end
  int attempts = 0;
  bool cancel_requested = false;  // while running: its worker was asked to stop
  bool can_retry = true;          // false for an item that can never run (AddFailed)
};

const char* QueueStateName(QueueItemState state);  // "waiting", "running", "done", ...
bool IsFinalState(QueueItemState state);           // done, failed, skipped, cancelled

// What one item's run came to, as its worker reports it.
struct QueueOutcome {
  QueueItemState state = QueueItemState::kDone;  // kDone, kFailed, kSkipped or kCancelled
  std::string reason;
  Result result;  // a failed item's: what stopped it (the reason is its message)
  std::uint64_t bytes = 0;
  double rate = 0;
  // The worker's connection is gone (421, reset, time-out): it takes no further items.
  bool connection_lost = false;
  // The local disk (or the user's quota) is full: no item that waits is tried.
  bool disk_full = false;
};

// The reason of each item not tried because the local disk filled up.
constexpr const char* kDiskFullReason = "not tried: the local disk is full";

struct QueueSummary {
  std::size_t files = 0;  // file items in the queue
  std::size_t done = 0, failed = 0, skipped = 0, cancelled = 0, waiting = 0, running = 0;
  std::size_t folders_failed = 0;
  std::uint64_t bytes = 0;  // bytes moved by the file items
  bool all_succeeded() const {
    return failed == 0 && cancelled == 0 && waiting == 0 && running == 0 && folders_failed == 0;
  }
};

class TransferQueue {
 public:
  QueueItemId AddFolder(QueueDirection dir, std::string local_path, std::string remote_path,
                        QueueItemId folder = 0);
  QueueItemId AddFile(QueueDirection dir, std::string local_path, std::string remote_path,
                      std::uint64_t size, bool size_known, char mode = 0, QueueItemId folder = 0);
  // An item that can never run (a refused name, a folder too deep): added as failed, with the
  // reason; a retry leaves it so.
  QueueItemId AddFailed(QueueItemKind kind, QueueDirection dir, std::string local_path,
                        std::string remote_path, std::string reason, QueueItemId folder = 0);

  // The items of `other` (a tree read elsewhere), after these and in their order, with new ids:
  // each keeps the folder it waits for.
  void Append(const TransferQueue& other);

  const std::vector<QueueItem>& items() const { return items_; }
  const QueueItem* Find(QueueItemId id) const;
  QueueItem* Find(QueueItemId id);
  std::size_t size() const { return items_.size(); }

  // The first waiting item whose folder is done, in the order added; nullptr when none. A
  // waiting item whose folder ended without being made fails with that reason on the way.
  QueueItem* NextRunnable();
  bool HasWaiting() const;

  void MarkRunning(QueueItem& item);
  void Finish(QueueItemId id, const QueueOutcome& outcome);
  void SetProgress(QueueItemId id, std::uint64_t bytes_done, double rate);

  // Waiting items become cancelled at once; a running one is only marked (its worker is asked
  // to stop by the scheduler). Returns false when the item is already over.
  bool Cancel(QueueItemId id);
  // Failed (and cancelled) items wait again, from the start; returns how many.
  std::size_t RetryFailed();
  bool Retry(QueueItemId id);
  // Removes the items that are over (done, skipped); failed ones stay with their reason.
  void RemoveFinished();

  QueueSummary Summary() const;
  // Bumped on every change, so a window redraws only when something changed.
  std::uint64_t revision() const { return revision_; }

 private:
  QueueItemId Add(QueueItem item);
  std::vector<QueueItem> items_;
  QueueItemId next_id_ = 1;
  std::uint64_t revision_ = 0;
};

// One worker: a logged-on session that runs one item at a time. Begin may run the item to its
// end before it returns (a blocking transfer) or start it and report later; either way the
// worker calls QueueScheduler::ItemEnded exactly once per Begin.
class TransferWorker {
 public:
  virtual ~TransferWorker() = default;
  virtual void Begin(const QueueItem& item) = 0;
  // Stop the running item soon; it then ends as kCancelled.
  virtual void Cancel() = 0;
};

// How the scheduler gets its workers: extra logons to the same server, opened as they are
// needed, one at a time. A refusal of the logon (421, or 530 "too many connections") lowers the
// queue's number of workers for the rest of the run.
struct WorkerOpenResult {
  // kOpening: the logon goes on elsewhere; the source hands its end to QueueScheduler::Opened.
  // kCancelled: a logon stopped by CancelOpening (it says nothing of the server).
  enum class Kind { kOpened, kRefused, kFailed, kOpening, kCancelled } kind = Kind::kFailed;
  std::unique_ptr<TransferWorker> worker;
  std::string reply;  // why the logon failed (the server's reply line), for the log
};
class WorkerSource {
 public:
  virtual ~WorkerSource() = default;
  virtual WorkerOpenResult Open(int index) = 0;  // index 1, 2, ...
  // A worker of the browsing session, lent to the queue only when no extra logon could be had
  // (a server that allows one connection); nullptr when there is none.
  virtual TransferWorker* Shared() { return nullptr; }
  // Stops the logon that Open left under way (kOpening); its end still comes to Opened.
  virtual void CancelOpening() {}
};

// True for a logon reply that means "no more connections from you" (421, or 530 saying so)
// rather than a wrong password.
bool IsConnectionLimitReply(int code, const std::string& text);

// An item whose connection was lost under it is tried again until it has had this many runs.
constexpr int kLostConnectionAttempts = 2;

class QueueScheduler {
 public:
  using LogSink = std::function<void(const std::string&)>;
  QueueScheduler(TransferQueue& queue, WorkerSource& source, int max_workers, LogSink log);
  ~QueueScheduler();
  QueueScheduler(const QueueScheduler&) = delete;
  QueueScheduler& operator=(const QueueScheduler&) = delete;

  // Hands runnable items to idle workers, opening workers up to the limit as needed. Safe to
  // call at any time; a worker that ends its item inside Begin is given the next one here.
  void Step();
  // From a worker: its item ended. Runs Step() unless called from inside it.
  void ItemEnded(TransferWorker* worker, const QueueOutcome& outcome);
  // From the source: the logon `index` that Open left under way ended. Runs Step().
  void Opened(int index, WorkerOpenResult result);
  void Progress(TransferWorker* worker, std::uint64_t bytes_done, double rate);

  void Pause() { paused_ = true; }
  void Resume();
  bool paused() const { return paused_; }
  bool Cancel(QueueItemId id);
  void CancelAll();
  std::size_t RetryFailed();

  // Nothing runs, no logon is under way, and nothing more can start (the queue is over, paused
  // or out of workers).
  bool Idle() const;
  bool opening() const { return opening_ != 0; }
  int max_workers() const { return max_workers_; }
  int open_workers() const { return static_cast<int>(workers_.size()); }
  int running() const;

 private:
  struct Slot {
    std::unique_ptr<TransferWorker> owned;
    TransferWorker* worker = nullptr;
    QueueItemId item = 0;  // 0 = idle
  };
  Slot* IdleSlot();
  enum class OpenStep { kReady, kUnderWay, kNone };
  OpenStep OpenWorker();
  // What a logon came to: the worker taken, or the run goes on with fewer. True when a worker
  // (perhaps the shared one) was added.
  bool TakeOpened(int index, WorkerOpenResult r);
  Slot* SlotOf(TransferWorker* worker);
  void FailAllWaiting(const std::string& reason);

  TransferQueue& queue_;
  WorkerSource& source_;
  int max_workers_;
  LogSink log_;
  std::vector<Slot> workers_;
  int opened_ = 0;   // logons tried, for the worker numbers
  int opening_ = 0;  // the number of the logon under way (0: none)
  bool paused_ = false;
  bool in_step_ = false;
  bool step_again_ = false;
  std::string last_refusal_;
};
