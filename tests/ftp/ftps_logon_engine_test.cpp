// AUTH TLS and its fallback rules against a scripted server, with the engine alone: only
// "explicit if offered" logs on in the clear, and only when the server refuses AUTH for good
// (any 5xx: 500/502, or 530 from vsftpd with TLS off), with a warning in the error colour; a
// server that says yes and then does not speak TLS, or slips more text in after its yes, is
// never logged on to.
#include <gtest/gtest.h>

#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"

namespace ftptest {
namespace {

bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

// The line holding `needle` is marked as a failure (drawn in the error colour).
bool LoggedAsFailure(const std::string& needle) {
  for (int i = 0; i < kLogLines; ++i)
    if (g_program.log.lines[i].find(needle) != std::string::npos) return g_program.log.failed[i];
  return false;
}

class FtpsLogon : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    g_program.UseIniFile((testdirs::NewDir("ftps-logon") / "KORVEL.INI").string());
    g_program.profile = SessionProfile{};
    g_program.profile.host = "127.0.0.1";
    g_program.profile.user = "joe";
    g_program.profile.password = "secret";
    g_program.profile.timeout = 5;
  }
  void TearDown() override {
    ActiveSession().conn.ctrl_skt = CloseSocket(ActiveSession().conn.ctrl_skt);
    ActiveSession().conn.connected = 0;
  }
  ScriptedHostScope host_;
};

TEST_F(FtpsLogon, FallbackOnlyWhenOfferedAndUnknown) {
  const struct {
    const char* what;
    int mode;
    std::string answer;  // to AUTH TLS, in one packet
    bool logs_on;
    const char* line;  // logged
  } cases[] = {
      {"502, if offered", kTlsExplicitIfOffered, "502 not implemented\r\n", true, "UNENCRYPTED"},
      {"500, if offered", kTlsExplicitIfOffered, "500 what?\r\n", true, "UNENCRYPTED"},
      {"530 (vsftpd without TLS), if offered", kTlsExplicitIfOffered, "530 log in first\r\n", true,
       "UNENCRYPTED"},
      {"534, if offered", kTlsExplicitIfOffered, "534 not here\r\n", true, "UNENCRYPTED"},
      {"421, if offered", kTlsExplicitIfOffered, "421 busy, try later\r\n", false,
       "AUTH TLS refused (421)"},
      {"530, required", kTlsExplicitRequired, "530 log in first\r\n", false,
       "TLS is required, so quitting"},
      {"502, required", kTlsExplicitRequired, "502 not implemented\r\n", false,
       "TLS is required, so quitting"},
      {"yes and more", kTlsExplicitRequired, "234 go ahead\r\n230 you are in\r\n", false,
       "sent more after AUTH TLS"},
      {"yes, then plain", kTlsExplicitRequired, "234 go ahead\r\n", false, "TLS handshake failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_program.log = MessageLog{};  // this case's lines only
    ScriptedFtpServer server_;
    server_.Reply("220 hello").Expect("AUTH TLS").Send(c.answer);
    if (c.logs_on) {
      server_.Expect("USER joe").Reply("331 pw").Expect("PASS secret").Reply("230 in");
      server_.Expect("FEAT").Reply("500 FEAT not understood");
    } else {
      // Whatever comes next must not be the user's name: the server reads it and answers.
      server_.Send("here is some plain text that is not a TLS record at all\r\n").Stall();
    }
    server_.Start();
    g_program.profile.port = server_.port();
    g_program.profile.tls_mode = static_cast<std::int16_t>(c.mode);
    const Socket s = LogonSocket(WithProgramConfig());
    ActiveSession().conn.ctrl_skt = s;
    EXPECT_EQ(s != kNoSocket, c.logs_on);
    EXPECT_TRUE(LogHas(c.line)) << ::testing::PrintToString(g_program.log.lines);
    for (const std::string& cmd : server_.received())
      if (!c.logs_on) EXPECT_EQ(cmd.find("USER"), std::string::npos) << cmd;
    if (c.logs_on) {
      EXPECT_FALSE(ActiveSession().tls_control);
      EXPECT_TRUE(LoggedAsFailure("UNENCRYPTED"));
    }
    ActiveSession().conn.ctrl_skt = CloseSocket(ActiveSession().conn.ctrl_skt);
    ActiveSession().conn.connected = 0;
    server_.Stop();
  }
}

}  // namespace
}  // namespace ftptest
