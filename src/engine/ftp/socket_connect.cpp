// Opening and closing TCP connections, socket error texts, and the blocking-call timer.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/host_field.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/text/strings.h"
#include "engine/text/text_case.h"
#include "platform/net/socket.h"
#include "platform/net/stop.h"
#include "platform/net/tls.h"

namespace {

constexpr int kTcpProtocol = 6;
constexpr int kSecondsPerTick = kBlockingTimerPeriodMs / 1000;
constexpr int kTlsCloseWaitMs = 500;

}  // namespace

std::string NetErrorText(plat::NetError error) {
  return plat::net_error_log_text(error, res::CurrentLanguage() == res::Language::kEnglish);
}

void LogNetError(const char* context, plat::NetError error) {
  std::string text = NetErrorText(error);
  if (context && *context)
    LogMessage("%s: %s", context, text.c_str());
  else
    LogLine(text);
}

Socket ConnectTcp(FtpSession& session, std::string_view host_field, std::uint16_t port,
                  std::string_view protocol, Result* why) {
  // "[::1]:2121" names its own port; the brackets are not part of the address.
  const HostField field = ParseHostField(host_field);
  if (field.port != 0) port = field.port;
  const std::string& host_text = field.host;
  const std::string proto_text(protocol);
  LogLine("- -");
  ConnectAddress& tried = session.last_connect_address;
  tried = ConnectAddress{};
  tried.port = port;

  // A host that never answers (or a name server that never does) would otherwise hold the
  // wait for the system's own limit, minutes; the time-out of the profile applies here too.
  StartBlockingCallTimer(session);
  // Literal addresses of both families, and the short IPv4 forms ("127.1"), need no name server.
  std::vector<plat::SockAddress> addrs;
  session.timer_cancelled = false;
  if (!plat::resolve_host_addresses(host_text, addrs)) addrs.clear();
  const plat::NetError lookup_error = plat::sock_last_error();
  StopBlockingCallTimer(session);
  if (addrs.empty()) {
    LogMessage("can't get \"%s\" host entry", host_text.c_str());
    if (why) *why = NetFailure(session, lookup_error, "cannot find " + host_text);
    return kNoSocket;
  }

  int proto = plat::protocol_number(protocol);
  if (proto < 0) {
    if (!EqualsNoCase(protocol, "TCP")) {
      LogMessage("can't get \"%s\" protocol entry", proto_text.c_str());
      if (why) *why = Result::NotStarted("unknown protocol " + proto_text);
      return kNoSocket;
    }
    proto = kTcpProtocol;
  }
  return ConnectToAddresses(session, host_text, addrs, port, proto, proto_text != "udp", why);
}

Socket ConnectToAddresses(FtpSession& session, std::string_view host,
                          const std::vector<plat::SockAddress>& addrs, std::uint16_t port,
                          int protocol, bool stream, Result* why) {
  const std::string host_text(host);
  Result failure = Result::Network("cannot connect to " + host_text);
  // Every address in the resolver's order until one connects; each has the time-out.
  for (std::size_t i = 0; i < addrs.size(); ++i) {
    plat::SockAddress addr = addrs[i];
    addr.port = port;
    session.last_connect_address = addr;
    const bool last = i + 1 == addrs.size();
    Socket s = plat::sock_create(addr.family, stream, protocol);
    if (s == kNoSocket) {
      const plat::NetError err = plat::sock_last_error();
      LogMessage("can't create socket - %s", NetErrorText(err).c_str());
      failure = NetFailure(session, err, "cannot create a socket");
      if (last) break;
      continue;
    }
    const std::string address_text = addr.host_text();
    LogMessage("connecting to %s ...", address_text.c_str());
    session.timer_cancelled = false;
    StartBlockingCallTimer(session);
    bool ok = plat::sock_connect(s, addr);
    plat::NetError err = plat::sock_last_error();
    StopBlockingCallTimer(session);
    // A host that never answers is a time-out, not a cancel: the retries go on after it.
    const bool user_cancelled =
        !ok && err == plat::NetError::kCancelled && !session.timer_cancelled;
    if (!ok && session.timer_cancelled) err = plat::NetError::kTimedOut;
    if (ok) {
      LogMessage("Connected to %s port %u", address_text.c_str(), static_cast<unsigned>(port));
      return s;
    }
    if (addrs.size() == 1)
      LogMessage("can't connect to %s - %s", host_text.c_str(), NetErrorText(err).c_str());
    else
      LogMessage("can't connect to %s (%s) - %s", host_text.c_str(), address_text.c_str(),
                 NetErrorText(err).c_str());
    CloseSocket(s);
    failure = user_cancelled ? Result::Cancelled()
                             : NetFailure(session, err, "cannot connect to " + host_text);
    if (user_cancelled) break;
    // The time-out ended this attempt only; the next address starts afresh.
    if (!last) session.conn.aborted = 0;
  }
  if (why) *why = std::move(failure);
  return kNoSocket;
}

Socket CloseSocket(Socket s) {
  if (s == kNoSocket) return kNoSocket;
  if (!plat::sock_close(s)) {
    LogNetError("closesocket", plat::sock_last_error());
    LogMessage("[%u] Failed to close socket.", static_cast<unsigned>(s));
    return s;
  }
  LogMessage("[%u] Socket closed.", static_cast<unsigned>(s));
  return kNoSocket;
}

Socket CancelAndCloseSocket(FtpSession& session, Socket s) {
  if (s != kNoSocket && plat::is_blocking()) {
    LogMessage("[%u] Cancelled blocking call", static_cast<unsigned>(s));
    plat::cancel_blocking_call();
    session.conn.aborted = 1;
  }
  return CloseSocket(s);
}

void CloseSessionSockets(FtpSession& session, bool quit) {
  ControlConnection& conn = session.conn;
  if (conn.data_skt != kNoSocket) conn.data_skt = CancelAndCloseSocket(session, conn.data_skt);
  if (conn.listen_skt != kNoSocket)
    conn.listen_skt = CancelAndCloseSocket(session, conn.listen_skt);
  if (conn.ctrl_skt != kNoSocket) {
    if (quit) SendCommandTextReply(session, "QUIT");
    // A TLS control connection ends with close_notify; the server's answer is not awaited long.
    if (quit && plat::tls_active(conn.ctrl_skt)) plat::tls_shutdown(conn.ctrl_skt, kTlsCloseWaitMs);
    conn.ctrl_skt = CancelAndCloseSocket(session, conn.ctrl_skt);
    conn.connected = 0;
  }
}

// The count is the time-out in 5-second ticks. A time-out of 1 to 4 seconds would give 0 ticks;
// such a profile still gets one tick (5 s), so a short time-out never means "wait forever".
void StartBlockingCallTimer(FtpSession& session) {
  // A negative value (above 32767 in the file) is the default, not half a day.
  const int timeout = session.config().profile.timeout;
  unsigned seconds =
      timeout < 0 ? static_cast<unsigned>(kDefaultTimeoutSeconds) : static_cast<unsigned>(timeout);
  unsigned ticks = seconds / kSecondsPerTick;
  if (ticks == 0) ticks = 1;
  session.conn.timer_ticks = static_cast<std::uint16_t>(ticks);
  // The waits of this thread run the ticks, whichever thread it is: no event loop's timer.
  plat::arm_wait_timer(kBlockingTimerPeriodMs, [&session] { OnBlockingCallTimer(session); });
}

void StopBlockingCallTimer(FtpSession&) { plat::disarm_wait_timer(); }

void OnBlockingCallTimer(FtpSession& session) {
  ControlConnection& conn = session.conn;
  if (conn.timer_ticks > 0) --conn.timer_ticks;
  if (conn.timer_ticks != 0) return;
  StopBlockingCallTimer(session);
  if (plat::is_blocking()) {
    LogLine("Timer cancelled blocking call");
    session.timer_cancelled = true;
    conn.aborted = 1;
    plat::cancel_blocking_call();
  }
}
