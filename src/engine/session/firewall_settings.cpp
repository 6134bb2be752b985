/*
 * Reads and writes the shared firewall section as a unit. Reading takes the stored keys under the
 * store's lock and resolves the password afterwards; saving works out the password value first,
 * then replaces the section in one call.
 */
#include "engine/session/firewall_settings.h"

#include <vector>

#include "engine/session/session_profile.h"
#include "engine/settings/config_store.h"
#include "platform/net/ini.h"

FirewallSettings ReadFirewallSettings(const ConfigStore& store, std::uint16_t default_port) {
  // All of one version of the section, never half of a save made meanwhile; the password store
  // (a keyring, maybe slow) is asked after.
  FirewallSettings s;
  std::string stored;
  store.Locked([&] {
    s.host = store.ReadText(kFirewallSection, "HOST", "", kFirewallTextSize);
    s.user = store.ReadText(kFirewallSection, "UID", "", kFirewallTextSize);
    stored = store.ReadText(kFirewallSection, "PWD", "", kFirewallTextSize);
    s.port = static_cast<std::uint16_t>(store.ReadUnsigned(kFirewallSection, "PORT", default_port));
    s.type = static_cast<std::int16_t>(
        store.ReadUnsigned(kFirewallSection, "FIRETYPE", kDefaultFirewallType));
  });
  // Needs the host and user read above, since they identify the password to look up.
  s.saved_password = FirewallPasswordFromPwd(s.host, s.user, stored);
  return s;
}

bool SaveFirewallSettings(ConfigStore& store, const FirewallSettings& s,
                          const std::string& password, bool keep_password) {
  std::vector<plat::IniEntry> keys = {{"HOST", s.host}, {"UID", s.user}};
  if (const std::optional<std::string> pwd =
          FirewallPwdToSave(s.host, s.user, password, keep_password))
    keys.push_back({"PWD", *pwd});
  keys.push_back({"FIRETYPE", std::to_string(s.type)});
  keys.push_back({"PORT", std::to_string(s.port)});
  // PWD is named as owned even when `keys` has none; that is what drops an old password.
  return store.ReplaceSection(kFirewallSection, keys, {"PWD"});
}
