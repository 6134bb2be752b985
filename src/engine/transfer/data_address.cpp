#include "engine/transfer/data_address.h"

namespace {

constexpr unsigned kMaxPort = 65535;

bool IsDelimiter(char c) { return c >= '!' && c <= '~' && !(c >= '0' && c <= '9'); }

// A "dddPORTd" run at `at` (d a delimiter): the port, or 0.
unsigned PortAt(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return 0;
  const char d = text[at];
  if (!IsDelimiter(d) || text[at + 1] != d || text[at + 2] != d) return 0;
  unsigned value = 0;
  std::size_t i = at + 3, digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > kMaxPort) return 0;
  }
  if (digits == 0 || i >= text.size() || text[i] != d) return 0;
  return value;
}

}  // namespace

bool ParseEpsvReply(std::string_view reply_line, std::uint16_t& port) {
  // After the reply code; the first run of the right shape, inside parentheses or not.
  const std::size_t start = reply_line.size() > 4 ? 4 : reply_line.size();
  for (std::size_t i = start; i < reply_line.size(); ++i) {
    if (const unsigned value = PortAt(reply_line, i); value != 0) {
      port = static_cast<std::uint16_t>(value);
      return true;
    }
  }
  return false;
}

std::string EprtArgument(const plat::SockAddress& address) {
  plat::SockAddress bare = address;
  bare.scope_id = 0;
  return std::string(address.is_ipv6() ? "|2|" : "|1|") + bare.host_text() + "|" +
         std::to_string(address.port) + "|";
}
