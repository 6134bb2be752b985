// The small command set against a scripted server: fallbacks, CDUP, the VMS form, the account
// prompt on class 3 and typed commands.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "ftp/control_connection.h"
#include "listing/host_types.h"
#include "platform/dialog.h"
#include "session/session_profile.h"
#include "support/ftp_test_fixture.h"
#include "support/scripted_ftp_server.h"
#include "ui/input_dialogs.h"

namespace ftptest {
namespace {

struct Exchange {
  std::string command;
  std::string reply;
};

struct Row {
  const char* name;
  std::function<int(Socket)> call;
  std::vector<Exchange> script;
  int cls;
  int host_type = kHostTypeAuto;
  int use_cdup = 1;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const Row kRows[] = {
    {"CDUP for ..", [](Socket s) { return ChangeRemoteDir(s, ".."); }, {{"CDUP", "250 ok"}}, 2},
    {"CDUP refused goes on with CWD ..",
     [](Socket s) { return ChangeRemoteDir(s, ".."); },
     {{"CDUP", "502 not implemented"}, {"CWD ..", "250 ok"}},
     2},
    {"without the CDUP capability CWD .. at once",
     [](Socket s) { return ChangeRemoteDir(s, ".."); },
     {{"CWD ..", "250 ok"}},
     2,
     kHostTypeAuto,
     0},
    {"CWD 500 falls back to XCWD",
     [](Socket s) { return ChangeRemoteDir(s, "pub"); },
     {{"CWD pub", "500 unknown"}, {"XCWD pub", "250 ok"}},
     2},
    {"CWD 550 has no fallback",
     [](Socket s) { return ChangeRemoteDir(s, "nope"); },
     {{"CWD nope", "550 no such"}},
     5},
    {"VMS subdirectory form first",
     [](Socket s) { return ChangeRemoteDir(s, "logs"); },
     {{"CWD [.logs]", "250 ok"}},
     2,
     6012},
    {"VMS form refused falls back to plain CWD",
     [](Socket s) { return ChangeRemoteDir(s, "logs"); },
     {{"CWD [.logs]", "550 bad syntax"}, {"CWD logs", "250 ok"}},
     2,
     6012},
    {"VMS bracket text goes as plain CWD",
     [](Socket s) { return ChangeRemoteDir(s, "[USER.LOGS]"); },
     {{"CWD [USER.LOGS]", "250 ok"}},
     2,
     6012},
    {"PWD 500 falls back to XPWD",
     [](Socket s) { return PrintRemoteDir(s); },
     {{"PWD", "500 what"}, {"XPWD", "257 \"/home\""}},
     2},
    {"PASV 500 falls back to XPSV",
     [](Socket s) { return EnterPassiveMode(s); },
     {{"PASV", "500 what"}, {"XPSV", "227 Entering Passive Mode (127,0,0,1,4,1)"}},
     2},
    {"MKD 500 falls back to XMKD",
     [](Socket s) { return MakeRemoteDir(s, "new"); },
     {{"MKD new", "500 what"}, {"XMKD new", "257 made"}},
     2},
    {"MKD 550 has no fallback",
     [](Socket s) { return MakeRemoteDir(s, "new"); },
     {{"MKD new", "550 denied"}},
     5},
    {"RMD 500 falls back to XRMD",
     [](Socket s) { return RemoveRemoteDir(s, "old"); },
     {{"RMD old", "500 what"}, {"XRMD old", "250 gone"}},
     2},
    {"DELE",
     [](Socket s) { return DeleteRemoteFile(s, "a b.txt"); },
     {{"DELE a b.txt", "250 ok"}},
     2},
    {"typed command with % goes unchanged",
     [](Socket s) { return SendQuote(s, "SITE CHMOD 100% x"); },
     {{"SITE CHMOD 100% x", "200 ok"}},
     2},
    {"lower-case list is a plain command",
     [](Socket s) { return SendQuote(s, "list -l"); },
     {{"list -l", "425 no data connection"}},
     4},
};
#pragma GCC diagnostic pop

class FtpCommandsTest : public FtpTest, public ::testing::WithParamInterface<Row> {};

TEST_P(FtpCommandsTest, SendsTheCommandsAndReturnsTheClass) {
  const Row& r = GetParam();
  ScriptedFtpServer server;
  for (const auto& e : r.script) server.Expect(e.command).Reply(e.reply);
  server.Start();
  Socket s = ConnectTcp("127.0.0.1", server.port(), "tcp");
  ASSERT_NE(s, kNoSocket);
  g_conn.ctrl_skt = s;
  g_profile.host_type = static_cast<std::int16_t>(r.host_type);
  g_caps.use_cdup = static_cast<std::int16_t>(r.use_cdup);
  EXPECT_EQ(r.call(s), r.cls) << LogText();
  ASSERT_TRUE(server.WaitDone(2000));
  EXPECT_EQ(server.failure(), "");
  std::vector<std::string> want;
  for (const auto& e : r.script) want.push_back(e.command);
  EXPECT_EQ(server.received(), want);
}

INSTANTIATE_TEST_SUITE_P(Commands, FtpCommandsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

using FtpCommandsEdgeTest = FtpTest;

TEST_F(FtpCommandsEdgeTest, EmptyDirectoryIsTwoWithoutSending) {
  EXPECT_EQ(ChangeRemoteDir(kNoSocket, ""), 2);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(FtpCommandsEdgeTest, ClassThreeOnCwdAsksForTheAccount) {
  struct Case {
    std::optional<std::string> answer;  // nullopt = cancelled
    std::vector<Exchange> script;
    int cls;
  } cases[] = {
      {"acc1", {{"CWD secret", "332 need account"}, {"ACCT acc1", "250 ok"}}, 2},
      {std::nullopt, {{"CWD secret", "332 need account"}}, 3},
  };
  for (const auto& c : cases) {
    ResetControlConnection();
    g_profile.account.clear();
    ScriptedFtpServer server;
    for (const auto& e : c.script) server.Expect(e.command).Reply(e.reply);
    server.Start();
    Socket s = ConnectTcp("127.0.0.1", server.port(), "tcp");
    ASSERT_NE(s, kNoSocket);
    plat::script_clear_seen();
    AnswerPrompt("DLG_INPUT_PASSWORD", c.answer);
    EXPECT_EQ(ChangeRemoteDir(s, "secret"), c.cls);
    EXPECT_EQ(plat::script_seen(), (std::vector<std::string>{"DLG_INPUT_PASSWORD"}));
    EXPECT_EQ(prompt_text, "Password required:");
    ASSERT_TRUE(server.WaitDone(2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // anything more would be in
    std::vector<std::string> want;
    for (const auto& e : c.script) want.push_back(e.command);
    EXPECT_EQ(server.received(), want);
    CloseSocket(s);
  }
}

}  // namespace
}  // namespace ftptest
