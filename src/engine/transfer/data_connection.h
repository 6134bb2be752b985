// The data connection of the one transfer in progress: passive (EPSV or PASV, connect) or active
// (EPRT or PORT, accept). Every routine returns a socket or -1 and leaves nothing open on failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/result.h"
#include "platform/net/socket.h"

class FtpSession;

enum class PasvParse { kOk, kNoStart, kBadAddress };

struct PasvAddress {
  std::string address;  // "%u.%u.%u.%u" of the first four numbers (EPSV: the server's address)
  std::uint16_t port = 0;
  plat::SockAddress target;  // where the data connection goes
  std::string numbers;       // the text from the start of the numbers (for "bad address in %s")
};

// The 227 text rules: numbers after the first "(" (cut at the first ")"), or from the first
// digit at or after the fifth character; six numbers "h1,h2,h3,h4,p1,p2", each 0-255, and a
// port (p1 * 256 + p2) that is not 0.
PasvParse ParsePasvReply(std::string_view reply_line, PasvAddress& out);

// The address a PORT listener was given (kept for the next listener's log line).
struct ListenerRecord {
  plat::SockAddress address = plat::SockAddress::Any(plat::AddressFamily::kIPv4);
};

plat::Socket DataConnectPasv(FtpSession& session);
// The passive connection in two steps: PASV and a connect that is started, not waited for, so
// the transfer command can go out meanwhile; then the wait for the connect (false, the socket
// closed and set to -1, when it failed).
plat::Socket DataConnectPasvStart(FtpSession& session);
bool DataConnectFinish(FtpSession& session, plat::Socket& data);
// On failure (-1) `why` says why: the socket calls, the server's refusal of EPRT or PORT, the
// wait (a cancel, the time-out), a connection from another host.
plat::Socket DataListenPort(FtpSession& session, Result& why);
plat::Socket DataAccept(FtpSession& session, plat::Socket listener, Result& why);
plat::Socket DataClose(FtpSession& session, plat::Socket data);

// Waits until `s` is readable. False when `aborted` was set meanwhile or when
// nothing came for `timeout_s` seconds (then "Timer cancelled blocking call" is logged and
// `aborted` set). timeout_s <= 0 waits without limit.
bool WaitReadable(FtpSession& session, plat::Socket s, int timeout_s);
