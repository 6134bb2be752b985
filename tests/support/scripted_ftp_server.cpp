/*
 * Runs a scripted FTP server for a test on a thread of its own. The builder calls append steps,
 * which Run executes in order on one Session holding the control, passive and data sockets. The
 * constructor already listens and Start launches the thread; a step that returns false ends the
 * script, and a control connection still open is then held until the client leaves. Received
 * lines, raw bytes, data and the first failure are shared with the test under mutex_, while stop_,
 * done_ and closed_ are atomic flags. Stop joins the thread and reports the failure to GoogleTest.
 */
#include "support/scripted_ftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/manual_clock.h"

namespace ftptest {

namespace {

// Longest single poll in WaitFd, and so roughly the delay before a waiting step notices stop_.
constexpr int kSliceMs = 10;
constexpr const char* kNotInScript = "500 not in the script\r\n";

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

sockaddr_in6 Loopback6(std::uint16_t port) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(port);
  a.sin6_addr = in6addr_loopback;
  return a;
}

// Binds to port 0 so that the kernel picks a free port, which getsockname then reads back through
// sa into a or a6. On failure it returns -1 and leaves port as it was.
int ListenLoopback(std::uint16_t& port, bool ipv6 = false) {
  int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = Loopback(0);
  sockaddr_in6 a6 = Loopback6(0);
  sockaddr* sa = ipv6 ? reinterpret_cast<sockaddr*>(&a6) : reinterpret_cast<sockaddr*>(&a);
  socklen_t len = ipv6 ? sizeof a6 : sizeof a;
  if (::bind(fd, sa, len) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  ::getsockname(fd, sa, &len);
  port = ntohs(ipv6 ? a6.sin6_port : a.sin_port);
  return fd;
}

// Connects to the loopback of the family on port; -1 when it fails.
int ConnectLoopback(std::uint16_t port, bool ipv6) {
  int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(port);
  sockaddr_in6 a6 = Loopback6(port);
  const int r = ipv6 ? ::connect(fd, reinterpret_cast<sockaddr*>(&a6), sizeof a6)
                     : ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (r != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Records the arguments of a PORT or EPRT line for ActiveConnect.
void NoteDataCommand(ScriptedFtpServer::Session& s, const std::string& line) {
  if (line.rfind("PORT ", 0) == 0) {
    s.last_port_args = line.substr(5);
    s.last_eprt_args.clear();
  } else if (line.rfind("EPRT ", 0) == 0) {
    s.last_eprt_args = line.substr(5);
  }
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits for `events` on fd in short slices so that a stop request is seen; 1 ready, 0 timeout,
// -1 stopping or error.
int WaitFd(int fd, short events, int timeout_ms, const std::atomic<bool>& stop) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!stop.load()) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, kSliceMs);
    if (r < 0) return -1;
    if (r > 0) return 1;
    // The deadline is checked after the poll, so a timeout of 0 still polls one slice. A negative
    // timeout skips the check and waits until fd is ready, poll fails or stop is set.
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= until) return 0;
  }
  return -1;
}

}  // namespace

// The port is free again once the probe socket is closed and nothing reserves it, so a caller must
// cope with another process taking it first. It is 0 when no listener could be made.
std::uint16_t UnusedLocalPort() {
  std::uint16_t port = 0;
  int fd = ListenLoopback(port);
  CloseFd(fd);
  return port;
}

// ---------------------------------------------------------------------------------------------
// Session

bool ScriptedFtpServer::Session::Stopping() const { return server->stop_.load(); }

void ScriptedFtpServer::Session::Fail(const std::string& why) { server->SetFailure(why); }

// Besides noting the failure, answers 500 so that a client waiting for a reply gets one instead of
// running into its own time-out.
void ScriptedFtpServer::Session::Unexpected(const std::string& why) {
  Fail(why);
  Send(kNotInScript);
}

bool ScriptedFtpServer::Session::Send(const std::string& bytes) {
  if (ctrl_fd < 0) return false;
  std::size_t off = 0;
  while (off < bytes.size()) {
    // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(ctrl_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

// Cuts one line from read_buffer without touching the socket. If "USER a\r\nPASS b\r\n" arrived in
// one read, the first call yields "USER a" and the second "PASS b"; an unfinished line stays
// buffered until its LF comes. Each line taken is recorded for received().
bool ScriptedFtpServer::Session::TakeLine(std::string& line) {
  const std::size_t lf = read_buffer.find('\n');
  if (lf == std::string::npos) return false;
  line = read_buffer.substr(0, lf);
  read_buffer.erase(0, lf + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  server->Record(line);
  return true;
}

// Returns 1 after adding bytes to read_buffer, 0 on timeout, and -1 when the connection ended,
// failed or the server is stopping. Callers such as Stall rely on 0 and -1 being different.
int ScriptedFtpServer::Session::ReceiveSome(int timeout_ms) {
  if (ctrl_fd < 0) return -1;
  const int ready = WaitFd(ctrl_fd, POLLIN, timeout_ms, server->stop_);
  if (ready <= 0) return ready;
  char buf[512];
  const ssize_t n = ::recv(ctrl_fd, buf, sizeof buf, 0);
  if (n <= 0) return -1;
  // The raw record is made before lines are split, so it keeps line ends and unfinished lines that
  // received() does not show.
  server->RecordRaw(buf, static_cast<std::size_t>(n));
  read_buffer.append(buf, static_cast<std::size_t>(n));
  return 1;
}

// The timeout covers the whole command: each round waits only for the time left, so a client
// sending single bytes cannot extend it. Buffered lines are taken first, even when no time is
// left.
bool ScriptedFtpServer::Session::ReadCommand(std::string& line, int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (TakeLine(line)) return true;
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    until - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) return false;
    if (ReceiveSome(left) != 1) return false;
  }
}

bool ScriptedFtpServer::Session::Sleep(int ms) {
  // With a manual clock the whole pause is added to that clock and real waiting shrinks to a
  // moment: Sleep(5000) advances it by 5000 ms, then ms becomes 1 and the loop normally sleeps
  // once for 2 ms.
  if (server->clock_ != nullptr) {
    server->clock_->Advance(std::chrono::milliseconds(ms));
    ms = std::min(ms, 1);
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (Stopping()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// CloseFd sets each descriptor to -1, so closing again is harmless. read_buffer is kept, which is
// why NextConnection clears it itself.
void ScriptedFtpServer::Session::Close() {
  DataClose();
  CloseFd(pasv_listen_fd);
  CloseFd(ctrl_fd);
}

bool ScriptedFtpServer::Session::PassiveListen(std::string& reply_line) {
  CloseFd(pasv_listen_fd);
  std::uint16_t p = 0;
  pasv_listen_fd = ListenLoopback(p, server->ipv6_);
  if (pasv_listen_fd < 0) return false;
  char text[96];
  // The port goes out as high and low byte: 50000 becomes 195,80, since 195 * 256 + 80 = 50000.
  std::snprintf(text, sizeof text, "227 Entering Passive Mode (127,0,0,1,%u,%u)", p / 256u,
                p % 256u);
  reply_line = text;
  return true;
}

bool ScriptedFtpServer::Session::ExtendedPassiveListen(std::string& reply_line) {
  CloseFd(pasv_listen_fd);
  std::uint16_t p = 0;
  pasv_listen_fd = ListenLoopback(p, server->ipv6_);
  if (pasv_listen_fd < 0) return false;
  reply_line = "229 Entering Extended Passive Mode (|||" + std::to_string(p) + "|)";
  return true;
}

// The listener stays open after the accept, so a later DataAccept can take another connection on
// the same port; an earlier data connection is closed first.
bool ScriptedFtpServer::Session::DataAccept(int timeout_ms) {
  if (pasv_listen_fd < 0) return false;
  if (WaitFd(pasv_listen_fd, POLLIN, timeout_ms, server->stop_) != 1) return false;
  DataClose();
  data_fd = ::accept(pasv_listen_fd, nullptr, nullptr);
  return data_fd >= 0;
}

bool ScriptedFtpServer::Session::ActiveConnect() {
  std::uint16_t port = 0;
  bool ipv6 = false;
  if (!last_eprt_args.empty()) {
    // |family|address|port| with any delimiter character.
    const std::string& e = last_eprt_args;
    const char d = e.empty() ? '|' : e[0];
    // For "|2|::1|50000|" the delimiters after the first are found at f = 2, a = 6 and end = 12,
    // giving family "2" and port "50000". A missing delimiter carries npos through to end, and the
    // call fails.
    const std::size_t f = e.find(d, 1), a = f == std::string::npos ? f : e.find(d, f + 1);
    const std::size_t end = a == std::string::npos ? a : e.find(d, a + 1);
    if (end == std::string::npos) return false;
    ipv6 = e.substr(1, f - 1) == "2";
    port = static_cast<std::uint16_t>(std::atoi(e.substr(a + 1, end - a - 1).c_str()));
  } else {
    unsigned h1, h2, h3, h4, p1, p2;
    if (std::sscanf(last_port_args.c_str(), "%u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
      return false;
    // The reverse of the PASV split: "127,0,0,1,195,80" gives 195 * 256 + 80 = 50000.
    port = static_cast<std::uint16_t>(p1 * 256 + p2);
  }
  // Tests talk to the loopback only, whatever address the command named.
  DataClose();
  data_fd = ConnectLoopback(port, ipv6);
  return data_fd >= 0;
}

bool ScriptedFtpServer::Session::DataSend(const std::string& bytes) {
  if (data_fd < 0) return false;
  std::size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::send(data_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the peer closes its side. The timeout applies to each wait, so it restarts whenever
// data arrives, and out keeps what came before a failure.
bool ScriptedFtpServer::Session::DataReceiveAll(std::string& out, int timeout_ms) {
  if (data_fd < 0) return false;
  for (;;) {
    if (WaitFd(data_fd, POLLIN, timeout_ms, server->stop_) != 1) return false;
    char buf[8192];
    ssize_t n = ::recv(data_fd, buf, sizeof buf, 0);
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

void ScriptedFtpServer::Session::DataClose() { CloseFd(data_fd); }

// ---------------------------------------------------------------------------------------------
// Server

ScriptedFtpServer::ScriptedFtpServer(bool ipv6) : ipv6_(ipv6) {
  listen_fd_ = ListenLoopback(port_, ipv6_);
}

ScriptedFtpServer::~ScriptedFtpServer() { Stop(); }

// steps_ has no lock and Run iterates over it on the server thread, so the script has to be
// complete before Start.
ScriptedFtpServer& ScriptedFtpServer::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedFtpServer& ScriptedFtpServer::Send(std::string bytes) {
  return Then([bytes = std::move(bytes)](Session& s) {
    if (s.Send(bytes)) return true;
    s.Fail("send failed");
    return false;
  });
}

ScriptedFtpServer& ScriptedFtpServer::Reply(const std::string& line) { return Send(line + "\r\n"); }

ScriptedFtpServer& ScriptedFtpServer::Pause(int ms) {
  return Then([ms](Session& s) { return s.Sleep(ms); });
}

// The line must match exactly, without its line end. command_timeout_ms is read when the step
// runs, not when it is added. PORT or EPRT arguments are not noted here, so a script that goes on
// to ActiveConnect takes that command with ExpectPrefix or ExpectAny.
ScriptedFtpServer& ScriptedFtpServer::Expect(std::string command) {
  return Then([this, command = std::move(command)](Session& s) {
    std::string line;
    // A stop request also makes ReadCommand return false, so stopping the server while this step
    // waits is noted as a failure.
    if (!s.ReadCommand(line, command_timeout_ms)) {
      s.Fail("expected \"" + command + "\", got nothing");
      return false;
    }
    if (line != command) {
      s.Unexpected("expected \"" + command + "\", got \"" + line + "\"");
      return false;
    }
    return true;
  });
}

ScriptedFtpServer& ScriptedFtpServer::ExpectPrefix(std::string prefix) {
  return Then([this, prefix = std::move(prefix)](Session& s) {
    std::string line;
    if (!s.ReadCommand(line, command_timeout_ms)) {
      s.Fail("expected a command beginning \"" + prefix + "\", got nothing");
      return false;
    }
    if (line.rfind(prefix, 0) != 0) {
      s.Unexpected("expected a command beginning \"" + prefix + "\", got \"" + line + "\"");
      return false;
    }
    NoteDataCommand(s, line);
    return true;
  });
}

ScriptedFtpServer& ScriptedFtpServer::ExpectAny() {
  return Then([this](Session& s) {
    std::string line;
    if (s.ReadCommand(line, command_timeout_ms)) {
      NoteDataCommand(s, line);
      return true;
    }
    s.Fail("expected a command, got nothing");
    return false;
  });
}

ScriptedFtpServer& ScriptedFtpServer::ExpectAbort() {
  return Then([this](Session& s) {
    std::string line;
    if (!s.ReadCommand(line, command_timeout_ms)) {
      s.Fail("expected ABOR, got nothing");
      return false;
    }
    // Telnet commands are the bytes from 0xF0 up; a server that does not read urgent data
    // inline misses the urgent IAC of the synch.
    const std::size_t verb =
        line.find_first_not_of("\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF");
    // npos means the line held nothing but Telnet bytes, or was empty; otherwise what follows them
    // has to be exactly ABOR.
    if (verb == std::string::npos || line.substr(verb) != "ABOR") {
      s.Unexpected("expected ABOR, got \"" + line + "\"");
      return false;
    }
    return true;
  });
}

// Leaves ctrl_fd at -1, so later sends and reads on the control connection fail until
// NextConnection accepts a new one. If the script ends here, Run skips the wait for the client.
ScriptedFtpServer& ScriptedFtpServer::Close() {
  return Then([](Session& s) {
    s.Close();
    return true;
  });
}

ScriptedFtpServer& ScriptedFtpServer::Reset() {
  return Then([](Session& s) {
    if (s.ctrl_fd >= 0) {
      linger l{1, 0};  // close() then sends RST
      ::setsockopt(s.ctrl_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    s.Close();
    return true;
  });
}

ScriptedFtpServer& ScriptedFtpServer::Stall() {
  return Then([](Session& s) {
    // Silent until the client goes away (or the server is stopped); what it sends is recorded.
    std::string line;
    // A timeout returns 0 and keeps the loop going; only -1 ends it.
    while (s.ReceiveSome(50) >= 0) {
      while (s.TakeLine(line)) {
      }
    }
    return true;
  });
}

ScriptedFtpServer& ScriptedFtpServer::NextConnection() {
  return Then([](Session& s) {
    s.Close();
    // Unread bytes of the old connection would otherwise be taken as the first command of the new
    // one.
    s.read_buffer.clear();
    return s.server->AcceptControl(s);
  });
}

ScriptedFtpServer& ScriptedFtpServer::ReplyPassive() {
  return Then([](Session& s) {
    std::string line;
    if (!s.PassiveListen(line)) {
      s.Fail("passive listen failed");
      return false;
    }
    // The listener exists before the reply is sent, so the client can connect as soon as it reads
    // the port.
    return s.Send(line + "\r\n");
  });
}

ScriptedFtpServer& ScriptedFtpServer::ReplyExtendedPassive() {
  return Then([](Session& s) {
    std::string line;
    if (!s.ExtendedPassiveListen(line)) {
      s.Fail("passive listen failed");
      return false;
    }
    return s.Send(line + "\r\n");
  });
}

ScriptedFtpServer& ScriptedFtpServer::DataAccept() {
  return Then([this](Session& s) {
    if (s.DataAccept(command_timeout_ms)) return true;
    s.Fail("no data connection came");
    return false;
  });
}

ScriptedFtpServer& ScriptedFtpServer::ActiveConnect() {
  return Then([](Session& s) {
    if (s.ActiveConnect()) return true;
    s.Fail("could not connect to the PORT address");
    return false;
  });
}

ScriptedFtpServer& ScriptedFtpServer::DataSend(std::string bytes) {
  return Then([bytes = std::move(bytes)](Session& s) {
    if (s.DataSend(bytes)) return true;
    s.Fail("data send failed");
    return false;
  });
}

ScriptedFtpServer& ScriptedFtpServer::DataReceiveAll() {
  return Then([this](Session& s) {
    std::string got;
    bool ok = s.DataReceiveAll(got, command_timeout_ms);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Data is kept even when the transfer did not end properly, so a test can see how much
      // arrived. Several receive steps add to the same string.
      data_received_ += got;
    }
    if (!ok) s.Fail("data connection did not end");
    return ok;
  });
}

ScriptedFtpServer& ScriptedFtpServer::DataClose() {
  return Then([](Session& s) {
    s.DataClose();
    return true;
  });
}

// Reads and discards until the peer closes or the server stops, sending nothing; these bytes do
// not reach data_received().
ScriptedFtpServer& ScriptedFtpServer::DataStall() {
  return Then([](Session& s) {
    while (s.data_fd >= 0 && !s.Stopping()) {
      if (WaitFd(s.data_fd, POLLIN, 50, s.server->stop_) == 1) {
        char buf[4096];
        if (::recv(s.data_fd, buf, sizeof buf, 0) <= 0) break;
      }
    }
    return true;
  });
}

void ScriptedFtpServer::Start() {
  // A repeated Start while the thread is still unjoined does nothing, so helpers may call it on a
  // running server.
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

bool ScriptedFtpServer::AcceptControl(Session& s) {
  if (listen_fd_ < 0) return false;
  // Waits without a time limit; only a connection, a poll error or Stop ends it.
  if (WaitFd(listen_fd_, POLLIN, -1, stop_) != 1) return false;
  s.ctrl_fd = ::accept(listen_fd_, nullptr, nullptr);
  if (s.ctrl_fd < 0) return false;
  connections_.fetch_add(1);
  return true;
}

void ScriptedFtpServer::Run() {
  Session s;
  s.server = this;
  if (AcceptControl(s)) {
    for (auto& step : steps_) {
      if (stop_.load() || !step(s)) break;
    }
  }
  // Hold the connection open until the client closes, so a script's end is not a close.
  if (s.ctrl_fd >= 0 && !stop_.load()) {
    // Set before the wait for the client, so WaitDone can return while the connection is still
    // open. It is also set when a step failed, so it means the script is over, not that it
    // succeeded; failure() tells that.
    done_.store(true);
    AnswerAfterScript(s);
  }
  s.Close();
  done_.store(true);
  closed_.store(true);
}

// Whatever the client sends once the script has ended is recorded and refused at once; only
// QUIT, the end every client gives a session, is answered and needs no step of its own.
void ScriptedFtpServer::AnswerAfterScript(Session& s) {
  std::string line;
  do {
    // Lines are taken before reading again, because commands sent together with the last scripted
    // one may already be buffered.
    while (s.TakeLine(line)) {
      if (line == "QUIT") {
        s.Send("221 Goodbye\r\n");
        return;
      }
      s.Unexpected("unexpected \"" + line + "\" after the end of the script");
    }
  } while (s.ReceiveSome(50) >= 0);
}

bool ScriptedFtpServer::WaitDone(int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done_.load()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Unlike WaitDone, waits until Run has closed the session's sockets. The deadline runs on real
// time, even when pauses use a manual clock.
bool ScriptedFtpServer::WaitClosed(int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!closed_.load()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ScriptedFtpServer::Stop() {
  stop_.store(true);
  // The thread has to be joined before listen_fd_ is closed, as AcceptControl may still be using
  // it, and before failure() is read, as a last step may still set it.
  if (thread_.joinable()) thread_.join();
  CloseFd(listen_fd_);
  const std::string why = failure();
  // The destructor calls Stop again after an explicit one; the flag keeps the same failure from
  // being reported twice.
  if (!why.empty() && !failure_reported_) {
    failure_reported_ = true;
    ADD_FAILURE() << "scripted FTP server: " << why;
  }
}

void ScriptedFtpServer::Record(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.push_back(line);
}

void ScriptedFtpServer::RecordRaw(const char* p, std::size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  raw_.append(p, n);
}

void ScriptedFtpServer::SetFailure(const std::string& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first failure is kept, since later ones, such as commands refused after a broken script,
  // often just follow from it.
  if (failure_.empty()) failure_ = why;
}

// Returns a copy made under the lock, so the caller can go through it while the server thread adds
// lines.
std::vector<std::string> ScriptedFtpServer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::string ScriptedFtpServer::raw_received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return raw_;
}

std::string ScriptedFtpServer::data_received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return data_received_;
}

std::string ScriptedFtpServer::failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

}  // namespace ftptest
