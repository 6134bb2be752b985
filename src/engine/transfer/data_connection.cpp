#include "engine/transfer/data_connection.h"

#include <cstdio>
#include <cstring>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "platform/qt/system.h"
#include "platform/qt/window.h"
#include "engine/session/session_profile.h"

namespace {

constexpr int kTcpProtocol = 6;
constexpr int kWaitSliceMs = 10;

struct ListenerRecord {
  std::uint32_t addr = 0;  // network order
  std::uint16_t port = 0;
};
ListenerRecord g_listener;

void AddressBytes(std::uint32_t addr, unsigned char out[4]) { std::memcpy(out, &addr, 4); }

}  // namespace

void ResetDataConnection() { g_listener = {}; }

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
bool PassiveAddress(plat::Socket ctrl, PasvAddress& pasv) {
  if (EnterPassiveMode(ctrl) != 2) return false;
  switch (ParsePasvReply(g_conn.reply_line, pasv)) {
    case PasvParse::kNoStart:
      LogMessage("unable to parse info %s", g_conn.reply_line.c_str());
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
  if (plat::sock_peer_address(ctrl, peer, peer_port) && plat::inet_addr(pasv.address) != peer) {
    std::string server = plat::inet_ntoa(peer);
    LogMessage("PASV named %s, connecting to the server's %s instead", pasv.address.c_str(),
               server.c_str());
    pasv.address = server;
  }
  return true;
}

// Where the started connection goes, for the lines logged when it is made.
PasvAddress g_started;

}  // namespace

plat::Socket DataConnectPasv(plat::Socket ctrl) {
  PasvAddress pasv;
  if (!PassiveAddress(ctrl, pasv)) return kNoSocket;
  plat::Socket s = ConnectTcp(pasv.address, pasv.port, "tcp");
  if (s == kNoSocket) {
    LogWinsockError("connect", plat::sock_last_error());
    return kNoSocket;
  }
  LogMessage("[%u] connect to %s port %u", static_cast<unsigned>(s), pasv.address.c_str(),
             pasv.port);
  return s;
}

plat::Socket DataConnectPasvStart(plat::Socket ctrl) {
  PasvAddress pasv;
  if (!PassiveAddress(ctrl, pasv)) return kNoSocket;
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
  g_started = pasv;
  return s;
}

bool DataConnectFinish(plat::Socket& data) {
  StartBlockingCallTimer(g_timer_window, kBlockingTimerId);
  const bool ok = plat::sock_connect_finish(data);
  const int err = plat::sock_last_error();
  StopBlockingCallTimer();
  const PasvAddress& pasv = g_started;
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

plat::Socket DataListenPort(plat::Socket ctrl) {
  plat::Socket s = plat::sock_create(true, kTcpProtocol);
  if (s == kNoSocket) {
    LogMessage("failed to create socket: %s", WinsockErrorText(plat::sock_last_error()).c_str());
    return kNoSocket;
  }
  LogMessage("[%u] going to listen %s port %u", static_cast<unsigned>(s),
             plat::inet_ntoa(g_listener.addr).c_str(), g_listener.port);
  g_listener = {};
  const char* failed = nullptr;
  if (!plat::sock_bind(s, 0, 0)) {
    failed = "failed bind: %s";
  } else if (!plat::sock_local_address(s, g_listener.addr, g_listener.port)) {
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
  bool have_local = plat::sock_local_address(ctrl, local, local_port);
  if (!have_local) LogWinsockError("getsockname", plat::sock_last_error());
  unsigned char a[4];
  AddressBytes(local, a);
  if (!have_local || a[0] == 0) AddressBytes(g_listener.addr, a);
  if (SendCommand(ctrl, "PORT %d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3],
                  (g_listener.port >> 8) & 0xFF, g_listener.port & 0xFF) != 2) {
    LogMessage("[%u] port cmd failed.", static_cast<unsigned>(s));
    CloseSocket(s);
    return kNoSocket;
  }
  LogMessage("[%u] listener %s port %u", static_cast<unsigned>(s),
             plat::inet_ntoa(g_listener.addr).c_str(), g_listener.port);
  g_conn.listen_skt = s;
  return s;
}

bool WaitReadable(plat::Socket s, int timeout_s) {
  if (plat::sock_readable(s, 0)) return true;
  std::uint32_t start = plat::tick_ms();
  // 0 or an out-of-range value is the default time-out, never "no limit".
  const std::uint32_t limit =
      static_cast<std::uint32_t>(EffectiveTimeoutSeconds(timeout_s)) * 1000u;
  while (!g_conn.aborted) {
    if (plat::sock_readable(s, kWaitSliceMs)) return true;
    plat::pump_events();
    if (plat::tick_ms() - start >= limit) {
      LogLine("Timer cancelled blocking call");
      g_conn.aborted = 1;
      return false;
    }
  }
  return false;
}

plat::Socket DataAccept(plat::Socket listener) {
  std::uint32_t peer = 0;
  std::uint16_t peer_port = 0;
  plat::Socket s = kNoSocket;
  int error = plat::kWsaEIntr;
  // The listener becomes readable when the server connects; waiting here keeps the session's
  // time-out in force even when no window runs the blocking-call timer.
  StartBlockingCallTimer(g_timer_window, kBlockingTimerId);
  if (WaitReadable(listener, g_profile.timeout)) {
    s = plat::sock_accept(listener, peer, peer_port);
    if (s == kNoSocket) error = plat::sock_last_error();
  }
  StopBlockingCallTimer();
  g_conn.listen_skt = kNoSocket;
  if (s == kNoSocket) {
    LogWinsockError("accept", error);
    CancelAndCloseSocket(listener);
    return kNoSocket;
  }
  std::uint32_t server = 0;
  std::uint16_t server_port = 0;
  if (!plat::sock_peer_address(g_conn.ctrl_skt, server, server_port) || server != peer) {
    LogMessage("data connection from %s refused: not the server", plat::inet_ntoa(peer).c_str());
    CancelAndCloseSocket(s);
    CancelAndCloseSocket(listener);
    return kNoSocket;
  }
  CancelAndCloseSocket(listener);
  LogMessage("[%u] accept from %s port %u", static_cast<unsigned>(s), plat::inet_ntoa(peer).c_str(),
             peer_port);
  return s;
}

plat::Socket DataClose(plat::Socket data) {
  plat::Socket r = CloseSocket(data);
  if (r != kNoSocket) r = CancelAndCloseSocket(data);
  if (r == kNoSocket && g_conn.data_skt == data) g_conn.data_skt = kNoSocket;
  return r;
}
