// A socket address of either family (IPv4 or IPv6) with its port, and its text forms:
// "1.2.3.4" / "::1" for the host, "1.2.3.4:21" / "[::1]:21" with the port.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

enum class AddressFamily : std::uint8_t { kNone, kIPv4, kIPv6 };

struct SockAddress {
  AddressFamily family = AddressFamily::kNone;
  // Network byte order; an IPv4 address uses the first four bytes, the rest stay zero.
  std::array<std::uint8_t, 16> bytes{};
  std::uint16_t port = 0;      // host order
  std::uint32_t scope_id = 0;  // IPv6 zone (link-local addresses); 0 = none

  // From the 32-bit form (network order) the IPv4 calls use.
  static SockAddress FromIPv4(std::uint32_t addr, std::uint16_t port = 0);
  static SockAddress Any(AddressFamily family, std::uint16_t port = 0);
  static SockAddress Loopback(AddressFamily family, std::uint16_t port = 0);

  bool valid() const { return family != AddressFamily::kNone; }
  bool is_ipv4() const { return family == AddressFamily::kIPv4; }
  bool is_ipv6() const { return family == AddressFamily::kIPv6; }
  // The 32-bit form (network order); 0 for anything but IPv4.
  std::uint32_t ipv4() const;
  // "1.2.3.4", "::1", "fe80::1%2"; empty for no address.
  std::string host_text() const;
  // "1.2.3.4:21", "[::1]:21".
  std::string text() const;
  // The same machine address, whatever the ports.
  bool SameHost(const SockAddress& other) const {
    return family == other.family && bytes == other.bytes && scope_id == other.scope_id;
  }
  bool operator==(const SockAddress&) const = default;
};

// A literal host address: "1.2.3.4", "::1", "[::1]", "fe80::1%2" (a numeric zone only). No names,
// no port. Nothing when the text is not one.
std::optional<SockAddress> parse_host_address(std::string_view text);

// A literal address with an optional port: "1.2.3.4", "1.2.3.4:21", "::1", "[::1]",
// "[::1]:2121". Without a port the result has `default_port`. Nothing when the text is not an
// address or the port is not a number from 1 to 65535.
std::optional<SockAddress> parse_address(std::string_view text, std::uint16_t default_port = 0);

}  // namespace plat
