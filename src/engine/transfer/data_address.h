// The extended data-connection commands of RFC 2428, which carry addresses of either family:
// the EPSV reply names only a port ("229 Entering Extended Passive Mode (|||6446|)"), so the
// data connection goes to the control connection's peer; EPRT names family, address and port
// ("EPRT |2|::1|6446|").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/socket.h"

// The port of a 229 reply: "(", three equal delimiters (any printable character but a digit),
// the port, the delimiter, ")". Some servers leave out the parentheses or the text before them.
// False when there is no port from 1 to 65535.
bool ParseEpsvReply(std::string_view reply_line, std::uint16_t& port);

// "|1|1.2.3.4|6446|" or "|2|::1|6446|" (no zone: the server cannot use it).
std::string EprtArgument(const plat::SockAddress& address);
