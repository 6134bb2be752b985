// A connection on its own thread, against the scripted server: operations in order off the
// caller's thread, results and log lines back on it, a cancel from another thread that ends a
// blocked wait within a second, questions answered after a cancel, and a connection destroyed
// while it asks one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/connection/connection.h"
#include "engine/connection/front_end_queue.h"
#include "engine/connection/ftp_connection.h"
#include "engine/listing/host_type_numbers.h"
#include "engine/program.h"
#include "engine/session/connection_config.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace ftptest {
namespace {

constexpr int kWaitMs = 10000;  // for what must happen; never reached when it does

// The front end's host: the scripted one, with a hook for the text question and the thread
// every call came on.
class FrontHost : public ScriptedHost {
 public:
  std::function<std::optional<std::string>(const TextRequest&)> on_ask;
  std::optional<std::string> AskText(const TextRequest& request) override {
    ++texts_asked;
    Note();
    if (on_ask) return on_ask(request);
    return ScriptedHost::AskText(request);
  }
  void AppendLogWindowLine(std::string_view text, bool failed) override {
    Note();
    ScriptedHost::AppendLogWindowLine(text, failed);
  }
  std::function<void(const ProgressFigures&)> on_update;
  std::function<void()> on_close;
  void UpdateProgress(const ProgressFigures& figures) override {
    Note();
    if (on_update) on_update(figures);
    ScriptedHost::UpdateProgress(figures);
  }
  void CloseProgress() override {
    Note();
    if (on_close) on_close();
    ScriptedHost::CloseProgress();
  }
  void Note() {
    if (std::this_thread::get_id() != front_thread) off_thread_calls++;
  }
  std::thread::id front_thread = std::this_thread::get_id();
  int texts_asked = 0;
  int off_thread_calls = 0;
};

class ConnectionTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_program.host = &host_;
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.settings.bell = 0;
    g_program.profile.name = "test";
    g_program.profile.host = "127.0.0.1";
    g_program.profile.user = "joe";
    g_program.profile.passive = 1;
    g_program.profile.timeout = 60;  // far beyond any wait these tests allow
  }
  void TearDown() override {
    connection_.reset();
    front_.RunPending();
    server_->Stop();
    g_program.host = nullptr;
    ProgramTest::TearDown();
  }
  // The connection to the scripted server, which greets and logs on first.
  void Start(bool logon_script = true) {
    if (logon_script)
      server_->Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
    server_->Start();
    g_program.profile.port = server_->port();
    auto config = std::make_shared<ConnectionConfig>();
    config->profile = g_program.profile;
    config->settings = g_program.settings;
    connection_ =
        std::make_unique<Connection>(std::make_unique<FtpConnection>(config), front_, host_);
  }
  // Runs `work` on the connection and its result back here.
  Result RunNow(std::function<Result(RemoteFileSystem&)> work) {
    std::optional<Result> got;
    connection_->Run(std::move(work), [&](const Result& r) { got = r; });
    EXPECT_TRUE(front_.RunUntil([&] { return got.has_value(); }, kWaitMs));
    return got.value_or(Result::TimedOut());
  }
  bool ServerGot(const std::string& command) {
    const auto until = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < until) {
      for (const std::string& line : server_->received())
        if (line == command) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  FrontHost host_;
  ManualFrontEndQueue front_;
  std::unique_ptr<ScriptedFtpServer> server_ = std::make_unique<ScriptedFtpServer>();
  std::unique_ptr<Connection> connection_;
};

TEST_F(ConnectionTest, RunsOperationsOneAfterAnotherOnItsOwnThread) {
  Start(false);
  const std::thread::id here = std::this_thread::get_id();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> running{0}, most{0};
  std::vector<int> ran, done;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 3; ++i) {
    connection_->Run(
        [&, i](RemoteFileSystem&) {
          most = std::max(most.load(), ++running);
          if (i == 0) released.wait();  // the others are queued meanwhile
          ran.push_back(i);
          threads.push_back(std::this_thread::get_id());
          --running;
          return Result::Ok();
        },
        [&, i](const Result& r) {
          EXPECT_TRUE(r.ok());
          EXPECT_EQ(std::this_thread::get_id(), here);
          done.push_back(i);
        });
  }
  EXPECT_TRUE(connection_->Busy());
  release.set_value();
  ASSERT_TRUE(front_.RunUntil([&] { return done.size() == 3; }, kWaitMs));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(most.load(), 1);
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_NE(threads[0], here);
  EXPECT_EQ(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
  EXPECT_FALSE(connection_->Busy());
}

TEST_F(ConnectionTest, LogonLinesComeToTheFrontEndInOrder) {
  Start();
  ASSERT_TRUE(RunNow([](RemoteFileSystem& fs) { return fs.Open(); }).ok());
  const std::vector<std::string> expected = {"220 hi", "USER joe", "230 in", "FEAT", "500 no"};
  std::size_t next = 0;
  for (const std::string& line : host_.log_window)
    if (next < expected.size() && line == expected[next]) ++next;
  EXPECT_EQ(next, expected.size());
  EXPECT_EQ(host_.off_thread_calls, 0);
  EXPECT_EQ(host_.title, "KORVEL 127.0.0.1");  // shown through the front end's host
  EXPECT_EQ(host_.logons, 1);
  EXPECT_EQ(server_->failure(), "");
}

TEST_F(ConnectionTest, ProgressFromItsThreadIsShownAsItStandsNotEveryBlock) {
  Start(false);
  // Blocks that come a little apart, as from a network: the front end, which takes every task at
  // once, would otherwise be handed one for each.
  constexpr std::uint64_t kBlocks = 200;
  int updates = 0;
  ProgressFigures last_shown;
  std::vector<std::string> calls;
  host_.on_update = [&](const ProgressFigures& f) {
    ++updates;
    last_shown = f;
    calls.push_back("update");
  };
  host_.on_close = [&] { calls.push_back("close"); };
  long elapsed_ms = 0;
  ASSERT_TRUE(
      RunNow([&](RemoteFileSystem&) {
        const auto start = Clock::now();
        EngineHost& host = ProgramHost();  // the connection's, on its thread
        host.OpenProgress(kProgressReceiving, "150 go", true);
        for (std::uint64_t i = 1; i <= kBlocks; ++i) {
          host.UpdateProgress({i, 0, 0, 0});
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        host.CloseProgress();
        elapsed_ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        return Result::Ok();
      }).ok());
  front_.RunPending();
  EXPECT_EQ(host_.progress_status, std::vector<std::string>{"150 go"});
  EXPECT_EQ(host_.progress_closed, 1);
  EXPECT_GE(updates, 1);
  // At most one update every 15 ms (and the last one), not one for each block.
  EXPECT_LE(updates, elapsed_ms / 15 + 3) << elapsed_ms << " ms";
  EXPECT_EQ(last_shown.total, kBlocks);  // the last figures before it closed
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "close");
}

TEST_F(ConnectionTest, CancelFromAnotherThreadEndsABlockedWaitWithinASecond) {
  const fs::path dir = testdirs::NewDir("connection-cancel");
  const fs::path big = dir / "up.bin";
  {
    std::ofstream out(big, std::ios::binary);
    const std::string block(1 << 20, 'u');
    for (int i = 0; i < 48; ++i) out << block;  // more than the sockets hold
  }
  struct Row {
    const char* what;
    bool logged_on;  // Open first, then the operation
    std::function<void(ScriptedFtpServer&)> script;
    std::string blocked_after;  // the command the server got before it went silent ("" none)
    std::function<Result(RemoteFileSystem&)> work;
  };
  const std::string up = big.string();
  const std::string down = (dir / "down.bin").string();
  const Row rows[] = {
      {"a logon the server never greets", false, [](ScriptedFtpServer& s) { s.Stall(); }, "",
       [](RemoteFileSystem& f) { return f.Open(); }},
      {"a reply that never comes", true, [](ScriptedFtpServer& s) { s.Expect("MKD new").Stall(); },
       "MKD new", [](RemoteFileSystem& f) { return f.MakeDir("new"); }},
      {"a receive whose data stalls", true,
       [](ScriptedFtpServer& s) {
         // Nothing comes on the data connection until the client gives up with ABOR.
         s.Expect("PASV").ReplyPassive().Expect("RETR x").Reply("150 go").DataAccept();
         s.ExpectAbort().Reply("426 Connection closed; transfer aborted.").Reply("226 ABOR ok");
       },
       "RETR x",
       [&](RemoteFileSystem& f) {
         TransferOptions o;
         o.mode = 'A';
         return f.Receive("x", down, o);
       }},
      {"a send the server does not read", true,
       [](ScriptedFtpServer& s) {
         s.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
         // The data connection is not read: the client's sends block until it gives up.
         s.Expect("STOR up.bin").DataAccept().Reply("150 go");
         s.ExpectAbort().Reply("426 Connection closed; transfer aborted.").Reply("226 ABOR ok");
       },
       "STOR up.bin",
       [&](RemoteFileSystem& f) {
         TransferOptions o;
         o.mode = 'I';
         return f.Send(up, "up.bin", o);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    connection_.reset();
    server_ = std::make_unique<ScriptedFtpServer>();
    if (row.logged_on)
      server_->Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
    row.script(*server_);
    Start(false);
    if (row.logged_on) ASSERT_TRUE(RunNow([](RemoteFileSystem& f) { return f.Open(); }).ok());

    std::optional<Result> result;
    Clock::time_point done_at;
    connection_->Run(row.work, [&](const Result& r) {
      result = r;
      done_at = Clock::now();
    });
    std::atomic<bool> blocked{false};
    Clock::time_point cancel_at;
    std::thread canceller([&] {
      if (row.blocked_after.empty()) {
        const auto until = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (server_->connections() == 0 && Clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        blocked = server_->connections() > 0;
      } else {
        blocked = ServerGot(row.blocked_after);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into its wait
      cancel_at = Clock::now();
      connection_->Cancel();
    });
    const bool ended = front_.RunUntil([&] { return result.has_value(); }, kWaitMs);
    canceller.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(blocked);
    EXPECT_EQ(result->kind(), ResultKind::kCancelled) << result->Message();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(done_at - cancel_at).count(),
              1000);
    EXPECT_FALSE(connection_->Busy());
  }
  fs::remove_all(dir);
}

TEST_F(ConnectionTest, AnAnswerAfterACancelIsDroppedAndTheNextOperationWorks) {
  // The second CWD comes after a NOOP that settles the connection; an ACCT would break the
  // script.
  server_->Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
  server_->Expect("CWD secret").Reply("332 Need account for this folder.");
  server_->Expect("NOOP").Reply("200 ok").Expect("CWD pub").Reply("250 ok");
  Start(false);
  ASSERT_TRUE(RunNow([](RemoteFileSystem& f) { return f.Open(); }).ok());
  std::atomic<bool> returned{false};
  // The dialog is open when the cancel comes; the answer is typed after the connection gave up.
  host_.on_ask = [&](const TextRequest&) -> std::optional<std::string> {
    connection_->Cancel();
    const auto until = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!returned && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return "late-account";
  };
  const Result first = RunNow([&](RemoteFileSystem& f) {
    Result r = f.ChangeDir("secret");
    returned = true;
    return r;
  });
  EXPECT_EQ(first.kind(), ResultKind::kCancelled);
  EXPECT_EQ(host_.texts_asked, 1);
  EXPECT_NE(g_program.profile.account, "late-account");
  EXPECT_TRUE(RunNow([](RemoteFileSystem& f) { return f.ChangeDir("pub"); }).ok());
  EXPECT_TRUE(server_->WaitDone(kWaitMs));
  EXPECT_EQ(server_->failure(), "");
  EXPECT_EQ(server_->received(),
            (std::vector<std::string>{"USER joe", "FEAT", "CWD secret", "NOOP", "CWD pub"}));
}

TEST_F(ConnectionTest, WhatACancelledCommandLeftOwingIsReadBeforeTheNextCommand) {
  // The server answers MKD only once the cancelled MKD has come back to the front end: its
  // reply is late whatever the machine's speed.
  std::atomic<bool> cancelled{false};
  const auto after_the_cancel = [&cancelled](ScriptedFtpServer::Session& s) {
    const auto until = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!cancelled.load()) {
      if (s.Stopping() || Clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  struct Row {
    const char* what;
    std::function<void(ScriptedFtpServer&)> late;  // the server, once the MKD was cancelled
    ResultKind next;                               // what the PWD after the cancel gets
    std::string folder;
  };
  const Row rows[] = {
      {"the reply comes late",
       [](ScriptedFtpServer& s) {
         s.Reply("257 \"new\" created");
         s.Expect("NOOP").Reply("200 ok").Expect("PWD").Reply("257 \"/pub\" is the folder");
       },
       ResultKind::kOk, "/pub"},
      {"the server closes instead", [](ScriptedFtpServer& s) { s.Close(); },
       ResultKind::kNotStarted, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    connection_.reset();
    cancelled = false;
    server_ = std::make_unique<ScriptedFtpServer>();
    server_->Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
    server_->Expect("MKD new").Then(after_the_cancel);
    row.late(*server_);
    Start(false);
    ASSERT_TRUE(RunNow([](RemoteFileSystem& f) { return f.Open(); }).ok());
    std::optional<Result> made;
    connection_->Run([](RemoteFileSystem& f) { return f.MakeDir("new"); },
                     [&](const Result& r) { made = r; });
    ASSERT_TRUE(ServerGot("MKD new"));
    // Most often well into the wait for the reply; a cancel that comes before the wait began
    // ends it at the end of the grace instead, as nothing comes before then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connection_->Cancel();
    ASSERT_TRUE(front_.RunUntil([&] { return made.has_value(); }, kWaitMs));
    EXPECT_EQ(made->kind(), ResultKind::kCancelled);
    cancelled = true;
    std::string folder;
    const Result pwd = RunNow([&](RemoteFileSystem& f) {
      auto d = f.CurrentDir();
      folder = d.value;
      return std::move(d.result);
    });
    EXPECT_EQ(pwd.kind(), row.next) << pwd.Message();
    EXPECT_EQ(folder, row.folder);  // never the late reply to MKD
    if (row.next == ResultKind::kOk) {
      EXPECT_TRUE(server_->WaitDone(kWaitMs));
      EXPECT_EQ(server_->failure(), "");
    }
  }
}

TEST_F(ConnectionTest, AQuestionCancelledBeforeItIsShownIsNeverShown) {
  server_->Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
  server_->Expect("CWD secret").Reply("332 Need account for this folder.");
  server_->Expect("NOOP").Reply("200 ok").Expect("CWD pub").Reply("250 ok");
  Start(false);
  ASSERT_TRUE(RunNow([](RemoteFileSystem& f) { return f.Open(); }).ok());
  std::optional<Result> first;
  connection_->Run([](RemoteFileSystem& f) { return f.ChangeDir("secret"); },
                   [&](const Result& r) { first = r; });
  // The front end does not get to the question before the cancel.
  ASSERT_TRUE(ServerGot("CWD secret"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  connection_->Cancel();
  ASSERT_TRUE(front_.RunUntil([&] { return first.has_value(); }, kWaitMs));
  EXPECT_EQ(first->kind(), ResultKind::kCancelled);
  front_.RunPending();
  EXPECT_EQ(host_.texts_asked, 0);
  EXPECT_TRUE(RunNow([](RemoteFileSystem& f) { return f.ChangeDir("pub"); }).ok());
  EXPECT_EQ(server_->failure(), "");
}

TEST_F(ConnectionTest, DestroyedWithAQuestionPendingNeitherHangsNorCrashes) {
  enum class When { kQueued, kShown };
  for (const When when : {When::kQueued, When::kShown}) {
    SCOPED_TRACE(when == When::kQueued ? "question not yet shown" : "question on the screen");
    connection_.reset();
    server_ = std::make_unique<ScriptedFtpServer>();
    host_.texts_asked = 0;
    server_->Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
    server_->Expect("CWD secret").Reply("332 Need account for this folder.");
    Start(false);
    ASSERT_TRUE(RunNow([](RemoteFileSystem& f) { return f.Open(); }).ok());
    bool done_ran = false;
    connection_->Run([](RemoteFileSystem& f) { return f.ChangeDir("secret"); },
                     [&](const Result&) { done_ran = true; });
    ASSERT_TRUE(ServerGot("CWD secret"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Clock::duration took{};
    if (when == When::kQueued) {
      const auto start = Clock::now();
      connection_.reset();
      took = Clock::now() - start;
      host_.on_ask = nullptr;
      front_.RunPending();  // the question's task finds nobody waiting
      EXPECT_EQ(host_.texts_asked, 0);
    } else {
      host_.on_ask = [&](const TextRequest&) -> std::optional<std::string> {
        const auto start = Clock::now();
        connection_.reset();  // the window closes while its dialog is open
        took = Clock::now() - start;
        return "typed-too-late";
      };
      front_.RunPending();
      EXPECT_EQ(host_.texts_asked, 1);
      host_.on_ask = nullptr;
    }
    EXPECT_FALSE(connection_);
    EXPECT_FALSE(done_ran);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000);
    front_.RunPending();
    EXPECT_FALSE(done_ran);
  }
}

// EnterFolder, the command line's probe of a path that may be a file or a folder: a plain CWD,
// ok only for a 2xx; an account prompt, a refusal and an unknown command are each "no folder",
// with nothing more sent (no ACCT, no XCWD) and nobody asked; a Bull CP6 host is not asked.
TEST_F(ConnectionTest, EnterFolderGoesOnlyIntoAFolderAndAsksNobody) {
  struct Case {
    const char* what;
    const char* reply;  // to "CWD path"; nullptr: no CWD is sent
    std::int16_t host_type;
    bool folder;
  };
  const Case cases[] = {
      {"a folder", "250 in it", host::kAuto, true},
      {"a file", "550 not a folder", host::kAuto, false},
      {"an account wanted", "332 account please", host::kAuto, false},
      {"CWD unknown", "500 what", host::kAuto, false},
      {"Bull CP6", nullptr, host::kBullCp6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connection_.reset();
    if (server_) server_->Stop();
    server_ = std::make_unique<ScriptedFtpServer>();
    server_->Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
    if (c.reply != nullptr) server_->Expect("CWD /some/path").Reply(c.reply);
    host_.texts_asked = 0;
    g_program.profile.host_type = c.host_type;
    Start(false);
    const Result entered = RunNow([](RemoteFileSystem& fs) {
      if (Result open = fs.Open(); !open) return open;
      return fs.EnterFolder("/some/path");
    });
    EXPECT_EQ(entered.ok(), c.folder) << entered.Message();
    connection_.reset();  // QUIT, which the script needs no step for
    server_->Stop();
    EXPECT_EQ(server_->failure(), "");
    for (const std::string& line : server_->received()) {
      EXPECT_NE(line.rfind("ACCT", 0), 0u) << line;
      EXPECT_NE(line.rfind("XCWD", 0), 0u) << line;
      if (c.reply == nullptr) EXPECT_NE(line.rfind("CWD", 0), 0u) << line;
    }
    EXPECT_EQ(host_.texts_asked, 0);
  }
}

}  // namespace
}  // namespace ftptest
