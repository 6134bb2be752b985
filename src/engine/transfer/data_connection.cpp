/*
 * Opens the data socket of an FTP transfer in one of two ways. For passive mode, PassiveAddress
 * asks the server for an address, and the socket then connects either in one call
 * (DataConnectPasv) or split in two: DataConnectPasvStart leaves the address in session.started,
 * which DataConnectFinish reads, so they must run in that order. For active mode, DataListenPort
 * announces a listening socket and keeps it in conn.listen_skt until DataAccept trades it for the
 * server's connection. Both ways prefer the extended command where it applies and fall back to the
 * older one over IPv4. Server answers and stops reach the caller through the socket value, the
 * Result and the session's flags.
 */
#include "engine/transfer/data_connection.h"

#include <cstdio>
#include <cstring>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/transfer/data_address.h"
#include "platform/net/clock.h"

namespace {

constexpr int kTcpProtocol = 6;
// The longest single wait inside WaitReadable, and so about how late a stop or an expired time-out
// is noticed.
constexpr int kWaitSliceMs = 10;
constexpr int kPasvNumbers = 6;
constexpr unsigned kByteMax = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "h1,h2,h3,h4,p1,p2": six decimal numbers, each a byte (0-255), blanks allowed before each.
// A number out of range, a sign or a missing one is no address (a wrapped or truncated value
// would name some other port).
bool ReadPasvNumbers(std::string_view text, unsigned (&n)[kPasvNumbers]) {
  std::size_t i = 0;
  for (int k = 0; k < kPasvNumbers; ++k) {
    if (k > 0) {
      // The comma must follow the digits directly: "1, 2" is read, "1 ,2" is not.
      if (i >= text.size() || text[i] != ',') return false;
      ++i;
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t first = i;
    unsigned value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // Checked after each digit, so value never exceeds 2559 and cannot overflow however long the
      // digit run is: "1234" fails at its fourth digit.
      if (value > kByteMax) return false;
    }
    // No digit was consumed: an empty field, a sign or a letter.
    if (i == first) return false;
    n[k] = value;
  }
  // Text after the sixth number is ignored, so a reply without parentheses may end in a full stop.
  return true;
}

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
    // Index 4 is past "227 ", so the digits of the reply code are not taken for the first number.
    for (std::size_t i = 4; i < text.size(); ++i) {
      if (text[i] >= '0' && text[i] <= '9') {
        start = i;
        break;
      }
    }
  }
  if (start == std::string::npos) return PasvParse::kNoStart;
  // Stored before the numbers are checked, because PassiveAddress logs this text when they turn
  // out bad.
  out.numbers = text.substr(start);
  unsigned n[kPasvNumbers] = {};
  if (!ReadPasvNumbers(out.numbers, n)) return PasvParse::kBadAddress;
  // At most 255 * 256 + 255 = 65535, so the narrowing to 16 bits below loses nothing.
  const unsigned port = n[4] * 256 + n[5];
  if (port == 0) return PasvParse::kBadAddress;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", n[0], n[1], n[2], n[3]);
  out.address = buf;
  out.port = static_cast<std::uint16_t>(port);
  return PasvParse::kOk;
}

namespace {

// Whether the extended commands come first: always on IPv6 (PASV and PORT cannot name such an
// address), on IPv4 when the server lists the command and has not refused it.
bool UseExtended(const FtpSession& session, const plat::SockAddress& control, const char* feature,
                 std::int16_t refused) {
  return control.is_ipv6() || (session.caps.features.Has(feature) && !refused);
}

// A refusal that means "not implemented" is remembered for the logon; a passing 4xx is not.
void NoteRefusal(const FtpReply& reply, std::int16_t& refused) {
  // A 502 sets the flag and a 425 does not. UseExtended consults it for IPv4 only; over IPv6 the
  // extended command is sent again each time.
  if (reply.code >= 500) refused = 1;
}

// EPSV: the reply names only a port; the address is the control connection's peer.
bool ExtendedPassiveAddress(FtpSession& session, const plat::SockAddress& peer, PasvAddress& pasv) {
  const FtpReply reply = SendCommandReply(session, "EPSV");
  std::uint16_t port = 0;
  if (reply.reply_class == 2 && ParseEpsvReply(reply.text, port)) {
    // The whole peer address is copied, then only its port replaced, so the family and any IPv6
    // zone stay right for the connect.
    pasv.target = peer;
    pasv.target.port = port;
    pasv.address = peer.host_text();
    pasv.port = port;
    return true;
  }
  // A positive reply that cannot be parsed is logged but not noted as a refusal, so EPSV is tried
  // again for the next transfer.
  if (reply.reply_class == 2)
    LogMessage("unable to parse info %s", reply.text.c_str());
  else
    NoteRefusal(reply, session.caps.epsv_refused);
  return false;
}

// PASV (or EPSV first), its reply read and checked: false (with the messages logged) when there
// is no address.
bool PassiveAddress(FtpSession& session, PasvAddress& pasv) {
  plat::SockAddress peer;
  // Without the peer's address EPSV is of no use, since its reply names no host; the code then
  // goes straight to PASV.
  const bool have_peer = plat::sock_peer_address(session.conn.ctrl_skt, peer);
  if (have_peer && UseExtended(session, peer, "EPSV", session.caps.epsv_refused)) {
    if (ExtendedPassiveAddress(session, peer, pasv)) {
      LogMessage("connecting to %s", pasv.target.text().c_str());
      return true;
    }
    LogLine("EPSV failed, trying PASV");
  }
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
  // The parsed text holds no port, so it is set separately on the next line.
  pasv.target = plat::parse_host_address(pasv.address).value_or(plat::SockAddress{});
  pasv.target.port = pasv.port;
  // A server may name only itself: a reply pointing elsewhere is taken for the server's own
  // address with the reply's port, so a hostile server cannot aim the client at a third host.
  // (An IPv6 server answering PASV names an IPv4 address, 0.0.0.0 say: its own address it is.)
  if (have_peer && !pasv.target.SameHost(peer)) {
    std::string server = peer.host_text();
    LogMessage("PASV named %s, connecting to the server's %s instead", pasv.address.c_str(),
               server.c_str());
    // Text and target change together: DataConnectPasv connects by pasv.address,
    // DataConnectPasvStart by pasv.target, and both must reach the same host.
    pasv.address = server;
    pasv.target = peer;
    pasv.target.port = pasv.port;
  }
  return true;
}

// EPRT with the listener's address; its reply (a refusal is noted).
FtpReply SendExtendedPort(FtpSession& session, const plat::SockAddress& listener) {
  const FtpReply reply = SendCommandReply(session, "EPRT %s", EprtArgument(listener).c_str());
  if (reply.reply_class != 2) NoteRefusal(reply, session.caps.eprt_refused);
  return reply;
}

}  // namespace

plat::Socket DataConnectPasv(FtpSession& session) {
  PasvAddress pasv;
  if (!PassiveAddress(session, pasv)) return kNoSocket;
  plat::Socket s = ConnectTcp(session, pasv.address, pasv.port, "tcp");
  if (s == kNoSocket) {
    LogNetError("connect", plat::sock_last_error());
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
  // The socket takes the target's family, which is IPv6 when EPSV was answered over an IPv6
  // control connection.
  plat::Socket s = plat::sock_create(pasv.target.family, true, kTcpProtocol);
  if (s == kNoSocket) {
    LogMessage("can't create socket - %s", NetErrorText(plat::sock_last_error()).c_str());
    return kNoSocket;
  }
  LogMessage("connecting to %s ...", pasv.address.c_str());
  if (!plat::sock_connect_start(s, pasv.target)) {
    // The error is read for the log before CloseSocket, whose own socket calls could replace it.
    LogMessage("can't connect to %s - %s", pasv.address.c_str(),
               NetErrorText(plat::sock_last_error()).c_str());
    CloseSocket(s);
    return kNoSocket;
  }
  // Recorded only once the connect is under way; DataConnectFinish has no other source for the
  // address it logs.
  session.started = pasv;
  return s;
}

bool DataConnectFinish(FtpSession& session, plat::Socket& data) {
  StartBlockingCallTimer(session);
  const bool ok = plat::sock_connect_finish(data);
  // Taken at once, before stopping the timer or logging can disturb the last error.
  const plat::NetError err = plat::sock_last_error();
  StopBlockingCallTimer(session);
  const PasvAddress& pasv = session.started;
  if (!ok) {
    LogMessage("can't connect to %s - %s", pasv.address.c_str(), NetErrorText(err).c_str());
    CloseSocket(data);
    data = kNoSocket;
    LogNetError("connect", err);
    return false;
  }
  LogMessage("Connected to %s port %u", pasv.address.c_str(), static_cast<unsigned>(pasv.port));
  LogMessage("[%u] connect to %s port %u", static_cast<unsigned>(data), pasv.address.c_str(),
             pasv.port);
  return true;
}

// The order is fixed: bind, read back the port, listen, and only then announce it, since the
// server may connect as soon as it has the command. The caller sends the transfer command next and
// then calls DataAccept.
plat::Socket DataListenPort(FtpSession& session, Result& why) {
  plat::SockAddress& listener = session.listener.address;
  plat::SockAddress local;
  const bool have_local = plat::sock_local_address(session.conn.ctrl_skt, local);
  if (!have_local) LogNetError("getsockname", plat::sock_last_error());
  // The listener must match the control connection's family for the server to reach it; IPv4 is
  // the fallback when that is unknown.
  const plat::AddressFamily family = have_local ? local.family : plat::AddressFamily::kIPv4;
  plat::Socket s = plat::sock_create(family, true, kTcpProtocol);
  if (s == kNoSocket) {
    const plat::NetError err = plat::sock_last_error();
    LogMessage("failed to create socket: %s", NetErrorText(err).c_str());
    why = NetFailure(session, err, "the data connection");
    return kNoSocket;
  }
  LogMessage("[%u] going to listen %s port %u", static_cast<unsigned>(s),
             listener.host_text().c_str(), listener.port);
  listener = plat::SockAddress::Any(family);
  // Names the first step that failed, as a format with one %s for the error text; the else-if
  // chain skips the later steps.
  const char* failed = nullptr;
  if (!plat::sock_bind(s, plat::SockAddress::Any(family))) {
    failed = "failed bind: %s";
  } else if (!plat::sock_local_address(s, listener)) {
    failed = "failed getsockname: %s";
  } else if (!plat::sock_listen(s, 1)) {
    failed = "failed listen: %s";
  }
  if (failed != nullptr) {
    // Saved before sock_close, which could overwrite it, and used for both the log and `why`.
    const plat::NetError err = plat::sock_last_error();
    LogMessage(failed, NetErrorText(err).c_str());
    plat::sock_close(s);
    why = NetFailure(session, err, "the data connection");
    return kNoSocket;
  }
  // The address the server connects to: the control connection's local end.
  plat::SockAddress announce = have_local ? local : listener;
  // The listener is bound to the wildcard address, which no server can connect to, so the host
  // comes from the control connection and just the port from the listener.
  announce.port = listener.port;
  FtpReply reply;
  if (have_local && UseExtended(session, local, "EPRT", session.caps.eprt_refused)) {
    reply = SendExtendedPort(session, announce);
    // For IPv6 the attempt ends here, so the PORT code below runs with IPv4 addresses only.
    if (reply.reply_class != 2 && local.is_ipv6()) {
      LogLine("EPRT failed, and PORT cannot name an IPv6 address");
      LogMessage("[%u] port cmd failed.", static_cast<unsigned>(s));
      CloseSocket(s);
      why = FromReply(reply);
      return kNoSocket;
    }
    if (reply.reply_class != 2) LogLine("EPRT failed, trying PORT");
  }
  // Also true when EPRT was not sent at all; only an accepted EPRT skips PORT.
  if (reply.reply_class != 2) {
    const std::uint8_t* a = announce.bytes[0] != 0 ? announce.bytes.data() : listener.bytes.data();
    // The port goes out as high byte, then low byte: 6446 becomes 25,46, the reverse of the sum in
    // ParsePasvReply.
    reply = SendCommandReply(session, "PORT %d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3],
                             (listener.port >> 8) & 0xFF, listener.port & 0xFF);
  }
  if (reply.reply_class != 2) {
    LogMessage("[%u] port cmd failed.", static_cast<unsigned>(s));
    CloseSocket(s);
    why = FromReply(reply);
    return kNoSocket;
  }
  LogMessage("[%u] listener %s port %u", static_cast<unsigned>(s), listener.host_text().c_str(),
             listener.port);
  // Set only on success, so a failed call leaves no closed socket recorded in the session.
  session.conn.listen_skt = s;
  return s;
}

bool WaitReadable(FtpSession& session, plat::Socket s, int timeout_s) {
  if (OperationStopped(session)) return false;
  // Data that is already there counts even if `aborted` was set earlier; the loop below would not
  // look at the socket then.
  if (plat::sock_readable(s, 0)) return true;
  std::uint32_t start = plat::tick_ms();
  // 0 or an out-of-range value is the default time-out, never "no limit".
  const std::uint32_t limit =
      static_cast<std::uint32_t>(EffectiveTimeoutSeconds(timeout_s)) * 1000u;
  while (!session.conn.aborted && !OperationStopped(session)) {
    if (plat::sock_readable(s, kWaitSliceMs)) return true;
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms.
    if (plat::tick_ms() - start >= limit) {
      LogLine("Timer cancelled blocking call");
      session.conn.aborted = 1;
      // Tells a time-out apart from a user's stop, as both leave `aborted` set.
      session.timer_cancelled = true;
      return false;
    }
  }
  return false;
}

plat::Socket DataAccept(FtpSession& session, plat::Socket listener, Result& why) {
  plat::SockAddress peer;
  plat::Socket s = kNoSocket;
  // Stays in force when the wait ends without a connection; only a failed accept replaces it.
  plat::NetError error = plat::NetError::kCancelled;
  // The listener becomes readable when the server connects; waiting here keeps the session's
  // time-out in force even when no window runs the blocking-call timer.
  session.timer_cancelled = false;
  StartBlockingCallTimer(session);
  if (WaitReadable(session, listener, session.config().profile.timeout)) {
    s = plat::sock_accept(listener, peer);
    if (s == kNoSocket) error = plat::sock_last_error();
  }
  StopBlockingCallTimer(session);
  // Cleared on every path, since the listener is closed below whatever the outcome.
  session.conn.listen_skt = kNoSocket;
  if (s == kNoSocket) {
    LogNetError("accept", error);
    CancelAndCloseSocket(session, listener);
    why = NetFailure(session, error, "the data connection");
    return kNoSocket;
  }
  plat::SockAddress server;
  // Only the host is compared, as the server's data port differs from its control port. If the
  // control connection's peer cannot be read, the connection is refused too.
  if (!plat::sock_peer_address(session.conn.ctrl_skt, server) || !server.SameHost(peer)) {
    LogMessage("data connection from %s refused: not the server", peer.host_text().c_str());
    CancelAndCloseSocket(session, s);
    CancelAndCloseSocket(session, listener);
    why = Result::Network("data connection from " + peer.host_text() + " refused: not the server");
    return kNoSocket;
  }
  // One listener serves one transfer, so it is closed as soon as the server's connection is
  // accepted.
  CancelAndCloseSocket(session, listener);
  LogMessage("[%u] accept from %s port %u", static_cast<unsigned>(s), peer.host_text().c_str(),
             peer.port);
  return s;
}

plat::Socket DataClose(FtpSession& session, plat::Socket data) {
  plat::Socket r = CloseSocket(data);
  // Second attempt, when the plain close did not return kNoSocket.
  if (r != kNoSocket) r = CancelAndCloseSocket(session, data);
  // The session's record is dropped only if the close succeeded and it names this very socket;
  // another transfer's socket is left alone.
  if (r == kNoSocket && session.conn.data_skt == data) session.conn.data_skt = kNoSocket;
  return r;
}
