// The command and reply channel against a scripted server: reply grammar, packet boundaries,
// lost connections, time-outs, Cancel, masking and refused command texts.
#include "engine/ftp/control_connection.h"

#include <chrono>
#include <string>

#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "support/ftp_test_fixture.h"
#include "support/manual_clock.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"

namespace ftptest {
namespace {

using Clock = std::chrono::steady_clock;

// Time-outs run on the test's clock: a second passes for each slice the client waits with
// nothing to do.
constexpr std::chrono::seconds kIdleStep(1);

class ControlConnectionTest : public FtpTest {
 protected:
  Socket Connect(ScriptedFtpServer& server) {
    server.Start();
    Socket s = ConnectActive("127.0.0.1", server.port(), "tcp");
    EXPECT_NE(s, kNoSocket) << LogText();
    ActiveSession().conn.ctrl_skt = s;
    g_program.log = MessageLog{};
    return s;
  }
  static double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }
};

// Whole replies: the bytes the server sends (with its packet boundaries) and what
// ReadWholeReply makes of them. A reply cut by the loss of the connection is 421 and says so.
TEST_F(ControlConnectionTest, RepliesAreJoinedByTheMultiLineRules) {
  struct Row {
    const char* name;
    std::vector<std::string> packets;
    int cls;
    int code;
    std::vector<std::string> logged;
    bool reset = false;
  } rows[] = {
      {"three-line greeting in one packet",
       {"220-Welcome\r\n220-to the server\r\n220 Ready\r\n"},
       2,
       220,
       {"220-Welcome", "220-to the server", "220 Ready"}},
      {"a line without a code continues",
       {"230-Text\r\n", "just text\r\n", "230 Done\r\n"},
       2,
       230,
       {"230-Text", "just text", "230 Done"}},
      {"a different code inside a multi-line reply does not end it",
       {"220-Hello\r\n150 not the end\r\n220 End\r\n"},
       2,
       220,
       {"220-Hello", "150 not the end", "220 End"}},
      {"a line split over three packets",
       {"25", "0 Direct", "ory changed\r\n"},
       2,
       250,
       {"250 Directory changed"}},
      {"trailing blanks and tabs are removed", {"200 OK \t \r\n"}, 2, 200, {"200 OK"}},
      {"a bare LF ends a line", {"331 Password\n"}, 3, 331, {"331 Password"}},
      // Found by the reply fuzz target: a NUL in the bytes left over from the last packet
      // stayed in the line.
      {"a NUL ends a line in the packet that ended the last one too",
       {std::string("220-first\0second\0", 17), "220 third\r\n"},
       2,
       220,
       {"220-first", "second", "220 third"}},
      {"closing in the middle of a reply", {"220-first part\r\n"}, 4, 421, {"220-first part"}},
      // Found by the reply fuzz target: the part of a line before the loss kept its end.
      {"closing in the middle of a line",
       {"220-first part\r\n220-second \t\r"},
       4,
       421,
       {"220-first part", "220-second"}},
      {"a connection reset in the middle of a reply",
       {"220-first part\r\n"},
       4,
       421,
       {"220-first part", "rl-recv: 連線重置"},
       true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptedFtpServer server;
    for (std::size_t i = 0; i < r.packets.size(); ++i) {
      if (i) server.Pause(30);
      server.Send(r.packets[i]);
    }
    if (r.reset)
      server.Pause(100).Reset();
    else
      server.Close();
    Socket s = Connect(server);
    const FtpReply reply = ReadWholeReply(ActiveSession());
    EXPECT_EQ(reply.reply_class, r.cls);
    EXPECT_EQ(reply.code, r.code);
    EXPECT_EQ(reply.failure.kind(), r.code == 421 ? ResultKind::kNetwork : ResultKind::kOk);
    EXPECT_EQ(ActiveSession().conn.reply_code, r.code);
    EXPECT_EQ(LogLines(), r.logged) << LogText();
    EXPECT_EQ(ActiveSession().conn.aborted, r.code == 421 ? 1 : 0);
    EXPECT_EQ(ActiveSession().conn.busy, 0);
    ActiveSession().conn.ctrl_skt = CloseSocket(s);
    ResetProgram();
  }
}

TEST_F(ControlConnectionTest, TwoLinesInOnePacketAreHandedOutOneByOne) {
  ScriptedFtpServer server;
  server.Send("200 first\r\n200 second\r\n").Stall();
  Socket s = Connect(server);
  EXPECT_EQ(ReadReplyLine(ActiveSession()).code, 200);
  EXPECT_EQ(ActiveSession().conn.reply_line, "200 first");
  EXPECT_TRUE(ActiveSession().conn.has_pending);
  // The second comes from what is pending: no wait on the silent socket (a wait would move
  // the test's clock on).
  ManualClock clock(kIdleStep);
  EXPECT_EQ(ReadReplyLine(ActiveSession()).code, 200);
  EXPECT_EQ(ActiveSession().conn.reply_line, "200 second");
  EXPECT_EQ(clock.Elapsed(), std::chrono::seconds(0));
  EXPECT_FALSE(ActiveSession().conn.has_pending);
}

TEST_F(ControlConnectionTest, AnOverlongLineIsCutAndTheRestIsTheNextLine) {
  std::string long_line = "200 " + std::string(1196, 'x');  // 1,200 characters
  ScriptedFtpServer server;
  server.Send(long_line + "\r\n").Stall();
  Socket s = Connect(server);
  EXPECT_EQ(ReadReplyLine(ActiveSession()).code, 200);
  const std::size_t first = ActiveSession().conn.reply_line.size();
  EXPECT_GE(first, static_cast<std::size_t>(kReplyLineCut));
  EXPECT_LT(first, static_cast<std::size_t>(kReplyLineCut + kReplyRecvChunk));
  EXPECT_EQ(ReadReplyLine(ActiveSession()).code, 0);  // "xxx": no digits
  EXPECT_EQ(first + ActiveSession().conn.reply_line.size(), long_line.size());
}

TEST_F(ControlConnectionTest, GarbageWithoutLineEndsEndsWithinTheTimeOut) {
  // 20 KB of noise without a line end, then silence: lines are cut, nothing grows unbounded,
  // and the silent end is a time-out.
  g_program.profile.timeout = 5;
  ManualClock clock(kIdleStep);
  ScriptedFtpServer server;
  server.Send(std::string(20000, '\x7f')).Stall();
  Socket s = Connect(server);
  const FtpReply reply = ReadWholeReply(ActiveSession());
  EXPECT_EQ(reply.reply_class, 4);
  EXPECT_EQ(reply.failure.kind(), ResultKind::kTimedOut);
  EXPECT_EQ(ActiveSession().conn.reply_code, 421);
  EXPECT_GE(clock.Elapsed(), std::chrono::seconds(5));
  EXPECT_LT(clock.Elapsed(), std::chrono::seconds(12));
  for (const auto& l : LogLines()) EXPECT_LE(l.size(), static_cast<std::size_t>(kLogLineChars));
}

TEST_F(ControlConnectionTest, ASilentServerIsCancelledByTheTimerWithinTheTimeOut) {
  // 5 s is one tick; 3 s would be none, and still times out after one tick; 12 s is two.
  const struct {
    int timeout;
    int seconds;
  } rows[] = {{5, 5}, {3, 5}, {12, 10}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.timeout);
    ResetProgram();
    g_program.profile.timeout = static_cast<std::int16_t>(row.timeout);
    ManualClock clock(kIdleStep);
    ScriptedFtpServer server;
    server.Stall();
    Socket s = Connect(server);
    const FtpReply reply = ReadWholeReply(ActiveSession());
    EXPECT_EQ(reply.reply_class, 4);
    EXPECT_EQ(reply.failure.kind(), ResultKind::kTimedOut) << reply.failure.Message();
    EXPECT_EQ(ActiveSession().conn.reply_code, 421);
    EXPECT_EQ(ActiveSession().conn.aborted, 1);
    EXPECT_EQ(clock.Elapsed(), std::chrono::seconds(row.seconds));
    EXPECT_TRUE(LogHas("Timer cancelled blocking call")) << LogText();
    EXPECT_EQ(ActiveSession().conn.busy, 0);
    ActiveSession().conn.ctrl_skt = CloseSocket(s);
  }
}

TEST_F(ControlConnectionTest, AReplyThatNeverEndsStopsAtTheTimeOut) {
  // Continuation lines trickle in faster than the timer's tick, for ever (200 ms apart on the
  // test's clock).
  g_program.profile.timeout = 5;
  ManualClock clock;
  ScriptedFtpServer server;
  server.UseClock(clock);
  server.Then([](ScriptedFtpServer::Session& s) {
    while (s.Send("220-still talking\r\n") && s.Sleep(200)) {
    }
    return true;
  });
  Socket s = Connect(server);
  const FtpReply reply = ReadWholeReply(ActiveSession());
  EXPECT_EQ(reply.reply_class, 4);
  EXPECT_EQ(reply.failure.kind(), ResultKind::kTimedOut);
  EXPECT_EQ(ActiveSession().conn.reply_code, 421);
  EXPECT_GE(clock.Elapsed(), std::chrono::seconds(5));
  EXPECT_LT(clock.Elapsed(), std::chrono::seconds(8));
  EXPECT_TRUE(LogHas("Reply not complete within the time-out")) << LogText();
}

// After a command the server keeps talking without a final reply: continuation lines for ever
// end at the time-out; a preliminary reply is the command's answer at once, however many follow.
TEST_F(ControlConnectionTest, ACommandWhoseReplyNeverEndsStopsAtTheTimeOut) {
  const struct {
    const char* flood;
    int cls;
    bool timed_out;
  } rows[] = {
      {"250-still talking\r\n", 4, true},
      {"150 wait\r\n125 still\r\n", 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flood);
    ResetProgram();
    g_program.profile.timeout = 5;
    ManualClock clock;
    ScriptedFtpServer server;
    server.UseClock(clock);
    server.Expect("CWD pub");
    server.Then([&row](ScriptedFtpServer::Session& s) {
      while (s.Send(row.flood) && s.Sleep(200)) {
      }
      return true;
    });
    Socket s = Connect(server);
    const FtpReply reply = SendCommandReply(ActiveSession(), "CWD %s", "pub");
    EXPECT_EQ(reply.reply_class, row.cls);
    EXPECT_EQ(reply.failure.kind(), row.timed_out ? ResultKind::kTimedOut : ResultKind::kOk);
    EXPECT_LT(clock.Elapsed(), std::chrono::seconds(8));
    EXPECT_EQ(LogHas("Reply not complete within the time-out"), row.timed_out) << LogText();
    EXPECT_EQ(ActiveSession().conn.busy, 0);
    ActiveSession().conn.ctrl_skt = CloseSocket(s);
    server.Stop();
  }
}

TEST_F(ControlConnectionTest, CancelInterruptsAWaitAndFlushes) {
  g_program.profile.timeout = 65;
  ScriptedFtpServer server;
  server.Stall();
  Socket s = Connect(server);
  ActiveSession().conn.has_pending = true;
  ActiveSession().conn.pending = "stale";
  CancelAfter(300);
  auto start = Clock::now();
  // The stale pending text is a line without LF: it is taken, then the socket is waited on.
  const FtpReply reply = SendCommandReply(ActiveSession(), "NOOP");
  EXPECT_EQ(reply.reply_class, 4);
  EXPECT_EQ(reply.failure.kind(), ResultKind::kCancelled) << reply.failure.Message();
  EXPECT_LT(Seconds(start), 3.0);
  EXPECT_EQ(ActiveSession().conn.reply_code, 421);
  EXPECT_EQ(ActiveSession().conn.aborted, 1);
  EXPECT_EQ(ActiveSession().conn.cancelled, 1);
  EXPECT_FALSE(ActiveSession().conn.has_pending);
  EXPECT_EQ(ActiveSession().conn.busy, 0);
  // After a cancel, a command that waits for the channel is refused at once.
  ActiveSession().conn.busy = 1;
  EXPECT_EQ(SendCommandLine(ActiveSession(), "QUIT").kind(), ResultKind::kCancelled);
  ActiveSession().conn.busy = 0;
}

TEST_F(ControlConnectionTest, PassIsMaskedInTheLogAndSentUnchanged) {
  ScriptedFtpServer server;
  server.Expect("pass s3cret").Reply("230 ok").Expect("ACCT money").Reply("202 fine");
  Socket s = Connect(server);
  EXPECT_EQ(SendCommandReply(ActiveSession(), "pass %s", "s3cret").reply_class, 2);
  EXPECT_EQ(SendCommandReply(ActiveSession(), "ACCT %s", "money").reply_class, 2);
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"PASS xxxxxx", "230 ok", "ACCT xxxxxx", "202 fine"}));
  ASSERT_TRUE(server.WaitDone(2000));
  EXPECT_EQ(server.failure(), "");
}

TEST_F(ControlConnectionTest, ACommandHoldingALineBreakOrNulIsNeverSent) {
  ScriptedFtpServer server;
  server.Expect("NOOP").Reply("200 ok");
  Socket s = Connect(server);
  const std::string texts[] = {"DELE a\r\nDELE b", "DELE a\nRMD b", "DELE a\rx",
                               std::string("DELE a\0DELE b", 13)};
  for (const auto& t : texts) {
    g_program.log = MessageLog{};
    const FtpReply reply = SendCommandTextReply(ActiveSession(), t);
    EXPECT_EQ(reply.reply_class, 0);
    EXPECT_EQ(reply.failure.kind(), ResultKind::kNotStarted);
    EXPECT_EQ(
        LogLines(),
        (std::vector<std::string>{"Command not sent: it holds a line break or NUL character"}));
    EXPECT_EQ(SendCommandLine(ActiveSession(), t).kind(), ResultKind::kNotStarted);
  }
  EXPECT_EQ(SendCommandReply(ActiveSession(), "DELE %s", "x\r\nRMD y").reply_class, 0);
  // A line end at the very end is not a second command.
  EXPECT_EQ(SendCommandTextReply(ActiveSession(), "NOOP\r\n").reply_class, 2);
  ASSERT_TRUE(server.WaitDone(2000));
  EXPECT_EQ(server.raw_received(), "NOOP\r\n");
}

TEST_F(ControlConnectionTest, ACommandTooLongForTheBufferIsNotSentCut) {
  const std::string fits = "DELE " + std::string(284, 'f');  // 289 characters
  ScriptedFtpServer server;
  server.Expect(fits).Reply("250 deleted");
  Socket s = Connect(server);
  const std::string name(285, 'f');
  EXPECT_EQ(SendCommandReply(ActiveSession(), "DELE %s", name.c_str()).failure.kind(),
            ResultKind::kNotStarted);
  EXPECT_EQ(SendCommandTextReply(ActiveSession(), "DELE " + name).failure.kind(),
            ResultKind::kNotStarted);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Command not sent: longer than 289 characters",
                                                  "Command not sent: longer than 289 characters"}));
  EXPECT_EQ(SendCommandReply(ActiveSession(), "DELE %s", name.substr(1).c_str()).reply_class, 2);
  ASSERT_TRUE(server.WaitDone(2000));
  EXPECT_EQ(server.failure(), "");
  EXPECT_EQ(server.received(), (std::vector<std::string>{fits}));
}

TEST_F(ControlConnectionTest, NotConnectedLogsOnlyTheCommandAndNotConnected) {
  const FtpReply reply = SendCommandReply(UnconnectedSession(), "CWD %s", "x");
  EXPECT_EQ(reply.reply_class, 0);
  EXPECT_EQ(reply.failure.kind(), ResultKind::kNotStarted);
  EXPECT_EQ(reply.failure.Message(), "not connected");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"CWD x", "Not connected"}));
  EXPECT_EQ(ReadWholeReply(UnconnectedSession()).failure.kind(), ResultKind::kNotStarted);
  EXPECT_EQ(ReadReplyLine(UnconnectedSession()).code, 0);
  EXPECT_EQ(SendCommandLine(UnconnectedSession(), "x").kind(), ResultKind::kNotStarted);
}

TEST_F(ControlConnectionTest, WhileDetectingEveryLineIsOfferedToTheHostTypeTest) {
  // The keyword is on a middle line of the greeting.
  ScriptedFtpServer server;
  server.Send("220-Hello\r\n220-Serv-U FTP Server v2.0\r\n220 ready\r\n")
      .Send("200 NetWare v4 here\r\n")
      .Stall();
  Socket s = Connect(server);
  ActiveSession().conn.detecting = 1;
  EXPECT_EQ(ReadWholeReply(ActiveSession()).reply_class, 2);
  EXPECT_EQ(ActiveSession().detected_host_type, 6033);
  EXPECT_EQ(g_program.profile.host_type, host::kAuto) << "the profile learns nothing";
  // Not once detection is over.
  ActiveSession().detected_host_type = host::kAuto;
  ActiveSession().conn.detecting = 0;
  EXPECT_EQ(ReadWholeReply(ActiveSession()).reply_class, 2);
  EXPECT_EQ(ActiveSession().detected_host_type, host::kAuto);
}

TEST_F(ControlConnectionTest, FlushDropsPendingAndWhatWaitsOnTheSocket) {
  ScriptedFtpServer server;
  // "200 d" comes only when asked after the flush, so no schedule can drop it with the rest.
  server.Send("200 a\r\n200 b\r\n")
      .Pause(100)
      .Send("200 c\r\n")
      .Expect("NOOP")
      .Send("200 d\r\n")
      .Stall();
  Socket s = Connect(server);
  EXPECT_EQ(ReadReplyLine(ActiveSession()).code, 200);
  EXPECT_TRUE(ActiveSession().conn.has_pending);
  // "200 c" has arrived: waiting on the socket, or (on a slow first read) already pending.
  if (ActiveSession().conn.pending.find("200 c") == std::string::npos) {
    ASSERT_TRUE(plat::sock_readable(s, 10000));
  }
  FlushControlConnection(ActiveSession());
  EXPECT_FALSE(ActiveSession().conn.has_pending);
  ASSERT_EQ(plat::sock_send(s, "NOOP\r\n", 6), 6);
  EXPECT_EQ(ReadReplyLine(ActiveSession()).code, 200);
  EXPECT_EQ(ActiveSession().conn.reply_line, "200 d");
}

}  // namespace
}  // namespace ftptest
