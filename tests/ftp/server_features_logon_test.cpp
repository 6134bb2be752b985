// FEAT after logon and what follows from it (OPTS UTF8 ON), names sent as bytes, and logons to
// IPv6 addresses in the host field, against the scripted server.
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "support/ftp_test_fixture.h"
#include "support/ipv6_loopback.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"

namespace ftptest {
namespace {

using ServerFeaturesLogon = FtpTest;

struct FeatCase {
  const char* name;
  std::vector<std::string> feat_reply;  // the reply lines, in one packet
  const char* opts_reply;               // nullptr: no OPTS UTF8 ON expected
  bool listed;
  // Checked by lookup only, so a row may leave out features its reply lists, as the vsftpd row
  // does with MDTM, PASV and TVFS.
  std::vector<const char*> has;
};

TEST_F(ServerFeaturesLogon, FeatIsAskedAfterLogonAndUtf8SwitchedOn) {
  const FeatCase cases[] = {
      {"FEAT unknown", {"500 'FEAT': command not understood."}, nullptr, false, {}},
      {"FEAT not implemented", {"502 Command not implemented."}, nullptr, false, {}},
      {"one-line answer", {"211 No features"}, nullptr, true, {}},
      {"vsftpd",
       {"211-Features:", " EPRT", " EPSV", " MDTM", " PASV", " REST STREAM", " SIZE", " TVFS",
        "211 End"},
       nullptr,
       true,
       {"EPSV", "EPRT", "REST", "SIZE"}},
      {"UTF8 listed",
       {"211-Extensions supported:", " UTF8", " MLST type*;size*;modify*;", " MLSD", " EPSV",
        "211 End."},
       "200 OPTS UTF8 is set to ON",
       true,
       {"UTF8", "MLST", "MLSD"}},
      // pure-ftpd built without RFC 2640 lists UTF8 but refuses the OPTS: the logon stands.
      {"UTF8 listed, OPTS refused",
       {"211-Extensions supported:", " UTF8", "211 End."},
       "504 Unknown command",
       true,
       {"UTF8"}},
  };
  for (const FeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share the active session, so features kept from one row would otherwise be seen by
    // the next.
    ResetSession();
    ScriptedFtpServer server;
    // The 230 comes straight after USER, so the logon is complete without a password and FEAT is
    // the very next command.
    server.Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT");
    std::string packet;
    for (const std::string& line : c.feat_reply) packet += line + "\r\n";
    server.Send(packet);
    if (c.opts_reply) server.Expect("OPTS UTF8 ON").Reply(c.opts_reply);
    server.Start();
    g_program.profile = SessionProfile{};
    g_program.profile.host = "127.0.0.1";
    g_program.profile.port = server.port();
    g_program.profile.user = "joe";
    g_program.profile.timeout = 10;
    // The profile has to be filled in before this call, since the logon takes its host, port, user
    // and time-out from there.
    Socket s = LogonSocket(WithProgramConfig());
    ASSERT_NE(s, kNoSocket) << LogText();
    EXPECT_EQ(ActiveSession().conn.connected, 1);
    // True in the refused rows as well: a 500 or 502 still counts as asked, and only `listed`
    // tells the two outcomes apart.
    EXPECT_TRUE(ActiveSession().caps.features.asked);
    EXPECT_EQ(ActiveSession().caps.features.listed, c.listed);
    for (const char* f : c.has) EXPECT_TRUE(ActiveSession().caps.features.Has(f)) << f;
    if (!c.listed) EXPECT_TRUE(ActiveSession().caps.features.items.empty());
    // The server's records are compared only once its script has ended, or they could still be
    // incomplete.
    ASSERT_TRUE(server.WaitDone(3000));
    EXPECT_EQ(server.failure(), "");
    std::vector<std::string> want = {"USER joe", "FEAT"};
    if (c.opts_reply) want.push_back("OPTS UTF8 ON");
    // The whole sequence is compared, so an OPTS sent to a server that didn't list UTF8 fails the
    // row just as a missing one does.
    EXPECT_EQ(server.received(), want);
    // Every reply line is in the log, the features list too.
    EXPECT_TRUE(LogHas(c.feat_reply.back())) << LogText();
    // CloseSocket returns kNoSocket, so the assignment also clears the session's handle and no
    // closed socket stays in it.
    ActiveSession().conn.ctrl_skt = CloseSocket(s);
  }
}

TEST_F(ServerFeaturesLogon, TypedNamesGoOutAsUtf8AndListedNamesAsTheirBytes) {
  ScriptedFtpServer server;
  // The two ExpectAny steps accept whatever command comes, because the exact bytes of MKD and DELE
  // are checked in the raw input at the end.
  server.Reply("220 hi")
      .Expect("USER joe")
      .Reply("230 in")
      .Expect("FEAT")
      .Send("211-Features:\r\n UTF8\r\n211 End\r\n")
      .Expect("OPTS UTF8 ON")
      .Reply("200 ok")
      .ExpectAny()
      .Reply("257 made")
      .ExpectAny()
      .Reply("250 deleted");
  server.Start();
  g_program.profile.host = "127.0.0.1";
  g_program.profile.port = server.port();
  g_program.profile.user = "joe";
  g_program.profile.timeout = 10;
  Socket s = LogonSocket(WithProgramConfig());
  ASSERT_NE(s, kNoSocket) << LogText();
  // A name typed in the program is UTF-8 text; one read from a Latin-1 listing stays its bytes.
  EXPECT_TRUE(MakeRemoteDir(ActiveSession(), "資料 夾").ok());
  // The byte E9 alone is not valid UTF-8; converting it from Latin-1 would send C3 A9 instead and
  // the search below would fail.
  EXPECT_TRUE(DeleteRemoteFile(ActiveSession(), "caf\xe9.txt").ok());
  ASSERT_TRUE(server.WaitDone(3000));
  EXPECT_EQ(server.failure(), "");
  const std::string raw = server.raw_received();
  // Three bytes for each character, with the blank inside the name kept; the closing CRLF proves
  // that nothing follows the name.
  EXPECT_NE(raw.find("MKD \xe8\xb3\x87\xe6\x96\x99 \xe5\xa4\xbe\r\n"), std::string::npos);
  EXPECT_NE(raw.find("DELE caf\xe9.txt\r\n"), std::string::npos);
}

TEST_F(ServerFeaturesLogon, Ipv6AddressesInTheHostField) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  for (const char* form : {"::1", "[::1]", "[::1]:PORT"}) {
    SCOPED_TRACE(form);
    ResetSession();
    g_program.log = MessageLog{};
    ScriptedFtpServer server(true);
    server.Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
    server.Start();
    g_program.profile = SessionProfile{};
    std::string host = form;
    // Only the third form holds the placeholder: with port 40000, "[::1]:PORT" becomes
    // "[::1]:40000".
    if (const std::size_t p = host.find("PORT"); p != std::string::npos) {
      host.replace(p, 4, std::to_string(server.port()));
      g_program.profile.port = 21;  // the host field's port wins
    } else {
      g_program.profile.port = server.port();
    }
    g_program.profile.host = host;
    g_program.profile.user = "joe";
    g_program.profile.timeout = 10;
    Socket s = LogonSocket(WithProgramConfig());
    ASSERT_NE(s, kNoSocket) << LogText();
    // The log shows the bare address for all three forms, so the brackets must be gone by the time
    // of the connect.
    EXPECT_TRUE(LogHas("Connected to ::1 port " + std::to_string(server.port()))) << LogText();
    EXPECT_TRUE(ActiveSession().last_connect_address.is_ipv6());
    EXPECT_TRUE(ActiveSession().control_local_address.is_ipv6());
    EXPECT_TRUE(server.WaitDone(3000));
    EXPECT_EQ(server.failure(), "");
    ActiveSession().conn.ctrl_skt = CloseSocket(s);
  }
}

// "name:port" and "address:port" as the session dialog's host field takes them: the port there
// wins over the profile's, and what is looked up is the name alone.
TEST_F(ServerFeaturesLogon, HostAndPortInTheHostField) {
  for (const char* form : {"127.0.0.1:PORT", "localhost:PORT"}) {
    SCOPED_TRACE(form);
    ResetSession();
    g_program.log = MessageLog{};
    ScriptedFtpServer server;
    server.Reply("220 hi").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
    server.Start();
    g_program.profile = SessionProfile{};
    std::string host = form;
    // Both forms contain PORT, so the result of find needs no check here; a form without it would
    // make replace throw.
    host.replace(host.find("PORT"), 4, std::to_string(server.port()));
    g_program.profile.host = host;
    // Deliberately not the scripted server's port: a logon that used it would not reach this
    // server.
    g_program.profile.port = 21;
    g_program.profile.user = "joe";
    g_program.profile.timeout = 10;
    Socket s = LogonSocket(WithProgramConfig());
    ASSERT_NE(s, kNoSocket) << LogText();
    // Holds for "localhost" too where it resolves to ::1 first, as a refused try there is followed
    // by one at 127.0.0.1.
    EXPECT_TRUE(LogHas("Connected to 127.0.0.1 port " + std::to_string(server.port())))
        << LogText();
    EXPECT_TRUE(server.WaitDone(3000));
    EXPECT_EQ(server.failure(), "");
    ActiveSession().conn.ctrl_skt = CloseSocket(s);
  }
}

}  // namespace
}  // namespace ftptest
