/*
 * Reads and writes the firewall section of the INI file. The password goes through
 * FirewallPasswordFromPwd and FirewallPwdToSave, so it follows the same store as the profiles'
 * passwords.
 */
#include "engine/session/firewall_settings.h"

#include <vector>

#include "engine/session/session_profile.h"
#include "platform/net/ini.h"

FirewallSettings ReadFirewallSettings(const std::string& ini, std::uint16_t default_port) {
  FirewallSettings s;
  s.host = plat::ini_read_string(ini, kFirewallSection, "HOST", "", kFirewallTextSize);
  s.user = plat::ini_read_string(ini, kFirewallSection, "UID", "", kFirewallTextSize);
  const std::string stored =
      plat::ini_read_string(ini, kFirewallSection, "PWD", "", kFirewallTextSize);
  // Host and user must be read before this, because the password lookup is given both.
  s.saved_password = FirewallPasswordFromPwd(s.host, s.user, stored);
  s.port =
      static_cast<std::uint16_t>(plat::ini_read_int(ini, kFirewallSection, "PORT", default_port));
  s.type = static_cast<std::int16_t>(
      plat::ini_read_int(ini, kFirewallSection, "FIRETYPE", kDefaultFirewallType));
  return s;
}

bool SaveFirewallSettings(const std::string& ini, const FirewallSettings& s,
                          const std::string& password, bool keep_password) {
  std::vector<plat::IniEntry> keys = {{"HOST", s.host}, {"UID", s.user}};
  if (const std::optional<std::string> pwd =
          FirewallPwdToSave(s.host, s.user, password, keep_password))
    keys.push_back({"PWD", *pwd});
  keys.push_back({"FIRETYPE", std::to_string(s.type)});
  keys.push_back({"PORT", std::to_string(s.port)});
  // PWD is passed separately as a key to clear, so an old password goes even when `keys` holds no
  // new one.
  return plat::ini_replace_section(ini, kFirewallSection, keys, {"PWD"});
}
