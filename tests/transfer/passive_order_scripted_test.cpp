// The passive transfer command goes out while the data connection is still being made, the
// replies are read in order, and a server that refuses a command sent so gets the usual order
// (PASV, connect, command) for the rest of the connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/dialogs/progress.h"
#include "support/program_fixture.h"
#include "support/scripted_connection.h"
#include "support/scripted_ftp_server.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::ScriptedFtpServer;

namespace {

class PassiveOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    ftptest::ResetTransferTestState();
    ResetServerType(ActiveSession());
    g_program.settings.bell = 0;
    g_program.profile.timeout = 20;
    g_program.profile.passive = 1;
    dir_ = testdirs::NewDir("passive-order");
    server_.Reply("220 scripted").Expect("TYPE I").Reply("200 ok");
  }
  void TearDown() override {
    ftptest::CloseControl();
    server_.Stop();
    if (filler_ >= 0) ::close(filler_);
  }
  Socket Connect() { return ftptest::ConnectControl(server_); }
  // 227 for a listener whose queue is already full: the client's connection cannot complete
  // until the server takes the connection that fills it.
  ScriptedFtpServer::Step FullPassiveListener() {
    return [this](ScriptedFtpServer::Session& s) {
      std::string line;
      if (!s.PassiveListen(line) || ::listen(s.pasv_listen_fd, 0) != 0) return false;
      sockaddr_in a{};
      socklen_t len = sizeof a;
      ::getsockname(s.pasv_listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
      filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
      return s.Send(line + "\r\n");
    };
  }
  // The command must come while the queue is still full; then the queue is emptied. A client
  // that waits for its connection first never sends it: the listener goes, its connect fails.
  ScriptedFtpServer::Step ExpectBeforeTheConnection(std::string command) {
    return [this, command](ScriptedFtpServer::Session& s) {
      std::string line;
      if (!s.ReadCommand(line, 5000) || line != command) {
        ::close(s.pasv_listen_fd);
        s.pasv_listen_fd = -1;
        s.Fail(command + " did not come before the data connection");
        return false;
      }
      const int taken = ::accept(s.pasv_listen_fd, nullptr, nullptr);
      if (taken < 0) return false;
      ::close(taken);
      ::close(filler_);
      filler_ = -1;
      return true;
    };
  }
  std::string Local(const char* name) const { return (dir_ / name).string(); }

  ScriptedFtpServer server_;
  fs::path dir_;
  int filler_ = -1;
};

TEST_F(PassiveOrder, TheCommandGoesOutWhileTheConnectionIsMade) {
  // RETR and STOR reach the server while their data connection cannot have been made yet.
  server_.Expect("PASV").Then(FullPassiveListener()).Then(ExpectBeforeTheConnection("RETR r"));
  server_.DataAccept().Reply("150 go").DataSend("received bytes").DataClose().Reply("226 done");
  server_.Expect("PASV").Then(FullPassiveListener()).Then(ExpectBeforeTheConnection("STOR s"));
  server_.DataAccept().Reply("150 send").DataReceiveAll().Reply("226 stored");
  testfiles::WriteBytes(Local("s"), "sent bytes");
  Socket s = Connect();
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR r", Local("r"), 'I').ok());
  EXPECT_TRUE(SendFile(ActiveSession(), "STOR s", Local("s"), 'I').ok());
  EXPECT_TRUE(server_.WaitDone(10000));
  EXPECT_EQ(server_.failure(), "");
  EXPECT_EQ(testfiles::ReadBytes(Local("r")), "received bytes");
  EXPECT_EQ(server_.data_received(), "sent bytes");
  EXPECT_FALSE(ActiveSession().transfer.pasv_in_sequence);
  EXPECT_EQ(ActiveSession().conn.data_skt, kNoSocket);
  EXPECT_EQ(ActiveSession().conn.busy, 0);
}

TEST_F(PassiveOrder, ARefusedEarlyCommandIsSentAgainAfterTheConnection) {
  // The first file is refused once and sent again in the usual order; the second file of the
  // same connection gets the usual order at once.
  server_.Expect("PASV").ReplyPassive().Expect("RETR one").Reply("425 Use PORT or PASV first.");
  server_.Expect("PASV").ReplyPassive().Expect("RETR one").DataAccept().Reply("150 go");
  server_.DataSend("first").DataClose().Reply("226 done");
  server_.Expect("PASV").ReplyPassive().Expect("RETR two").DataAccept().Reply("150 go");
  server_.DataSend("second").DataClose().Reply("226 done");
  Socket s = Connect();
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR one", Local("one"), 'I').ok());
  EXPECT_TRUE(ActiveSession().transfer.pasv_in_sequence);
  EXPECT_TRUE(RecvFile(ActiveSession(), "RETR two", Local("two"), 'I').ok());
  EXPECT_TRUE(server_.WaitDone(10000));
  EXPECT_EQ(server_.failure(), "");
  EXPECT_EQ(testfiles::ReadBytes(Local("one")), "first");
  EXPECT_EQ(testfiles::ReadBytes(Local("two")), "second");
  const std::vector<std::string> expected = {"TYPE I",   "PASV", "RETR one", "PASV",
                                             "RETR one", "PASV", "RETR two"};
  EXPECT_EQ(server_.received(), expected);
  ResetServerType(ActiveSession());  // a new logon tries the early command again
  EXPECT_FALSE(ActiveSession().transfer.pasv_in_sequence);
}

}  // namespace
