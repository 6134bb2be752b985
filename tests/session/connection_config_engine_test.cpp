// Connections that stand alone: two sessions in one process each work with the configuration
// they were given (time-out, passive or active, host type), what one of them recognises or is
// told at a prompt stays its own, and the program's profile is neither read nor written.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/listing/host_types.h"
#include "engine/program.h"
#include "engine/session/connection_config.h"
#include "engine/transfer/transfer_engine.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace ftptest {
namespace {

// Starts from a plain-text logon as joe with a 10 second time-out, then lets `edit` change the
// profile. The edit runs after the defaults, so a test names only the values it cares about and
// can also clear one, such as the password.
ConnectionConfigPtr ConfigWith(const std::function<void(SessionProfile&)>& edit) {
  SessionProfile profile;
  profile.host = "127.0.0.1";
  profile.user = "joe";
  profile.password = "pw";
  profile.tls_mode = kTlsPlain;
  profile.timeout = 10;
  edit(profile);
  ProgramSettings settings;
  settings.bell = 0;
  settings.hash = 0;
  return MakeConnectionConfig(profile, settings);
}

// Gives each test two sessions and two scripted servers in one process. The program's profile is
// filled with values that differ from most of what the sessions are given, so a session that read
// it would show in the results.
class TwoSessions : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // What the program's own profile says must not matter to either session.
    g_program.profile.timeout = 300;
    // Conflicts with the active session of the transfer test, which would send PASV instead of
    // PORT if it looked here.
    g_program.profile.passive = 1;
    g_program.profile.host_type = host::kVmsUcx;
  }
  void TearDown() override {
    // A session that never connected, or whose logon failed early, may have no socket to close.
    // Open ones are closed before the servers are stopped.
    for (FtpSession* s : {&a_, &b_})
      if (s->conn.ctrl_skt != kNoSocket) CloseSessionSockets(*s, false);
    server_a_.Stop();
    server_b_.Stop();
    ProgramTest::TearDown();
  }
  // The greeting read, the control connection made, as after a logon.
  static void Connect(FtpSession& session, ScriptedFtpServer& server) {
    // The server has to be started first, as its port is asked for on the next line.
    server.Start();
    session.conn.ctrl_skt = ConnectTcp(session, server.host(), server.port(), "tcp");
    // A fatal failure here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_NE(session.conn.ctrl_skt, kNoSocket);
    ASSERT_EQ(ReadWholeReply(session).reply_class, 2);
    session.conn.connected = 1;
  }
  // Compares with the values set in SetUp. Tests that set another host type for the program check
  // that field themselves instead of calling this.
  void ExpectProgramProfileUntouched() {
    EXPECT_EQ(g_program.profile.timeout, 300);
    EXPECT_EQ(g_program.profile.passive, 1);
    EXPECT_EQ(g_program.profile.host_type, host::kVmsUcx);
  }

  ScriptedHostScope host_;
  ScriptedFtpServer server_a_, server_b_;
  // The sessions are built from *host_, so they are declared after it: members are constructed in
  // this order and destroyed in reverse.
  FtpSession a_{*host_}, b_{*host_};
};

TEST_F(TwoSessions, EachReadsItsRepliesWithinItsOwnTimeOut) {
  a_.SetConfig(ConfigWith([](SessionProfile& p) { p.timeout = 10; }));
  b_.SetConfig(ConfigWith([](SessionProfile& p) { p.timeout = 65; }));
  // The deadline of one whole reply, and the blocking-call timer's ticks of 5 seconds.
  const ReplyDeadline deadline_a(a_);
  // The two objects are made for their effect: each sets reply_deadline in its own session, and
  // that is what is compared.
  const ReplyDeadline deadline_b(b_);
  const auto apart =
      std::chrono::duration_cast<std::chrono::seconds>(b_.reply_deadline - a_.reply_deadline);
  // 65 - 10 = 55 seconds. The margin of 1 allows for the moment between making the two deadlines
  // and for the cast cutting off fractions.
  EXPECT_NEAR(static_cast<double>(apart.count()), 55.0, 1.0);
  StartBlockingCallTimer(a_);
  // 10 seconds / 5 per tick = 2, and for the other session 65 / 5 = 13. The program's 300 would
  // have given 60.
  EXPECT_EQ(a_.conn.timer_ticks, 2);
  StartBlockingCallTimer(b_);
  EXPECT_EQ(b_.conn.timer_ticks, 13);
  StopBlockingCallTimer(b_);
  ExpectProgramProfileUntouched();
}

TEST_F(TwoSessions, OnePassiveAndOneActiveTransferSideBySide) {
  a_.SetConfig(ConfigWith([](SessionProfile& p) { p.passive = 1; }));
  b_.SetConfig(ConfigWith([](SessionProfile& p) { p.passive = 0; }));
  // Passive: the server answers PASV with an address, and DataAccept waits for the client to
  // connect to it.
  server_a_.Reply("220 a").Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
  server_a_.Expect("RETR f").Reply("150 go").DataAccept().DataSend("from a").DataClose().Reply(
      "226 done");
  // Active: the client names its own address and the server connects to it. Only the prefix of
  // PORT is compared, because the port in its argument is not known beforehand.
  server_b_.Reply("220 b").Expect("TYPE I").Reply("200 ok").ExpectPrefix("PORT ").Reply("200 ok");
  server_b_.Expect("RETR f").Reply("150 go").ActiveConnect().DataSend("from b").DataClose().Reply(
      "226 done");
  ASSERT_NO_FATAL_FAILURE(Connect(a_, server_a_));
  // Both control connections are up before either transfer starts, so anything the two shared
  // would already hold the second session's values when the first one runs.
  ASSERT_NO_FATAL_FAILURE(Connect(b_, server_b_));
  const std::filesystem::path dir = testdirs::NewDir("two-sessions");
  EXPECT_TRUE(RecvFile(a_, "RETR f", (dir / "a").string(), 'I').ok());
  EXPECT_TRUE(RecvFile(b_, "RETR f", (dir / "b").string(), 'I').ok());
  EXPECT_EQ(testfiles::ReadBytes((dir / "a").string()), "from a");
  EXPECT_EQ(testfiles::ReadBytes((dir / "b").string()), "from b");
  EXPECT_TRUE(server_a_.WaitDone(5000)) << server_a_.failure();
  EXPECT_TRUE(server_b_.WaitDone(5000)) << server_b_.failure();
  EXPECT_EQ(server_a_.failure(), "");
  EXPECT_EQ(server_b_.failure(), "");
  ExpectProgramProfileUntouched();
}

TEST_F(TwoSessions, EachChangesFolderAsItsOwnHostTypeSays) {
  a_.SetConfig(ConfigWith([](SessionProfile& p) { p.host_type = host::kVmsUcx; }));
  b_.SetConfig(ConfigWith([](SessionProfile& p) { p.host_type = host::kUnix; }));
  // The fixture's value equals that of the first session, so it is changed here. Otherwise
  // "[.sub]" could come from the program's profile and the test would still pass.
  g_program.profile.host_type = host::kAuto;
  // The same call with "sub" must be sent in VMS form by one session and unchanged by the other.
  server_a_.Reply("220 a").Expect("CWD [.sub]").Reply("250 ok");
  server_b_.Reply("220 b").Expect("CWD sub").Reply("250 ok");
  ASSERT_NO_FATAL_FAILURE(Connect(a_, server_a_));
  ASSERT_NO_FATAL_FAILURE(Connect(b_, server_b_));
  EXPECT_TRUE(ChangeRemoteDir(a_, "sub").ok());
  EXPECT_TRUE(ChangeRemoteDir(b_, "sub").ok());
  EXPECT_TRUE(server_a_.WaitDone(5000));
  EXPECT_TRUE(server_b_.WaitDone(5000));
  EXPECT_EQ(server_a_.failure(), "");
  EXPECT_EQ(server_b_.failure(), "");
}

// Logs `session` on to `server` with `config` (its port set to the server's).
Result LogonTo(FtpSession& session, ScriptedFtpServer& server,
               const std::function<void(SessionProfile&)>& edit) {
  server.Start();
  // The port is known only once the server runs, so the configuration is built after the start and
  // not by the caller.
  const std::uint16_t port = server.port();
  session.SetConfig(ConfigWith([&](SessionProfile& p) {
    p.port = port;
    edit(p);
  }));
  // The result is returned unchecked, since one test expects the logon to fail.
  return Logon(session);
}

TEST_F(TwoSessions, WhatOneRecognisesLeavesTheOtherAndTheProgramAlone) {
  // With automatic everywhere, a type that turns up later can only have been recognised by a
  // session.
  g_program.profile.host_type = host::kAuto;
  const auto automatic = [](SessionProfile& p) { p.host_type = host::kAuto; };
  server_a_.Reply("220 Serv-U FTP Server v2.5 ready")
      .Expect("USER joe")
      .Reply("230 in")
      .Expect("FEAT")
      .Reply("500 no");
  // The logon uses the script up to the answer to FEAT. SYST and HELP are for the ProbeRemoteHost
  // call further down, as this greeting gives nothing away.
  server_b_.Reply("220 plain server")
      .Expect("USER joe")
      .Reply("230 in")
      .Expect("FEAT")
      .Reply("500 no")
      .Expect("SYST")
      .Reply("215 UNIX Type: L8")
      .Expect("HELP")
      .Reply("214 no help");
  ASSERT_TRUE(LogonTo(a_, server_a_, automatic));
  ASSERT_TRUE(LogonTo(b_, server_b_, automatic));
  EXPECT_EQ(a_.detected_host_type, host::kServU);  // from its greeting
  EXPECT_EQ(b_.detected_host_type, host::kAuto);
  ProbeRemoteHost(b_);  // SYST on the other one
  // Both configurations say automatic, so the type in force is the detected one: from the greeting
  // here, from the SYST reply for the other session.
  EXPECT_EQ(HostTypeInForce(a_), host::kServU);
  EXPECT_EQ(HostTypeInForce(b_), host::kUnix);
  // Neither the configurations nor the program's profile learned anything.
  EXPECT_EQ(a_.config().profile.host_type, host::kAuto);
  EXPECT_EQ(b_.config().profile.host_type, host::kAuto);
  EXPECT_EQ(g_program.profile.host_type, host::kAuto);
  EXPECT_TRUE(server_b_.WaitDone(5000)) << server_b_.failure();

  // The next logon of a session starts recognising afresh.
  CloseSessionSockets(a_, false);
  // A new server with a neutral greeting: if the earlier detection were kept, kServU would still
  // stand after this logon.
  ScriptedFtpServer again;
  again.Reply("220 plain").Expect("USER joe").Reply("230 in").Expect("FEAT").Reply("500 no");
  ASSERT_TRUE(LogonTo(a_, again, automatic));
  EXPECT_EQ(a_.detected_host_type, host::kAuto);
  // TearDown stops only the two member servers, so this one is closed and stopped here, the
  // session's socket first.
  CloseSessionSockets(a_, false);
  again.Stop();
}

TEST_F(TwoSessions, APasswordTypedAtLogonStaysWithItsSessionAndServer) {
  const auto no_password = [](SessionProfile& p) { p.password.clear(); };
  // The script covers two connections. The second also expects "PASS typed", although the user is
  // asked only once.
  server_a_.Reply("220 a")
      .Expect("USER joe")
      .Reply("331 pw")
      .Expect("PASS typed")
      .Reply("230 in")
      .Expect("FEAT")
      .Reply("500 no")
      .NextConnection()
      .Reply("220 a again")
      .Expect("USER joe")
      .Reply("331 pw")
      .Expect("PASS typed")
      .Reply("230 in")
      .Expect("FEAT")
      .Reply("500 no");
  // A single answer is queued, for the first logon only.
  host_->QueueText("typed");
  ASSERT_TRUE(LogonTo(a_, server_a_, no_password));
  EXPECT_EQ(a_.typed_password, "typed");
  EXPECT_EQ(a_.config().profile.password, "");
  EXPECT_EQ(g_program.profile.password, "");
  // The same server again: not asked a second time.
  CloseSessionSockets(a_, false);
  // Calls Logon directly: the server is already running and the configuration stays as it was,
  // which LogonTo would both redo.
  ASSERT_TRUE(Logon(a_).ok());
  EXPECT_EQ(host_->asked.size(), 1u);
  EXPECT_TRUE(server_a_.WaitDone(5000)) << server_a_.failure();

  // Another server is never offered it: its own password is asked for.
  CloseSessionSockets(a_, false);
  // Expecting "PASS other" makes the script fail if the password typed for the first server is
  // sent here.
  server_b_.Reply("220 b")
      .Expect("USER joe")
      .Reply("331 pw")
      .Expect("PASS other")
      .Reply("230 in")
      .Expect("FEAT")
      .Reply("500 no");
  host_->QueueText("other");
  ASSERT_TRUE(LogonTo(a_, server_b_, no_password));
  // The count runs over the whole test: one question for each server, none for the repeated logon.
  EXPECT_EQ(host_->asked.size(), 2u);
  EXPECT_TRUE(server_b_.WaitDone(5000)) << server_b_.failure();
  EXPECT_EQ(server_b_.failure(), "");
  // The other session never saw either.
  EXPECT_FALSE(b_.typed_password.has_value());
}

TEST_F(TwoSessions, ARefusedPasswordIsAskedForAgain) {
  const auto no_password = [](SessionProfile& p) { p.password.clear(); };
  server_a_.Reply("220 a").Expect("USER joe").Reply("331 pw").Expect("PASS wrong").Reply("530 no");
  host_->QueueText("wrong");
  EXPECT_FALSE(LogonTo(a_, server_a_, no_password));
  // A password is remembered only once the server accepts it. After the 530 nothing is kept, so
  // the next logon has to ask instead of sending "wrong" again.
  EXPECT_FALSE(a_.typed_password.has_value());
}

}  // namespace
}  // namespace ftptest
