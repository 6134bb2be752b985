// The host field of a session profile: a name, an IPv4 address "1.2.3.4", an IPv6 address "::1",
// or a bracketed IPv6 address with an optional port "[::1]:2121" (the port given there wins over
// the profile's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct HostField {
  std::string host;        // what is looked up or converted: brackets removed
  std::uint16_t port = 0;  // from "[...]:port"; 0 = none given
};

// Nothing is rejected here: a malformed bracket form is kept whole, so the lookup fails with the
// usual "can't get host entry" line.
HostField ParseHostField(std::string_view field);
