// Sessions own their connection: two at once keep their sockets and replies apart, a reply
// comes back as a value, one teardown closes a session's sockets, and the program's reset
// starts afresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "platform/net/socket.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"

namespace fs = std::filesystem;

namespace ftptest {
namespace {

// Checks that the connection state belongs to the session and not to the program as a whole. Open
// connects a session to a scripted server and takes in the greeting, after which commands can be
// sent on that session alone. The tests then compare the replies returned as values with the
// record in conn, close sockets through the shared teardown, and reset the whole program.
constexpr int kTcp = 6;

class FtpSessionTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_program.profile.timeout = 10;
  }
  // Connects `session` to `server` and reads the greeting.
  static void Open(FtpSession& session, ScriptedFtpServer& server) {
    // The server has to be started before its port is used. The greeting is read here, or the 220
    // would be taken as the answer to the first command. The asserts only leave this helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    server.Start();
    session.conn.ctrl_skt =
        ConnectTcp(WithProgramConfig(session), "127.0.0.1", server.port(), "tcp");
    ASSERT_NE(session.conn.ctrl_skt, kNoSocket);
    ASSERT_EQ(ReadWholeReply(session).reply_class, 2);
    // Set by hand because no logon is run here.
    session.conn.connected = 1;
  }
};

TEST_F(FtpSessionTest, TwoSessionsKeepTheirOwnConnectionsAndReplies) {
  ScriptedFtpServer one, two;
  one.Reply("220 one").Expect("PWD").Reply("257 \"/one\"").Expect("NOOP").Reply("200 one ok");
  two.Reply("220 two").Expect("PWD").Reply("257 \"/two\"");
  FtpSession a, b;
  ASSERT_NO_FATAL_FAILURE(Open(a, one));
  ASSERT_NO_FATAL_FAILURE(Open(b, two));
  EXPECT_NE(a.conn.ctrl_skt, b.conn.ctrl_skt);

  const ResultOf<std::string> pwd_a = PrintRemoteDir(a);
  const ResultOf<std::string> pwd_b = PrintRemoteDir(b);
  EXPECT_EQ(pwd_a.result.reply_text(), "257 \"/one\"");
  EXPECT_EQ(pwd_b.result.reply_text(), "257 \"/two\"");
  // The value is the bare path from between the quotes, while reply_text() keeps the whole line.
  EXPECT_EQ(pwd_a.value, "/one");
  EXPECT_EQ(pwd_b.value, "/two");
  EXPECT_EQ(SendCommandReply(a, "NOOP").reply_class, 2);
  EXPECT_EQ(a.conn.reply_code, 200);
  EXPECT_EQ(b.conn.reply_code, 257);  // a's command left b's record alone
  EXPECT_EQ(b.conn.reply_line, "257 \"/two\"");
  EXPECT_EQ(g_program.session().conn.ctrl_skt, kNoSocket);  // nor touched the active session

  EXPECT_TRUE(one.WaitDone(2000));
  EXPECT_TRUE(two.WaitDone(2000));
  EXPECT_EQ(one.failure(), "");
  EXPECT_EQ(two.failure(), "");
  // The scripts expect no QUIT, so the sockets are closed without one.
  CloseSessionSockets(a, false);
  CloseSessionSockets(b, false);
}

TEST_F(FtpSessionTest, AReplyComesBackAsAValueAndBusyIsReleasedOnEveryPath) {
  ScriptedFtpServer server;
  // A reply opened by "211-" runs until a line with 211 and a space, so three lines make one reply
  // and its text is the last of them.
  server.Reply("220 hi").Expect("STAT").Reply("211-status").Reply("211-more").Reply("211 end");
  // Send adds no line end, so the connection closes inside an unfinished line; its 200 must not
  // count as a reply.
  server.Expect("NOOP").Send("200 cut sho").Close();
  FtpSession s;
  ASSERT_NO_FATAL_FAILURE(Open(s, server));

  const FtpReply stat = SendCommandReply(s, "STAT");
  EXPECT_EQ(stat.reply_class, 2);
  EXPECT_EQ(stat.code, 211);
  EXPECT_EQ(stat.text, "211 end");
  // A command that is refused before it is sent has no reply at all.
  const FtpReply refused = SendCommandTextReply(s, "DELE a\r\nRMD b");
  EXPECT_EQ(refused.reply_class, 0);
  EXPECT_EQ(refused.code, 0);
  EXPECT_EQ(refused.text, "");
  // The connection lost in the middle of a line: 421, and nothing stays busy.
  const FtpReply lost = SendCommandReply(s, "NOOP");
  EXPECT_EQ(lost.code, 421);
  EXPECT_EQ(lost.reply_class, 4);
  EXPECT_EQ(s.conn.busy, 0);
  EXPECT_TRUE(server.WaitDone(2000));
  EXPECT_EQ(server.failure(), "");
  CloseSessionSockets(s, false);
}

TEST_F(FtpSessionTest, TheTeardownClosesEverySocketAfterAQuitWhenAsked) {
  for (const bool quit : {true, false}) {
    SCOPED_TRACE(quit ? "with QUIT" : "without QUIT");
    ScriptedFtpServer server;
    server.Reply("220 hi");
    if (quit) server.Expect("QUIT").Reply("221 bye");
    FtpSession s;
    ASSERT_NO_FATAL_FAILURE(Open(s, server));
    // These sockets are never connected, yet the teardown must close them and set their fields to
    // kNoSocket like the control socket.
    s.conn.data_skt = plat::sock_create(true, kTcp);
    s.conn.listen_skt = plat::sock_create(true, kTcp);
    ASSERT_NE(s.conn.data_skt, kNoSocket);
    ASSERT_NE(s.conn.listen_skt, kNoSocket);

    CloseSessionSockets(s, quit);
    EXPECT_EQ(s.conn.ctrl_skt, kNoSocket);
    EXPECT_EQ(s.conn.data_skt, kNoSocket);
    EXPECT_EQ(s.conn.listen_skt, kNoSocket);
    EXPECT_EQ(s.conn.connected, 0);
    EXPECT_TRUE(server.WaitDone(2000));
    EXPECT_EQ(server.failure(), "");
    // Without the request for a QUIT the server must have received nothing at all.
    EXPECT_EQ(server.received(),
              quit ? std::vector<std::string>{"QUIT"} : std::vector<std::string>{});
  }
}

TEST_F(FtpSessionTest, TheProgramResetStartsAfreshAndDeletesTheListingFiles) {
  FtpSession& session = g_program.session();
  FindOrAddListingFile(session, "/pub");
  // The name is copied because the reset clears the session's field, and the file must still be
  // looked up afterwards.
  const std::string file = session.listing_file;
  ASSERT_TRUE(fs::exists(file));
  // From here on, values differing from those expected after the reset are set, so that a field
  // left alone would show up.
  session.conn.connected = 1;
  session.firewall_password = "typed";
  g_program.settings.verbose = 0;
  g_program.profile.host = "example.org";
  g_program.shown_mode = 'A';
  LogLine("a line");

  ResetProgram();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(g_program.session().listing_cache.slots.empty());
  EXPECT_EQ(g_program.session().listing_file, "");
  EXPECT_EQ(g_program.session().conn.connected, 0);
  EXPECT_EQ(g_program.session().firewall_password, "");
  // Compared with newly built settings, so the test still holds if the default changes.
  EXPECT_EQ(g_program.settings.verbose, ProgramSettings{}.verbose);
  EXPECT_EQ(g_program.profile.host, "");
  EXPECT_EQ(g_program.shown_mode, 'I');
  EXPECT_EQ(g_program.log.next, 0);
}

}  // namespace
}  // namespace ftptest
