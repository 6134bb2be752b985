// The transfer queue and its scheduler, driven by workers of this test: which items start on
// which worker and in what order, folders before their files, pause, cancel, retry, and the
// fall-back to fewer connections when the server refuses extra logons.
#include "engine/transfer/transfer_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class TestWorker;

// Opens workers until `limit` (then refuses as a server at its connection limit would).
class TestSource : public WorkerSource {
 public:
  int limit = 100;
  int refuse_code = 421;
  bool fail_instead = false;  // a logon that fails for another reason
  TransferWorker* shared = nullptr;
  QueueScheduler* scheduler = nullptr;
  std::vector<TestWorker*> opened;
  bool finish_at_once = false;  // workers end each item inside Begin (a blocking transfer)
  // Logons go on elsewhere (a worker's own thread): Open leaves them under way, EndLogon ends
  // the one that is.
  bool logon_under_way = false;
  std::vector<int> logons;  // the numbers of the logons begun under way
  int pending = 0;          // the one under way now
  bool opening_cancelled = false;
  WorkerOpenResult Open(int index) override;
  TransferWorker* Shared() override { return shared; }
  void CancelOpening() override { opening_cancelled = true; }
  void EndLogon(WorkerOpenResult::Kind kind, const std::string& reply = {});
};

class TestWorker : public TransferWorker {
 public:
  explicit TestWorker(TestSource& source, int index) : source_(source), index(index) {}
  void Begin(const QueueItem& item) override {
    started.push_back(item.id);
    current = item.id;
    if (source_.finish_at_once) End(QueueItemState::kDone);
  }
  void Cancel() override { cancel_asked = true; }
  // The item it runs ends now.
  void End(QueueItemState state, std::string reason = {}, bool lost = false,
           bool disk_full = false) {
    QueueOutcome o;
    o.state = state;
    o.reason = std::move(reason);
    o.bytes = 10;
    o.connection_lost = lost;
    o.disk_full = disk_full;
    current = 0;
    source_.scheduler->ItemEnded(this, o);
  }
  TestSource& source_;
  int index;
  QueueItemId current = 0;
  bool cancel_asked = false;
  std::vector<QueueItemId> started;
};

void TestSource::EndLogon(WorkerOpenResult::Kind kind, const std::string& reply) {
  ASSERT_NE(pending, 0) << "no logon under way";
  const int index = pending;
  pending = 0;
  WorkerOpenResult r;
  r.kind = kind;
  r.reply = reply;
  if (kind == WorkerOpenResult::Kind::kOpened) {
    auto w = std::make_unique<TestWorker>(*this, index);
    opened.push_back(w.get());
    r.worker = std::move(w);
  }
  scheduler->Opened(index, std::move(r));
}

WorkerOpenResult TestSource::Open(int index) {
  WorkerOpenResult r;
  if (logon_under_way) {
    EXPECT_EQ(pending, 0) << "a second logon while one is under way";
    pending = index;
    logons.push_back(index);
    r.kind = WorkerOpenResult::Kind::kOpening;
    return r;
  }
  if (static_cast<int>(opened.size()) >= limit) {
    r.kind = fail_instead ? WorkerOpenResult::Kind::kFailed : WorkerOpenResult::Kind::kRefused;
    r.reply = std::to_string(refuse_code) + " Too many connections from this IP";
    return r;
  }
  auto w = std::make_unique<TestWorker>(*this, index);
  opened.push_back(w.get());
  r.kind = WorkerOpenResult::Kind::kOpened;
  r.worker = std::move(w);
  return r;
}

struct Rig {
  TransferQueue queue;
  TestSource source;
  std::vector<std::string> log;
  std::unique_ptr<QueueScheduler> scheduler;
  explicit Rig(int workers) {
    scheduler = std::make_unique<QueueScheduler>(
        queue, source, workers, [this](const std::string& l) { log.push_back(l); });
    source.scheduler = scheduler.get();
  }
  QueueItemId File(const std::string& name, QueueItemId folder = 0) {
    return queue.AddFile(QueueDirection::kReceive, "/l/" + name, "/r/" + name, 100, true, 0,
                         folder);
  }
  QueueItemState State(QueueItemId id) { return queue.Find(id)->state; }
  // Every worker ends its items as done until nothing runs.
  void EndAll() {
    while (scheduler->running() > 0)
      for (TestWorker* w : source.opened)
        if (w->current != 0) w->End(QueueItemState::kDone);
  }
};

TEST(TransferQueue, FourWorkersTakeOneItemEachAndTheNextWhenOneEnds) {
  Rig rig(4);
  std::vector<QueueItemId> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(rig.File("f" + std::to_string(i)));
  rig.scheduler->Step();
  ASSERT_EQ(rig.source.opened.size(), 4u);
  EXPECT_EQ(rig.scheduler->running(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.source.opened[i]->started, std::vector{ids[i]});
  EXPECT_EQ(rig.State(ids[4]), QueueItemState::kWaiting);

  rig.source.opened[2]->End(QueueItemState::kDone);
  EXPECT_EQ(rig.State(ids[2]), QueueItemState::kDone);
  EXPECT_EQ(rig.source.opened[2]->started.back(), ids[4]);  // the freed worker takes the next
  EXPECT_EQ(rig.source.opened.size(), 4u);                  // and no fifth logon is made
  rig.EndAll();
  EXPECT_TRUE(rig.scheduler->Idle());
  const QueueSummary s = rig.queue.Summary();
  EXPECT_EQ(s.done, 6u);
  EXPECT_EQ(s.bytes, 60u);
  EXPECT_TRUE(s.all_succeeded());
}

TEST(TransferQueue, WorkersAreOpenedOnlyAsItemsNeedThem) {
  Rig rig(4);
  rig.File("only");
  rig.scheduler->Step();
  EXPECT_EQ(rig.source.opened.size(), 1u);
}

TEST(TransferQueue, ABlockingWorkerRunsTheWholeQueueInOneStep) {
  Rig rig(1);
  rig.source.finish_at_once = true;
  for (int i = 0; i < 50; ++i) rig.File("f" + std::to_string(i));
  rig.scheduler->Step();
  EXPECT_EQ(rig.source.opened.size(), 1u);
  EXPECT_EQ(rig.source.opened[0]->started.size(), 50u);
  EXPECT_EQ(rig.queue.Summary().done, 50u);
  EXPECT_TRUE(rig.scheduler->Idle());
}

TEST(TransferQueue, FilesWaitForTheirFolderAndFailWhenItIsNotMade) {
  Rig rig(4);
  QueueItemId top = rig.queue.AddFolder(QueueDirection::kSend, "/l/top", "/r/top");
  QueueItemId sub = rig.queue.AddFolder(QueueDirection::kSend, "/l/top/sub", "/r/top/sub", top);
  QueueItemId a = rig.File("top/a", top);
  QueueItemId b = rig.File("top/sub/b", sub);
  QueueItemId loose = rig.File("loose");
  rig.scheduler->Step();
  // Only the top folder and the file outside it can start; the rest waits for the folder.
  EXPECT_EQ(rig.State(top), QueueItemState::kRunning);
  EXPECT_EQ(rig.State(loose), QueueItemState::kRunning);
  EXPECT_EQ(rig.State(sub), QueueItemState::kWaiting);
  EXPECT_EQ(rig.State(a), QueueItemState::kWaiting);
  EXPECT_EQ(rig.source.opened.size(), 2u);

  rig.source.opened[0]->End(QueueItemState::kDone);  // the top folder is made
  EXPECT_EQ(rig.State(sub), QueueItemState::kRunning);
  EXPECT_EQ(rig.State(a), QueueItemState::kRunning);
  EXPECT_EQ(rig.State(b), QueueItemState::kWaiting);

  // The sub folder cannot be made: its file fails with that reason, without running.
  for (TestWorker* w : rig.source.opened)
    if (w->current == sub) w->End(QueueItemState::kFailed, "550 Permission denied");
  EXPECT_EQ(rig.State(b), QueueItemState::kFailed);
  EXPECT_EQ(rig.queue.Find(b)->attempts, 0);
  EXPECT_NE(rig.queue.Find(b)->reason.find("/l/top/sub"), std::string::npos);

  // Retrying the failed ones makes the folder first, then its file.
  for (TestWorker* w : rig.source.opened)
    if (w->current != 0) w->End(QueueItemState::kDone);
  EXPECT_EQ(rig.scheduler->RetryFailed(), 2u);
  EXPECT_EQ(rig.State(sub), QueueItemState::kRunning);
  EXPECT_EQ(rig.State(b), QueueItemState::kWaiting);
  for (TestWorker* w : rig.source.opened)
    if (w->current == sub) w->End(QueueItemState::kDone);
  EXPECT_EQ(rig.State(b), QueueItemState::kRunning);
}

TEST(TransferQueue, PauseStopsNewStartsAndResumeGoesOn) {
  Rig rig(2);
  QueueItemId a = rig.File("a"), b = rig.File("b"), c = rig.File("c");
  rig.scheduler->Step();
  rig.scheduler->Pause();
  rig.source.opened[0]->End(QueueItemState::kDone);
  EXPECT_EQ(rig.State(a), QueueItemState::kDone);
  EXPECT_EQ(rig.State(b), QueueItemState::kRunning);  // a running item goes on
  EXPECT_EQ(rig.State(c), QueueItemState::kWaiting);  // but nothing new starts
  rig.source.opened[1]->End(QueueItemState::kDone);
  EXPECT_TRUE(rig.scheduler->Idle());
  rig.scheduler->Resume();
  EXPECT_EQ(rig.State(c), QueueItemState::kRunning);
}

TEST(TransferQueue, CancelOneAndCancelAll) {
  Rig rig(2);
  QueueItemId a = rig.File("a"), b = rig.File("b"), c = rig.File("c"), d = rig.File("d");
  rig.scheduler->Step();
  // A waiting item is cancelled at once; a running one asks its worker and ends when it stops.
  EXPECT_TRUE(rig.scheduler->Cancel(c));
  EXPECT_EQ(rig.State(c), QueueItemState::kCancelled);
  EXPECT_TRUE(rig.scheduler->Cancel(a));
  EXPECT_TRUE(rig.source.opened[0]->cancel_asked);
  EXPECT_EQ(rig.State(a), QueueItemState::kRunning);
  rig.source.opened[0]->End(QueueItemState::kFailed, "426 Transfer aborted");
  EXPECT_EQ(rig.State(a), QueueItemState::kCancelled);
  EXPECT_EQ(rig.State(d), QueueItemState::kRunning);  // the worker went on with the next
  EXPECT_FALSE(rig.scheduler->Cancel(a));             // over already

  rig.scheduler->CancelAll();
  EXPECT_TRUE(rig.source.opened[1]->cancel_asked);
  EXPECT_TRUE(rig.source.opened[0]->cancel_asked);
  rig.source.opened[1]->End(QueueItemState::kCancelled);
  rig.source.opened[0]->End(QueueItemState::kCancelled);
  EXPECT_EQ(rig.State(b), QueueItemState::kCancelled);
  EXPECT_EQ(rig.State(d), QueueItemState::kCancelled);
  EXPECT_TRUE(rig.scheduler->Idle());
  const QueueSummary s = rig.queue.Summary();
  EXPECT_EQ(s.cancelled, 4u);
  EXPECT_FALSE(s.all_succeeded());

  // Retry brings the cancelled items back, each from the start.
  EXPECT_EQ(rig.scheduler->RetryFailed(), 4u);
  EXPECT_EQ(rig.scheduler->running(), 2);
  EXPECT_EQ(rig.queue.Find(a)->attempts, 2);
}

TEST(TransferQueue, AFinishedItemKeepsItsReasonAndRemoveFinishedKeepsFailures) {
  Rig rig(1);
  rig.source.finish_at_once = false;
  QueueItemId top = rig.queue.AddFolder(QueueDirection::kReceive, "/l/t", "/r/t");
  QueueItemId ok = rig.File("t/ok", top), bad = rig.File("t/bad", top);
  rig.scheduler->Step();
  rig.source.opened[0]->End(QueueItemState::kDone);
  rig.source.opened[0]->End(QueueItemState::kDone);
  rig.source.opened[0]->End(QueueItemState::kFailed, "550 No such file");
  EXPECT_EQ(rig.queue.Find(bad)->reason, "550 No such file");
  rig.queue.RemoveFinished();
  EXPECT_EQ(rig.queue.Find(ok), nullptr);
  ASSERT_NE(rig.queue.Find(bad), nullptr);
  EXPECT_NE(rig.queue.Find(top), nullptr);  // its failed file still needs it
  EXPECT_EQ(rig.queue.Find(bad)->reason, "550 No such file");
}

struct FallbackCase {
  int limit;     // logons the server allows
  int code;      // its refusal
  bool other;    // a failure other than a refusal
  int expected;  // workers the queue ends with
  const char* log_part;
};

class QueueFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(QueueFallback, ARefusedExtraLogonLowersTheNumberOfWorkers) {
  const FallbackCase& c = GetParam();
  Rig rig(4);
  rig.source.limit = c.limit;
  rig.source.refuse_code = c.code;
  rig.source.fail_instead = c.other;
  std::vector<QueueItemId> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(rig.File("f" + std::to_string(i)));
  rig.scheduler->Step();
  EXPECT_EQ(rig.scheduler->open_workers(), c.expected);
  EXPECT_EQ(rig.scheduler->max_workers(), c.expected);
  ASSERT_EQ(rig.log.size(), 1u);
  EXPECT_NE(rig.log[0].find(c.log_part), std::string::npos) << rig.log[0];
  // The queue still finishes every item on the workers it has, without trying more logons.
  rig.EndAll();
  EXPECT_EQ(rig.queue.Summary().done, 8u);
  EXPECT_EQ(static_cast<int>(rig.source.opened.size()), c.expected);
  EXPECT_EQ(rig.log.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, QueueFallback,
    ::testing::Values(FallbackCase{2, 421, false, 2, "refused connection 3 (421"},
                      FallbackCase{1, 530, false, 1, "refused connection 2 (530"},
                      FallbackCase{3, 0, true, 3, "connection 4 failed"}));

// Logons that go on elsewhere (the pool's, on each worker's thread): one at a time, and while one
// is under way nothing is handed out, so its end decides the number of workers as a logon waited
// for does; the new worker takes the item that was next when its logon began.
TEST(TransferQueue, ALogonUnderWayHoldsTheQueueUntilItEnds) {
  Rig rig(3);
  rig.source.logon_under_way = true;
  std::vector<QueueItemId> f;
  for (int i = 0; i < 5; ++i) f.push_back(rig.File("f" + std::to_string(i)));
  rig.scheduler->Step();
  EXPECT_EQ(rig.source.logons, std::vector{1});
  EXPECT_TRUE(rig.scheduler->opening());
  EXPECT_FALSE(rig.scheduler->Idle());  // nothing runs, but the logon's end will start items
  EXPECT_EQ(rig.scheduler->running(), 0);

  rig.source.EndLogon(WorkerOpenResult::Kind::kOpened);
  ASSERT_EQ(rig.source.opened.size(), 1u);
  EXPECT_EQ(rig.source.opened[0]->started, std::vector{f[0]});
  EXPECT_EQ(rig.source.logons, (std::vector{1, 2}));  // more items wait: the next logon

  rig.source.opened[0]->End(QueueItemState::kDone);
  EXPECT_EQ(rig.State(f[1]), QueueItemState::kWaiting);  // held for the logon under way
  EXPECT_EQ(rig.scheduler->running(), 0);
  EXPECT_FALSE(rig.scheduler->Idle());

  rig.source.EndLogon(WorkerOpenResult::Kind::kOpened);
  ASSERT_EQ(rig.source.opened.size(), 2u);
  EXPECT_EQ(rig.source.opened[1]->started, std::vector{f[1]});
  EXPECT_EQ(rig.source.opened[0]->started.back(), f[2]);
  EXPECT_EQ(rig.source.logons, (std::vector{1, 2, 3}));

  // Cancelling everything stops the logon under way too; its end says nothing of the server.
  rig.scheduler->CancelAll();
  EXPECT_TRUE(rig.source.opening_cancelled);
  rig.source.EndLogon(WorkerOpenResult::Kind::kCancelled);
  EXPECT_EQ(rig.scheduler->max_workers(), 3);
  EXPECT_TRUE(rig.log.empty()) << rig.log.front();
  for (TestWorker* w : rig.source.opened) w->End(QueueItemState::kCancelled);
  EXPECT_TRUE(rig.scheduler->Idle());
  EXPECT_EQ(rig.queue.Summary().cancelled, 4u);
  EXPECT_EQ(rig.source.logons.size(), 3u);  // none after the cancel
}

struct LogonEndCase {
  const char* what;
  int open_before;  // workers logged on before the one that ends
  WorkerOpenResult::Kind kind;
  const char* reply;
  int max_after;                // the run's number of workers afterwards
  const char* log_part;         // "" when nothing is logged
  QueueItemState waiting_item;  // what becomes of the item that waited for the logon
  const char* reason_part;
  std::size_t logons;  // logons begun in all
};

class LogonEnds : public ::testing::TestWithParam<LogonEndCase> {};

TEST_P(LogonEnds, ALogonThatEndsUnderWayIsTakenAsOneWaitedFor) {
  const LogonEndCase& c = GetParam();
  Rig rig(4);
  rig.source.logon_under_way = true;
  std::vector<QueueItemId> f;
  for (int i = 0; i < 6; ++i) f.push_back(rig.File("f" + std::to_string(i)));
  rig.scheduler->Step();
  for (int i = 0; i < c.open_before; ++i) rig.source.EndLogon(WorkerOpenResult::Kind::kOpened);
  const QueueItemId next = f[static_cast<std::size_t>(c.open_before)];
  rig.source.EndLogon(c.kind, c.reply);
  EXPECT_EQ(rig.scheduler->max_workers(), c.max_after) << c.what;
  if (*c.log_part == 0) {
    EXPECT_TRUE(rig.log.empty()) << c.what;
  } else {
    ASSERT_EQ(rig.log.size(), 1u) << c.what;
    EXPECT_NE(rig.log[0].find(c.log_part), std::string::npos) << c.what << ": " << rig.log[0];
  }
  EXPECT_EQ(rig.State(next), c.waiting_item) << c.what;
  EXPECT_NE(rig.queue.Find(next)->reason.find(c.reason_part), std::string::npos)
      << c.what << ": " << rig.queue.Find(next)->reason;
  EXPECT_EQ(rig.source.logons.size(), c.logons) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogonEnds,
    ::testing::Values(
        LogonEndCase{"wrong password, no worker yet", 0, WorkerOpenResult::Kind::kFailed,
                     "530 Login incorrect.", 1, "connection 1 failed (530 Login incorrect.)",
                     QueueItemState::kFailed, "no connection: 530", 1},
        LogonEndCase{"the server's limit after one", 1, WorkerOpenResult::Kind::kRefused,
                     "421 Too many connections", 1, "refused connection 2 (421",
                     QueueItemState::kWaiting, "", 2},
        LogonEndCase{"nothing listening, no worker yet", 0, WorkerOpenResult::Kind::kFailed,
                     "connection refused", 1, "connection 1 failed (connection refused)",
                     QueueItemState::kFailed, "no connection: connection refused", 1},
        LogonEndCase{"a cancelled logon: tried again", 1, WorkerOpenResult::Kind::kCancelled, "", 4,
                     "", QueueItemState::kWaiting, "", 3}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TransferQueue, NoExtraLogonAtAllBorrowsTheBrowsingSessionOrFails) {
  {
    Rig rig(4);
    rig.source.limit = 0;
    TestWorker shared(rig.source, 0);
    rig.source.shared = &shared;
    QueueItemId a = rig.File("a"), b = rig.File("b");
    rig.scheduler->Step();
    EXPECT_EQ(shared.started, std::vector{a});
    EXPECT_NE(rig.log.at(0).find("browsing connection"), std::string::npos);
    shared.End(QueueItemState::kDone);
    EXPECT_EQ(shared.started.back(), b);
  }
  {
    Rig rig(4);
    rig.source.limit = 0;
    QueueItemId a = rig.File("a");
    rig.scheduler->Step();
    EXPECT_EQ(rig.State(a), QueueItemState::kFailed);
    EXPECT_NE(rig.queue.Find(a)->reason.find("421"), std::string::npos);
    EXPECT_TRUE(rig.scheduler->Idle());
  }
}

TEST(TransferQueue, ALostConnectionIsDroppedAndItsItemTriedOnceMoreOnANewOne) {
  Rig rig(2);
  QueueItemId a = rig.File("a"), b = rig.File("b"), c = rig.File("c");
  rig.scheduler->Step();
  rig.source.opened[0]->End(QueueItemState::kFailed, "421 Timeout", true);
  // The lost worker is gone (the scheduler dropped it; it must not be used now); a new logon
  // takes the item it lost, which waits for its second run before c.
  EXPECT_EQ(rig.scheduler->open_workers(), 2);
  ASSERT_EQ(rig.source.opened.size(), 3u);
  EXPECT_EQ(rig.source.opened[2]->started, std::vector{a});
  EXPECT_EQ(rig.State(a), QueueItemState::kRunning);
  EXPECT_EQ(rig.State(b), QueueItemState::kRunning);
  EXPECT_EQ(rig.State(c), QueueItemState::kWaiting);
  // Lost a second time: it stays failed with its reason; the next connection takes c.
  rig.source.opened[2]->End(QueueItemState::kFailed, "421 again", true);
  EXPECT_EQ(rig.State(a), QueueItemState::kFailed);
  EXPECT_EQ(rig.queue.Find(a)->reason, "421 again");
  ASSERT_EQ(rig.source.opened.size(), 4u);
  EXPECT_EQ(rig.source.opened[3]->started, std::vector{c});
}

TEST(TransferQueue, AFullDiskFailsEveryWaitingItemAndLetsTheRunningOnesEnd) {
  Rig rig(2);
  QueueItemId a = rig.File("a"), b = rig.File("b"), c = rig.File("c"), d = rig.File("d");
  QueueItemId folder = rig.queue.AddFolder(QueueDirection::kReceive, "/l/sub", "/r/sub");
  QueueItemId inner = rig.File("sub/e", folder);
  rig.scheduler->Step();
  rig.source.opened[0]->End(QueueItemState::kFailed, "write failed: No space left on device", false,
                            true);
  EXPECT_EQ(rig.queue.Find(a)->reason, "write failed: No space left on device");
  EXPECT_EQ(rig.State(b), QueueItemState::kRunning);  // it meets the full disk by itself
  for (QueueItemId id : {c, d, folder, inner}) {
    EXPECT_EQ(rig.State(id), QueueItemState::kFailed);
    EXPECT_EQ(rig.queue.Find(id)->reason, kDiskFullReason);
  }
  EXPECT_EQ(rig.source.opened[0]->started, std::vector{a});  // nothing more was started
  rig.source.opened[1]->End(QueueItemState::kDone);
  EXPECT_TRUE(rig.scheduler->Idle());
  // Once there is room again, they can be tried.
  EXPECT_EQ(rig.queue.RetryFailed(), 5u);
}

TEST(TransferQueue, AnItemAddedAsFailedKeepsItsReasonAndIsNeverRetried) {
  Rig rig(1);
  rig.source.finish_at_once = true;
  QueueItemId refused = rig.queue.AddFailed(QueueItemKind::kFile, QueueDirection::kReceive, "",
                                            "/r/../x", "refused: a file name with a \"/\"");
  QueueItemId deep = rig.queue.AddFailed(QueueItemKind::kFolder, QueueDirection::kReceive, "/l/d",
                                         "/r/d", "too deep");
  QueueItemId ok = rig.File("ok");
  rig.scheduler->Step();
  EXPECT_EQ(rig.State(ok), QueueItemState::kDone);
  EXPECT_EQ(rig.queue.RetryFailed(), 0u);
  EXPECT_EQ(rig.State(refused), QueueItemState::kFailed);
  EXPECT_EQ(rig.queue.Find(deep)->reason, "too deep");
  const QueueSummary s = rig.queue.Summary();
  EXPECT_EQ(s.failed, 1u);
  EXPECT_EQ(s.folders_failed, 1u);
  EXPECT_FALSE(s.all_succeeded());
}

TEST(TransferQueue, ConnectionLimitReplies) {
  EXPECT_TRUE(IsConnectionLimitReply(421, "There are too many connections from your address."));
  EXPECT_TRUE(IsConnectionLimitReply(530, "Sorry, the maximum number of clients is reached"));
  EXPECT_TRUE(IsConnectionLimitReply(530, "Too many users"));
  EXPECT_FALSE(IsConnectionLimitReply(530, "Login incorrect."));
  EXPECT_FALSE(IsConnectionLimitReply(550, "too many"));
}

}  // namespace

namespace {

// A tree read into a queue of its own (on the browsing connection's thread) joins the running
// queue behind what is there: new ids, each item still waiting for its own folder.
TEST(TransferQueue, AppendedItemsKeepTheirOrderAndTheirFolders) {
  TransferQueue running;
  running.AddFile(QueueDirection::kReceive, "/l/x", "/r/x", 1, true);
  const QueueItemId old_folder = running.AddFolder(QueueDirection::kReceive, "/l/o", "/r/o");
  TransferQueue tree;
  const QueueItemId top = tree.AddFolder(QueueDirection::kReceive, "/l/t", "/r/t");
  const QueueItemId sub = tree.AddFolder(QueueDirection::kReceive, "/l/t/s", "/r/t/s", top);
  tree.AddFile(QueueDirection::kReceive, "/l/t/s/f", "/r/t/s/f", 5, true, 'I', sub);
  tree.AddFailed(QueueItemKind::kFile, QueueDirection::kReceive, "", "/r/t/bad", "refused", top);
  tree.Find(top)->local_root = "/l/t";
  running.Append(tree);
  ASSERT_EQ(running.size(), 6u);
  const std::vector<QueueItem>& all = running.items();
  EXPECT_EQ(all[2].remote_path, "/r/t");
  EXPECT_EQ(all[2].folder, 0u);
  EXPECT_EQ(all[2].local_root, "/l/t");
  EXPECT_EQ(all[3].folder, all[2].id);
  EXPECT_EQ(all[4].folder, all[3].id);
  EXPECT_EQ(all[4].mode, 'I');
  EXPECT_EQ(all[5].folder, all[2].id);
  EXPECT_EQ(all[5].state, QueueItemState::kFailed);
  EXPECT_FALSE(all[5].can_retry);
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GT(all[i].id, all[i - 1].id);
  EXPECT_NE(all[2].id, old_folder);
  EXPECT_EQ(running.Find(all[4].id)->remote_path, "/r/t/s/f");
}

}  // namespace
