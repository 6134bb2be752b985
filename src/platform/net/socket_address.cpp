/*
 * Turns literal address text into a SockAddress and back, with no name lookup of hosts. Parsing
 * runs in layers: parse_address splits off the port, parse_host_address takes the host and its
 * zone, and either step failing makes the whole result empty. Address bytes stay in network order
 * throughout while the port stays in host order, so the address can be passed to inet_pton and
 * inet_ntop unchanged.
 */
#include "platform/net/socket_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace plat {

namespace {

constexpr unsigned kMaxPort = 65535;

// A zone after "%": a number, or an interface name the system knows.
std::optional<std::uint32_t> ParseZone(std::string_view zone) {
  if (zone.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(zone.data(), zone.data() + zone.size(), value);
  // The number must fill the whole zone: "2" gives 2, while "2x" or a value too big for 32 bits
  // goes on to the interface lookup.
  if (ec == std::errc() && end == zone.data() + zone.size()) return value;
  const std::string name(zone);
  const unsigned index = ::if_nametoindex(name.c_str());
  if (index == 0) return std::nullopt;
  return index;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  // Five digits at most keep the sum at 99999 or less, so it cannot overflow; "00021" still reads
  // as 21.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > kMaxPort) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

SockAddress SockAddress::FromIPv4(std::uint32_t addr, std::uint16_t port) {
  SockAddress a;
  a.family = AddressFamily::kIPv4;
  // A plain byte copy keeps network order whatever the machine's own byte order.
  std::memcpy(a.bytes.data(), &addr, 4);
  a.port = port;
  return a;
}

SockAddress SockAddress::Any(AddressFamily family, std::uint16_t port) {
  SockAddress a;
  a.family = family;
  a.port = port;
  return a;
}

SockAddress SockAddress::Loopback(AddressFamily family, std::uint16_t port) {
  SockAddress a = Any(family, port);
  if (family == AddressFamily::kIPv4) {
    a.bytes[0] = 127;
    a.bytes[3] = 1;
  } else if (family == AddressFamily::kIPv6) {
    a.bytes[15] = 1;
  }
  return a;
}

std::uint32_t SockAddress::ipv4() const {
  if (!is_ipv4()) return 0;
  std::uint32_t addr = 0;
  std::memcpy(&addr, bytes.data(), 4);
  return addr;
}

std::string SockAddress::host_text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  if (is_ipv4()) {
    ::inet_ntop(AF_INET, bytes.data(), buf, sizeof buf);
    return buf;
  }
  if (!is_ipv6()) return {};
  ::inet_ntop(AF_INET6, bytes.data(), buf, sizeof buf);
  std::string text = buf;
  if (scope_id != 0) text += "%" + std::to_string(scope_id);
  return text;
}

std::string SockAddress::text() const {
  if (!valid()) return {};
  const std::string port_text = std::to_string(port);
  // The brackets keep the port's colon apart from those of the IPv6 address.
  return is_ipv6() ? "[" + host_text() + "]:" + port_text : host_text() + ":" + port_text;
}

std::optional<SockAddress> parse_host_address(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  // Bounds the input before it is copied, with 16 characters to spare for a zone.
  if (text.empty() || text.size() > INET6_ADDRSTRLEN + 16) return std::nullopt;
  SockAddress a;
  if (text.find(':') == std::string_view::npos) {
    // Dotted quads only: "127.1" and other short forms are left to the name lookup.
    const std::string host(text);
    if (::inet_pton(AF_INET, host.c_str(), a.bytes.data()) != 1) return std::nullopt;
    a.family = AddressFamily::kIPv4;
    return a;
  }
  std::string_view zone;
  // The zone is cut off first because inet_pton does not accept one.
  if (std::size_t percent = text.find('%'); percent != std::string_view::npos) {
    zone = text.substr(percent + 1);
    text = text.substr(0, percent);
    std::optional<std::uint32_t> id = ParseZone(zone);
    if (!id) return std::nullopt;
    a.scope_id = *id;
  }
  const std::string host(text);
  if (::inet_pton(AF_INET6, host.c_str(), a.bytes.data()) != 1) return std::nullopt;
  a.family = AddressFamily::kIPv6;
  return a;
}

std::optional<SockAddress> parse_address(std::string_view text, std::uint16_t default_port) {
  std::string_view host = text;
  std::optional<std::uint16_t> port = default_port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // For "[::1]:2121" the host is "[::1]", whose brackets parse_host_address strips, and the rest
    // is ":2121".
    host = text.substr(0, close + 1);
    std::string_view after = text.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = ParsePort(after.substr(1));
    }
  } else if (const std::size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    // One colon: IPv4 with a port. More than one: a bare IPv6 address, which takes no port.
    host = text.substr(0, colon);
    port = ParsePort(text.substr(colon + 1));
  }
  if (!port) return std::nullopt;
  std::optional<SockAddress> a = parse_host_address(host);
  if (!a) return std::nullopt;
  a->port = *port;
  return a;
}

}  // namespace plat
