// Logon and the control channel against a scripted server, with the engine alone: every prompt,
// the title, the logon notice and the blocking-call timer go to the scripted host.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/clock.h"
#include "platform/net/ini.h"
#include "platform/net/stop.h"
#include "support/manual_clock.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"

namespace ftptest {
namespace {

// Drives the engine's logon and command calls over a loopback connection, with a scripted FTP
// server at one end and a scripted host standing in for the user and the event loop at the other.
// Each test queues the server's steps, and any prompt answers, before the logon, then reads back
// what the host recorded: prompts, title, status lines, timer starts and pumps. The profile and
// the log are shared through g_program, so SetUp resets it before filling in the profile. The
// server has to be running before its port can go into the profile.
constexpr int kHelpPassword = 80;
constexpr int kHelpAccount = 85;

class LogonHost : public ::testing::Test {
 protected:
  static FtpSession& Session() { return ActiveSession(); }
  void SetUp() override {
    ResetProgram();
    g_program.profile = SessionProfile{};
    g_program.UseIniFile((testdirs::NewDir("logon-host") / "KORVEL.INI").string());
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.profile.name = "test";
    g_program.profile.host = "127.0.0.1";
    g_program.profile.user = "joe";
    g_program.profile.timeout = 20;
  }
  void TearDown() override {
    Session().conn.ctrl_skt = CloseSocket(Session().conn.ctrl_skt);
    server_.Stop();
  }
  Socket LogonTo() {
    server_.Start();
    g_program.profile.port = server_.port();
    Socket s = LogonSocket(WithProgramConfig(Session()));
    Session().conn.ctrl_skt = s;
    return s;
  }
  ScriptedFtpServer server_;
  ScriptedHostScope host_;
};

TEST_F(LogonHost, AMissingPasswordIsAskedForHiddenUntilOneIsTyped) {
  server_.Reply("220 hi").Expect("USER joe").Reply("331 pw").Expect("PASS typed").Reply("230 in");
  server_.Expect("FEAT").Reply("500 FEAT not understood");
  host_->QueueText("");  // an empty answer asks again
  host_->QueueText("typed");
  ASSERT_NE(LogonTo(), kNoSocket);
  ASSERT_EQ(host_->asked.size(), 2u);
  for (const TextRequest& r : host_->asked) {
    EXPECT_TRUE(r.password);
    EXPECT_EQ(r.help_topic, kHelpPassword);
    EXPECT_EQ(r.prompt, "Need a password:");
    EXPECT_EQ(r.initial, "");
  }
  EXPECT_EQ(host_->title, "KORVEL 127.0.0.1");
  EXPECT_EQ(host_->logons, 1);
  EXPECT_EQ(host_->unexpected, 0);
  EXPECT_EQ(Session().conn.connected, 1);
}

TEST_F(LogonHost, ACancelledPromptFailsTheLogonWithoutATitle) {
  server_.Reply("220 hi").Expect("USER joe").Reply("331 pw");
  // nullopt is a cancelled prompt. It ends the logon after one request, where an empty text would
  // have asked again.
  host_->QueueText(std::nullopt);
  EXPECT_EQ(LogonTo(), kNoSocket);
  EXPECT_EQ(host_->asked.size(), 1u);
  EXPECT_EQ(host_->title, "");
  EXPECT_EQ(host_->logons, 0);
  EXPECT_EQ(Session().conn.connected, 0);
  // The status lines show the two newest lines of the log.
  ASSERT_FALSE(g_program.log.full);
  // next is the slot after the newest line, so next - 1 and next - 2 are the two newest. That
  // holds only while the log has not wrapped and has at least two lines.
  ASSERT_GE(g_program.log.next, 2);
  EXPECT_EQ(host_->status_lines[1], g_program.log.lines[g_program.log.next - 1]);
  EXPECT_EQ(host_->status_lines[0], g_program.log.lines[g_program.log.next - 2]);
  bool said = false;
  for (const std::string& l : g_program.log.lines) said = said || l == "logon failure, so quitting";
  EXPECT_TRUE(said);
}

TEST_F(LogonHost, An332AsksForTheAccountInTheClear) {
  server_.Reply("220 hi")
      .Expect("USER joe")
      .Reply("331 pw")
      .Expect("PASS pw")
      .Reply("332 need account")
      .Expect("ACCT a2")
      .Reply("230 in")
      .Expect("FEAT")
      .Reply("500 FEAT not understood");
  g_program.profile.password = "pw";
  host_->QueueText("a2");
  ASSERT_NE(LogonTo(), kNoSocket);
  ASSERT_EQ(host_->asked.size(), 1u);
  EXPECT_FALSE(host_->asked[0].password);
  EXPECT_EQ(host_->asked[0].help_topic, kHelpAccount);
  EXPECT_EQ(host_->asked[0].prompt, "Need an account:");
}

// The timer runs inside the reply's waits and ends with it: a pause in the middle of a reply
// longer than the time-out (on the test's clock) is ended by it; a reply that comes is not.
TEST_F(LogonHost, RepliesRunTheBlockingCallTimerInTheirWaits) {
  ManualClock clock;
  server_.UseClock(clock);
  server_.Reply("220 hi")
      .Expect("USER joe")
      .Reply("230 in")
      .Expect("FEAT")
      .Reply("500 FEAT not understood")
      .Expect("NOOP")
      .Send("200-first\r\n200-second\r\n")
      .Pause(50)
      .Send("200 last\r\n")
      .Expect("NOOP")
      .Send("200-first\r\n")
      .Pause(12000);
  ASSERT_NE(LogonTo(), kNoSocket);
  EXPECT_FALSE(plat::wait_timer_armed()) << "the timer outlived the logon";
  EXPECT_EQ(SendCommandReply(Session(), "NOOP").reply_class, 2);
  EXPECT_EQ(Session().conn.reply_code, 200);
  EXPECT_FALSE(plat::wait_timer_armed()) << "the timer outlived the reply";
  const auto timer_cancelled = [] {
    for (const std::string& line : g_program.log.lines)
      if (line == "Timer cancelled blocking call") return true;
    return false;
  };
  EXPECT_FALSE(timer_cancelled());
  g_program.profile.timeout = 5;  // one tick
  WithProgramConfig(Session());
  const FtpReply cut = SendCommandReply(Session(), "NOOP");
  EXPECT_EQ(cut.failure.kind(), ResultKind::kTimedOut) << cut.failure.Message();
  EXPECT_FALSE(plat::wait_timer_armed()) << "the timer outlived the reply";
}

TEST_F(LogonHost, RetriesTryAgainUntilOneSucceedsOrTheyRunOut) {
  server_.Reply("421 busy")
      .NextConnection()
      .Reply("421 still busy")
      .NextConnection()
      .Reply("220 hi")
      .Expect("USER joe")
      .Reply("230 in")
      .Expect("FEAT")
      .Reply("500 FEAT not understood");
  server_.Start();
  g_program.profile.port = server_.port();
  g_program.profile.retries = 2;
  const Result logged_on = LogonWithRetries(WithProgramConfig(Session()));
  EXPECT_TRUE(logged_on.ok()) << logged_on.Message();
  EXPECT_EQ(logged_on.reply_code(), 230);
  EXPECT_EQ(server_.connections(), 3);
  EXPECT_EQ(Session().retries_left, 0);
  EXPECT_EQ(g_program.profile.retries, 2) << "the profile is not counted down";
}

// A retry count that a settings file stored beyond the dialog's 20 (65535, read back as -1 in
// the 16-bit field) gives 20 retries, and a count below 0 none: never a count that runs down
// through 65,536 logons.
TEST_F(LogonHost, RetriesOutOfRangeStopAtTwentyOrNone) {
  struct Case {
    const char* what;
    const char* stored;  // RETRIES in the profile's section; nullptr: set in memory
    int in_memory;       // the count when not stored
    int connections;     // logons tried in all
  } cases[] = {
      {"stored 65535", "65535", 0, 21},
      {"stored 25", "25", 0, 21},
      {"stored 2", "2", 0, 3},
      {"below 0 in memory", nullptr, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedFtpServer server;
    for (int i = 0; i < 30; ++i) server.Reply("421 busy").NextConnection();
    server.Start();
    if (c.stored) {
      plat::ini_write_string(g_program.settings.ini_path, "test", "HOST",
                             std::string_view("127.0.0.1"));
      plat::ini_write_string(g_program.settings.ini_path, "test", "UID", std::string_view("joe"));
      plat::ini_write_string(g_program.settings.ini_path, "test", "RETRIES",
                             std::string_view(c.stored));
      LoadProfile(g_program.store, g_program.profile, g_program.settings);
    } else {
      g_program.profile.retries = static_cast<std::int16_t>(c.in_memory);
    }
    g_program.profile.port = server.port();
    // A run past 30 tries finds no server left to refuse it: a fault ends the test too.
    const Result logged_on = LogonWithRetries(WithProgramConfig(Session()));
    EXPECT_EQ(logged_on.kind(), ResultKind::kServerReply) << logged_on.Message();
    EXPECT_EQ(server.connections(), c.connections);
    server.Stop();
  }
}

TEST_F(LogonHost, ACancelBetweenTriesEndsTheRetries) {
  server_.Reply("421 busy").NextConnection().Reply("421 busy");
  server_.Start();
  g_program.profile.port = server_.port();
  g_program.profile.retries = 5;
  // The user presses Cancel on seeing the refusal, before the next try: from another thread, as
  // a connection's Cancel comes.
  std::stop_source stop;
  const plat::ScopedStopToken scope(stop.get_token());
  host_->on_status_line = [&stop](std::string_view line) {
    if (line.rfind("421 ", 0) == 0) std::thread([&stop] { stop.request_stop(); }).join();
  };
  const Result logged_on = LogonWithRetries(WithProgramConfig(Session()));
  host_->on_status_line = nullptr;
  EXPECT_EQ(logged_on.kind(), ResultKind::kServerReply);  // the greeting's refusal
  EXPECT_EQ(logged_on.reply_code(), 421);
  EXPECT_EQ(server_.connections(), 1);
  EXPECT_EQ(Session().retries_left, 4);
}

// A password prompt the user cancels ends the logon and its retries: the same question would
// only come again.
TEST_F(LogonHost, ACancelledPasswordPromptEndsTheRetries) {
  server_.Reply("220 hi").Expect("USER joe").Reply("331 pw").NextConnection().Reply("220 hi");
  server_.Start();
  g_program.profile.port = server_.port();
  g_program.profile.password.clear();
  g_program.profile.retries = 3;
  host_->QueueText(std::nullopt);
  const Result logged_on = LogonWithRetries(WithProgramConfig(Session()));
  EXPECT_EQ(logged_on.kind(), ResultKind::kCancelled) << logged_on.Message();
  EXPECT_EQ(server_.connections(), 1);
  EXPECT_EQ(host_->asked.size(), 1u);
}

// The time-out is whole ticks of 5 s: 12 s gives two. Time passes on the test's clock, a second
// for each slice the client waits once the server has gone silent after USER.
TEST_F(LogonHost, ASilentServerIsGivenUpOnByTheBlockingCallTimer) {
  server_.Reply("220 hi").Expect("USER joe").Stall();
  g_program.profile.timeout = 12;
  ManualClock clock;
  clock.SetIdleStep(std::chrono::seconds(1), [this] { return !server_.received().empty(); });
  EXPECT_EQ(LogonTo(), kNoSocket);
  EXPECT_EQ(clock.Elapsed(), std::chrono::seconds(10));
  EXPECT_TRUE(std::find(g_program.log.lines.begin(), g_program.log.lines.end(),
                        "Timer cancelled blocking call") != g_program.log.lines.end());
  EXPECT_EQ(Session().conn.busy, 0);
}

TEST_F(LogonHost, ADirectoryThatWantsAnAccountAsksWithTheStoredOneShown) {
  server_.Reply("220 hi")
      .Expect("USER joe")
      .Reply("230 in")
      .Expect("FEAT")
      .Reply("500 FEAT not understood")
      .Expect("CWD secret")
      .Reply("332 account please")
      .Expect("ACCT typed")
      .Reply("250 ok");
  g_program.profile.account = "stored";
  ASSERT_NE(LogonTo(), kNoSocket);
  host_->QueueText("typed");
  EXPECT_TRUE(ChangeRemoteDir(Session(), "secret").ok());
  ASSERT_EQ(host_->asked.size(), 1u);
  EXPECT_EQ(host_->asked[0].initial, "stored");
  EXPECT_TRUE(host_->asked[0].password);
  EXPECT_EQ(host_->asked[0].prompt, "Password required:");
  EXPECT_TRUE(server_.WaitDone(5000)) << server_.failure();
  // What was typed is the session's (shown at its next prompt), not the profile's.
  EXPECT_EQ(Session().typed_account, "typed");
  EXPECT_EQ(Session().config().profile.account, "stored");
  EXPECT_EQ(g_program.profile.account, "stored");
}

}  // namespace
}  // namespace ftptest
