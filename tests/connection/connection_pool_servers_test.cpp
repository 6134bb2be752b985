// The queue's extra connections (a pool of Connections) against real vsftpd and pure-ftpd: files
// received and sent side by side, the "target exists" question asked on the program's thread one
// at a time, and a cancel of the whole queue that stops every connection within a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/connection/front_end_queue.h"
#include "engine/ftp/ftp_session.h"
#include "engine/program.h"
#include "engine/session/connection_config.h"
#include "engine/transfer/session_workers.h"
#include "engine/transfer/target_exists.h"
#include "engine/transfer/transfer_queue.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace ftptest {
namespace {

constexpr int kWorkers = 3;

class ConnectionPool : public ProgramTest,
                       public ::testing::WithParamInterface<RealFtpServer::Kind> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_program.host = &host_;
    server_ = std::make_unique<RealFtpServer>(GetParam());
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    local_ = testdirs::NewDir("connection-pool");
    fs::create_directories(local_);
    g_program.settings.bell = 0;
    g_program.profile.name = "test";
    g_program.profile.host = "127.0.0.1";
    g_program.profile.user = kLocalUser;
    g_program.profile.password = kLocalPassword;
    g_program.profile.passive = 1;
    g_program.profile.timeout = 20;
  }
  void TearDown() override {
    scheduler_.reset();
    pool_.reset();
    server_.reset();
    g_program.host = nullptr;
    ProgramTest::TearDown();
  }
  void StartServer() {
    std::string why;
    ASSERT_TRUE(server_->Start(why)) << why;
    g_program.profile.port = server_->port();
  }
  // `front`: the front end's queue the pool posts its news to as events (else Deliver takes it).
  void MakePool(int workers = kWorkers, FrontEndQueue* front = nullptr) {
    const ConnectionConfigPtr config = MakeConnectionConfig(g_program.profile, g_program.settings);
    if (front == nullptr) {
      pool_ = std::make_unique<SessionWorkerPool>(main_, config, policy_, 'I');
    } else {
      main_.SetConfig(config);
      pool_ =
          std::make_unique<SessionWorkerPool>(WorkerSetupFor(main_, config), policy_, 'I', front);
    }
    scheduler_ = std::make_unique<QueueScheduler>(queue_, *pool_, workers, nullptr);
    pool_->set_scheduler(scheduler_.get());
  }
  // A file in the test user's folder of the running server (never a path outside it).
  std::string Remote(const std::string& name) const {
    if (server_->local_root().empty()) {
      ADD_FAILURE() << "the server is not running";
      return (local_ / "no-server" / name).string();
    }
    return server_->local_root() + "/" + name;
  }
  void AddRemoteFile(const std::string& name, const std::string& bytes) {
    testfiles::WriteBytes(Remote(name), bytes);
    GiveToTestUser(Remote(name));
  }
  std::string LogText() const {
    std::string all;
    for (const std::string& l : host_.log_window) all += l + "\n";
    return all;
  }

  ScriptedHost host_;
  ManualFrontEndQueue front_;  // the front end's queue of a pool that posts events (outlives it)
  FtpSession main_;
  ExistsPolicy policy_;
  TransferQueue queue_;
  std::unique_ptr<RealFtpServer> server_;
  std::unique_ptr<SessionWorkerPool> pool_;
  std::unique_ptr<QueueScheduler> scheduler_;
  fs::path local_;
};

TEST_P(ConnectionPool, ExtraConnectionsReceiveAndSendEveryFile) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  for (int i = 0; i < 8; ++i)
    AddRemoteFile("down" + std::to_string(i), std::string(10000 + i, static_cast<char>('a' + i)));
  for (int i = 0; i < 4; ++i)
    testfiles::WriteBytes(local_ / ("up" + std::to_string(i)), std::string(5000 + i, 'u'));
  MakePool();
  for (int i = 0; i < 8; ++i)
    queue_.AddFile(QueueDirection::kReceive, (local_ / ("down" + std::to_string(i))).string(),
                   "down" + std::to_string(i), 10000 + i, true, 'I');
  for (int i = 0; i < 4; ++i)
    queue_.AddFile(QueueDirection::kSend, (local_ / ("up" + std::to_string(i))).string(),
                   "up" + std::to_string(i), 5000 + i, true, 'I');
  pool_->RunToEnd();
  const QueueSummary s = queue_.Summary();
  EXPECT_TRUE(s.all_succeeded()) << LogText();
  EXPECT_EQ(s.done, 12u);
  EXPECT_EQ(scheduler_->open_workers(), kWorkers);
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(testfiles::ReadBytes(local_ / ("down" + std::to_string(i))) ==
                std::string(10000 + i, static_cast<char>('a' + i)))
        << "down" << i;
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(testfiles::ReadBytes(Remote("up" + std::to_string(i))) ==
                std::string(5000 + i, 'u'))
        << "up" << i;
  // The workers' lines reached the program's log on its thread: a summary line for each file.
  std::size_t summaries = 0;
  for (const std::string& l : host_.log_window)
    summaries += l.find(", transfer ") != std::string::npos ? 1 : 0;
  EXPECT_GE(summaries, 12u) << LogText();
}

TEST_P(ConnectionPool, AnExistingTargetIsAskedOnTheProgramsThreadOneAtATime) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  for (int i = 0; i < 6; ++i) {
    AddRemoteFile("f" + std::to_string(i), "new " + std::to_string(i));
    testfiles::WriteBytes(local_ / ("f" + std::to_string(i)), "old");
  }
  const std::thread::id here = std::this_thread::get_id();
  int asked = 0, open = 0, most_open = 0, off_thread = 0;
  policy_.set_ask([&](const ExistsQuestion& q) {
    ++asked;
    most_open = std::max(most_open, ++open);
    off_thread += std::this_thread::get_id() != here ? 1 : 0;
    EXPECT_TRUE(q.receiving);
    // The other connections come to their own questions meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    --open;
    ExistsAnswer a;
    a.choice = ExistsChoice::kOverwrite;
    a.apply_to_all = asked == 2;  // the second answer is for every file after it
    return a;
  });
  MakePool();
  for (int i = 0; i < 6; ++i)
    queue_.AddFile(QueueDirection::kReceive, (local_ / ("f" + std::to_string(i))).string(),
                   "f" + std::to_string(i), 0, false, 'I');
  pool_->RunToEnd();
  EXPECT_TRUE(queue_.Summary().all_succeeded()) << LogText();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(most_open, 1);
  EXPECT_EQ(off_thread, 0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(testfiles::ReadBytes(local_ / ("f" + std::to_string(i))), "new " + std::to_string(i));
}

TEST_P(ConnectionPool, CancellingTheQueueStopsEveryConnectionWithinASecond) {
  server_->set_max_rate(64 * 1024);  // each file takes seconds
  ASSERT_NO_FATAL_FAILURE(StartServer());
  for (int i = 0; i < kWorkers; ++i)
    AddRemoteFile("slow" + std::to_string(i), std::string(1 << 20, 's'));
  MakePool();
  for (int i = 0; i < kWorkers; ++i)
    queue_.AddFile(QueueDirection::kReceive, (local_ / ("slow" + std::to_string(i))).string(),
                   "slow" + std::to_string(i), 1 << 20, true, 'I');
  scheduler_->Step();
  // Every connection is moving bytes.
  const auto until = Clock::now() + std::chrono::seconds(20);
  auto all_moving = [&] {
    return std::all_of(queue_.items().begin(), queue_.items().end(),
                       [](const QueueItem& i) { return i.bytes_done > 0; });
  };
  while (!all_moving() && Clock::now() < until) pool_->Deliver(15);
  ASSERT_TRUE(all_moving()) << LogText();
  const Clock::time_point cancelled = Clock::now();
  scheduler_->CancelAll();
  while (!scheduler_->Idle() && Clock::now() < until) pool_->Deliver(15);
  const long took = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelled).count());
  EXPECT_TRUE(scheduler_->Idle());
  EXPECT_LT(took, 1000);
  const QueueSummary s = queue_.Summary();
  EXPECT_EQ(s.cancelled, static_cast<std::size_t>(kWorkers)) << LogText();
  for (int i = 0; i < kWorkers; ++i) {
    EXPECT_FALSE(fs::exists(local_ / ("slow" + std::to_string(i))));
    EXPECT_TRUE(fs::exists(local_ / ("slow" + std::to_string(i) + ".part")));  // to go on from
  }
}

// The front end's thread runs the pool's events (posted to its queue) and nothing else; a stop
// comes from another thread, as a close or a signal would: every connection ends what it does
// at once through its stop token, nothing more starts, and the run's end is told within a second.
TEST_P(ConnectionPool, AStopFromAnotherThreadEndsEveryConnectionWithinASecond) {
  server_->set_max_rate(64 * 1024);  // each file takes seconds
  ASSERT_NO_FATAL_FAILURE(StartServer());
  constexpr int kFiles = kWorkers + 2;  // two wait for a connection when the stop comes
  for (int i = 0; i < kFiles; ++i)
    AddRemoteFile("slow" + std::to_string(i), std::string(1 << 20, 's'));
  ManualFrontEndQueue& front = front_;
  MakePool(kWorkers, &front);
  bool ended = false;
  int off_thread = 0;
  const std::thread::id here = std::this_thread::get_id();
  QueueRunEvents events;
  events.ended = [&] {
    ended = true;
    off_thread += std::this_thread::get_id() != here ? 1 : 0;
  };
  pool_->set_events(std::move(events));
  for (int i = 0; i < kFiles; ++i)
    queue_.AddFile(QueueDirection::kReceive, (local_ / ("slow" + std::to_string(i))).string(),
                   "slow" + std::to_string(i), 1 << 20, true, 'I');
  pool_->Start();
  auto moving = [&] {
    int n = 0;
    for (const QueueItem& i : queue_.items()) n += i.bytes_done > 0 ? 1 : 0;
    return n == kWorkers;
  };
  ASSERT_TRUE(front.RunUntil(moving, 20000)) << LogText();
  Clock::time_point stopped;
  std::thread stopper([&] {
    stopped = Clock::now();
    pool_->StopAll();
  });
  stopper.join();
  ASSERT_TRUE(front.RunUntil([&] { return ended; }, 20000)) << LogText();
  const long took = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped).count());
  EXPECT_LT(took, 1000);
  EXPECT_EQ(off_thread, 0);
  EXPECT_TRUE(scheduler_->Idle());
  const QueueSummary s = queue_.Summary();
  EXPECT_EQ(s.cancelled, static_cast<std::size_t>(kFiles)) << LogText();
  EXPECT_EQ(s.done, 0u);
  for (int i = 0; i < kFiles; ++i) EXPECT_FALSE(fs::exists(local_ / ("slow" + std::to_string(i))));
  // What had begun is kept to go on from.
  int parts = 0;
  for (int i = 0; i < kFiles; ++i)
    parts += fs::exists(local_ / ("slow" + std::to_string(i) + ".part")) ? 1 : 0;
  EXPECT_EQ(parts, kWorkers);
}

TEST_P(ConnectionPool, ACancelledItemLeavesItsConnectionWorkingForTheNext) {
  server_->set_max_rate(64 * 1024);
  ASSERT_NO_FATAL_FAILURE(StartServer());
  AddRemoteFile("slow", std::string(1 << 20, 's'));
  AddRemoteFile("small", "small file");
  MakePool(1);  // one connection: the second item runs where the first was cancelled
  const QueueItemId slow = queue_.AddFile(QueueDirection::kReceive, (local_ / "slow").string(),
                                          "slow", 1 << 20, true, 'I');
  queue_.AddFile(QueueDirection::kReceive, (local_ / "small").string(), "small", 10, true, 'I');
  scheduler_->Step();
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (queue_.Find(slow)->bytes_done == 0 && Clock::now() < until) pool_->Deliver(15);
  ASSERT_GT(queue_.Find(slow)->bytes_done, 0u) << LogText();
  EXPECT_TRUE(scheduler_->Cancel(slow));
  while (!scheduler_->Idle() && Clock::now() < until) pool_->Deliver(15);
  pool_->Deliver(0);
  EXPECT_EQ(queue_.Find(slow)->state, QueueItemState::kCancelled);
  EXPECT_EQ(queue_.Summary().done, 1u) << LogText();
  EXPECT_EQ(scheduler_->open_workers(), 1);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "small"), "small file");
  // On the same connection, once what the cancelled receive left owing was read: no new logon.
  int logons = 0;
  for (const std::string& l : host_.log_window)
    logons += l.rfind("queue: logging on connection", 0) == 0 ? 1 : 0;
  EXPECT_EQ(logons, 1) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectionPool,
                         ::testing::Values(RealFtpServer::Kind::Vsftpd,
                                           RealFtpServer::Kind::PureFtpd),
                         [](const auto& info) {
                           return info.param == RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pureftpd";
                         });

}  // namespace
}  // namespace ftptest
