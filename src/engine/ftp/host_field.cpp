/*
 * Splits a host field into the name to look up and an optional port. The result starts as the
 * whole field with port 0, and a form that fails a check is returned that way, so host and port
 * change only once everything has parsed.
 */
#include "engine/ftp/host_field.h"

#include <optional>

namespace {

constexpr unsigned kMaxPort = 65535;

// A port from 1 to 65535 written in decimal digits only.
std::optional<std::uint16_t> PortNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the value never passes 655359 and a long run of digits cannot
    // wrap round to a valid port.
    if (port > kMaxPort) return std::nullopt;
  }
  if (port == 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

HostField ParseHostField(std::string_view field) {
  HostField f;
  f.host = field;
  if (field.empty()) return f;
  if (field.front() != '[') {
    // "name:port" has exactly one colon; "::1" and every other IPv6 address have more.
    const std::size_t colon = field.find(':');
    if (colon == 0 || colon == std::string_view::npos ||
        field.find(':', colon + 1) != std::string_view::npos)
      return f;
    const std::optional<std::uint16_t> port = PortNumber(field.substr(colon + 1));
    if (!port) return f;
    f.host = field.substr(0, colon);
    f.port = *port;
    return f;
  }
  const std::size_t close = field.find(']');
  if (close == std::string_view::npos) return f;
  std::string_view after = field.substr(close + 1);
  std::uint16_t port = 0;
  if (!after.empty()) {
    if (after.front() != ':') return f;
    const std::optional<std::uint16_t> given = PortNumber(after.substr(1));
    if (!given) return f;
    port = *given;
  }
  // For "[::1]:2121" the bracket closes at index 4, so three characters from index 1 give "::1".
  f.host = field.substr(1, close - 1);
  f.port = port;
  return f;
}
