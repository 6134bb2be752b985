#include "engine/transfer/data_connection.h"

#include <cstdio>
#include <cstring>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "platform/net/files.h"

namespace {

constexpr int kTcpProtocol = 6;
constexpr int kWaitSliceMs = 10;

void AddressBytes(std::uint32_t addr, unsigned char out[4]) { std::memcpy(out, &addr, 4); }

}  // namespace

PasvParse ParsePasvReply(std::string_view reply_line, PasvAddress& out) {
  std::string text(reply_line);
  std::size_t close = text.find(')');
  if (close != std::string::npos) text.resize(close);
  std::size_t start = std::string::npos;
  std::size_t open = text.find('(');
  if (open != std::string::npos) {
    start = open + 1;
  } else {
    for (std::size_t i = 4; i < text.size(); ++i) {
      if (text[i] >= '0' && text[i] <= '9') {
        start = i;
        break;
      }
    }
  }
  if (start == std::string::npos) return PasvParse::kNoStart;
  out.numbers = text.substr(start);
  unsigned n[6] = {};
  if (std::sscanf(out.numbers.c_str(), "%u,%u,%u,%u,%u,%u", &n[0], &n[1], &n[2], &n[3], &n[4],
                  &n[5]) < 6)
    return PasvParse::kBadAddress;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", n[0], n[1], n[2], n[3]);
  out.address = buf;
  out.port = static_cast<std::uint16_t>((n[4] % 256) * 256 + n[5]);
  return PasvParse::kOk;
}

namespace {

// PASV, its reply read and checked: false (with the messages logged) when there is no address.
bool PassiveAddress(FtpSession& session, PasvAddress& pasv) {
  const FtpReply reply = EnterPassiveMode(session);
  if (reply.reply_class != 2) return false;
  switch (ParsePasvReply(reply.text, pasv)) {
    case PasvParse::kNoStart:
      LogMessage("unable to parse info %s", reply.text.c_str());
      return false;
    case PasvParse::kBadAddress:
      LogMessage("bad address in %s", pasv.numbers.c_str());
      return false;
    case PasvParse::kOk:
      break;
  }
  LogMessage("connecting to %s:%u", pasv.address.c_str(), pasv.port);
  // A server may name only itself: a reply pointing elsewhere is taken for the server's own
  // address with the reply's port, so a hostile server cannot aim the client at a third host.
  std::uint32_t peer = 0;
  std::uint16_t peer_port = 0;
  if (plat::sock_peer_address(session.conn.ctrl_skt, peer, peer_port) &&
      plat::inet_addr(pasv.address) != peer) {
    std::string server = plat::inet_ntoa(peer);
    LogMessage("PASV named %s, connecting to the server's %s instead", pasv.address.c_str(),
               server.c_str());
    pasv.address = server;
  }
  return true;
}

}  // namespace

plat::Socket DataConnectPasv(FtpSession& session) {
  PasvAddress pasv;
  if (!PassiveAddress(session, pasv)) return kNoSocket;
  plat::Socket s = ConnectTcp(session, pasv.address, pasv.port, "tcp");
  if (s == kNoSocket) {
    LogWinsockError("connect", plat::sock_last_error());
    return kNoSocket;
  }
  LogMessage("[%u] connect to %s port %u", static_cast<unsigned>(s), pasv.address.c_str(),
             pasv.port);
  return s;
}

plat::Socket DataConnectPasvStart(FtpSession& session) {
  PasvAddress pasv;
  if (!PassiveAddress(session, pasv)) return kNoSocket;
  LogLine("- -");
  plat::Socket s = plat::sock_create(true, kTcpProtocol);
  if (s == kNoSocket) {
    LogMessage("can't create socket - %s", WinsockErrorText(plat::sock_last_error()).c_str());
    return kNoSocket;
  }
  LogMessage("connecting to %s ...", pasv.address.c_str());
  if (!plat::sock_connect_start(s, plat::inet_addr(pasv.address), pasv.port)) {
    LogMessage("can't connect to %s - %s", pasv.address.c_str(),
               WinsockErrorText(plat::sock_last_error()).c_str());
    CloseSocket(s);
    return kNoSocket;
  }
  session.started = pasv;
  return s;
}

bool DataConnectFinish(FtpSession& session, plat::Socket& data) {
  StartBlockingCallTimer(session);
  const bool ok = plat::sock_connect_finish(data);
  const int err = plat::sock_last_error();
  StopBlockingCallTimer(session);
  const PasvAddress& pasv = session.started;
  if (!ok) {
    LogMessage("can't connect to %s - %s", pasv.address.c_str(), WinsockErrorText(err).c_str());
    CloseSocket(data);
    data = kNoSocket;
    LogWinsockError("connect", err);
    return false;
  }
  LogMessage("Connected to %s port %u", pasv.address.c_str(), static_cast<unsigned>(pasv.port));
  LogMessage("[%u] connect to %s port %u", static_cast<unsigned>(data), pasv.address.c_str(),
             pasv.port);
  return true;
}

plat::Socket DataListenPort(FtpSession& session) {
  ListenerRecord& listener = session.listener;
  plat::Socket s = plat::sock_create(true, kTcpProtocol);
  if (s == kNoSocket) {
    LogMessage("failed to create socket: %s", WinsockErrorText(plat::sock_last_error()).c_str());
    return kNoSocket;
  }
  LogMessage("[%u] going to listen %s port %u", static_cast<unsigned>(s),
             plat::inet_ntoa(listener.addr).c_str(), listener.port);
  listener = {};
  const char* failed = nullptr;
  if (!plat::sock_bind(s, 0, 0)) {
    failed = "failed bind: %s";
  } else if (!plat::sock_local_address(s, listener.addr, listener.port)) {
    failed = "failed getsockname: %s";
  } else if (!plat::sock_listen(s, 1)) {
    failed = "failed listen: %s";
  }
  if (failed != nullptr) {
    LogMessage(failed, WinsockErrorText(plat::sock_last_error()).c_str());
    plat::sock_close(s);
    return kNoSocket;
  }
  std::uint32_t local = 0;
  std::uint16_t local_port = 0;
  bool have_local = plat::sock_local_address(session.conn.ctrl_skt, local, local_port);
  if (!have_local) LogWinsockError("getsockname", plat::sock_last_error());
  unsigned char a[4];
  AddressBytes(local, a);
  if (!have_local || a[0] == 0) AddressBytes(listener.addr, a);
  if (SendCommand(session, "PORT %d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3],
                  (listener.port >> 8) & 0xFF, listener.port & 0xFF) != 2) {
    LogMessage("[%u] port cmd failed.", static_cast<unsigned>(s));
    CloseSocket(s);
    return kNoSocket;
  }
  LogMessage("[%u] listener %s port %u", static_cast<unsigned>(s),
             plat::inet_ntoa(listener.addr).c_str(), listener.port);
  session.conn.listen_skt = s;
  return s;
}

bool WaitReadable(FtpSession& session, plat::Socket s, int timeout_s) {
  if (plat::sock_readable(s, 0)) return true;
  std::uint32_t start = plat::tick_ms();
  // 0 or an out-of-range value is the default time-out, never "no limit".
  const std::uint32_t limit =
      static_cast<std::uint32_t>(EffectiveTimeoutSeconds(timeout_s)) * 1000u;
  while (!session.conn.aborted) {
    if (plat::sock_readable(s, kWaitSliceMs)) return true;
    session.host().PumpEvents();
    if (plat::tick_ms() - start >= limit) {
      LogLine("Timer cancelled blocking call");
      session.conn.aborted = 1;
      return false;
    }
  }
  return false;
}

plat::Socket DataAccept(FtpSession& session, plat::Socket listener) {
  std::uint32_t peer = 0;
  std::uint16_t peer_port = 0;
  plat::Socket s = kNoSocket;
  int error = plat::kWsaEIntr;
  // The listener becomes readable when the server connects; waiting here keeps the session's
  // time-out in force even when no window runs the blocking-call timer.
  StartBlockingCallTimer(session);
  if (WaitReadable(session, listener, g_program.profile.timeout)) {
    s = plat::sock_accept(listener, peer, peer_port);
    if (s == kNoSocket) error = plat::sock_last_error();
  }
  StopBlockingCallTimer(session);
  session.conn.listen_skt = kNoSocket;
  if (s == kNoSocket) {
    LogWinsockError("accept", error);
    CancelAndCloseSocket(session, listener);
    return kNoSocket;
  }
  std::uint32_t server = 0;
  std::uint16_t server_port = 0;
  if (!plat::sock_peer_address(session.conn.ctrl_skt, server, server_port) || server != peer) {
    LogMessage("data connection from %s refused: not the server", plat::inet_ntoa(peer).c_str());
    CancelAndCloseSocket(session, s);
    CancelAndCloseSocket(session, listener);
    return kNoSocket;
  }
  CancelAndCloseSocket(session, listener);
  LogMessage("[%u] accept from %s port %u", static_cast<unsigned>(s), plat::inet_ntoa(peer).c_str(),
             peer_port);
  return s;
}

plat::Socket DataClose(FtpSession& session, plat::Socket data) {
  plat::Socket r = CloseSocket(data);
  if (r != kNoSocket) r = CancelAndCloseSocket(session, data);
  if (r == kNoSocket && session.conn.data_skt == data) session.conn.data_skt = kNoSocket;
  return r;
}
