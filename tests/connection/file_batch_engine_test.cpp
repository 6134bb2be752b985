// The files of one pane gesture as a batch on a connection's thread (RunFileBatch), against the
// scripted server: the names and "(n of m)" lines, a failed file ending the batch, a question
// the user cancels skipping its file, a cancel from another thread in the middle of a file
// (what came kept as NAME.part, the next file never asked for, the connection fit for the next
// command), and a name typed after a cancel that starts nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/connection/connection.h"
#include "engine/connection/front_end_queue.h"
#include "engine/connection/ftp_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/connection_config.h"
#include "engine/transfer/file_batch.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace ftptest {
namespace {

constexpr int kWaitMs = 10000;  // for what must happen; never reached when it does

// The front end's host: the scripted one, with a hook for the text question.
class FrontHost : public ScriptedHost {
 public:
  std::function<std::optional<std::string>(const TextRequest&)> on_ask;
  std::optional<std::string> AskText(const TextRequest& request) override {
    if (on_ask) return on_ask(request);
    return ScriptedHost::AskText(request);
  }
};

bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

class FileBatchTest : public ProgramTest {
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
    dir_ = testdirs::NewDir("file-batch");
    fs::create_directories(dir_);
  }
  void TearDown() override {
    connection_.reset();
    front_.RunPending();
    server_->Stop();
    g_program.host = nullptr;
    fs::remove_all(dir_);
    ProgramTest::TearDown();
  }
  // The connection to the scripted server, logged on; the script goes on from there.
  void StartLoggedOn() {
    server_->Start();
    g_program.profile.port = server_->port();
    auto config = std::make_shared<ConnectionConfig>();
    config->profile = g_program.profile;
    config->settings = g_program.settings;
    connection_ =
        std::make_unique<Connection>(std::make_unique<FtpConnection>(config), front_, host_);
    std::optional<Result> opened;
    connection_->Run([](RemoteFileSystem& fs) { return fs.Open(); },
                     [&](const Result& r) { opened = r; });
    ASSERT_TRUE(front_.RunUntil([&] { return opened.has_value(); }, kWaitMs));
    ASSERT_TRUE(opened->ok()) << opened->Message();
  }
  static void ScriptLogOn(ScriptedFtpServer& s) {
    s.Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
  }
  FileBatch Receive(std::vector<std::string> names, bool prompt = false) const {
    FileBatch batch;
    batch.prompt = prompt;
    batch.local_folder = dir_.string();
    batch.mode = 'I';
    for (std::string& name : names) batch.files.push_back({std::move(name), 0, {}});
    return batch;
  }
  // Posts the batch and runs the front end until its outcome is back.
  FileBatchOutcome RunNow(const FileBatch& batch) {
    auto outcome = std::make_shared<FileBatchOutcome>();
    bool done = false;
    connection_->Run(
        [batch, outcome](RemoteFileSystem& fs) {
          *outcome = RunFileBatch(fs, batch);
          return outcome->result;
        },
        [&done](const Result&) { done = true; });
    EXPECT_TRUE(front_.RunUntil([&] { return done; }, kWaitMs));
    return *outcome;
  }
  // The folder is written on the connection's thread and read here only once its `done` ran.
  std::string Pwd() {
    auto dir = std::make_shared<std::string>();
    auto pwd = std::make_shared<std::optional<std::string>>();
    connection_->Run(
        [dir](RemoteFileSystem& fs) {
          ResultOf<std::string> current = fs.CurrentDir();
          *dir = current.value;
          return current.result;
        },
        [dir, pwd](const Result&) { *pwd = *dir; });
    EXPECT_TRUE(front_.RunUntil([&] { return pwd->has_value(); }, kWaitMs));
    return pwd->value_or("");
  }

  fs::path dir_;
  FrontHost host_;
  ManualFrontEndQueue front_;
  std::unique_ptr<ScriptedFtpServer> server_ = std::make_unique<ScriptedFtpServer>();
  std::unique_ptr<Connection> connection_;
};

void Serve(ScriptedFtpServer& s, const std::string& name, const std::string& bytes) {
  s.Expect("PASV").ReplyPassive().Expect("RETR " + name).Reply("150 go").DataAccept();
  s.DataSend(bytes).DataClose().Reply("226 done");
}

TEST_F(FileBatchTest, FilesGoInOrderUntilOneFails) {
  struct Row {
    const char* what;
    std::function<void(ScriptedFtpServer&)> script;  // after TYPE I
    std::vector<std::string> names;                  // the files of the batch
    bool prompt;
    std::vector<std::optional<std::string>> answers;         // the local names typed, in order
    std::vector<std::string> lines;                          // in the log, in this order
    std::vector<std::pair<std::string, std::string>> files;  // what arrived
    std::vector<std::string> absent;
    unsigned handled;
    bool all;
    ResultKind kind;
  };
  const Row rows[] = {
      {"every file",
       [](ScriptedFtpServer& s) {
         Serve(s, "a", "A");
         Serve(s, "b", "BB");
       },
       {"a", "b"},
       false,
       {},
       {"receiving a as a (1 of 2)", "receiving b as b (2 of 2)"},
       {{"a", "A"}, {"b", "BB"}},
       {},
       2,
       true,
       ResultKind::kOk},
      {"the second refused: the third never asked for",
       [](ScriptedFtpServer& s) {
         Serve(s, "a", "A");
         s.Expect("PASV").ReplyPassive().Expect("RETR b").Reply("550 no such file");
       },
       {"a", "b", "c"},
       false,
       {},
       {"receiving a as a (1 of 3)", "receiving b as b (2 of 3)", "receiving b failed"},
       {{"a", "A"}},
       {"b", "c"},
       1,
       false,
       ResultKind::kServerReply},
      {"a local name that cannot be made: the system's reason, the server never asked",
       [](ScriptedFtpServer&) {},
       {"a", "b"},
       true,
       {std::string("none/a")},
       {"receiving a as none/a (1 of 2)", "receiving a failed: cannot create "},
       {},
       {"none", "b"},
       0,
       false,
       ResultKind::kLocalIo},
      {"a name question cancelled: that file skipped, the next goes",
       [](ScriptedFtpServer& s) { Serve(s, "b", "BB"); },
       {"a", "b"},
       true,
       {std::nullopt, std::string("bee")},
       {"cancelled", "receiving b as bee (2 of 2)"},
       {{"bee", "BB"}},
       {"a", "b"},
       2,
       true,
       ResultKind::kOk},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    connection_.reset();
    server_ = std::make_unique<ScriptedFtpServer>();
    g_program.log = MessageLog{};
    g_program.log.verbose = true;
    ScriptLogOn(*server_);
    server_->Expect("TYPE I").Reply("200 ok");
    row.script(*server_);
    ASSERT_NO_FATAL_FAILURE(StartLoggedOn());
    std::size_t asked = 0;
    host_.on_ask = [&](const TextRequest&) -> std::optional<std::string> {
      return asked < row.answers.size() ? row.answers[asked++] : std::nullopt;
    };
    const FileBatchOutcome out = RunNow(Receive(row.names, row.prompt));
    host_.on_ask = nullptr;
    EXPECT_EQ(out.handled, row.handled);
    EXPECT_EQ(out.all, row.all);
    EXPECT_EQ(out.result.kind(), row.kind) << out.result.Message();
    EXPECT_EQ(asked, row.answers.size());
    for (const auto& [name, bytes] : row.files)
      EXPECT_EQ(testfiles::ReadBytes(dir_ / name), bytes) << name;
    for (const std::string& name : row.absent) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    std::size_t at = 0;
    for (const std::string& line : g_program.log.lines)
      if (at < row.lines.size() && line.find(row.lines[at]) == 0) ++at;
    EXPECT_EQ(at, row.lines.size()) << "missing or out of order: " << row.lines[at];
    EXPECT_TRUE(server_->WaitDone(kWaitMs)) << server_->failure();
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
  }
}

// A cancel from another thread while the first of two files stalls: the batch ends within a
// second as cancelled, what came is kept as NAME.part, the second file is never asked for, and
// the next command gets its own reply.
TEST_F(FileBatchTest, ACancelFromAnotherThreadEndsTheBatchInTheMiddleOfAFile) {
  ScriptLogOn(*server_);
  server_->Expect("TYPE I").Reply("200 ok");
  server_->Expect("PASV").ReplyPassive().Expect("RETR a").Reply("150 go (100 bytes)");
  server_->DataAccept().DataSend("partial").DataStall();
  server_->ExpectAbort().Reply("426 aborted").Reply("226 ABOR ok");
  server_->Expect("NOOP").Reply("200 ok").Expect("PWD").Reply("257 \"/home\"");
  ASSERT_NO_FATAL_FAILURE(StartLoggedOn());

  auto outcome = std::make_shared<FileBatchOutcome>();
  std::atomic<bool> ended{false};
  Clock::time_point ended_at;
  connection_->Run(
      [batch = Receive({"a", "b"}), outcome](RemoteFileSystem& fs) {
        *outcome = RunFileBatch(fs, batch);
        return outcome->result;
      },
      [&](const Result&) {
        ended_at = Clock::now();
        ended = true;
      });
  // Bytes are moving: then the cancel, from another thread.
  ASSERT_TRUE(front_.RunUntil([&] { return host_.last_progress.total > 0; }, kWaitMs));
  Clock::time_point cancel_at;
  std::thread([&] {
    cancel_at = Clock::now();
    connection_->Cancel();
  }).join();
  ASSERT_TRUE(front_.RunUntil([&] { return ended.load(); }, kWaitMs));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - cancel_at).count(),
            1000);
  EXPECT_EQ(outcome->result.kind(), ResultKind::kCancelled) << outcome->result.Message();
  EXPECT_EQ(outcome->handled, 0u);
  EXPECT_FALSE(outcome->all);
  EXPECT_FALSE(fs::exists(dir_ / "a"));
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "a.part"), "partial");
  EXPECT_FALSE(fs::exists(dir_ / "b"));
  front_.RunPending();
  EXPECT_TRUE(LogHas("receiving a cancelled"));
  EXPECT_FALSE(LogHas("receiving b as"));
  EXPECT_EQ(Pwd(), "/home");
  EXPECT_TRUE(server_->WaitDone(kWaitMs)) << server_->failure();
}

// The local name is asked for (PROMPT) and the cancel comes while the question is open: the
// batch ends as cancelled at once, and the name typed afterwards starts nothing.
TEST_F(FileBatchTest, ANameTypedAfterACancelStartsNothing) {
  ScriptLogOn(*server_);
  server_->Expect("PWD").Reply("257 \"/home\"");  // the next command, and nothing before it
  ASSERT_NO_FATAL_FAILURE(StartLoggedOn());
  bool asked = false;
  host_.on_ask = [&](const TextRequest&) -> std::optional<std::string> {
    asked = true;
    connection_->Cancel();
    return std::string("typed-late");
  };
  const FileBatchOutcome out = RunNow(Receive({"a", "b"}, true));
  host_.on_ask = nullptr;
  front_.RunPending();
  EXPECT_TRUE(asked);
  EXPECT_EQ(out.result.kind(), ResultKind::kCancelled) << out.result.Message();
  EXPECT_EQ(out.handled, 0u);
  EXPECT_FALSE(out.all);
  EXPECT_FALSE(fs::exists(dir_ / "typed-late"));
  EXPECT_FALSE(LogHas("receiving a as"));
  EXPECT_EQ(Pwd(), "/home");
  EXPECT_TRUE(server_->WaitDone(kWaitMs)) << server_->failure();
}

}  // namespace
}  // namespace ftptest
