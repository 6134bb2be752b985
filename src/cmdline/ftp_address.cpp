#include "cmdline/ftp_address.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr unsigned kMaxPort = 65535;

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<FtpAuthority> ParseFtpAuthority(std::string_view authority) {
  FtpAuthority a;
  // The last "@" ends the user information: a password may hold an unescaped "@".
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view info = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    std::size_t colon = info.find(':');
    a.has_user = true;
    a.user = PercentDecode(info.substr(0, colon));
    if (colon != std::string_view::npos) {
      a.has_password = true;
      a.password = PercentDecode(info.substr(colon + 1));
    }
  }
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    a.host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    std::size_t colon = authority.find(':');
    a.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (a.host.empty()) return std::nullopt;
  if (!port.empty()) {
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > kMaxPort) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    a.port = static_cast<std::uint16_t>(value);
  }
  return a;
}

bool HoldsLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

bool HostPathHoldsUserInfo(std::string_view host_part, std::string_view path) {
  if (host_part.find('@') != std::string_view::npos) return true;
  std::string_view first = path.substr(0, path.find('/'));
  std::size_t at = first.find('@');
  return at != std::string_view::npos && first.find(':', at) != std::string_view::npos;
}

TextSpan AddressUserInfoSpan(std::string_view word) {
  for (std::string_view prefix : {"ftp://", "ftps://", "ftpes://", "file://", "//", "\\\\"}) {
    if (!word.starts_with(prefix)) continue;
    const std::size_t start = prefix.size();
    // A "/" ends the host part; a backslash may be part of a password, so it does not.
    std::size_t slash = word.find('/', start);
    if (slash == std::string_view::npos) slash = word.size();
    const std::size_t at = word.rfind('@', slash);
    if (at == std::string_view::npos || at < start) return {};
    return {start, at};
  }
  return {};
}

TextSpan AddressPasswordSpan(std::string_view word) {
  const TextSpan info = AddressUserInfoSpan(word);
  if (info.end <= info.begin) return {};
  const std::size_t colon = word.substr(0, info.end).find(':', info.begin);
  if (colon == std::string_view::npos) return {};
  return {colon + 1, info.end};
}
