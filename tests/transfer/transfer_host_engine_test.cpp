// Transfers with the engine alone: progress, the mode shown, cues and the open-failure report go
// to the scripted host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace ftptest {
namespace {

// Runs single transfers against a scripted FTP server on the loopback address and checks the calls
// and log lines that come out of them. Each test scripts the server first, then calls Connect, and
// then starts a receive, a send or a listing on that control connection. The program state and the
// active session are global, so SetUp puts them back to known values before a test changes them,
// and TearDown closes the socket.
class TransferHost : public ::testing::Test {
 protected:
  static FtpSession& Session() { return ActiveSession(); }
  void SetUp() override {
    ResetProgram();
    ResetServerType(ActiveSession());
    g_program.profile = SessionProfile{};
    dir_ = testdirs::NewDir("transfer-host");
    // The path lies in a directory made for this test, so the settings file is not one that
    // another test has written.
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.settings.bell = 1;
    g_program.profile.timeout = 20;
    // The scripts wait for PASV ahead of a data connection, so the profile has to ask for passive
    // mode.
    g_program.profile.passive = 1;
  }
  void TearDown() override {
    // The session outlives the fixture, so its socket is closed here and the field overwritten
    // with what CloseSocket returns.
    Session().conn.ctrl_skt = CloseSocket(Session().conn.ctrl_skt);
    server_.Stop();
  }
  // Connects and reads the greeting: the logged-on control connection.
  void Connect() {
    // The server has to be started before ConnectTcp can reach its port. Its steps are scripted
    // before Connect is called, beginning with the 220 greeting.
    server_.Start();
    Socket s = ConnectTcp(WithProgramConfig(Session()), "127.0.0.1", server_.port(), "tcp");
    // A failed assertion returns from Connect alone. The tests therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or they would go on without a connection.
    ASSERT_NE(s, kNoSocket);
    Session().conn.ctrl_skt = s;
    Session().conn.connected = 1;
    // Reading the 220 here, a reply of class 2, keeps it from being taken as the answer to the
    // test's first command.
    ASSERT_EQ(ReadWholeReply(Session()).reply_class, 2);
  }
  bool LogHas(const std::string& fragment) {
    for (const std::string& l : g_program.log.lines)
      if (l.find(fragment) != std::string::npos) return true;
    return false;
  }
  fs::path dir_;
  ScriptedFtpServer server_;
  ScriptedHostScope host_;
};

TEST_F(TransferHost, AReceiveShowsItsProgressWithTheServersStatusLine) {
  const std::string body(100000, 'x');
  const std::string status = "150 Opening BINARY mode data connection for f (100000 bytes)";
  server_.Reply("220 hi")
      .Expect("TYPE I")
      .Reply("200 ok")
      .Expect("PASV")
      .ReplyPassive()
      .Expect("RETR f")
      .DataAccept()
      .Reply(status)
      .DataSend(body)
      .DataClose()
      .Reply("226 done");
  ASSERT_NO_FATAL_FAILURE(Connect());
  g_program.settings.hash = 1;
  WithProgramConfig();  // the option changed while connected applies to the next transfer
  const fs::path local = dir_ / "f";
  EXPECT_TRUE(RecvFile(Session(), "RETR f", local.string(), 'I').ok()) << server_.failure();
  EXPECT_EQ(testfiles::ReadBytes(local), body);
  // Stops the test when there is no entry, since the next lines index element 0.
  ASSERT_EQ(host_->progress_status.size(), 1u);
  EXPECT_EQ(host_->progress_status[0], status);
  EXPECT_EQ(host_->progress_directions[0], kProgressReceiving);
  EXPECT_TRUE(host_->progress_dialogs[0]);
  EXPECT_EQ(host_->progress_closed, 1);
  // The peak has to be recorded apart from the last progress: that one ends at 0 and could not
  // show that all 100000 bytes were counted.
  EXPECT_EQ(host_->progress_peak, body.size());
  EXPECT_EQ(host_->last_progress.total, 0u) << "the counter is emptied at the end";
  EXPECT_TRUE(host_->cues.empty());
  EXPECT_EQ(host_->unexpected, 0);
}

TEST_F(TransferHost, AListingIsNotAUsersTransferWhateverTheSettingsSay) {
  g_program.settings.hash = 1;
  g_program.settings.amode = 1;
  // No TYPE step is scripted: PASV is the first command after the greeting. The second PASV
  // belongs to the second listing, and closing the connection on it makes that listing fail.
  server_.Reply("220 hi")
      .Expect("PASV")
      .ReplyPassive()
      .Expect("LIST")
      .DataAccept()
      .Reply("150 listing")
      .DataSend("-rw-r--r-- 1 a b 5 Jan 1 2020 x.txt\r\n")
      .DataClose()
      .Reply("226 done")
      .Expect("PASV")
      .Close();
  ASSERT_NO_FATAL_FAILURE(Connect());
  Session().listing_file = (dir_ / "DIR").string();
  EXPECT_TRUE(ListToFile(Session(), "LIST").ok()) << server_.failure();
  // The data came with CR LF, and the file holds LF alone.
  EXPECT_EQ(testfiles::ReadBytes(Session().listing_file), "-rw-r--r-- 1 a b 5 Jan 1 2020 x.txt\n");
  // Checked before the second listing runs, so the single entry belongs to the one that worked.
  ASSERT_EQ(host_->progress_dialogs.size(), 1u);
  EXPECT_FALSE(host_->progress_dialogs[0]) << "a listing's progress is the counter's";
  EXPECT_EQ(host_->modes_shown, 0);
  // A failed listing plays no cue, and the settings are as they were.
  EXPECT_FALSE(ListToFile(Session(), "LIST").ok());
  EXPECT_TRUE(host_->cues.empty());
  EXPECT_EQ(g_program.settings.bell, 1);
  EXPECT_EQ(g_program.settings.hash, 1);
  EXPECT_EQ(g_program.settings.amode, 1);
}

TEST_F(TransferHost, AutomaticModeShowsTheModeItChose) {
  g_program.settings.amode = 1;
  // The connection closes right after the TYPE reply, so the receive must fail. That is enough
  // here, because the mode is settled by then: the call passes 'A' and the server is told TYPE I.
  server_.Reply("220 hi").Expect("TYPE I").Reply("200 ok").Close();
  ASSERT_NO_FATAL_FAILURE(Connect());
  const fs::path local = dir_ / "data.bin";
  EXPECT_FALSE(RecvFile(Session(), "RETR data.bin", local.string(), 'A').ok());
  EXPECT_EQ(host_->modes_shown, 1);
  EXPECT_EQ(g_program.shown_mode, 'I');
  EXPECT_TRUE(server_.WaitDone(5000)) << server_.failure();
}

TEST_F(TransferHost, AnUnreadableLocalFileIsReportedOnceAndInABoxOnlyWhenAsked) {
  // The script ends at TYPE, so a STOR would find no reply waiting for it.
  server_.Reply("220 hi").Expect("TYPE I").Reply("200 ok");
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string missing = (dir_ / "absent.txt").string();
  EXPECT_FALSE(SendFile(Session(), "STOR absent.txt", missing, 'I').ok());
  EXPECT_TRUE(LogHas("failed to open file " + missing));
  ASSERT_EQ(host_->cues.size(), 1u);
  EXPECT_EQ(host_->cues[0], kCueError);
  EXPECT_TRUE(host_->boxes.empty());

  TransferOptions boxed;  // as a command-line run sends
  boxed.box_local_open_failure = true;
  EXPECT_FALSE(SendFile(Session(), "STOR absent.txt", missing, 'I', boxed).ok());
  // The list was empty after the first send, so this one box comes from the option.
  ASSERT_EQ(host_->boxes.size(), 1u);
  EXPECT_EQ(host_->boxes[0].text, "cannot open " + missing + ": No such file or directory");
  EXPECT_EQ(host_->boxes[0].caption, "KORVEL");
  // The server never heard of either send.
  for (const std::string& c : server_.received()) EXPECT_NE(c.rfind("STOR", 0), 0u) << c;
}

TEST_F(TransferHost, AReceiveIntoAPathThatCannotBeWrittenAsksTheServerNothing) {
  server_.Reply("220 hi").Expect("TYPE I").Reply("200 ok");
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The directory "no-dir" is never created, so the local file cannot be opened.
  EXPECT_FALSE(RecvFile(Session(), "RETR x", (dir_ / "no-dir" / "x").string(), 'I').ok());
  EXPECT_TRUE(LogHas("FAILED TO OPEN"));
  EXPECT_TRUE(host_->progress_status.empty());
  for (const std::string& c : server_.received()) EXPECT_NE(c, "RETR x");
}

}  // namespace
}  // namespace ftptest
