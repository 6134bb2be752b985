// The queue's pool of connections against the scripted server, with the front end's thread the
// test's: the pool is started and returns while its logon still waits for the server, and the
// logon, the items and the run's end come back as events posted to the front end's queue (a
// ManualFrontEndQueue emptied here). A logon that fails ends the run with the reason on every
// item; news still held when the pool goes reaches nothing that went first. The panes' folder
// transfer is read on the browsing connection's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/connection/connection.h"
#include "engine/connection/front_end_queue.h"
#include "engine/connection/ftp_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/program.h"
#include "engine/session/connection_config.h"
#include "engine/transfer/folder_transfer.h"
#include "engine/transfer/session_workers.h"
#include "engine/transfer/target_exists.h"
#include "engine/transfer/transfer_queue.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/scripted_tree_server.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace ftptest {
namespace {

constexpr int kWaitMs = 10000;  // for what must happen; never reached when it does

class QueuePool : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_program.host = &host_;
    g_program.settings.bell = 0;
    g_program.profile.name = "test";
    g_program.profile.host = "127.0.0.1";
    g_program.profile.user = "u";
    g_program.profile.password = "p";
    g_program.profile.passive = 1;
    g_program.profile.timeout = 60;  // far beyond any wait these tests allow
    local_ = testdirs::NewDir("queue-pool");
    fs::create_directories(local_);
  }
  void TearDown() override {
    scheduler_.reset();
    pool_.reset();
    front_.RunPending();
    server_.Stop();
    g_program.host = nullptr;
    ProgramTest::TearDown();
  }
  // The pool and its scheduler, the run's events counted here.
  void MakePool(std::uint16_t port, int workers) {
    g_program.profile.port = port;
    const ConnectionConfigPtr config = MakeConnectionConfig(g_program.profile, g_program.settings);
    FtpSession browsing;
    browsing.SetConfig(config);
    pool_ = std::make_unique<SessionWorkerPool>(WorkerSetupFor(browsing, config), policy_, 'I',
                                                &front_);
    scheduler_ = std::make_unique<QueueScheduler>(queue_, *pool_, workers,
                                                  [](const std::string& l) { LogLine(l); });
    pool_->set_scheduler(scheduler_.get());
    QueueRunEvents events;
    events.changed = [this] {
      ++changed_;
      off_thread_ += std::this_thread::get_id() != front_thread_ ? 1 : 0;
    };
    events.ended = [this] {
      ++ended_;
      off_thread_ += std::this_thread::get_id() != front_thread_ ? 1 : 0;
      summary_at_end_ = queue_.Summary();
    };
    pool_->set_events(std::move(events));
  }
  // Empties the front end's queue here until the run's end was told.
  bool RunToTheEnd() {
    return front_.RunUntil([this] { return ended_ > 0; }, kWaitMs);
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : host_.log_window)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string LogText() const {
    std::string all;
    for (const std::string& l : host_.log_window) all += l + "\n";
    return all;
  }

  ScriptedHost host_;
  ScriptedFtpServer server_;
  ManualFrontEndQueue front_;
  ExistsPolicy policy_;
  TransferQueue queue_;
  std::unique_ptr<SessionWorkerPool> pool_;
  std::unique_ptr<QueueScheduler> scheduler_;
  fs::path local_;
  const std::thread::id front_thread_ = std::this_thread::get_id();
  int changed_ = 0, ended_ = 0, off_thread_ = 0;
  QueueSummary summary_at_end_;
};

TEST_F(QueuePool, StartingReturnsAtOnceAndTheRunComesBackAsEvents) {
  // The server holds its greeting until the test lets it go: a front end that waited for the
  // logon would still be waiting then. A watchdog lets it go after a while, so such a front end
  // fails the test instead of hanging it.
  std::promise<void> greet;
  std::shared_future<void> greeting = greet.get_future().share();
  std::atomic<bool> watchdog_greeted{false};
  server_.Then([greeting](ScriptedFtpServer::Session& s) {
    while (greeting.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      if (s.Stopping()) return false;
    return true;
  });
  ScriptedTree tree;
  tree.listing = [](const std::string&) { return std::optional<std::vector<std::string>>{}; };
  tree.file = [](const std::string& path) -> std::optional<std::string> {
    if (path == "/a") return std::string(3000, 'a');
    if (path == "/b") return std::string("bee");
    return std::nullopt;
  };
  ServeTree(server_, tree);
  server_.Start();
  MakePool(server_.port(), 1);
  queue_.AddFile(QueueDirection::kReceive, (local_ / "a").string(), "/a", 3000, true, 'I');
  queue_.AddFile(QueueDirection::kReceive, (local_ / "b").string(), "/b", 3, true, 'I');
  queue_.AddFile(QueueDirection::kReceive, (local_ / "c").string(), "/c", 1, true, 'I');
  std::atomic<bool> greeted{false};
  auto let_go = [&] {
    if (!greeted.exchange(true)) greet.set_value();
  };
  std::thread watchdog([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!greeted && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (greeted) return;
    watchdog_greeted = true;
    let_go();
  });
  pool_->Start();
  const bool still_held = !watchdog_greeted;
  let_go();
  watchdog.join();
  EXPECT_TRUE(still_held) << "Start waited for the logon";
  EXPECT_FALSE(scheduler_->Idle());  // its logon is under way
  EXPECT_EQ(ended_, 0);

  ASSERT_TRUE(RunToTheEnd()) << LogText();
  EXPECT_EQ(ended_, 1);
  EXPECT_GE(changed_, 3);  // at least the logon and each item's end
  EXPECT_EQ(off_thread_, 0);
  EXPECT_EQ(summary_at_end_.done, 2u);
  EXPECT_EQ(summary_at_end_.failed, 1u);
  EXPECT_EQ(testfiles::ReadBytes(local_ / "a"), std::string(3000, 'a'));
  EXPECT_EQ(testfiles::ReadBytes(local_ / "b"), "bee");
  EXPECT_FALSE(fs::exists(local_ / "c"));
  EXPECT_NE(queue_.items()[2].reason.find("550"), std::string::npos) << queue_.items()[2].reason;
  EXPECT_TRUE(Logged("queue: logging on connection 1")) << LogText();
  // Nothing more comes once the end was told.
  front_.WaitAndRun(50);
  EXPECT_EQ(ended_, 1);
}

// StopAll from another thread leaves news for the front end (the scheduler's cancel, posted).
// A front end that then ends the run, scheduler first as it must, before taking that news: the
// pool's end runs what it holds, and none of it reaches the scheduler that is gone (the
// sanitizer runs see a use after free otherwise) or the front end's events.
TEST_F(QueuePool, NewsLeftWhenThePoolGoesReachesNothingThatWentFirst) {
  server_.Reply("220 hi").Expect("USER u").Reply("331 pw").Expect("PASS p").Stall();
  server_.Start();
  MakePool(server_.port(), 2);
  queue_.AddFile(QueueDirection::kReceive, (local_ / "x").string(), "x", 1, true, 'I');
  pool_->Start();
  // The logon waits for the reply to its password.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  auto got_pass = [this] {
    for (const std::string& line : server_.received())
      if (line == "PASS p") return true;
    return false;
  };
  while (!got_pass() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(got_pass()) << LogText();
  std::thread stopper([this] { pool_->StopAll(); });
  stopper.join();
  scheduler_.reset();
  pool_.reset();  // the logon stopped, the news it held run
  EXPECT_EQ(ended_, 0);
  EXPECT_EQ(changed_, 0);
  front_.RunPending();  // the pool's event, posted to this queue, finds no pool
  EXPECT_EQ(ended_, 0);
  EXPECT_FALSE(fs::exists(local_ / "x"));
}

// The start of the panes' folder transfer, read on the browsing connection's thread: the remote
// trees (a selected name that cannot be received is a failed item), the current folder, the
// CWD back to it, what the workers log on with; for a send the local trees, walked there too.
TEST_F(QueuePool, AFolderTransferIsReadOnTheBrowsingConnection) {
  ScriptedTree tree;
  tree.listing = [](const std::string& path) -> std::optional<std::vector<std::string>> {
    if (path == "/") return std::vector<std::string>{};
    if (path == "/site")
      return std::vector<std::string>{TreeLine(false, true, "sub"), TreeLine(false, false, "a", 1)};
    if (path == "/site/sub") return std::vector<std::string>{TreeLine(false, false, "b", 2)};
    return std::nullopt;
  };
  tree.file = [](const std::string&) { return std::optional<std::string>{}; };
  ServeTree(server_, tree);
  server_.Start();
  g_program.profile.port = server_.port();
  Connection browsing(
      std::make_unique<FtpConnection>(MakeConnectionConfig(g_program.profile, g_program.settings)),
      front_, host_);
  auto run = [&](std::function<Result(RemoteFileSystem&)> work) {
    std::optional<Result> got;
    browsing.Run(std::move(work), [&](const Result& r) { got = r; });
    EXPECT_TRUE(front_.RunUntil([&] { return got.has_value(); }, kWaitMs));
    return got.value_or(Result::TimedOut());
  };
  ASSERT_TRUE(run([](RemoteFileSystem& fs) { return fs.Open(); }).ok()) << LogText();
  // As the remote pane does after the logon: the current folder is known from then on.
  ASSERT_TRUE(run([](RemoteFileSystem& fs) {
                RemoteListing listing;
                return fs.List(listing, true);
              }).ok())
      << LogText();

  FolderTransferStart got;
  const std::string into = local_.string();
  EXPECT_TRUE(run([&](RemoteFileSystem& fs) {
                return ReadFolderTransfer(fs, true, {"site", "a\\b"}, into, 'I', got);
              }).ok())
      << LogText();
  EXPECT_EQ(got.remote_dir, "/");
  ASSERT_NE(got.setup.config, nullptr);
  EXPECT_EQ(got.setup.config->profile.retries, 0);
  EXPECT_EQ(got.setup.config->profile.password, "p");
  std::vector<std::string> remote;
  for (const QueueItem& i : got.trees.items())
    remote.push_back(i.remote_path + (i.state == QueueItemState::kFailed ? " failed" : ""));
  EXPECT_EQ(remote, (std::vector<std::string>{"/site", "/site/sub", "/site/a", "/site/sub/b",
                                              "/a\\b failed"}));
  EXPECT_EQ(got.trees.items()[3].local_path, (local_ / "site" / "sub" / "b").string());
  const std::vector<std::string> commands = server_.received();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "CWD /");  // back where the pane is

  fs::create_directories(local_ / "up" / "in");
  testfiles::WriteBytes(local_ / "up" / "in" / "c", "c");
  FolderTransferStart sent;
  EXPECT_TRUE(run([&](RemoteFileSystem& fs) {
                return ReadFolderTransfer(fs, false, {"up"}, into, 'I', sent);
              }).ok());
  remote.clear();
  for (const QueueItem& i : sent.trees.items()) remote.push_back(i.remote_path);
  EXPECT_EQ(remote, (std::vector<std::string>{"/up", "/up/in", "/up/in/c"}));
}

struct FailedLogonCase {
  const char* what;
  const char* pass_reply;  // nullptr: nothing listens on the port
  const char* log_part;
  const char* reason_part;
};

class QueuePoolLogons : public QueuePool, public ::testing::WithParamInterface<FailedLogonCase> {};

TEST_P(QueuePoolLogons, AWorkerWhoseLogonFailsEndsTheRunWithItsReason) {
  const FailedLogonCase& c = GetParam();
  std::uint16_t port = 0;
  if (c.pass_reply != nullptr) {
    server_.Reply("220 hi").Expect("USER u").Reply("331 pw").Expect("PASS p").Reply(c.pass_reply);
    server_.Start();
    port = server_.port();
  } else {
    port = UnusedLocalPort();
  }
  MakePool(port, 3);
  for (const char* name : {"x", "y"})
    queue_.AddFile(QueueDirection::kReceive, (local_ / name).string(), name, 1, true, 'I');
  pool_->Start();
  ASSERT_TRUE(RunToTheEnd()) << c.what << "\n" << LogText();
  EXPECT_EQ(ended_, 1) << c.what;
  EXPECT_EQ(off_thread_, 0) << c.what;
  EXPECT_TRUE(Logged(c.log_part)) << c.what << "\n" << LogText();
  for (const QueueItem& i : queue_.items()) {
    EXPECT_EQ(i.state, QueueItemState::kFailed) << c.what;
    EXPECT_NE(i.reason.find(c.reason_part), std::string::npos) << c.what << ": " << i.reason;
  }
  EXPECT_EQ(scheduler_->open_workers(), 0) << c.what;
  EXPECT_TRUE(scheduler_->Idle()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, QueuePoolLogons,
    ::testing::Values(
        FailedLogonCase{"wrong password", "530 Login incorrect.",
                        "queue: connection 1 failed (530 Login incorrect.)", "no connection: 530"},
        FailedLogonCase{"the server's limit", "421 Too many connections from your address",
                        "queue: the server refused connection 1 (421", "no connection: 421"},
        FailedLogonCase{"nothing listening", nullptr, "queue: connection 1 failed (",
                        "no connection: "}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace ftptest
