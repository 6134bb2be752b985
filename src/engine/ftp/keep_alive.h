// An idle logged-on connection: a NOOP at the keep-alive interval, so the server and NAT boxes
// on the way keep it, and the check for a server that closed it meanwhile (often with a 421
// line first), so the loss is shown at once rather than at the next command.
#pragma once

#include <cstdint>

class FtpSession;

enum class IdleState { kAlive, kLost };

// Whether the session is logged on with nothing in progress, so a keep-alive may act.
bool SessionIsIdle(const FtpSession& session);
// Reads what an idle server sent unasked, if anything: kLost when the connection is closed,
// reset or a 421 came.
IdleState CheckIdleConnection(FtpSession& session);
// Milliseconds since the last command went out.
std::uint32_t IdleMilliseconds(const FtpSession& session);
// NOOP and its reply; kLost when it went unanswered (closed, reset, 421, the time-out).
IdleState SendKeepAlive(FtpSession& session);
