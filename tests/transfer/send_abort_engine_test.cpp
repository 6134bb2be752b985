// Cancel while a send waits on a peer that reads nothing (the scripted server): the wait ends at
// once, ABOR goes to the server, the data connection is reset (so the server cannot take the file
// for whole), both replies are read (a NOOP settles it when the server gives only one), and the
// send is a failure whatever the first reply says.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/clock.h"
#include "platform/net/socket.h"
#include "support/manual_clock.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/stop_from_another_thread.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace ftptest {
namespace {

bool LogHas(const std::string& fragment) {
  for (const std::string& l : g_program.log.lines)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

const std::string& NewestLogLine() {
  const MessageLog& log = g_program.log;
  return log.lines[log.full ? kLogLines - 1 : log.next - 1];
}

// The next command line is ABOR after the Telnet interrupt and synch. This server, like
// pure-ftpd, does not read urgent data inline, so of IAC IP IAC DM the urgent IAC is missing
// and the line end is there.
bool ReadsTheAbortLine(ScriptedFtpServer::Session& s) {
  std::string line;
  if (!s.ReadCommand(line, 10000)) {
    s.Fail("no ABOR line");
    return false;
  }
  if (line !=
      "\xFF\xF4\xF2"
      "ABOR") {
    s.Fail("not the ABOR line: " + line);
    return false;
  }
  return true;
}

// Reads the data connection to its end: true when the client reset it.
bool DataEndsWithAReset(ScriptedFtpServer::Session& s) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(s.data_fd, buf, sizeof buf, 0);
    if (n > 0) continue;
    const bool reset = n < 0 && errno == ECONNRESET;
    s.DataClose();
    return reset;
  }
}

TEST(SendAbort, CancelDuringABlockedSendAbortsAndReadsBothReplies) {
  struct Row {
    const char* name;
    std::vector<std::string> replies;  // the server's replies after the reset
    // Replies that come only after the client's NOOP (before the NOOP's own), when the client
    // has to ask: the server gave one reply where RFC 959 has two.
    std::optional<std::vector<std::string>> after_noop;
    ResultKind kind;          // a send cut short is a failure whatever the server answered
    std::uint32_t within_ms;  // from Cancel to the end of SendFile
  };
  const std::string aborted = "426 Connection closed; transfer aborted.";
  const Row rows[] = {
      {"Cancel, the server aborts",
       {aborted, "226 ABOR command successful."},
       std::nullopt,
       ResultKind::kCancelled,
       1000},
      {"Cancel, the server took the file for whole",
       {"226 Transfer complete.", "225 ABOR command successful."},
       std::nullopt,
       ResultKind::kCancelled,
       1000},
      // pure-ftpd, when ABOR caught the transfer: one reply; the NOOP's 200 settles it.
      {"one reply only",
       {"451 Transfer aborted"},
       std::vector<std::string>{},
       ResultKind::kCancelled,
       2500},
      {"the reply to ABOR comes late",
       {aborted},
       std::vector<std::string>{"226 ABOR command successful."},
       ResultKind::kCancelled,
       2500},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetProgram();
    ResetServerType(ActiveSession());
    g_program.profile = SessionProfile{};
    g_program.profile.passive = 1;
    g_program.profile.timeout = 20;
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.settings.bell = 0;
    const fs::path dir = testdirs::NewDir("send-abort");
    fs::create_directories(dir);
    const fs::path up = dir / "up.bin";
    {
      std::ofstream out(up, std::ios::binary);
      const std::string block(1 << 20, 'u');
      for (int i = 0; i < 64; ++i) out << block;  // more than the sockets hold
    }
    ScriptedHostScope host;
    // The moment the client gives the second reply passes on the test's clock, once the
    // server's last reply before it is read.
    ManualClock clock;
    clock.SetIdleStep(std::chrono::milliseconds(100),
                      [&row] { return NewestLogLine() == row.replies.back(); });
    ScriptedFtpServer server;
    server.Reply("220 scripted");
    server.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
    server.Expect("STOR up.bin").DataAccept().Reply("150 Ok to send data.");
    // Nothing is read from the data connection until ABOR comes: the client's sends block.
    server.Then(ReadsTheAbortLine).Then(DataEndsWithAReset);
    for (const std::string& reply : row.replies) server.Reply(reply);
    if (row.after_noop) {
      server.Expect("NOOP");
      for (const std::string& reply : *row.after_noop) server.Reply(reply);
      server.Reply("200 NOOP ok.");
    }
    const bool late = row.name == std::string("the reply to ABOR comes late");
    if (late) server.Expect("NOOP").Reply("200 NOOP ok.");  // the next call's settling
    server.Expect("NOOP").Reply("200 NOOP ok.");

    server.Start();
    Socket s = ConnectTcp(WithProgramConfig(), "127.0.0.1", server.port(), "tcp");
    ASSERT_NE(s, kNoSocket);
    ActiveSession().conn.ctrl_skt = s;
    ActiveSession().conn.connected = 1;
    ASSERT_EQ(ReadWholeReply(ActiveSession()).reply_class, 2);

    std::uint32_t cancelled_at = 0, done_at = 0;
    Result result = Result::Ok();
    {
      // The Cancel comes from another thread, as a connection's does, once the server has the
      // STOR and the client's sends wait on the full socket (nothing is read until ABOR).
      StopFromAnotherThread cancel(AndThen(Received(server, "STOR up.bin"), 300));
      result = SendFile(ActiveSession(), "STOR up.bin", up.string(), 'I');
      done_at = plat::tick_ms();
      cancelled_at = cancel.stopped_at();
    }
    ASSERT_NE(cancelled_at, 0u);
    EXPECT_LT(done_at - cancelled_at, row.within_ms);
    EXPECT_EQ(result.kind(), row.kind) << result.Message();
    // The transfer's own reply is the one left for the caller's message.
    EXPECT_EQ(ActiveSession().conn.reply_line, row.replies.front());
    EXPECT_TRUE(LogHas("transfer failed"));
    EXPECT_LT(host->progress_peak, 64u << 20);
    EXPECT_EQ(ActiveSession().conn.data_skt, kNoSocket);
    EXPECT_EQ(ActiveSession().conn.busy, 0);
    EXPECT_EQ(host->progress_closed, 1);

    // Both replies were read: the next command gets its own. A reply to ABOR that comes only
    // after the stopped operation's grace is taken up by the settling the next call of a
    // connection begins with (FtpConnection).
    if (late) EXPECT_TRUE(SettleControlConnection(ActiveSession()));
    EXPECT_EQ(SendCommandReply(ActiveSession(), "NOOP").reply_class, 2);
    EXPECT_EQ(ActiveSession().conn.reply_code, 200);
    EXPECT_TRUE(server.WaitDone(10000));
    EXPECT_EQ(server.failure(), "");
    ActiveSession().conn.ctrl_skt = CloseSocket(ActiveSession().conn.ctrl_skt);
    ActiveSession().conn.connected = 0;
    server.Stop();
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace ftptest
