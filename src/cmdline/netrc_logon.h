// A command-line run's login from ~/.netrc (or the file NETRC names), as curl and lftp read it:
// for a host given by name or URL with no user or password of its own.
#pragma once

#include <optional>
#include <string>

struct NetrcLogin {
  std::string user;  // empty: the entry names no login (the run's own user stays)
  bool has_password = false;
  std::string password;
  std::string account;
};

// The file read: $NETRC when set and not empty, else $HOME/.netrc; "" when neither is known.
std::string NetrcPath();

// The entry for `host` (and `user`, when one was given) in the file at `path`. A file that group
// or others may read, or that belongs to someone else, is not used: `warning` says so (one line,
// naming the file), as it does for a file NETRC names that cannot be read. A missing ~/.netrc
// is no warning.
std::optional<NetrcLogin> NetrcLoginFor(const std::string& path, const std::string& host,
                                        const std::string& user, std::string& warning);
