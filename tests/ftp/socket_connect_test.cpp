// Connecting, closing, error texts and the blocking-call timer.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/text/strings.h"
#include "gui/app/gui_host.h"
#include "platform/net/socket.h"
#include "platform/net/stop.h"
#include "support/ftp_test_fixture.h"
#include "support/full_listener.h"
#include "support/ipv6_loopback.h"
#include "support/manual_clock.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"

namespace ftptest {
namespace {

// The connect time-outs run on the test's clock: a second for each slice a wait has nothing to do.
constexpr std::chrono::seconds kIdleStep(1);

// Drives the connect, close and blocking-call timer routines against real loopback sockets and
// checks three things: the returned socket, the exact log lines and the session state. Servers are
// scripted or deliberately stuck listeners, so refusal, time-out and success can each be produced
// at will. The tests share the global program state: the profile supplies the time-out, the log
// collects the lines, and the active session holds the last address, the timer ticks and the
// aborted mark. Descriptor counts taken before and after a failed connect show whether a socket
// was left open.
int OpenFdCount() {
  int n = 0;
  // The count includes the "." and ".." entries and the descriptor opendir itself holds. That
  // surplus is the same on each call, so only the difference between two counts means anything.
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

using SocketConnectTest = FtpTest;

TEST_F(SocketConnectTest, ErrorTextsComeFromTheTableAndUnknownCodesAreNumbered) {
  using plat::NetError;
  struct Row {
    NetError error;
    const char* text;
  } rows[] = {
      {NetError::kConnectionRefused, "連線遭拒"},
      {NetError::kTimedOut, "連線時間超過"},
      {NetError::kCancelled, "取消當掉的呼叫"},
      {NetError::kHostNotFound, "找不到主機或伺服器錯誤"},
      {NetError::kTryAgain, "找不到主機或伺服器錯誤"},
      {NetError::kWouldBlock, "socket marked as non-blocking and SO_LINGER set not 0"},
      {NetError::kVersionNotSupported, "未支援此 Winsock 版本"},
      {NetError::kAddressNotAvailable, "找不到地址"},
      {static_cast<NetError>(12345), "error 12345"},
      // Without a text of its own the log shows the error's old WinSock number.
      {NetError::kNetworkUnreachable, "error 10051"},
  };
  for (const auto& r : rows) EXPECT_EQ(NetErrorText(r.error), r.text) << static_cast<int>(r.error);

  LogNetError("send", NetError::kConnectionReset);
  LogNetError(nullptr, NetError::kNotConnected);
  EXPECT_TRUE(LogHas("send: 連線重置")) << LogText();
  EXPECT_TRUE(LogHas("未連線")) << LogText();
}

TEST_F(SocketConnectTest, ErrorTextsFollowTheInterfaceLanguage) {
  using plat::NetError;
  res::SetLanguage(res::Language::kEnglish);
  EXPECT_EQ(NetErrorText(NetError::kConnectionRefused), "Connection refused");
  EXPECT_EQ(NetErrorText(NetError::kTimedOut), "Connection timed out");
  EXPECT_EQ(NetErrorText(static_cast<NetError>(12345)), "error 12345");
  res::SetLanguage(res::Language::kChinese);
  EXPECT_EQ(NetErrorText(NetError::kConnectionRefused), "連線遭拒");
}

// A socket bound to [::1]:port, for the tests that need both loopbacks on one port; -1 when
// taken. Bound only, it refuses connections; ListenIpv6On also listens.
int BindIpv6On(std::uint16_t port) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  // The port arrives in host byte order, as port() returns it, and the socket address needs
  // network order.
  a.sin6_port = htons(port);
  a.sin6_addr = in6addr_loopback;
  // A failed socket() ends here too, since bind on descriptor -1 fails as well.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Passes on the -1 of BindIpv6On when the port is taken, and gives -1 when listen fails. On
// success the caller owns the descriptor and must close it.
int ListenIpv6On(std::uint16_t port) {
  const int fd = BindIpv6On(port);
  if (fd >= 0 && ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// "localhost" is 127.0.0.1 alone on some machines and ::1 first on others (Debian's own
// /etc/hosts has both): the name connects either way, after a refusal on ::1 where the resolver
// gives that first. The test holds [::1] at the server's port bound without listening, so no
// other process's server can answer there.
TEST_F(SocketConnectTest, DottedAddressAndNameBothConnectWithTheProgressLines) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    g_program.log = MessageLog{};
    g_program.log.verbose = true;  // the "[n] Socket closed." lines are verbose ones
    std::unique_ptr<ScriptedFtpServer> server;
    int v6_blocker = -1;
    for (int attempt = 0; attempt < 5 && v6_blocker < 0; ++attempt) {
      server = std::make_unique<ScriptedFtpServer>();
      if (!Ipv6LoopbackWorks()) break;  // no ::1 at all: nothing to hold
      v6_blocker = BindIpv6On(server->port());
    }
    ASSERT_TRUE(v6_blocker >= 0 || !Ipv6LoopbackWorks()) << "no port free on both loopbacks";
    server->Start();
    Socket s = ConnectActive(host, server->port(), "tcp");
    ASSERT_NE(s, kNoSocket) << LogText();
    const std::vector<std::string> want = {
        "connecting to 127.0.0.1 ...",
        "Connected to 127.0.0.1 port " + std::to_string(server->port())};
    std::vector<std::string> got = LogLines();
    ASSERT_GE(got.size(), 3u) << LogText();
    EXPECT_EQ(got.front(), "- -");
    EXPECT_EQ(std::vector<std::string>(got.end() - 2, got.end()), want) << LogText();
    // Before them, only refused tries at ::1, each with its lines (never for the address).
    const std::vector<std::string> tried(got.begin() + 1, got.end() - 2);
    EXPECT_TRUE(tried.empty() || std::string(host) == "localhost") << LogText();
    ASSERT_EQ(tried.size() % 3, 0u) << LogText();
    for (std::size_t i = 0; i < tried.size(); i += 3) {
      EXPECT_EQ(tried[i], "connecting to ::1 ...");
      EXPECT_EQ(tried[i + 1], "can't connect to localhost (::1) - 連線遭拒");
      EXPECT_NE(tried[i + 2].find("] Socket closed."), std::string::npos) << tried[i + 2];
    }
    EXPECT_TRUE(ActiveSession().last_connect_address.is_ipv4());
    EXPECT_EQ(ActiveSession().last_connect_address.port, server->port());
    EXPECT_EQ(ActiveSession().last_connect_address.host_text(), "127.0.0.1");
    EXPECT_EQ(CloseSocket(s), kNoSocket);
    if (v6_blocker >= 0) ::close(v6_blocker);
  }
}

// Each row fails at a different point: the connect itself, the host lookup (twice) and the
// protocol lookup. The last row pairs a good address with a bad protocol, so its line must name
// the protocol and not a refused connection.
TEST_F(SocketConnectTest, FailuresLogTheirLineAndLeaveNoSocketOpen) {
  const std::uint16_t closed_port = UnusedLocalPort();
  struct Row {
    const char* host;
    const char* protocol;
    std::string line;
  } rows[] = {
      {"127.0.0.1", "tcp", "can't connect to 127.0.0.1 - 連線遭拒"},
      {"no-such-host.invalid", "tcp", "can't get \"no-such-host.invalid\" host entry"},
      // A digit first but a letter after the first dot: looked up by name, not converted.
      {"1x.invalid", "tcp", "can't get \"1x.invalid\" host entry"},
      {"127.0.0.1", "xyzzy", "can't get \"xyzzy\" protocol entry"},
  };
  for (const auto& r : rows) {
    g_program.log = MessageLog{};
    // Counted anew for each row, so a leaked descriptor is charged to the row that caused it.
    int before = OpenFdCount();
    EXPECT_EQ(ConnectActive(r.host, closed_port, r.protocol), kNoSocket);
    EXPECT_TRUE(LogHas(r.line)) << r.line << "\n" << LogText();
    EXPECT_EQ(OpenFdCount(), before) << r.line;
  }
}

TEST_F(SocketConnectTest, AConnectThatNeverCompletesEndsAtTheTimeOut) {
  // A listener whose queue is full drops further connection requests, so the next connect
  // stays in progress: the time-out of the profile still ends it.
  ftptest::FullListener full;
  ASSERT_NO_FATAL_FAILURE(full.Open());
  const std::uint16_t port = full.port();

  g_program.profile.timeout = 5;
  ManualClock clock(kIdleStep);
  EXPECT_EQ(ConnectActive("127.0.0.1", port, "tcp"), kNoSocket);
  EXPECT_EQ(clock.Elapsed(), std::chrono::seconds(5));  // one tick of the blocking-call timer
  EXPECT_TRUE(LogHas("Timer cancelled blocking call")) << LogText();
  EXPECT_TRUE(LogHas("can't connect to 127.0.0.1 - 連線時間超過")) << LogText();
}

TEST_F(SocketConnectTest, EveryAddressIsTriedInOrderUntilOneConnects) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  // Nothing listens on ::1 at the scripted server's port (the test holds it bound without
  // listening, so no other process can): refused there, connected on IPv4.
  std::unique_ptr<ScriptedFtpServer> holder;
  int v6_blocker = -1;
  // The server's port is known before Start(), but it may already be in use on ::1. A new server
  // brings another port, and five tries are allowed before the test gives up.
  for (int attempt = 0; attempt < 5 && v6_blocker < 0; ++attempt) {
    holder = std::make_unique<ScriptedFtpServer>();
    v6_blocker = BindIpv6On(holder->port());
  }
  ASSERT_GE(v6_blocker, 0) << "no port free on both loopbacks";
  ScriptedFtpServer& server = *holder;
  server.Start();
  // The order is the point of the test: the refused IPv6 address stands first, so success proves
  // that the loop moved on.
  const std::vector<plat::SockAddress> addrs = {
      plat::SockAddress::Loopback(plat::AddressFamily::kIPv6),
      plat::SockAddress::Loopback(plat::AddressFamily::kIPv4)};
  FtpSession& session = ActiveSession();
  Socket s = ConnectToAddresses(session, "dual.example", addrs, server.port(), 6, true);
  ASSERT_NE(s, kNoSocket) << LogText();
  const std::vector<std::string> got = LogLines();
  // Fatal, because the checks below index five elements.
  ASSERT_EQ(got.size(), 5u) << LogText();
  EXPECT_EQ(got[0], "connecting to ::1 ...");
  EXPECT_EQ(got[1], "can't connect to dual.example (::1) - 連線遭拒");
  // The line begins with the number of a socket this test never gets to see, so only its tail is
  // compared.
  EXPECT_NE(got[2].find("] Socket closed."), std::string::npos) << got[2];  // the refused one
  EXPECT_EQ(got[3], "connecting to 127.0.0.1 ...");
  EXPECT_EQ(got[4], "Connected to 127.0.0.1 port " + std::to_string(server.port()));
  EXPECT_TRUE(session.last_connect_address.is_ipv4());
  CloseSocket(s);

  // Nothing at all: each address fails with its own line, and no socket stays open.
  g_program.log = MessageLog{};
  const std::uint16_t port = server.port();
  server.Stop();  // 127.0.0.1 closed as well now; ::1 still held
  // Taken after the server has stopped, with v6_blocker still open. The blocker is in both counts
  // and cancels out.
  const int before = OpenFdCount();
  EXPECT_EQ(ConnectToAddresses(session, "dual.example", addrs, port, 6, true), kNoSocket);
  EXPECT_EQ(OpenFdCount(), before);
  EXPECT_TRUE(LogHas("can't connect to dual.example (127.0.0.1) - 連線遭拒")) << LogText();
  ::close(v6_blocker);
}

TEST_F(SocketConnectTest, AnAddressThatTimesOutGivesWayToTheNext) {
  SKIP_WITHOUT_IPV6_LOOPBACK();
  // 127.0.0.1 never completes (a full queue); ::1 on the same port answers.
  ftptest::FullListener full;
  ASSERT_NO_FATAL_FAILURE(full.Open());
  const int v6 = ListenIpv6On(full.port());
  if (v6 < 0) GTEST_SKIP() << "port " << full.port() << " is taken on ::1";
  g_program.profile.timeout = 5;
  const std::vector<plat::SockAddress> addrs = {
      plat::SockAddress::Loopback(plat::AddressFamily::kIPv4),
      plat::SockAddress::Loopback(plat::AddressFamily::kIPv6)};
  FtpSession& session = WithProgramConfig();  // the session works with the 5 s time-out
  ManualClock clock(kIdleStep);
  Socket s = ConnectToAddresses(session, "slow.example", addrs, full.port(), 6, true);
  // One tick of the blocking-call timer for 127.0.0.1, none for ::1, which answers at once.
  EXPECT_EQ(clock.Elapsed(), std::chrono::seconds(5));
  EXPECT_NE(s, kNoSocket) << LogText();
  EXPECT_TRUE(LogHas("can't connect to slow.example (127.0.0.1) - 連線時間超過")) << LogText();
  EXPECT_TRUE(LogHas("Connected to ::1 port " + std::to_string(full.port()))) << LogText();
  EXPECT_EQ(session.conn.aborted, 0);
  CloseSocket(s);
  ::close(v6);
}

TEST_F(SocketConnectTest, UpperCaseTcpIsAcceptedAsProtocolSix) {
  ScriptedFtpServer server;
  server.Start();
  Socket s = ConnectActive("127.0.0.1", server.port(), "TCP");
  EXPECT_NE(s, kNoSocket) << LogText();
  CloseSocket(s);
}

TEST_F(SocketConnectTest, ClosingNoneLogsNothingAndClosingASocketLogsTheDebugLine) {
  // Both closing routines take kNoSocket as nothing to do and return it, so a caller can store the
  // result back without testing first.
  EXPECT_EQ(CloseSocket(kNoSocket), kNoSocket);
  EXPECT_EQ(CancelAndCloseSocket(ActiveSession(), kNoSocket), kNoSocket);
  EXPECT_TRUE(LogLines().empty());

  Socket s = plat::sock_create(true, 6);
  ASSERT_NE(s, kNoSocket);
  EXPECT_EQ(CloseSocket(s), kNoSocket);
  // The socket is closed by now; its value serves only as the number in the log line.
  EXPECT_TRUE(LogHas("[" + std::to_string(s) + "] Socket closed."));
  EXPECT_EQ(ActiveSession().conn.aborted, 0);  // nothing was blocked, nothing cancelled
}

TEST_F(SocketConnectTest, TimerTicksAreTheTimeOutInFiveSecondSteps) {
  struct Row {
    int timeout;
    int ticks;
  } rows[] = {{65, 13}, {10, 2}, {5, 1}, {9, 1}, {4, 1}, {1, 1}, {0, 1}};
  for (const auto& r : rows) {
    g_program.profile.timeout = static_cast<std::int16_t>(r.timeout);
    StartBlockingCallTimer(WithProgramConfig());
    EXPECT_EQ(ActiveSession().conn.timer_ticks, r.ticks) << r.timeout;
    StopBlockingCallTimer(ActiveSession());
  }
  // Ticks count down; only the last one acts, and without a waiting call it cancels nothing.
  g_program.profile.timeout = 10;
  StartBlockingCallTimer(WithProgramConfig());
  OnBlockingCallTimer(ActiveSession());
  EXPECT_EQ(ActiveSession().conn.timer_ticks, 1);
  OnBlockingCallTimer(ActiveSession());
  EXPECT_EQ(ActiveSession().conn.timer_ticks, 0);
  EXPECT_EQ(ActiveSession().conn.aborted, 0);
  EXPECT_FALSE(LogHas("Timer cancelled blocking call"));
}

TEST_F(SocketConnectTest, AStopFromAnotherThreadInterruptsTheWaitingCall) {
  // A silent server; the wait is interrupted from another thread, as a connection's Cancel
  // comes, and the socket is closed afterwards.
  ScriptedFtpServer server;
  server.Stall();
  server.Start();
  Socket s = ConnectActive("127.0.0.1", server.port(), "tcp");
  ASSERT_NE(s, kNoSocket);
  ActiveSession().conn.ctrl_skt = s;
  std::stop_source stop;
  const plat::ScopedStopToken scope(stop.get_token());
  std::thread canceller([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  char buf[16];
  EXPECT_EQ(plat::sock_recv(s, buf, sizeof buf), -1);
  EXPECT_EQ(plat::sock_last_error(), plat::NetError::kCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  canceller.join();
  ActiveSession().conn.ctrl_skt = CancelAndCloseSocket(ActiveSession(), s);
  EXPECT_EQ(ActiveSession().conn.ctrl_skt, kNoSocket);
}

}  // namespace
}  // namespace ftptest
