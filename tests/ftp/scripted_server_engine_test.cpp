// The scripted FTP server itself: a command its script does not expect is refused at once and
// fails the test, so no test waits out a time-out for a reply the script never had.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/program.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"

namespace ftptest {
namespace {

class ScriptedServer : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Long enough that a reply that never came would fail the test by its time-out alone.
    g_program.profile.timeout = 5;
  }
  void TearDown() override {
    ActiveSession().conn.ctrl_skt = CloseSocket(ActiveSession().conn.ctrl_skt);
    ProgramTest::TearDown();
  }
  static void Open(ScriptedFtpServer& server) {
    server.Start();
    ASSERT_NE(ConnectActive(server.host(), server.port(), "tcp"), kNoSocket);
    ASSERT_EQ(ReadWholeReply(ActiveSession()).reply_class, 2);
    ActiveSession().conn.connected = 1;
  }
  ScriptedHostScope host_;  // runs the blocking-call timer
};

TEST_F(ScriptedServer, ACommandAfterTheScriptIsRefusedAtOnceAndFailsTheTest) {
  ScriptedFtpServer server;
  server.Reply("220 hi").Expect("USER joe").Reply("230 in");
  ASSERT_NO_FATAL_FAILURE(Open(server));
  EXPECT_EQ(SendCommandReply(ActiveSession(), "USER joe").reply_class, 2);
  const FtpReply feat = SendCommandReply(ActiveSession(), "FEAT");
  EXPECT_EQ(feat.text, "500 not in the script");
  EXPECT_FALSE(ActiveSession().conn.aborted) << "the reply came, no time-out ended the wait";
  // Every later command is refused the same way and recorded.
  EXPECT_EQ(SendCommandReply(ActiveSession(), "NOOP").code, 500);
  EXPECT_EQ(server.received(), (std::vector<std::string>{"USER joe", "FEAT", "NOOP"}));
  EXPECT_NONFATAL_FAILURE(server.Stop(), "unexpected \"FEAT\" after the end of the script");
  // Reported once: the destructor's Stop adds nothing.
}

TEST_F(ScriptedServer, AnotherCommandThanTheExpectedOneEndsTheScript) {
  ScriptedFtpServer server;
  server.Reply("220 hi").Expect("PWD").Reply("257 \"/\"").Expect("NOOP").Reply("200 never sent");
  ASSERT_NO_FATAL_FAILURE(Open(server));
  EXPECT_EQ(SendCommandReply(ActiveSession(), "CWD pub").text, "500 not in the script");
  // The rest of the script does not run: NOOP is refused too.
  EXPECT_EQ(SendCommandReply(ActiveSession(), "NOOP").text, "500 not in the script");
  EXPECT_NONFATAL_FAILURE(server.Stop(), "expected \"PWD\", got \"CWD pub\"");
}

// QUIT after the end needs no step: it is how every session ends.
TEST_F(ScriptedServer, AScriptThatRanToItsEndReportsNothingAndTakesQuit) {
  ScriptedFtpServer server;
  server.Reply("220 hi").Expect("NOOP").Reply("200 ok");
  ASSERT_NO_FATAL_FAILURE(Open(server));
  EXPECT_EQ(SendCommandReply(ActiveSession(), "NOOP").text, "200 ok");
  EXPECT_TRUE(server.WaitDone(5000));
  EXPECT_EQ(SendCommandReply(ActiveSession(), "QUIT").text, "221 Goodbye");
  server.Stop();
  EXPECT_EQ(server.failure(), "");
}

// ABOR comes after the Telnet interrupt and synch, whatever of them the server reads inline.
TEST_F(ScriptedServer, ExpectAbortTakesAborAfterTelnetCommandsOnly) {
  const struct {
    const char* line;
    bool taken;
  } rows[] = {
      {"ABOR", true},
      {"\xFF\xF4\xFF\xF2"
       "ABOR",
       true},
      {"\xFF\xF4\xF2"
       "ABOR",
       true},
      {"\xFF\xF4\xF2"
       "ABORT",
       false},
      {"NOOP", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.line)));
    ResetProgram();
    g_program.profile.timeout = 5;
    ScriptedFtpServer server;
    server.Reply("220 hi").ExpectAbort().Reply("226 ABOR done");
    ASSERT_NO_FATAL_FAILURE(Open(server));
    const FtpReply reply = SendCommandReply(ActiveSession(), row.line);
    EXPECT_EQ(reply.code, row.taken ? 226 : 500);
    if (row.taken) {
      server.Stop();
      EXPECT_EQ(server.failure(), "");
    } else {
      EXPECT_NONFATAL_FAILURE(server.Stop(), "expected ABOR, got");
    }
    ActiveSession().conn.ctrl_skt = CloseSocket(ActiveSession().conn.ctrl_skt);
  }
}

}  // namespace
}  // namespace ftptest
