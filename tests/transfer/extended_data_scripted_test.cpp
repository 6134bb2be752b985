// The data connection over IPv6 and with the extended commands, against the scripted server on
// 127.0.0.1 and ::1: EPSV before PASV, EPRT before PORT, and their fallbacks with exact replies.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/server_features.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/data_connection.h"
#include "engine/transfer/transfer_engine.h"
#include "support/ipv6_loopback.h"
#include "support/program_fixture.h"
#include "support/scripted_connection.h"
#include "support/scripted_ftp_server.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::ScriptedFtpServer;

namespace {

// Matches a fragment anywhere in a line, so a test can leave out the parts that vary: "connecting
// to [::1]:" is found whatever port follows it. An empty needle would match the first line, which
// is why callers test for "" beforehand.
bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

std::string LogText() {
  std::string all;
  for (const std::string& line : g_program.log.lines) all += line + "\n";
  return all;
}

struct Exchange {
  const char* command;  // exact; PORT and EPRT up to the port
  const char* reply;    // nullptr: the step answers itself (229 from the scripted listener)
};

// One row of the table. The exchange must hold at least one entry, and its last entry must be the
// command that succeeds, because the test reads from it which side opens the data connection.
struct Case {
  const char* name;
  bool ipv6;
  bool passive;
  std::vector<const char*> features;  // what FEAT listed at logon
  std::vector<Exchange> exchange;     // after TYPE, before RETR
  const char* logged;                 // a line that must be in the log ("" = none)
  std::vector<const char*> not_sent;  // commands that must not go out
};

// Steps for one command of the exchange: the 229 and 227 replies come from a real listener.
void AddExchange(ScriptedFtpServer& server, const Exchange& e) {
  // Copied into a std::string so that == below compares the text; two const char pointers would be
  // compared by address.
  const std::string command = e.command;
  // PORT and EPRT carry the client's own port: compared up to it.
  if (command.rfind("PORT", 0) == 0 || command.rfind("EPRT", 0) == 0)
    server.ExpectPrefix(command);
  else
    server.Expect(command);
  // A null reply suits only EPSV and PASV: every other command would fall through to the PASV
  // answer, so PORT and EPRT entries must give their reply text.
  if (e.reply != nullptr)
    server.Reply(e.reply);
  else if (command == "EPSV")
    server.ReplyExtendedPassive();
  else
    server.ReplyPassive();
}

// Each test builds server_ itself, since the address family and the script differ from test to
// test.
class ExtendedData : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ftptest::ResetTransferTestState();
    g_program.settings.bell = 0;
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.profile.timeout = 10;
    dir_ = testdirs::NewDir("extended");
    fs::create_directories(dir_);
  }
  // The client's control connection is closed before the server is stopped. server_ is still null
  // when a test was skipped before building it.
  void TearDown() override {
    ftptest::CloseControl();
    if (server_) server_->Stop();
    fs::remove_all(dir_);
  }

  std::unique_ptr<ScriptedFtpServer> server_;
  fs::path dir_;
};

TEST_P(ExtendedData, ReceivesOverTheRightCommands) {
  const Case& c = GetParam();
  if (c.ipv6) SKIP_WITHOUT_IPV6_LOOPBACK();
  server_ = std::make_unique<ScriptedFtpServer>(c.ipv6);
  server_->Reply("220 scripted").Expect("TYPE I").Reply("200 ok");
  for (const Exchange& e : c.exchange) AddExchange(*server_, e);
  server_->Expect("RETR f").Reply("150 go");
  // The last command, not c.passive, decides who connects. With EPSV refused and then PASV, the
  // last is PASV and the server accepts; in ipv6_passive_refused_then_eprt passive is true, yet
  // the last is "EPRT |2|::1|", so the server connects to the client.
  const std::string last = c.exchange.back().command;
  const bool passive_worked = last == "PASV" || last == "EPSV";
  if (passive_worked)
    server_->DataAccept();
  else
    server_->ActiveConnect();
  server_->DataSend("extended bytes").DataClose().Reply("226 done");

  g_program.profile.passive = c.passive ? 1 : 0;
  // The features go straight into the session, as the script has no FEAT step. The leading space
  // is how a feature line stands in a FEAT reply.
  for (const char* f : c.features)
    AddFeatureLine(ActiveSession().caps.features, std::string(" ") + f);
  ftptest::ConnectControl(*server_);
  const std::string local = (dir_ / "f").string();
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR f", local, 'I').ok())
      << LogText() << server_->failure();
  EXPECT_EQ(testfiles::ReadBytes(local), "extended bytes");
  if (*c.logged) EXPECT_TRUE(LogHas(c.logged)) << c.logged << "\n" << LogText();
  EXPECT_TRUE(server_->WaitDone(5000));
  EXPECT_EQ(server_->failure(), "");
  for (const char* command : c.not_sent)
    for (const std::string& line : server_->received())
      EXPECT_NE(line.rfind(command, 0), 0u) << command << " was sent";
  // Neither socket may outlive the transfer, whether the data connection was passive or active, or
  // came about after a fallback.
  EXPECT_EQ(ActiveSession().conn.data_skt, kNoSocket);
  EXPECT_EQ(ActiveSession().conn.listen_skt, kNoSocket);
}

// On IPv6 the extended commands are expected with an empty feature list; on IPv4 only when the
// list names them. So ipv4_epsv_502_then_pasv lists EPSV, gets 502 and goes on to PASV, while
// ipv4_without_feat_pasv_only must never send EPSV.
const Case kCases[] = {
    {"ipv6_epsv", true, true, {}, {{"EPSV", nullptr}}, "connecting to [::1]:", {"PASV"}},
    {"ipv6_epsv_refused_then_pasv_to_the_control_peer",
     true,
     true,
     {},
     {{"EPSV", "500 EPSV not understood"}, {"PASV", nullptr}},
     "PASV named 127.0.0.1, connecting to the server's ::1 instead",
     {}},
    {"ipv6_epsv_unreadable_then_pasv",
     true,
     true,
     {},
     {{"EPSV", "229 Entering Extended Passive Mode"}, {"PASV", nullptr}},
     "unable to parse info 229 Entering Extended Passive Mode",
     {}},
    {"ipv4_epsv_when_offered", false, true, {"EPSV"}, {{"EPSV", nullptr}}, "", {"PASV"}},
    {"ipv4_epsv_502_then_pasv",
     false,
     true,
     {"EPSV"},
     {{"EPSV", "502 Command not implemented"}, {"PASV", nullptr}},
     "EPSV failed, trying PASV",
     {}},
    {"ipv4_without_feat_pasv_only", false, true, {}, {{"PASV", nullptr}}, "", {"EPSV"}},
    {"ipv6_eprt", true, false, {}, {{"EPRT |2|::1|", "200 EPRT ok"}}, "", {"PORT"}},
    {"ipv4_eprt_when_offered",
     false,
     false,
     {"EPRT"},
     {{"EPRT |1|127.0.0.1|", "200 EPRT ok"}},
     "",
     {"PORT"}},
    {"ipv4_eprt_refused_then_port",
     false,
     false,
     {"EPRT"},
     {{"EPRT |1|127.0.0.1|", "500 Illegal EPRT command."}, {"PORT 127,0,0,1,", "200 PORT ok"}},
     "EPRT failed, trying PORT",
     {}},
    {"ipv4_without_feat_port_only",
     false,
     false,
     {},
     {{"PORT 127,0,0,1,", "200 PORT ok"}},
     "",
     {"EPRT"}},
    // Passive refused altogether: active mode follows, with EPRT on IPv6.
    {"ipv6_passive_refused_then_eprt",
     true,
     true,
     {},
     {{"EPSV", "500 no"},
      {"PASV", "425 You cannot use PASV on IPv6 connections. Use EPSV instead."},
      {"EPRT |2|::1|", "200 EPRT ok"}},
     "EPSV failed, trying PASV",
     {"PORT"}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, ExtendedData, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// Shares the set-up and clean-up but runs without a parameter, so GetParam must not be called in
// these tests.
class ExtendedDataEdge : public ExtendedData {};

TEST_F(ExtendedDataEdge, ARefusedEpsvIsNotAskedAgainThisLogon) {
  server_ = std::make_unique<ScriptedFtpServer>();
  server_->Reply("220 scripted");
  // The first round expects TYPE I, EPSV, PASV, RETR; the second only PASV and RETR. A second EPSV
  // would meet the step that expects PASV.
  for (int i = 0; i < 2; ++i) {
    if (i == 0) server_->Expect("TYPE I").Reply("200 ok");  // the type is kept afterwards
    if (i == 0) server_->Expect("EPSV").Reply("502 Command not implemented");
    server_->Expect("PASV").ReplyPassive();
    server_->Expect("RETR f").Reply("150 go").DataAccept().DataSend("x").DataClose().Reply(
        "226 done");
  }
  g_program.profile.passive = 1;
  // Without this line an IPv4 session would start with PASV, and there would be no refusal to
  // remember.
  AddFeatureLine(ActiveSession().caps.features, " EPSV");
  ftptest::ConnectControl(*server_);
  const std::string local = (dir_ / "f").string();
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR f", local, 'I').ok()) << LogText();
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR f", local, 'I').ok()) << LogText();
  EXPECT_TRUE(server_->WaitDone(5000));
  EXPECT_EQ(server_->failure(), "");
  EXPECT_EQ(ActiveSession().caps.epsv_refused, 1);
}

// PORT has room for a four-byte IPv4 address only, so the download has to fail here. The script
// ends at the 522 reply: no RETR may follow.
TEST_F(ExtendedDataEdge, EprtRefusedOnIpv6HasNoPortToFallBackTo) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  server_ = std::make_unique<ScriptedFtpServer>(true);
  server_->Reply("220 scripted")
      .Expect("TYPE I")
      .Reply("200 ok")
      .ExpectPrefix("EPRT |2|::1|")
      .Reply("522 Network protocol not supported, use (1)");
  // Active mode from the start, so EPRT is the first command after TYPE I.
  g_program.profile.passive = 0;
  ftptest::ConnectControl(*server_);
  EXPECT_FALSE(RecvFile(ActiveSession(), "RETR f", (dir_ / "f").string(), 'I').ok());
  EXPECT_TRUE(LogHas("EPRT failed, and PORT cannot name an IPv6 address")) << LogText();
  EXPECT_TRUE(server_->WaitDone(5000));
  EXPECT_EQ(server_->failure(), "");
  for (const std::string& line : server_->received()) EXPECT_NE(line.rfind("PORT", 0), 0u);
  // The listener whose port EPRT announced must be closed even though no transfer began.
  EXPECT_EQ(ActiveSession().conn.listen_skt, kNoSocket);
}

}  // namespace
