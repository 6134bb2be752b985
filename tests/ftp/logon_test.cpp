// Logon against a scripted server: the greeting loop, USER / PASS / ACCT with prompts, the four
// firewall sequences and every failure line.
#include <chrono>
#include <optional>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/ui/input_dialogs.h"
#include "platform/net/ini.h"
#include "platform/qt/dialog.h"
#include "support/ftp_test_fixture.h"
#include "support/manual_clock.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"

namespace ftptest {
namespace {

// Kept below 0 because 0 is itself a firewall type in the table. The tests compare with it before
// they write any settings: with this value the profile points straight at the scripted server and
// use_firewall is left alone.
constexpr int kNone = -1;  // no firewall

// One step of the dialogue after the greeting. The tests chain each one as
// Expect(command).Reply(reply), so the order in the vector is the order in which the client has to
// send its commands.
struct Exchange {
  std::string command;  // expected from the client
  std::string reply;    // server's answer (several lines separated by CR LF allowed)
};

// The prompts of a row are queued before the logon and compared with the dialogs seen after it, so
// a row lists exactly the prompts that appear, in order. A confirmed "" differs from nullopt: the
// empty password brings the same prompt up again, while a cancel ends the logon.
struct Prompt {
  std::string dialog;                // "DLG_INPUT" or "DLG_INPUT_PASSWORD"
  std::optional<std::string> entry;  // confirmed with this text; nullopt = cancelled
};

// One logon scenario. The script leaves out the closing FEAT, which the test adds itself when
// success is true. The rows are filled by position, so one that sets stored_firewall_password must
// also spell out the fields before it, as in "", "pw", "", "fwsecret".
struct Row {
  const char* name;
  int firewall;  // kNone or the FIRETYPE
  std::string greeting;
  std::vector<Exchange> script;
  std::vector<Prompt> prompts;
  bool success;
  std::string line;  // a line the log must hold ("" = none)
  // The default matches the "PASS pw" steps of the scripts. A row sets "" to have the password
  // asked for in a dialog.
  std::string password = "pw";
  // When this is empty, a server that wants an account leads to the DLG_INPUT prompt; otherwise
  // the value goes out with ACCT and no dialog appears.
  std::string account;
  // Written to the settings only when not empty. Without it, a 331 to the firewall's USER brings
  // up the password prompt, which the row then has to answer.
  std::string stored_firewall_password;
};

// Rows leave the trailing fields at their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const Row kRows[] = {
    {"user and password",
     kNone,
     "220 hi",
     {{"USER joe", "331 pw please"}, {"PASS pw", "230 in"}},
     {},
     true,
     ""},
    {"USER answered with 230 needs no PASS",
     kNone,
     "220 hi",
     {{"USER joe", "230 in"}},
     {},
     true,
     ""},
    {"class-1 lines before the greeting",
     kNone,
     "120 wait a moment\r\n220 ready",
     {{"USER joe", "230 in"}},
     {},
     true,
     "120 wait a moment"},
    {"greeting 421", kNone, "421 too many users", {}, {}, false, "connection failed"},
    {"greeting of another class",
     kNone,
     "500 go away",
     {},
     {},
     false,
     "unk open msg \"500 go away\" 500"},
    {"missing password asked again after an empty answer",
     kNone,
     "220 hi",
     {{"USER joe", "331 pw"}, {"PASS typed", "230 in"}},
     {{"DLG_INPUT_PASSWORD", ""}, {"DLG_INPUT_PASSWORD", "typed"}},
     true,
     "",
     ""},
    {"password prompt cancelled",
     kNone,
     "220 hi",
     {{"USER joe", "331 pw"}},
     {{"DLG_INPUT_PASSWORD", std::nullopt}},
     false,
     "logon failure, so quitting",
     ""},
    {"230 mentioning ACCOUNT asks for one and succeeds whatever ACCT says",
     kNone,
     "220 hi",
     {{"USER joe", "331 pw"}, {"PASS pw", "230 ACCOUNT recommended"}, {"ACCT a1", "500 what"}},
     {{"DLG_INPUT", "a1"}},
     true,
     ""},
    {"332 after PASS: account prompt and ACCT",
     kNone,
     "220 hi",
     {{"USER joe", "331 pw"}, {"PASS pw", "332 need account"}, {"ACCT a2", "230 in"}},
     {{"DLG_INPUT", "a2"}},
     true,
     ""},
    {"account on file is used without a prompt",
     kNone,
     "220 hi",
     {{"USER joe", "331 pw"}, {"PASS pw", "332 need account"}, {"ACCT known", "230 in"}},
     {},
     true,
     "",
     "pw",
     "known"},
    {"password refused",
     kNone,
     "220 hi",
     {{"USER joe", "331 pw"}, {"PASS pw", "530 no"}},
     {},
     false,
     "logon failure, so quitting"},
    {"firewall type 0: SITE answered 421 still continues",
     0,
     "220 proxy",
     {{"USER fwuser", "331 fw pw"},
      {"PASS fwpw", "230 fw ok"},
      {"SITE final.example", "421 hmm"},
      {"USER joe", "331 pw"},
      {"PASS pw", "230 in"}},
     {{"DLG_INPUT_PASSWORD", "fwpw"}},
     true,
     ""},
    {"firewall type 0: SITE refused",
     0,
     "220 proxy",
     {{"USER fwuser", "230 fw ok"}, {"SITE final.example", "550 unknown host"}},
     {},
     false,
     "Connect to final destination failed, so quitting"},
    {"firewall type 1: 230 to USER user@host fails",
     1,
     "220 proxy",
     {{"USER fwuser", "230 fw ok"}, {"USER joe@final.example", "230 in"}},
     {},
     false,
     "Connect to final destination failed, so quitting"},
    {"firewall type 1: 331 to USER user@host goes on with PASS",
     1,
     "220 proxy",
     {{"USER fwuser", "230 fw ok"}, {"USER joe@final.example", "331 pw"}, {"PASS pw", "230 in"}},
     {},
     true,
     ""},
    {"firewall type 1 with the stored firewall password",
     1,
     "220 proxy",
     {{"USER fwuser", "331 fw pw"},
      {"PASS fwsecret", "230 fw ok"},
      {"USER joe@final.example", "331 pw"},
      {"PASS pw", "230 in"}},
     {},
     true,
     "",
     "pw",
     "",
     "fwsecret"},
    {"firewall user refused",
     1,
     "220 proxy",
     {{"USER fwuser", "530 no"}},
     {},
     false,
     "Firewall logon failure, so quitting"},
    {"firewall password refused",
     0,
     "220 proxy",
     {{"USER fwuser", "331 fw pw"}, {"PASS fwpw", "530 no"}},
     {{"DLG_INPUT_PASSWORD", "fwpw"}},
     false,
     "Firewall logon failure, so quitting"},
    {"firewall type 2: 230 logs on without a password",
     2,
     "220 proxy",
     {{"USER joe@final.example", "230 in"}},
     {},
     true,
     ""},
    {"firewall type 2: 331 goes on with PASS",
     2,
     "220 proxy",
     {{"USER joe@final.example", "331 pw"}, {"PASS pw", "230 in"}},
     {},
     true,
     ""},
    {"firewall type 2: refused",
     2,
     "220 proxy",
     {{"USER joe@final.example", "530 no"}},
     {},
     false,
     "Connect to final destination failed, so quitting"},
    {"firewall type 3: OPEN then USER and PASS",
     3,
     "220 proxy",
     {{"OPEN final.example", "220 connected"}, {"USER joe", "331 pw"}, {"PASS pw", "230 in"}},
     {},
     true,
     ""},
    {"firewall type 3: OPEN refused",
     3,
     "220 proxy",
     {{"OPEN final.example", "500 no"}},
     {},
     false,
     "Connect to final destination failed, so quitting"},
    {"a firewall type above 3 goes to USER directly",
     7,
     "220 proxy",
     {{"USER joe", "230 in"}},
     {},
     true,
     ""},
};
#pragma GCC diagnostic pop

// googletest finds this by argument-dependent lookup and prints the row's name in a failure;
// without it the parameter would show as a dump of bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Uses WithParamInterface because FtpTest already is a googletest fixture; TestWithParam would
// bring in ::testing::Test a second time.
class LogonTest : public FtpTest, public ::testing::WithParamInterface<Row> {};

// Runs one row from end to end: script the server, fill in the profile and the firewall settings,
// queue the dialog answers, then make one blocking logon. The outcome is checked from several
// sides: the returned socket, the session flags, the log, the dialogs shown and the commands the
// server received.
TEST_P(LogonTest, FollowsTheSequence) {
  const Row& r = GetParam();
  ScriptedFtpServer server;
  // Comes before any Expect because in FTP the server speaks first.
  server.Reply(r.greeting);
  for (const auto& e : r.script) server.Expect(e.command).Reply(e.reply);
  // A successful logon goes on to send FEAT, which would otherwise count as a command outside the
  // script. Failing rows leave the step out, so a FEAT sent after a failed logon fails the test.
  if (r.success) server.Expect("FEAT").Reply("502 Command not implemented");
  server.Start();

  g_program.profile.name = "test";
  g_program.profile.user = "joe";
  g_program.profile.password = r.password;
  g_program.profile.account = r.account;
  if (r.firewall == kNone) {
    g_program.profile.host = "127.0.0.1";
    g_program.profile.port = server.port();
  } else {
    g_program.profile.host = "final.example";  // reached by the firewall, never resolved here
    g_program.profile.port = 2121;
    g_program.profile.use_firewall = 1;
    // The firewall's address, user and type are read from the settings file, not from the profile,
    // so they must be written before LogonSocket runs. The profile only switches the firewall on
    // and names the final host.
    const std::string& ini = g_program.settings.ini_path;
    plat::ini_write_string(ini, kFirewallSection, "HOST", "127.0.0.1");
    plat::ini_write_string(ini, kFirewallSection, "UID", "fwuser");
    plat::ini_write_int(ini, kFirewallSection, "PORT", server.port());
    plat::ini_write_int(ini, kFirewallSection, "FIRETYPE", r.firewall);
    // With no stored password the PWD key is not written at all. EncodePassword gets the same name
    // as the UID above; keep the two in step when changing either.
    if (!r.stored_firewall_password.empty())
      plat::ini_write_string(ini, kFirewallSection, "PWD",
                             EncodePassword("fwuser", r.stored_firewall_password));
  }
  // Has to come before the logon: LogonSocket returns only once the whole sequence is over, so its
  // dialogs can only take answers that are already waiting.
  for (const auto& p : r.prompts) AnswerPrompt(p.dialog, p.entry);

  Socket s = LogonSocket(WithProgramConfig());
  ActiveSession().conn.ctrl_skt = s;
  EXPECT_EQ(s != kNoSocket, r.success) << LogText();
  EXPECT_EQ(ActiveSession().conn.connected, r.success ? 1 : 0);
  // Must be back at 0 on the failing paths too, not just after a successful logon.
  EXPECT_EQ(ActiveSession().conn.busy, 0);
  if (!r.line.empty()) {
    EXPECT_TRUE(LogHas(r.line)) << r.line << "\n" << LogText();
  }
  // Shows that each queued answer was used up. The comparison with script_seen below adds the
  // other half: no dialog beyond the listed ones, and the right order.
  EXPECT_EQ(plat::script_pending(), 0u) << "prompts not shown";
  std::vector<std::string> dialogs;
  for (const auto& p : r.prompts) dialogs.push_back(p.dialog);
  EXPECT_EQ(plat::script_seen(), dialogs);
  // Holds for the rows with a cancelled prompt or a refused password as well, so the buffer has to
  // be emptied whatever the outcome.
  EXPECT_TRUE(input_text.empty()) << "a typed secret stayed in the shared buffer";
  if (r.firewall != kNone) {
    // The logon went to the firewall's port (the server above); the profile keeps its own.
    EXPECT_EQ(g_program.profile.port, 2121);
  }
  // On failure the caller gets kNoSocket and has nothing left to close, so the logon must close
  // the control connection itself. The log line is the evidence, and it is expected even when the
  // greeting was what failed.
  if (!r.success) {
    EXPECT_TRUE(LogContains("] Socket closed.")) << LogText();
  }
  // Every scripted command came, in order, and nothing after.
  ASSERT_TRUE(server.WaitDone(3000));
  // Read only after WaitDone has succeeded, which is why that check is an ASSERT: with the script
  // still running, the failure text and the received commands could be incomplete.
  EXPECT_EQ(server.failure(), "");
  std::vector<std::string> want;
  for (const auto& e : r.script) want.push_back(e.command);
  if (r.success) want.push_back("FEAT");  // asked after every logon
  EXPECT_EQ(server.received(), want);
}

// googletest accepts only letters, digits and underscores in a test name and wants each name to be
// unique. "firewall type 2: refused" becomes "firewall_type_2__refused", so two rows whose names
// differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Sequences, LogonTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string n;
                           // The cast in the loop is needed because isalnum is undefined for
                           // negative values, which a plain char can hold.
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

using LogonEdgeTest = FtpTest;

// Shows which server texts can settle the host type during logon. The last two cases have a
// neutral greeting, so their type can only come from the firewall's reply to USER or to OPEN.
TEST_F(LogonEdgeTest, GreetingLinesAndFirewallRepliesGoToTheHostTypeDetection) {
  struct Case {
    const char* name;
    int firewall;
    std::string greeting;
    std::vector<Exchange> script;
    // The type expected to be in force after logon. 6010 doubles as a mark: the loop sets it in
    // the profile beforehand, so a case that expected 6010 from detection could not be written
    // this way.
    int host_type;
  } cases[] = {
      {"a class-1 line before the greeting",
       kNone,
       "120 Spartacus KNET warming up\r\n220 ready",
       {{"USER joe", "230 in"}},
       6029},
      {"the greeting itself", kNone, "220 NetWare v4 server", {{"USER joe", "230 in"}}, 6035},
      // The reply reader offers every greeting line while detecting, firewall or not.
      {"through a firewall: the greeting lines",
       2,
       "220 NetWare v4 proxy",
       {{"USER joe@final.example", "331 pw"}, {"PASS pw", "230 in"}},
       6035},
      {"a chosen host type is kept",
       kNone,
       "220 NetWare v4 server",
       {{"USER joe", "230 in"}},
       6010},
      {"through a firewall: the 230 to USER user@host",
       2,
       "220 proxy",
       {{"USER joe@final.example", "230 Serv-U FTP Server ready"}},
       6033},
      {"through a firewall: the reply to OPEN",
       3,
       "220 proxy",
       {{"OPEN final.example", "220 Serv-U FTP Server"}, {"USER joe", "230 in"}},
       6033},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run inside one test, so the type detected by the previous case would otherwise
    // still be in the session.
    ResetSession();
    ScriptedFtpServer server;
    server.Reply(c.greeting);
    for (const auto& e : c.script) server.Expect(e.command).Reply(e.reply);
    server.Expect("FEAT").Reply("500 FEAT not understood");
    server.Start();
    // Replaced as a whole so that the chosen host type or the firewall switch of an earlier case
    // does not carry over; the case with the chosen type, for one, follows a case that used the
    // firewall.
    g_program.profile = SessionProfile{};
    if (c.host_type == 6010) g_program.profile.host_type = 6010;
    g_program.profile.user = "joe";
    g_program.profile.password = "pw";
    if (c.firewall == kNone) {
      g_program.profile.host = "127.0.0.1";
      g_program.profile.port = server.port();
    } else {
      g_program.profile.host = "final.example";
      g_program.profile.use_firewall = 1;
      // No UID is written because types 2 and 3 send no separate firewall logon: their scripts
      // start with USER user@host or OPEN.
      plat::ini_write_string(g_program.settings.ini_path, kFirewallSection, "HOST", "127.0.0.1");
      plat::ini_write_int(g_program.settings.ini_path, kFirewallSection, "PORT", server.port());
      plat::ini_write_int(g_program.settings.ini_path, kFirewallSection, "FIRETYPE", c.firewall);
    }
    Socket s = LogonSocket(WithProgramConfig());
    ASSERT_NE(s, kNoSocket) << LogText();
    EXPECT_EQ(HostTypeInForce(ActiveSession()), c.host_type);
    // The detected type belongs to the session and must not be written back to the profile. After
    // "220 NetWare v4 server" 6035 is in force while the profile still says kAuto; only a type
    // chosen beforehand stays there as a number.
    EXPECT_EQ(g_program.profile.host_type, c.host_type == 6010 ? 6010 : host::kAuto);
    // Detection has to end with the logon, so that texts of later replies are not taken for host
    // banners.
    EXPECT_EQ(ActiveSession().conn.detecting, 0);
    // Closed by hand because this loop does not store the socket in the session.
    CloseSocket(s);
  }
}

TEST_F(LogonEdgeTest, RefusedConnectionAndAlreadyConnected) {
  g_program.profile.host = "127.0.0.1";
  g_program.profile.port = UnusedLocalPort();
  const Result refused = Logon(WithProgramConfig());
  EXPECT_EQ(refused.kind(), ResultKind::kNetwork);
  // The result and the log word the same failure differently, "cannot connect to" here and "can't
  // connect to" in the log, so a change to one text does not cover the other.
  EXPECT_EQ(refused.Message(), "cannot connect to 127.0.0.1: 連線遭拒");
  EXPECT_TRUE(LogHas("can't connect to 127.0.0.1 - 連線遭拒")) << LogText();
  EXPECT_TRUE(LogHas("Connection to 127.0.0.1 failed")) << LogText();
  EXPECT_EQ(ActiveSession().conn.busy, 0);

  // Starts an empty log so that the second half can compare the whole log with a single line.
  g_program.log = MessageLog{};
  // Set by hand with no server behind it. The profile still names the unused port, so a logon that
  // tried to connect before looking at this flag would give kNetwork and more log lines.
  ActiveSession().conn.connected = 1;
  EXPECT_EQ(Logon(WithProgramConfig()).kind(), ResultKind::kNotStarted);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Already connected!"}));
}

// The initial command holds "%d" and a trailing "%", which would be changed if the text were ever
// used as a format string. The script also fixes its place: after the logon and before FEAT.
TEST_F(LogonEdgeTest, InitialCommandIsSentAsTypedAndRsxNeedsNoProbe) {
  ScriptedFtpServer server;
  server.Reply("220 hi")
      .Expect("USER joe")
      .Reply("230 in")
      .Expect("SITE UMASK %d 100%")
      .Reply("500 eh?")
      .Expect("FEAT")
      .Reply("500 eh?");
  server.Start();
  g_program.profile.host = "127.0.0.1";
  g_program.profile.port = server.port();
  g_program.profile.user = "joe";
  g_program.profile.init_cmd = "SITE UMASK %d 100%";
  g_program.profile.host_type = 6019;
  // Starts as not probed, so the 1 expected below must come from this logon. The script has no
  // step for a probing command, so one would show up in server.failure().
  ActiveSession().caps.probed = 0;
  Socket s = LogonSocket(WithProgramConfig());
  ActiveSession().conn.ctrl_skt = s;
  ASSERT_NE(s, kNoSocket) << LogText();
  EXPECT_EQ(ActiveSession().caps.probed, 1);
  EXPECT_EQ(ActiveSession().caps.can_delete, 1);
  ASSERT_TRUE(server.WaitDone(2000));
  EXPECT_EQ(server.failure(), "");
}

TEST_F(LogonEdgeTest, CancelDuringTheGreetingFailsTheLogon) {
  ScriptedFtpServer server;
  server.Stall();
  server.Start();
  g_program.profile.host = "127.0.0.1";
  g_program.profile.port = server.port();
  // Armed before Logon, because that call blocks until the cancel arrives.
  CancelAfter(300);
  const Result logon = Logon(WithProgramConfig());
  // The log gets the same "connection failed" line as a refused greeting, so only the kind tells a
  // cancel from a refusal.
  EXPECT_EQ(logon.kind(), ResultKind::kCancelled) << logon.Message();
  EXPECT_TRUE(LogHas("connection failed")) << LogText();
  EXPECT_EQ(ActiveSession().conn.busy, 0);
  EXPECT_EQ(ActiveSession().conn.cancelled, 1);
}

// Each of these lines is a complete reply, so each read ends quickly; only one deadline for
// the whole greeting or HELP reply ends the wait.
TEST_F(LogonEdgeTest, EndlessPreliminaryRepliesEndWithinTheTimeOut) {
  // The two cases time different calls: without probe LogonSocket itself meets the endless
  // replies, with probe the logon succeeds and ProbeRemoteHost meets them.
  struct Case {
    const char* name;
    bool probe;        // after logon, the HELP capability scan
    const char* line;  // sent every 200 ms (on the test's clock), for ever
  } cases[] = {
      {"1xx replies before the greeting", false, "120 service ready in a moment\r\n"},
      {"HELP text that never ends", true, "214-MKD RMD DELE\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSession();
    g_program.profile = SessionProfile{};
    g_program.profile.timeout = 5;
    g_program.profile.host = "127.0.0.1";
    g_program.profile.user = "joe";
    // Declared before the server, which uses it, so that it is destroyed after the server.
    ManualClock clock;
    ScriptedFtpServer server;
    server.UseClock(clock);
    if (c.probe)
      server.Reply("220 hi")
          .Expect("USER joe")
          .Reply("230 in")
          .Expect("FEAT")
          .Reply("500 FEAT not understood")
          .ExpectAny()
          .Reply("500 SYST not understood")
          .Expect("HELP");
    // Keeps sending until Send or Sleep reports failure. Capturing c by reference is fine because
    // the cases array outlives the server of each turn.
    server.Then([&c](ScriptedFtpServer::Session& s) {
      while (s.Send(c.line) && s.Sleep(200)) {
      }
      return true;
    });
    server.Start();
    g_program.profile.port = server.port();
    Socket s = LogonSocket(WithProgramConfig());
    if (c.probe) {
      ASSERT_NE(s, kNoSocket) << LogText();
      ActiveSession().conn.ctrl_skt = s;
      ProbeRemoteHost(ActiveSession());
    } else {
      EXPECT_EQ(s, kNoSocket);
      EXPECT_TRUE(LogHas("connection failed")) << LogText();
    }
    EXPECT_GE(clock.Elapsed(), std::chrono::seconds(5));
    // With a time-out of 5 seconds, a deadline started afresh by a later line would run to 10
    // seconds or more. The limit of 9 leaves room for slack and still catches that.
    EXPECT_LT(clock.Elapsed(), std::chrono::seconds(9));
    EXPECT_TRUE(LogHas("Reply not complete within the time-out")) << LogText();
    EXPECT_EQ(ActiveSession().conn.busy, 0);
    // Stores what CloseSocket returns, so that the session does not carry a closed socket into the
    // next case.
    ActiveSession().conn.ctrl_skt = CloseSocket(ActiveSession().conn.ctrl_skt);
    server.Stop();
  }
}

}  // namespace
}  // namespace ftptest
