// The host field of a session profile: a name, an IPv4 address "1.2.3.4", an IPv6 address "::1",
// any of those with a port ("ftp.example.org:2121", "1.2.3.4:2121", the IPv6 one in brackets:
// "[::1]:2121"), or a bracketed IPv6 address "[::1]". A port given there wins over the profile's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct HostField {
  std::string host;        // what is looked up or converted: brackets and port removed
  std::uint16_t port = 0;  // from "host:port" or "[...]:port"; 0 = none given
};

// Nothing is rejected here: a malformed form is kept whole, so the lookup fails with the usual
// "can't get host entry" line. A field with more than one ":" outside brackets is an IPv6
// address, never a host and a port.
HostField ParseHostField(std::string_view field);
