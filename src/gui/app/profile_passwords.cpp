#include "gui/app/profile_passwords.h"

#include <optional>
#include <set>
#include <string>

#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "platform/qt/keyring.h"

namespace {

plat::KeyringKey KeyOf(const SessionProfile& p) { return {p.name, p.host, p.user}; }

// Said once per profile and run: the file holds the password, readable by anyone who can
// read the file and knows the stored form.
void NoteStoredOnlyEncoded(const std::string& name) {
  static std::set<std::string> noted;
  if (!noted.insert(name).second) return;
  LogMessage("no keyring: the password of \"%s\" is stored only encoded in the settings file",
             name.c_str());
}

std::optional<std::string> SavePassword(const SessionProfile& p) {
  const bool keyring = plat::keyring_available();
  // A password no longer to be kept, or kept under an old host or user, goes first.
  if (keyring) plat::keyring_remove_profile(p.name);
  if (!p.password_stored) return std::nullopt;
  if (keyring && !p.user.empty() && plat::keyring_store(KeyOf(p), p.password)) return std::nullopt;
  NoteStoredOnlyEncoded(p.name);
  return EncodePassword(p.user, p.password);
}

std::optional<std::string> LoadPassword(const SessionProfile& p, const std::string& pwd_key) {
  if (p.user.empty()) return std::nullopt;  // as for "PWD": no user, no saved password
  if (std::optional<std::string> kept = plat::keyring_find(KeyOf(p))) return kept;
  if (pwd_key.empty()) return std::nullopt;
  if (!plat::keyring_available()) NoteStoredOnlyEncoded(p.name);
  return DecodePassword(p.user, pwd_key);  // moved into the keyring at the next save
}

void ForgetPassword(const std::string& name) { plat::keyring_remove_profile(name); }

}  // namespace

void UseKeyringForProfilePasswords() {
  SetProfilePasswordStore({SavePassword, LoadPassword, ForgetPassword});
}
