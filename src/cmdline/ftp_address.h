// The user information, host and port of an ftp:// address (RFC 3986: user[:password]@host[:port],
// the user and password with %-escapes), and the check that keeps a user name or password out of
// a host:path address, where it would become part of the host or of the path sent to the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct FtpAuthority {
  bool has_user = false;
  std::string user;  // %-escapes decoded
  bool has_password = false;
  std::string password;    // %-escapes decoded; never logged
  std::string host;        // without the brackets of an IPv6 literal
  std::uint16_t port = 0;  // 0 = none given
};

// The authority (everything between "ftp://" and the first "/"); nothing when the host is
// empty or the port is not a number from 1 to 65535.
std::optional<FtpAuthority> ParseFtpAuthority(std::string_view authority);

// %XX (two hexadecimal digits) becomes that byte; a "%" not followed by two digits stays.
std::string PercentDecode(std::string_view text);

// True when the text holds a NUL, CR or LF byte: sent with a command, it would end it.
bool HoldsLineBreakOrNul(std::string_view text);

// True when a host:path address carries user information: an "@" in the host part, or a path
// that begins like "password@host:" (user:password@host:path split at its first ":").
bool HostPathHoldsUserInfo(std::string_view host_part, std::string_view path);

// Where the password of an address word lies ("ftp://user:PASSWORD@host/..."), as [begin, end)
// byte offsets; begin == end when the word holds none. The entry point overwrites it in the
// process's own argument strings, so other users' process lists do not show it.
struct TextSpan {
  std::size_t begin = 0, end = 0;
};
TextSpan AddressPasswordSpan(std::string_view word);
// The user information of an address word ("ftp://USER:PASSWORD@host/..."): after the prefix,
// up to the last "@" before the first "/"; begin == end when there is none.
TextSpan AddressUserInfoSpan(std::string_view word);
