// An active-mode transfer whose data connection is never accepted (the wait timed out, the
// connection came from another host, the user cancelled) after the server had begun it with a
// 1xx reply: the server's final reply to the transfer is read then, so the next command gets its
// own reply and not that one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/stop.h"
#include "support/manual_clock.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace ftptest {
namespace {

const std::string& NewestLogLine() {
  const MessageLog& log = g_program.log;
  return log.lines[log.full ? kLogLines - 1 : log.next - 1];
}

// Connects from 127.0.0.2 (still this machine, but not the server) to the port of the last PORT
// command, then waits until the client drops that connection.
bool IntruderTakesTheDataPort(ScriptedFtpServer::Session& s) {
  unsigned h1, h2, h3, h4, p1, p2;
  if (std::sscanf(s.last_port_args.c_str(), "%u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
    return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7F000002);
  ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<std::uint16_t>(p1 * 256 + p2));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  // The client closes the connection once it sees whose it is: the end comes, no data.
  pollfd p{fd, POLLIN, 0};
  ok = ok && ::poll(&p, 1, 10000) == 1;
  char byte;
  ok = ok && ::recv(fd, &byte, 1, 0) <= 0;
  ::close(fd);
  return ok;
}

class FailedAccept : public ::testing::Test {
 protected:
  static FtpSession& Session() { return ActiveSession(); }
  void SetUp() override {
    ResetProgram();
    ResetServerType(Session());
    g_program.profile = SessionProfile{};
    dir_ = testdirs::NewDir("failed-accept");
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.settings.bell = 0;
    g_program.profile.passive = 0;
    g_program.profile.timeout = 1;  // the accept wait; a reply still has the whole tick (5 s)
  }
  void TearDown() override {
    Session().conn.ctrl_skt = CloseSocket(Session().conn.ctrl_skt);
    Session().conn.connected = 0;
  }
  fs::path dir_;
};

TEST_F(FailedAccept, TheTransfersFinalReplyIsReadBeforeTheNextCommand) {
  enum class Way { kTimedOut, kIntruder, kCancelled };
  struct Command {
    const char* text;
    const char* type;  // the TYPE the transfer sends first (a listing stays in TYPE A)
  };
  const Command commands[] = {{"RETR f", "TYPE I"}, {"STOR f", "TYPE I"}, {"LIST", nullptr}};
  struct Row {
    const char* name;
    Way way;
    const char* final_reply;
    ResultKind kind;  // what the transfer comes to
  };
  const Row rows[] = {
      {"no connection before the time-out", Way::kTimedOut, "425 Can't open data connection.",
       ResultKind::kTimedOut},
      {"a connection from another host", Way::kIntruder, "226 Transfer complete.",
       ResultKind::kNetwork},
      {"Cancel while waiting", Way::kCancelled, "426 Connection closed; transfer aborted.",
       ResultKind::kCancelled},
  };
  for (const Command& cmd : commands) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(cmd.text) + ", " + row.name);
      SetUp();
      ScriptedHostScope host;
      // The accept's time-out passes on the test's clock, once the 150 is read.
      ManualClock clock;
      if (row.way == Way::kTimedOut)
        clock.SetIdleStep(std::chrono::milliseconds(250),
                          [] { return NewestLogLine().rfind("150 ", 0) == 0; });
      std::atomic<bool> cancelled{false};
      ScriptedFtpServer server;
      server.Reply("220 scripted");
      if (cmd.type != nullptr) server.Expect(cmd.type).Reply("200 ok");
      server.ExpectPrefix("PORT ");
      server.Reply("200 PORT ok").Expect(cmd.text).Reply("150 Opening data connection.");
      const std::string final_reply = row.final_reply;
      server.Then([&, final_reply](ScriptedFtpServer::Session& s) {
        if (row.way == Way::kIntruder && !IntruderTakesTheDataPort(s)) return false;
        while (row.way == Way::kCancelled && !cancelled)
          if (!s.Sleep(5)) return false;
        return s.Send(final_reply + "\r\n");
      });
      server.Expect("DELE f").Reply("550 f: No such file or directory.");
      // The Cancel comes from another thread once the 150 is read (the client then waits for
      // the data connection), as a connection's Cancel does.
      std::stop_source stop;
      if (row.way == Way::kCancelled) {
        host->on_status_line = [&](std::string_view line) {
          if (cancelled || line.rfind("150 ", 0) != 0) return;
          std::thread([&stop] { stop.request_stop(); }).join();
          cancelled = true;
        };
      }
      server.Start();
      Socket s = ConnectTcp(WithProgramConfig(Session()), "127.0.0.1", server.port(), "tcp");
      ASSERT_NE(s, kNoSocket);
      Session().conn.ctrl_skt = s;
      Session().conn.connected = 1;
      ASSERT_EQ(ReadWholeReply(Session()).reply_class, 2);

      const fs::path local = dir_ / "f";
      Session().listing_file = (dir_ / "listing").string();
      if (cmd.text[0] == 'S') testfiles::WriteBytes(local, "data to send");
      Result result = Result::Ok();
      std::optional<plat::ScopedStopToken> stoppable;  // for the transfer alone
      if (row.way == Way::kCancelled) stoppable.emplace(stop.get_token());
      if (cmd.text[0] == 'R') {
        result = RecvFile(Session(), cmd.text, local.string(), 'I');
        EXPECT_FALSE(fs::exists(local));
      } else if (cmd.text[0] == 'S') {
        result = SendFile(Session(), cmd.text, local.string(), 'I');
      } else {
        result = ListToFile(Session(), cmd.text);
      }
      stoppable.reset();
      host->on_status_line = nullptr;
      EXPECT_EQ(result.kind(), row.kind) << result.Message();
      EXPECT_EQ(Session().conn.listen_skt, kNoSocket);
      EXPECT_EQ(Session().conn.data_skt, kNoSocket);
      EXPECT_EQ(Session().conn.busy, 0);
      if (row.way == Way::kCancelled) EXPECT_TRUE(cancelled);

      // The DELE gets its own answer, not the transfer's.
      const Result deleted = DeleteRemoteFile(Session(), "f");
      EXPECT_EQ(deleted.kind(), ResultKind::kServerReply);
      EXPECT_EQ(deleted.reply_code(), 550);
      EXPECT_TRUE(server.WaitDone(10000));
      EXPECT_EQ(server.failure(), "");
      server.Stop();
      TearDown();
      fs::remove_all(dir_);
    }
  }
}

}  // namespace
}  // namespace ftptest
