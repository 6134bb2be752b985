// Passwords in the desktop's Secret Service keyring (GNOME Keyring, KWallet's Secret Service),
// behind plain C++. Every call first asks the session bus whether a keyring service runs now and
// never starts one (no D-Bus activation, no bus autolaunch); each call is bounded by a time-out,
// after which the keyring counts as absent for the rest of the run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// One saved password: the program's own attribute plus these three.
struct KeyringKey {
  std::string profile;
  std::string host;
  std::string user;
};

bool keyring_available();
// The password stored for exactly this key; nothing when none is stored or no keyring runs.
std::optional<std::string> keyring_find(const KeyringKey& key);
// Stores (or replaces) the password of the key; false when no keyring took it.
bool keyring_store(const KeyringKey& key, std::string_view password);
// Removes every password stored for the profile, whatever its host and user; false when no
// keyring runs or it refused.
bool keyring_remove_profile(std::string_view profile);

}  // namespace plat
