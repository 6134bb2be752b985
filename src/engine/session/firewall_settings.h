// The firewall every profile may log on through: the shared "FIREWALL" section of KORVEL.INI,
// read by the logon and by the session dialog, written by the dialog in one atomic replace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class ConfigStore;

constexpr std::size_t kFirewallTextSize = 80;  // HOST and UID hold at most 79 characters
constexpr int kDefaultFirewallType = 1;        // USER after logon
constexpr std::uint16_t kDefaultFirewallPort = 21;

struct FirewallSettings {
  std::string host;  // "" when none is set up
  std::string user;
  std::optional<std::string> saved_password;  // the password kept with the settings, if any
  std::uint16_t port = kDefaultFirewallPort;
  int type = kDefaultFirewallType;  // as stored: 0 SITE, 1 USER after logon, 2 USER, 3 OPEN
};

// `default_port` is taken when the section has no "PORT".
FirewallSettings ReadFirewallSettings(const ConfigStore& store,
                                      std::uint16_t default_port = kDefaultFirewallPort);
// Replaces the section with HOST, UID, PWD (only when the password is to be kept; an old PWD is
// dropped otherwise), FIRETYPE and PORT in one write. False when nothing could be written.
bool SaveFirewallSettings(ConfigStore& store, const FirewallSettings& settings,
                          const std::string& password, bool keep_password);
