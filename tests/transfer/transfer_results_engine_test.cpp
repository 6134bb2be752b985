// What a receive or a send comes to, against a scripted server: the server's 4xx, a failure on
// this side (the disk, the file to send), the user's cancel and the time-out are four different
// kinds, each with its own details -- a local write error is never mistaken for a 4xx reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "support/manual_clock.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/stop_from_another_thread.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace ftptest {
namespace {

// The next command line ends with ABOR (the Telnet interrupt and synch may come before it).
bool ReadsAbor(ScriptedFtpServer::Session& s) {
  std::string line;
  if (!s.ReadCommand(line, 10000) || !line.ends_with("ABOR")) {
    s.Fail("no ABOR line: " + line);
    return false;
  }
  return true;
}

enum class Cancel { kNever, kOnProgress, kWhenAsked };

struct Row {
  const char* name;
  bool send;
  bool passive;
  std::function<void(ScriptedFtpServer&)> script;  // after the greeting
  ResultKind kind;
  int code = 0;          // the server's reply code (kServerReply)
  int error_number = 0;  // errno (kLocalIo)
  Cancel cancel = Cancel::kNever;
  std::uint64_t file_size_limit = 0;  // the disk fills after this many bytes (0: no limit)
  bool send_folder = false;           // the "file" to send is a folder: reading it fails
  bool send_missing = false;          // the file to send does not exist
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

const std::string kBody(64 * 1024, 'd');

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const Row kRows[] = {
    // Receives.
    {"receive refused with 450", false, true,
     [](ScriptedFtpServer& s) {
       s.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
       s.Expect("RETR f").Reply("450 f: busy, try later");
     },
     ResultKind::kServerReply, 450},
    {"receive failed by the server after its data, 451", false, true,
     [](ScriptedFtpServer& s) {
       s.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
       s.Expect("RETR f").Reply("150 go").DataAccept().DataSend("some").DataClose();
       s.Reply("451 local error in processing");
     },
     ResultKind::kServerReply, 451},
    {"receive into a full disk", false, true,
     [](ScriptedFtpServer& s) {
       s.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
       s.Expect("RETR f").Reply("150 go").DataAccept().DataSend(kBody).DataClose();
       // The client stops with ABOR: the transfer's reply, then ABOR's.
       s.Then(ReadsAbor).Reply("426 aborted").Reply("226 ABOR done");
     },
     ResultKind::kLocalIo, 0, EFBIG, Cancel::kNever, 1000},
    {"receive cancelled while the data waits", false, true,
     [](ScriptedFtpServer& s) {
       s.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
       s.Expect("RETR f").Reply("150 go").DataAccept().DataSend("some").DataStall();
       // The stopped receive tells the server with ABOR.
       s.ExpectAbort().Reply("426 aborted").Reply("226 ABOR done");
     },
     ResultKind::kCancelled, 0, 0, Cancel::kOnProgress},
    {"receive whose data connection never comes", false, false,
     [](ScriptedFtpServer& s) {
       s.Expect("TYPE I").Reply("200 ok").ExpectPrefix("PORT ").Reply("200 PORT ok");
       s.Expect("RETR f").Reply("150 go").Reply("425 no data connection");
     },
     ResultKind::kTimedOut},
    // Sends.
    {"send refused with 452", true, true,
     [](ScriptedFtpServer& s) {
       s.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
       s.Expect("STOR f").Reply("452 insufficient storage");
     },
     ResultKind::kServerReply, 452},
    {"send of a file that is not there", true, true,
     [](ScriptedFtpServer& s) { s.Expect("TYPE I").Reply("200 ok"); }, ResultKind::kLocalIo, 0,
     ENOENT, Cancel::kNever, 0, false, true},
    {"send of a folder, which cannot be read", true, true,
     [](ScriptedFtpServer& s) {
       s.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
       s.Expect("STOR f").DataAccept().Reply("150 go");
       s.Then(ReadsAbor).Reply("426 aborted").Reply("226 ABOR done");
     },
     ResultKind::kLocalIo, 0, EISDIR, Cancel::kNever, 0, true},
    {"send cancelled while the server has not answered", true, true,
     [](ScriptedFtpServer& s) {
       s.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
       s.Expect("STOR f").Stall();
     },
     ResultKind::kCancelled, 0, 0, Cancel::kWhenAsked},
    {"send whose data connection never comes", true, false,
     [](ScriptedFtpServer& s) {
       s.Expect("TYPE I").Reply("200 ok").ExpectPrefix("PORT ").Reply("200 PORT ok");
       s.Expect("STOR f").Reply("150 go").Reply("425 no data connection");
     },
     ResultKind::kTimedOut},
};
#pragma GCC diagnostic pop

class TransferResults : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    ResetProgram();
    ResetServerType(ActiveSession());
    g_program.profile = SessionProfile{};
    dir_ = testdirs::NewDir("transfer-results");
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.settings.bell = 0;
    g_program.profile.timeout = 1;  // the data connection's wait; a reply has a whole tick
  }
  void TearDown() override {
    ActiveSession().conn.ctrl_skt = CloseSocket(ActiveSession().conn.ctrl_skt);
    ActiveSession().conn.connected = 0;
    server_.Stop();
  }
  fs::path dir_;
  ScriptedHostScope host_;
  ScriptedFtpServer server_;
};

TEST_P(TransferResults, EachFailureComesBackAsItsOwnKind) {
  const Row& r = GetParam();
  g_program.profile.passive = r.passive ? 1 : 0;
  server_.Reply("220 scripted");
  r.script(server_);
  server_.Start();
  FtpSession& session = ActiveSession();
  session.conn.ctrl_skt =
      ConnectTcp(WithProgramConfig(session), "127.0.0.1", server_.port(), "tcp");
  ASSERT_NE(session.conn.ctrl_skt, kNoSocket);
  session.conn.connected = 1;
  ASSERT_EQ(ReadWholeReply(session).reply_class, 2);

  const fs::path local = dir_ / "f";
  if (r.send && r.send_folder) fs::create_directory(local);
  if (r.send && !r.send_folder && !r.send_missing) testfiles::WriteBytes(local, kBody);
  // A data connection that never comes is given up on at the time-out on the test's clock, which
  // moves on while the client waits after the 150.
  ManualClock clock;
  if (r.kind == ResultKind::kTimedOut) {
    clock.SetIdleStep(std::chrono::milliseconds(250), [] {
      const MessageLog& log = g_program.log;
      return log.lines[log.full ? kLogLines - 1 : log.next - 1] == "150 go";
    });
  }
  // The Cancel comes from another thread, as a connection's does: once the server sent what
  // it sends of the file, or once it has the STOR it leaves unanswered.
  bool cancelled = false;
  std::optional<StopFromAnotherThread> cancel;
  if (r.cancel != Cancel::kNever)
    cancel.emplace(AndThen(Received(server_, r.send ? "STOR f" : "RETR f"), 200));
  Result result;
  auto run = [&] {
    result = r.send ? SendFile(session, "STOR f", local.string(), 'I')
                    : RecvFile(session, "RETR f", local.string(), 'I');
    if (cancel) cancelled = cancel->stopped();
    cancel.reset();
  };
  if (r.file_size_limit != 0)
    ASSERT_TRUE(testfiles::WithFileSizeLimit(r.file_size_limit, run));
  else
    run();

  EXPECT_EQ(result.kind(), r.kind) << ResultKindName(result.kind()) << ": " << result.Message();
  EXPECT_EQ(result.reply_code(), r.code) << result.Message();
  EXPECT_EQ(result.error_number(), r.error_number) << result.Message();
  if (r.kind == ResultKind::kLocalIo) {
    EXPECT_EQ(result.path(), local.string());
    EXPECT_NE(result.Message().find(local.string()), std::string::npos) << result.Message();
  }
  if (r.kind == ResultKind::kServerReply) {
    EXPECT_EQ(result.Message().substr(0, 3), std::to_string(r.code)) << result.Message();
  }
  if (r.cancel != Cancel::kNever) {
    EXPECT_TRUE(cancelled);
  }
  if (!r.send) {
    EXPECT_FALSE(fs::exists(local)) << "a failed receive leaves no file in the target's place";
  }
  EXPECT_EQ(session.conn.busy, 0);
  EXPECT_EQ(session.conn.data_skt, kNoSocket);
  // Everything the server was to say was read: nothing is left for the next command.
  if (r.cancel == Cancel::kNever) {
    EXPECT_TRUE(server_.WaitDone(10000));
    EXPECT_EQ(server_.failure(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TransferResults, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

}  // namespace
}  // namespace ftptest
