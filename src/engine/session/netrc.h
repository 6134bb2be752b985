// The .netrc file curl, lftp and ftp(1) read for a host's login: "machine NAME login USER
// password PASS [account ACCT]" entries, a "default" entry for any other host, "macdef NAME"
// macros (skipped: a macro's lines run to the next empty line), "#" comments, and quoted tokens
// ("a b", with \" \\ \n \r \t inside) as curl reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NetrcEntry {
  std::string machine;  // empty for the default entry
  bool is_default = false;
  bool has_login = false;
  std::string login;
  bool has_password = false;
  std::string password;
  std::string account;
};

// Every entry of the text, in order. Never fails: what cannot be read is skipped.
std::vector<NetrcEntry> ParseNetrc(std::string_view text);

// The entry for `host` (compared without regard to case) and, when `login` is not empty, that
// login: the first "machine" entry that fits, else the default entry when no machine entry
// names the host at all.
std::optional<NetrcEntry> FindNetrcEntry(const std::vector<NetrcEntry>& entries,
                                         std::string_view host, std::string_view login = {});
