/*
 * Splits a bracketed host field into address and port; whatever does not fit the form leaves the
 * whole field as host, port 0.
 */
#include "engine/ftp/host_field.h"

namespace {
constexpr unsigned kMaxPort = 65535;
}  // namespace

HostField ParseHostField(std::string_view field) {
  HostField f;
  f.host = field;
  if (field.empty() || field.front() != '[') return f;
  const std::size_t close = field.find(']');
  if (close == std::string_view::npos) return f;
  std::string_view after = field.substr(close + 1);
  unsigned port = 0;
  if (!after.empty()) {
    if (after.front() != ':' || after.size() == 1) return f;
    for (char c : after.substr(1)) {
      if (c < '0' || c > '9') return f;
      port = port * 10 + static_cast<unsigned>(c - '0');
      // Tested after each digit, so a long number cannot overflow: 655359 is the largest value
      // reached.
      if (port > kMaxPort) return f;
    }
  }
  f.host = field.substr(1, close - 1);
  f.port = static_cast<std::uint16_t>(port);
  return f;
}
