// The small command set against a scripted server: fallbacks, CDUP, the VMS form, the account
// prompt on class 3, rename and typed commands, and what each comes to.
#include <functional>
#include <optional>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "gui/resources/input_dialog_templates.h"
#include "gui/ui/input_dialogs.h"
#include "platform/qt/dialog.h"
#include "support/ftp_test_fixture.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"

namespace ftptest {
namespace {

struct Exchange {
  std::string command;
  std::string reply;
};

// Rows are filled by position, so one that changes use_cdup must also spell out host_type before
// it. The script may not be empty, since the test reads its last reply.
struct Row {
  const char* name;
  std::function<Result(FtpSession&)> call;
  std::vector<Exchange> script;
  int cls;  // 2: done, else the class of the refusal (the last reply's)
  // With 6012 a plain name such as logs is first sent as CWD [.logs], while a name already in
  // brackets goes out untouched.
  int host_type = host::kAuto;
  int use_cdup = 1;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row; a
// failing case is then printed by its name.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// Script order is the order expected on the wire, and the last reply decides the outcome. A 500 to
// CWD, PWD, PASV, MKD or RMD leads to the X form of the command, while a 550 to CWD pub or MKD is
// final; for CDUP a 502 is enough to go on with CWD. A new row needs a name that stays unique once
// its punctuation is turned into underscores.
const Row kRows[] = {
    {"CDUP for ..",
     [](FtpSession& s) { return ChangeRemoteDir(s, ".."); },
     {{"CDUP", "250 ok"}},
     2},
    {"CDUP refused goes on with CWD ..",
     [](FtpSession& s) { return ChangeRemoteDir(s, ".."); },
     {{"CDUP", "502 not implemented"}, {"CWD ..", "250 ok"}},
     2},
    {"without the CDUP capability CWD .. at once",
     [](FtpSession& s) { return ChangeRemoteDir(s, ".."); },
     {{"CWD ..", "250 ok"}},
     2,
     host::kAuto,
     0},
    {"CWD 500 falls back to XCWD",
     [](FtpSession& s) { return ChangeRemoteDir(s, "pub"); },
     {{"CWD pub", "500 unknown"}, {"XCWD pub", "250 ok"}},
     2},
    {"CWD 550 has no fallback",
     [](FtpSession& s) { return ChangeRemoteDir(s, "nope"); },
     {{"CWD nope", "550 no such"}},
     5},
    {"VMS subdirectory form first",
     [](FtpSession& s) { return ChangeRemoteDir(s, "logs"); },
     {{"CWD [.logs]", "250 ok"}},
     2,
     6012},
    {"VMS form refused falls back to plain CWD",
     [](FtpSession& s) { return ChangeRemoteDir(s, "logs"); },
     {{"CWD [.logs]", "550 bad syntax"}, {"CWD logs", "250 ok"}},
     2,
     6012},
    {"VMS bracket text goes as plain CWD",
     [](FtpSession& s) { return ChangeRemoteDir(s, "[USER.LOGS]"); },
     {{"CWD [USER.LOGS]", "250 ok"}},
     2,
     6012},
    {"PWD 500 falls back to XPWD",
     [](FtpSession& s) { return PrintRemoteDir(s).result; },
     {{"PWD", "500 what"}, {"XPWD", "257 \"/home\""}},
     2},
    {"PASV 500 falls back to XPSV",
     [](FtpSession& s) { return FromReply(EnterPassiveMode(s)); },
     {{"PASV", "500 what"}, {"XPSV", "227 Entering Passive Mode (127,0,0,1,4,1)"}},
     2},
    {"MKD 500 falls back to XMKD",
     [](FtpSession& s) { return MakeRemoteDir(s, "new"); },
     {{"MKD new", "500 what"}, {"XMKD new", "257 made"}},
     2},
    {"MKD 550 has no fallback",
     [](FtpSession& s) { return MakeRemoteDir(s, "new"); },
     {{"MKD new", "550 denied"}},
     5},
    {"RMD 500 falls back to XRMD",
     [](FtpSession& s) { return RemoveRemoteDir(s, "old"); },
     {{"RMD old", "500 what"}, {"XRMD old", "250 gone"}},
     2},
    {"DELE",
     [](FtpSession& s) { return DeleteRemoteFile(s, "a b.txt"); },
     {{"DELE a b.txt", "250 ok"}},
     2},
    {"typed command with % goes unchanged",
     [](FtpSession& s) { return SendQuote(s, "SITE CHMOD 100% x"); },
     {{"SITE CHMOD 100% x", "200 ok"}},
     2},
    {"lower-case list is a plain command",
     [](FtpSession& s) { return SendQuote(s, "list -l"); },
     {{"list -l", "425 no data connection"}},
     4},
    {"a typed command answered with 331 is the server's to go on with",
     [](FtpSession& s) { return SendQuote(s, "USER other"); },
     {{"USER other", "331 password please"}},
     2},
    {"RNFR then RNTO",
     [](FtpSession& s) { return RenameRemoteFile(s, "old 100%", "new"); },
     {{"RNFR old 100%", "350 ready"}, {"RNTO new", "250 renamed"}},
     2},
    {"RNFR refused: no RNTO",
     [](FtpSession& s) { return RenameRemoteFile(s, "gone", "new"); },
     {{"RNFR gone", "550 no such file"}},
     5},
    {"RNTO refused",
     [](FtpSession& s) { return RenameRemoteFile(s, "a", "b"); },
     {{"RNFR a", "350 ready"}, {"RNTO b", "553 not allowed"}},
     5},
};
#pragma GCC diagnostic pop

class FtpCommandsTest : public FtpTest, public ::testing::WithParamInterface<Row> {};

TEST_P(FtpCommandsTest, SendsTheCommandsAndReturnsTheServersAnswer) {
  const Row& r = GetParam();
  ScriptedFtpServer server;
  // The whole script is queued before Start, so the server knows its part when the client
  // connects.
  for (const auto& e : r.script) server.Expect(e.command).Reply(e.reply);
  server.Start();
  Socket s = ConnectActive("127.0.0.1", server.port(), "tcp");
  ASSERT_NE(s, kNoSocket);
  ActiveSession().conn.ctrl_skt = s;
  // The host type and the CDUP capability steer which command goes first, so both are set before
  // the row's call runs.
  g_program.profile.host_type = static_cast<std::int16_t>(r.host_type);
  ActiveSession().caps.use_cdup = static_cast<std::int16_t>(r.use_cdup);
  const Result got = r.call(WithProgramConfig());
  // Only 2 is told apart here: classes 4 and 5 both mean kServerReply, and the reply code below
  // separates 425 from 550. The typed USER row has class 2 although its reply is 331, because
  // SendQuote counts that as done.
  EXPECT_EQ(got.kind(), r.cls == 2 ? ResultKind::kOk : ResultKind::kServerReply)
      << got.Message() << "\n"
      << LogText();
  // The last reply is the one the result keeps.
  const std::string& last = r.script.back().reply;
  // The first three characters are the code: for the PWD row the last reply starts with 257, so
  // the 500 that caused the fallback must not be the one kept.
  EXPECT_EQ(got.reply_code(), std::stoi(last.substr(0, 3)));
  EXPECT_EQ(got.reply_text(), last);
  ASSERT_TRUE(server.WaitDone(2000));
  EXPECT_EQ(server.failure(), "");
  std::vector<std::string> want;
  for (const auto& e : r.script) want.push_back(e.command);
  // Comparing the full list catches a command too many as well as one missing; the refused RNFR
  // row relies on it to show that no RNTO followed.
  EXPECT_EQ(server.received(), want);
}

INSTANTIATE_TEST_SUITE_P(Commands, FtpCommandsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "CDUP for .." becomes CDUP_for___.
                           std::string n;
                           // The cast matters because isalnum is undefined for a negative char
                           // value.
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

using FtpCommandsEdgeTest = FtpTest;

// The session has no connection, so an empty name must be answered before anything is sent; the
// empty log confirms it.
TEST_F(FtpCommandsEdgeTest, EmptyDirectoryIsDoneWithoutSending) {
  EXPECT_TRUE(ChangeRemoteDir(UnconnectedSession(), "").ok());
  EXPECT_TRUE(LogLines().empty());
}

// Class 3 on CWD: the prompt always comes (showing the stored account), is repeated while it is
// confirmed empty, and a cancel sends nothing. The VMS subdirectory form is answered as it is.
TEST_F(FtpCommandsEdgeTest, ClassThreeOnCwdAsksForTheAccount) {
  struct Answer {
    std::optional<std::string> typed;  // nullopt with ok = the shown text kept
    bool ok = true;
  };
  const Answer keep{std::nullopt, true}, cancel{std::nullopt, false};
  struct Case {
    const char* stored;
    // One entry for each dialog expected, in order; an empty list means that no prompt may appear.
    std::vector<Answer> answers;
    std::vector<Exchange> script;
    ResultKind kind;  // a cancelled prompt is the user's cancel
    int host_type = host::kAuto;
    const char* dir = "secret";
  } cases[] = {
      {"",
       {{"acc1"}},
       {{"CWD secret", "332 need account"}, {"ACCT acc1", "250 ok"}},
       ResultKind::kOk},
      {"", {cancel}, {{"CWD secret", "332 need account"}}, ResultKind::kCancelled},
      {"acct9",
       {keep},
       {{"CWD secret", "331 password"}, {"ACCT acct9", "250 ok"}},
       ResultKind::kOk},
      {"acct9", {cancel}, {{"CWD secret", "332 need account"}}, ResultKind::kCancelled},
      {"",
       {{""}, {"acc2"}},
       {{"CWD secret", "332 need account"}, {"ACCT acc2", "250 ok"}},
       ResultKind::kOk},
      {"acct9", {}, {{"CWD [.x]", "331 password"}}, ResultKind::kServerReply, 6012, "x"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh program, so an account typed in one case can't turn up in the
    // next.
    ResetProgram();
    g_program.profile.account = c.stored;
    g_program.profile.host_type = static_cast<std::int16_t>(c.host_type);
    ScriptedFtpServer server;
    for (const auto& e : c.script) server.Expect(e.command).Reply(e.reply);
    server.Start();
    Socket s = ConnectActive("127.0.0.1", server.port(), "tcp");
    ASSERT_NE(s, kNoSocket);
    // Dialogs seen in earlier cases are forgotten, or the count below would include them.
    plat::script_clear_seen();
    std::vector<std::string> shown;
    for (const Answer& a : c.answers) {
      plat::ScriptedAnswer sa;
      sa.expect = "DLG_INPUT_PASSWORD";
      // Captures the entry's text before the button is pressed, while the dialog can still be
      // read.
      sa.before_press = [&shown](plat::Hwnd dlg) {
        shown.push_back(plat::get_item_text(dlg, input_ids::kEntry));
      };
      // No text leaves the entry as the dialog filled it, whereas an empty string is really typed
      // and makes the prompt come again.
      if (a.typed) sa.texts = {{input_ids::kEntry, *a.typed}};
      sa.press = a.ok ? input_ids::kOk : input_ids::kCancel;
      plat::script_push(sa);
    }
    EXPECT_EQ(ChangeRemoteDir(ActiveSession(), c.dir).kind(), c.kind)
        << c.stored << " " << LogText();
    // In the case that types nothing and then acc2, two dialogs must be seen but only one ACCT
    // sent. The VMS case has no answers, so the list must be empty.
    EXPECT_EQ(plat::script_seen(),
              std::vector<std::string>(c.answers.size(), "DLG_INPUT_PASSWORD"));
    if (!c.answers.empty()) {
      EXPECT_EQ(prompt_text, "Password required:");
      ASSERT_FALSE(shown.empty());
      // Only an untouched entry is compared with the stored account: acct9 when one is stored,
      // empty when none is.
      if (!c.answers[0].typed) {
        EXPECT_EQ(shown[0], c.stored);
      }
    }
    ASSERT_TRUE(server.WaitDone(2000));
    CloseSocket(s);  // whatever else was sent, the server has read it once it let go
    ASSERT_TRUE(server.WaitClosed(2000));
    std::vector<std::string> want;
    for (const auto& e : c.script) want.push_back(e.command);
    EXPECT_EQ(server.received(), want) << c.stored;
  }
}

}  // namespace
}  // namespace ftptest
