/*
 * Keeps an ordered list of files and folders to transfer and hands them to a limited set of
 * workers, one item per worker. The first half is bookkeeping: items enter as waiting, are marked
 * running, and end in a final state, with each change raising a revision number. The second half
 * is the scheduler, whose Step pairs waiting items with idle workers and opens further connections
 * up to a limit that drops when one is refused. Workers report back through ItemEnded and
 * Progress, and a logon finishing later reports through Opened; ItemEnded and Opened lead back
 * into Step, so the run drives itself until nothing is runnable.
 */
#include "engine/transfer/transfer_queue.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace {

// Indexed by the numeric value of the state, so the order must follow the enum and a new state
// needs an entry here, or QueueStateName reads past the end.
constexpr const char* kStateNames[] = {"waiting", "running", "done",
                                       "failed",  "skipped", "cancelled"};

// An id of 0 means no folder has to be made first. A folder that is no longer in the queue counts
// as made too, because RemoveFinished takes out only folders that are done or skipped.
bool FolderMade(const TransferQueue& queue, QueueItemId folder) {
  if (folder == 0) return true;
  const QueueItem* f = queue.Find(folder);
  return f == nullptr || f->state == QueueItemState::kDone;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which a plain char above 127 can be;
  // hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const char* QueueStateName(QueueItemState state) { return kStateNames[static_cast<int>(state)]; }

// Defined by exclusion, so a state added to the enum counts as final until it is named here.
bool IsFinalState(QueueItemState state) {
  return state != QueueItemState::kWaiting && state != QueueItemState::kRunning;
}

// Overwrites whatever id the item carried. Ids rise along items_, and the binary search in Find
// depends on that, so items may only be added at the end.
QueueItemId TransferQueue::Add(QueueItem item) {
  item.id = next_id_++;
  items_.push_back(std::move(item));
  ++revision_;
  return items_.back().id;
}

QueueItemId TransferQueue::AddFolder(QueueDirection dir, std::string local_path,
                                     std::string remote_path, QueueItemId folder) {
  QueueItem item;
  item.kind = QueueItemKind::kFolder;
  item.direction = dir;
  item.local_path = std::move(local_path);
  item.remote_path = std::move(remote_path);
  item.folder = folder;
  return Add(std::move(item));
}

QueueItemId TransferQueue::AddFile(QueueDirection dir, std::string local_path,
                                   std::string remote_path, std::uint64_t size, bool size_known,
                                   char mode, QueueItemId folder) {
  QueueItem item;
  item.direction = dir;
  item.local_path = std::move(local_path);
  item.remote_path = std::move(remote_path);
  item.size = size;
  item.size_known = size_known;
  item.mode = mode;
  item.folder = folder;
  return Add(std::move(item));
}

QueueItemId TransferQueue::AddFailed(QueueItemKind kind, QueueDirection dir, std::string local_path,
                                     std::string remote_path, std::string reason,
                                     QueueItemId folder) {
  QueueItem item;
  item.kind = kind;
  item.direction = dir;
  item.local_path = std::move(local_path);
  item.remote_path = std::move(remote_path);
  item.folder = folder;
  item.state = QueueItemState::kFailed;
  item.reason = std::move(reason);
  // Retry refuses such an item, so it stays in the list as a report with its reason and is never
  // handed to a worker.
  item.can_retry = false;
  return Add(std::move(item));
}

// Copies the items under fresh ids and points each folder link at the new id. If the next id here
// is 5, a folder 1 with a file 2 inside it becomes folder 5 and file 6, and the file's link
// changes from 1 to 5.
void TransferQueue::Append(const TransferQueue& other) {
  // Old id to new, in the order of the old ids (a folder always comes before what it holds).
  std::vector<std::pair<QueueItemId, QueueItemId>> renamed;
  renamed.reserve(other.items_.size());
  for (const QueueItem& i : other.items_) {
    QueueItem copy = i;
    if (copy.folder != 0) {
      auto it = std::lower_bound(renamed.begin(), renamed.end(), copy.folder,
                                 [](const auto& p, QueueItemId v) { return p.first < v; });
      // A folder that the other queue no longer held has no new id; the copy then gets 0 and runs
      // without waiting for any folder.
      copy.folder = it != renamed.end() && it->first == copy.folder ? it->second : 0;
    }
    renamed.emplace_back(i.id, Add(std::move(copy)));
  }
}

const QueueItem* TransferQueue::Find(QueueItemId id) const {
  // Ids grow with the position, so a binary search finds them after removals too.
  auto it = std::lower_bound(items_.begin(), items_.end(), id,
                             [](const QueueItem& i, QueueItemId v) { return i.id < v; });
  return it != items_.end() && it->id == id ? &*it : nullptr;
}

QueueItem* TransferQueue::Find(QueueItemId id) {
  return const_cast<QueueItem*>(static_cast<const TransferQueue*>(this)->Find(id));
}

// Returns the first waiting item in list order whose folder is done, leaving it in the waiting
// state. Items whose folder is still waiting or running are passed over, so a later item from
// elsewhere can run first.
QueueItem* TransferQueue::NextRunnable() {
  for (QueueItem& item : items_) {
    if (item.state != QueueItemState::kWaiting) continue;
    if (FolderMade(*this, item.folder)) return &item;
    // Cannot be null here: FolderMade returns true for an id that is not found.
    const QueueItem* f = Find(item.folder);
    if (IsFinalState(f->state)) {
      // Its folder was not made (and a folder always comes before what is inside it, so the
      // reason has reached it already).
      item.state = f->state == QueueItemState::kCancelled ? QueueItemState::kCancelled
                                                          : QueueItemState::kFailed;
      // One pass settles a whole tree. When folder A has failed, folder B inside it fails here,
      // and a file in B, coming later in the list, then finds B failed and ends in the same pass.
      item.reason = "folder not made: " + f->local_path;
      ++revision_;
    }
  }
  return nullptr;
}

bool TransferQueue::HasWaiting() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const QueueItem& i) { return i.state == QueueItemState::kWaiting; });
}

void TransferQueue::MarkRunning(QueueItem& item) {
  item.state = QueueItemState::kRunning;
  item.reason.clear();
  item.bytes_done = 0;
  item.rate = 0;
  item.cancel_requested = false;
  // Counts starts over the item's whole life, since Retry does not reset it; ItemEnded compares it
  // with the limit for lost connections.
  ++item.attempts;
  ++revision_;
}

void TransferQueue::Finish(QueueItemId id, const QueueOutcome& outcome) {
  QueueItem* item = Find(id);
  if (item == nullptr) return;
  // An outcome that still says waiting or running is stored as failed, so a finished item cannot
  // be left looking active.
  item->state = IsFinalState(outcome.state) ? outcome.state : QueueItemState::kFailed;
  item->reason = outcome.reason;
  item->bytes_done = outcome.bytes;
  item->rate = outcome.rate;
  item->cancel_requested = false;
  ++revision_;
}

void TransferQueue::SetProgress(QueueItemId id, std::uint64_t bytes_done, double rate) {
  QueueItem* item = Find(id);
  // Progress that arrives after the item has ended is dropped, so it cannot overwrite the final
  // byte count.
  if (item == nullptr || item->state != QueueItemState::kRunning) return;
  item->bytes_done = bytes_done;
  item->rate = rate;
  ++revision_;
}

bool TransferQueue::Cancel(QueueItemId id) {
  QueueItem* item = Find(id);
  if (item == nullptr || IsFinalState(item->state)) return false;
  if (item->state == QueueItemState::kRunning) {
    // A running item keeps its state until its worker reports the end; QueueScheduler::ItemEnded
    // then turns this request into the cancelled state.
    item->cancel_requested = true;
  } else {
    item->state = QueueItemState::kCancelled;
    item->reason = "cancelled";
  }
  ++revision_;
  return true;
}

// Takes failed and cancelled items, but not skipped or done ones. A file retried while its folder
// is still failed is failed again by NextRunnable, so the folder has to be retried as well.
bool TransferQueue::Retry(QueueItemId id) {
  QueueItem* item = Find(id);
  if (item == nullptr || !item->can_retry ||
      (item->state != QueueItemState::kFailed && item->state != QueueItemState::kCancelled))
    return false;
  item->state = QueueItemState::kWaiting;
  item->reason.clear();
  item->bytes_done = 0;
  item->rate = 0;
  ++revision_;
  return true;
}

std::size_t TransferQueue::RetryFailed() {
  std::size_t n = 0;
  // Goes through every item and lets Retry decide, so cancelled items are put back too. Folders
  // return to waiting along with their contents, which then wait for them again.
  for (QueueItem& item : items_) n += Retry(item.id) ? 1 : 0;
  return n;
}

// Removes done and skipped items; failed and cancelled ones stay so that they can be retried. Only
// the direct folder of an unfinished item is held back: with A and B done, B inside A, and a
// failed file in B, B stays and A goes.
void TransferQueue::RemoveFinished() {
  // A folder stays while an item inside it is still in the queue.
  std::vector<QueueItemId> needed;
  for (const QueueItem& i : items_)
    if (i.folder != 0 && i.state != QueueItemState::kDone && i.state != QueueItemState::kSkipped)
      needed.push_back(i.folder);
  std::erase_if(items_, [&](const QueueItem& i) {
    return (i.state == QueueItemState::kDone || i.state == QueueItemState::kSkipped) &&
           std::find(needed.begin(), needed.end(), i.id) == needed.end();
  });
  ++revision_;
}

QueueSummary TransferQueue::Summary() const {
  QueueSummary s;
  for (const QueueItem& i : items_) {
    // Folders stay out of the file totals. They add to waiting and running, and to folders_failed
    // when failed or cancelled, while a finished folder is not counted at all.
    if (i.kind == QueueItemKind::kFolder) {
      if (i.state == QueueItemState::kFailed || i.state == QueueItemState::kCancelled)
        ++s.folders_failed;
      if (i.state == QueueItemState::kWaiting) ++s.waiting;
      if (i.state == QueueItemState::kRunning) ++s.running;
      continue;
    }
    ++s.files;
    s.bytes += i.bytes_done;
    switch (i.state) {
      case QueueItemState::kWaiting:
        ++s.waiting;
        break;
      case QueueItemState::kRunning:
        ++s.running;
        break;
      case QueueItemState::kDone:
        ++s.done;
        break;
      case QueueItemState::kFailed:
        ++s.failed;
        break;
      case QueueItemState::kSkipped:
        ++s.skipped;
        break;
      case QueueItemState::kCancelled:
        ++s.cancelled;
        break;
    }
  }
  return s;
}

// 421 counts whatever its text says. For 530 the wording decides: "Too many users" matches, "Login
// incorrect" does not.
bool IsConnectionLimitReply(int code, const std::string& text) {
  if (code == 421) return true;
  if (code != 530) return false;
  // 530 is also a wrong password; only a reply about the number of connections counts.
  const std::string t = Lower(text);
  for (const char* word : {"too many", "maximum", "limit", "connections", "sessions"})
    if (t.find(word) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------

QueueScheduler::QueueScheduler(TransferQueue& queue, WorkerSource& source, int max_workers,
                               LogSink log)
    : queue_(queue),
      source_(source),
      max_workers_(std::max(1, max_workers)),
      log_(std::move(log)) {}

QueueScheduler::~QueueScheduler() = default;

QueueScheduler::Slot* QueueScheduler::IdleSlot() {
  for (Slot& s : workers_)
    if (s.item == 0) return &s;
  return nullptr;
}

QueueScheduler::Slot* QueueScheduler::SlotOf(TransferWorker* worker) {
  for (Slot& s : workers_)
    if (s.worker == worker) return &s;
  return nullptr;
}

int QueueScheduler::running() const {
  return static_cast<int>(
      std::count_if(workers_.begin(), workers_.end(), [](const Slot& s) { return s.item != 0; }));
}

void QueueScheduler::FailAllWaiting(const std::string& reason) {
  for (const QueueItem& i : queue_.items())
    if (i.state == QueueItemState::kWaiting) {
      QueueOutcome o;
      o.state = QueueItemState::kFailed;
      o.reason = reason;
      queue_.Finish(i.id, o);
    }
}

QueueScheduler::OpenStep QueueScheduler::OpenWorker() {
  // Numbers the attempts, not the open connections, so a failed logon uses up a number too and a
  // late result can be told from the current one.
  const int index = ++opened_;
  WorkerOpenResult r = source_.Open(index);
  if (r.kind == WorkerOpenResult::Kind::kOpening) {
    // Set only after Open has returned. A source that answers kOpening must therefore deliver its
    // result later, as Opened ignores an index that does not match.
    opening_ = index;
    return OpenStep::kUnderWay;
  }
  return TakeOpened(index, std::move(r)) ? OpenStep::kReady : OpenStep::kNone;
}

// Returns true when a usable slot was added at the end of workers_, which the callers then take
// with back(). That slot may hold the shared browsing connection instead of a new one.
bool QueueScheduler::TakeOpened(int index, WorkerOpenResult r) {
  if (r.kind == WorkerOpenResult::Kind::kOpened && r.worker) {
    Slot s;
    // The raw pointer is taken before the move, because r.worker no longer holds the worker
    // afterwards.
    s.worker = r.worker.get();
    s.owned = std::move(r.worker);
    workers_.push_back(std::move(s));
    return true;
  }
  // Stopped by a cancel: nothing learned of the server, the number of workers stays.
  if (r.kind == WorkerOpenResult::Kind::kCancelled) return false;
  const int now = static_cast<int>(workers_.size());
  const bool refused = r.kind == WorkerOpenResult::Kind::kRefused;
  last_refusal_ = r.reply.empty() ? "no connection" : r.reply;
  if (now > 0 || source_.Shared() == nullptr) {
    if (log_)
      log_(std::string(refused ? "queue: the server refused connection " : "queue: connection ") +
           std::to_string(index) + (refused ? "" : " failed") + " (" + last_refusal_ +
           "), going on with " + std::to_string(now));
  } else if (log_) {
    log_("queue: the server refused connection " + std::to_string(index) + " (" + last_refusal_ +
         "), going on with the browsing connection");
  }
  // The limit falls to what the server granted, so the run does not keep asking: with a limit of 4
  // and 2 workers open, a failed third attempt makes it 2. With none open it becomes 1, the place
  // for the shared connection.
  max_workers_ = std::max(1, now);
  if (now == 0) {
    if (TransferWorker* shared = source_.Shared()) {
      Slot s;
      // The owned member stays empty, so dropping this slot does not destroy the shared worker.
      s.worker = shared;
      workers_.push_back(std::move(s));
      return true;
    }
  }
  return false;
}

void QueueScheduler::Opened(int index, WorkerOpenResult result) {
  if (index != opening_) return;
  opening_ = 0;
  const bool cancelled = result.kind == WorkerOpenResult::Kind::kCancelled;
  const bool taken = TakeOpened(index, std::move(result));
  if (!taken && !cancelled && workers_.empty()) FailAllWaiting("no connection: " + last_refusal_);
  // Hands the item to the new slot directly, because Step takes the first idle slot and an older
  // worker may have become free during the logon.
  if (taken && !in_step_) {
    // The new worker takes the item that was next when its logon began.
    Slot& fresh = workers_.back();
    if (QueueItem* item = paused_ ? nullptr : queue_.NextRunnable()) {
      queue_.MarkRunning(*item);
      fresh.item = item->id;
      // Begin may end the item before it returns. With the flag set, the Step inside ItemEnded
      // only leaves a note, and the Step below carries on once Begin is finished.
      in_step_ = true;
      fresh.worker->Begin(*item);
      in_step_ = false;
    }
  }
  Step();
}

// Not re-entrant by design: a call made while it runs, for example from ItemEnded inside Begin,
// sets step_again_ and the outer call goes round once more. This avoids nesting one Begin in
// another for a row of items that end at once.
void QueueScheduler::Step() {
  if (in_step_) {
    step_again_ = true;
    return;
  }
  in_step_ = true;
  do {
    step_again_ = false;
    // While a logon is under way nothing is handed out: its end decides how many workers the
    // run has, and the new one takes the next item, as when the logon is waited for.
    while (!paused_ && opening_ == 0) {
      // An idle worker is used before a new connection is opened, and a connection is opened only
      // when some item can actually run.
      Slot* slot = IdleSlot();
      if (slot == nullptr && static_cast<int>(workers_.size()) >= max_workers_) break;
      QueueItem* item = queue_.NextRunnable();
      if (item == nullptr) break;
      if (slot == nullptr) {
        const OpenStep opened = OpenWorker();
        if (opened == OpenStep::kUnderWay) break;  // its end comes to Opened
        if (opened == OpenStep::kNone) {
          if (workers_.empty()) FailAllWaiting("no connection: " + last_refusal_);
          continue;  // fewer workers now; the loop finds an idle one or stops
        }
        slot = &workers_.back();
      }
      // The item is marked and tied to the slot before Begin, since ItemEnded ignores a worker
      // whose slot has no item. Until this point the item is still waiting, so leaving the loop
      // earlier loses nothing.
      queue_.MarkRunning(*item);
      slot->item = item->id;
      TransferWorker* w = slot->worker;
      w->Begin(*item);  // may end the item (and change workers_) before it returns
    }
  } while (step_again_);
  in_step_ = false;
}

void QueueScheduler::ItemEnded(TransferWorker* worker, const QueueOutcome& outcome) {
  Slot* slot = SlotOf(worker);
  // A second report for the same item, or one from a worker already dropped, ends here.
  if (slot == nullptr || slot->item == 0) return;
  const QueueItemId id = slot->item;
  QueueOutcome o = outcome;
  const QueueItem* item = queue_.Find(id);
  // Must be read before Finish, which clears the request. A file that completed despite the cancel
  // stays done.
  if (item != nullptr && item->cancel_requested && o.state != QueueItemState::kDone) {
    o.state = QueueItemState::kCancelled;
    if (o.reason.empty()) o.reason = "cancelled";
  }
  queue_.Finish(id, o);
  slot->item = 0;
  // More files would only fill it again, one failed write after the other.
  if (o.disk_full) FailAllWaiting(kDiskFullReason);
  if (o.connection_lost) {
    if (log_) log_("queue: a connection was lost (" + o.reason + ")");
    // The lost worker's slot goes, which leaves room under max_workers_ for Step to open a
    // replacement. slot must not be used after this.
    std::erase_if(workers_, [&](const Slot& s) { return s.worker == worker; });
    // Not the file's fault: it is tried once more, on another connection.
    const QueueItem* again = queue_.Find(id);
    // An item cancelled by the user has the cancelled state by now, so it is not started again.
    if (again != nullptr && again->state == QueueItemState::kFailed &&
        again->attempts < kLostConnectionAttempts)
      queue_.Retry(id);
  }
  Step();
}

void QueueScheduler::Progress(TransferWorker* worker, std::uint64_t bytes_done, double rate) {
  if (Slot* slot = SlotOf(worker); slot != nullptr && slot->item != 0)
    queue_.SetProgress(slot->item, bytes_done, rate);
}

void QueueScheduler::Resume() {
  paused_ = false;
  // Nothing else restarts the hand-out after a pause if no worker is busy, so it is done here.
  Step();
}

bool QueueScheduler::Cancel(QueueItemId id) {
  if (!queue_.Cancel(id)) return false;
  for (Slot& s : workers_)
    if (s.item == id) s.worker->Cancel();
  return true;
}

void QueueScheduler::CancelAll() {
  // The ids are collected first because stopping a worker can lead to ItemEnded and Step, which
  // change the queue's states along the way.
  std::vector<QueueItemId> ids;
  for (const QueueItem& i : queue_.items())
    if (!IsFinalState(i.state)) ids.push_back(i.id);
  // The waiting ones first, so a worker that stops at once is not handed the next.
  for (QueueItemId id : ids)
    if (const QueueItem* i = queue_.Find(id); i && i->state == QueueItemState::kWaiting)
      queue_.Cancel(id);
  for (QueueItemId id : ids) Cancel(id);
  if (opening_ != 0) source_.CancelOpening();
}

std::size_t QueueScheduler::RetryFailed() {
  // Counts the items put back to waiting; Step may end some of them again before this returns, and
  // the number does not change.
  std::size_t n = queue_.RetryFailed();
  Step();
  return n;
}

bool QueueScheduler::Idle() const {
  if (running() > 0 || opening_ != 0) return false;
  // A paused queue is idle once its running items have ended, even if others still wait.
  if (paused_) return true;
  return !queue_.HasWaiting();
}
