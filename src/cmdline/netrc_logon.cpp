#include "cmdline/netrc_logon.h"

#include <cstdlib>

#include "engine/session/netrc.h"
#include "platform/net/files.h"

std::string NetrcPath() {
  if (const char* named = std::getenv("NETRC"); named != nullptr && *named != '\0') return named;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  std::string path = home;
  if (path.back() != '/') path += '/';
  return path + ".netrc";
}

std::optional<NetrcLogin> NetrcLoginFor(const std::string& path, const std::string& host,
                                        const std::string& user, std::string& warning) {
  warning.clear();
  if (path.empty() || host.empty()) return std::nullopt;
  const plat::PrivateFile file = plat::read_private_file(path);
  switch (file.state) {
    case plat::PrivateFile::State::kRead:
      break;
    case plat::PrivateFile::State::kMissing: {
      const char* named = std::getenv("NETRC");
      if (named != nullptr && *named != '\0') warning = "cannot read " + path + ": " + file.why;
      return std::nullopt;
    }
    case plat::PrivateFile::State::kRefused:
      warning = "not using " + path + ": " + file.why;
      return std::nullopt;
    case plat::PrivateFile::State::kUnreadable:
      warning = "cannot read " + path + ": " + file.why;
      return std::nullopt;
  }
  const std::optional<NetrcEntry> e = FindNetrcEntry(ParseNetrc(file.text), host, user);
  if (!e) return std::nullopt;
  NetrcLogin login;
  login.user = e->has_login ? e->login : std::string();
  login.has_password = e->has_password;
  login.password = e->password;
  login.account = e->account;
  return login;
}
