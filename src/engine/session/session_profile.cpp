// The profile store: one KORVEL.INI section per profile, the stored password form and the
// anonymous logon rule.
#include "engine/session/session_profile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include "engine/host.h"
#include "engine/listing/host_type_numbers.h"
#include "engine/settings/config_store.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "engine/text/text_case.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/ini.h"

namespace {

constexpr int kDefaultTimeout = kDefaultTimeoutSeconds;
constexpr int kDefaultPort = 21;
constexpr int kDefaultPassive = 1;
// SaveProfile writes no FIRETYPE for this value, nor for 0.
constexpr int kFiretypeUnset = 99;
constexpr int kHelpMailAddress = 270;
constexpr std::size_t kHostScratch = 79;  // text reads: one byte less than the field
constexpr std::size_t kUserField = 80;
constexpr std::size_t kTextRead = 79;
constexpr std::size_t kDirRead = 143;
constexpr std::size_t kMaskRead = 19;
constexpr std::size_t kPasswordRead = 79;  // 78 hexadecimal digits: 39 characters come back
// DecodePassword stops one short of this, at 79 characters.
constexpr std::size_t kPasswordBuffer = 80;
// ProfileNamesIn cuts longer lines to this before it looks for the closing bracket.
constexpr std::size_t kListLineMax = 150;
constexpr const char* kAnonymous = "anonymous";
constexpr const char* kCommentKey = "COMMENT";
constexpr const char* kNameBlanks = " \t";

// The keys the profile record owns: a save rewrites them all, so one left out reads as default.
const std::vector<std::string_view> kRecordKeys = {
    "HOST", "UID",      "PWD",      "ACT",     "LMASK", "RMASK",   "TYPE",     "TIMEOUT", "LOCDIR",
    "DIR",  "FIREWALL", "FIRETYPE", "RETRIES", "PORT",  "INITCMD", "PASVMODE", "TLS",     "MLSD"};

// Sections the program keeps for itself: a profile of that name would overwrite them.
constexpr const char* kReservedSections[] = {kConfigSection, kFirewallSection};

// The password hooks in use, empty until SetProfilePasswordStore assigns them through this
// reference. Each hook is tested before it is called; without load or save the password lives in
// the PWD key itself.
ProfilePasswordStore& PasswordStore() {
  static ProfilePasswordStore store;
  return store;
}

// A save hook alone decides what PWD holds and may answer that nothing goes there; without one the
// value is the encoded password.
std::optional<std::string> PwdValueToSave(const SessionProfile& p) {
  if (PasswordStore().save) return PasswordStore().save(p);
  return EncodePassword(p.user, p.password);
}

// TIMEOUT as written in the file, outside 1..32767 (or unreadable) taken as the default.
int ReadTimeout(const ConfigStore& store, const SessionProfile& p) {
  std::string text = store.ReadText(p.name, "TIMEOUT", "");
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return kDefaultTimeout;
  bool negative = false;
  // Steps past the sign while noting it: "+30" goes on as 30, "-30" ends as the default.
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so a long number cannot overflow: 40000 is given up at its fifth
    // digit.
    if (value > kMaxTimeoutSeconds) return kDefaultTimeout;
  }
  // Text without digits leaves 0 here, which becomes the default; "30s" counts as 30 because the
  // loop stops at the letter.
  return negative ? kDefaultTimeout : EffectiveTimeoutSeconds(static_cast<int>(value));
}

std::string Read(const ConfigStore& store, const SessionProfile& p, std::string_view key,
                 std::size_t size) {
  return store.ReadText(p.name, key, "", size);
}

int ReadInt(const ConfigStore& store, const SessionProfile& p, std::string_view key, int def) {
  return store.ReadInt(p.name, key, def);
}

// For the uppercase digits EncodePassword writes: 'A' is 65, and 65 - 55 gives 10.
int HexValue(char c) { return c <= '9' ? c - '0' : c - 55; }

// The e-mail rule for anonymous logons without a password.
void ApplyAnonymousRule(ConfigStore& store, SessionProfile& p, ProgramSettings& settings) {
  // A password that is already set wins, so the stored one must be read before this runs.
  if (!EqualsNoCase(p.user, kAnonymous) || !p.password.empty()) return;
  // An empty answer asks again. Only a prompt that returns nothing ends the loop without an
  // address; the password then stays empty and no MAILADDR is written.
  while (settings.mail_addr.empty()) {
    std::optional<std::string> typed = ProgramHost().AskText(
        {res::Text(res::Str::kPromptMailAddr), settings.mail_addr, kHelpMailAddress});
    if (!typed) break;
    settings.mail_addr = std::move(*typed);
  }
  p.password = settings.mail_addr;
  if (!settings.mail_addr.empty()) store.WriteConfigText("MAILADDR", settings.mail_addr);
}

}  // namespace

// Zero and negative values mean the default, not an endless wait.
int EffectiveTimeoutSeconds(int timeout) {
  return timeout > 0 && timeout <= kMaxTimeoutSeconds ? timeout : kDefaultTimeout;
}

std::string TrimProfileName(std::string_view name) {
  std::size_t b = name.find_first_not_of(kNameBlanks);
  if (b == std::string_view::npos) return {};
  std::size_t e = name.find_last_not_of(kNameBlanks);
  // For "  a b " the bounds are 2 and 4, so three characters are kept, the inner blank among them.
  return std::string(name.substr(b, e - b + 1));
}

// Returns the text to show, or an empty string when the name can be used. Line breaks and "]" are
// refused because the name is written between brackets on a line of its own, where either would
// end it early.
std::string ProfileNameProblem(std::string_view name) {
  if (name.find_first_of("\r\n") != std::string_view::npos)
    return res::Text(res::Str::kNameLineBreak);
  if (name.find(']') != std::string_view::npos) return res::Text(res::Str::kNameBracket);
  if (TrimProfileName(name).empty()) return res::Text(res::Str::kNameEmpty);
  // Compared trimmed and without regard to case, as SavedProfileName matches sections, so "
  // firewall " is refused too.
  for (const char* reserved : kReservedSections) {
    if (EqualsNoCase(TrimProfileName(name), reserved))
      return res::TextWith(res::Str::kNameReserved, reserved);
  }
  return {};
}

void SetProfilePasswordStore(ProfilePasswordStore store) { PasswordStore() = std::move(store); }

// A load hook is asked even when the user or the key is empty, as it may keep passwords elsewhere.
// Without a hook both are needed, and nothing is returned rather than an empty password, so
// callers can tell "none saved" apart.
std::optional<std::string> SavedPassword(const SessionProfile& p, const std::string& pwd_key) {
  if (PasswordStore().load) return PasswordStore().load(p, pwd_key);
  if (p.user.empty() || pwd_key.empty()) return std::nullopt;
  return DecodePassword(p.user, pwd_key);
}

// Returns the name as the file spells it, which may differ from the one asked for in case or outer
// blanks.
std::optional<std::string> SavedProfileName(const ConfigStore& store, std::string_view name) {
  const std::string wanted = TrimProfileName(name);
  if (wanted.empty()) return std::nullopt;
  for (std::string& section : store.SectionNames())
    if (EqualsNoCase(TrimProfileName(section), wanted)) return std::move(section);
  return std::nullopt;
}

namespace {
// The password hooks take a profile, so the firewall's host and user are wrapped in one. It
// carries the name of the firewall section, which ProfileNameProblem refuses for ordinary
// profiles.
SessionProfile FirewallRecord(const std::string& host, const std::string& user) {
  SessionProfile p;
  p.name = kFirewallSection;
  p.host = host;
  p.user = user;
  return p;
}
}  // namespace

std::optional<std::string> FirewallPwdToSave(const std::string& host, const std::string& user,
                                             const std::string& password, bool keep) {
  SessionProfile p = FirewallRecord(host, user);
  p.password = password;
  p.password_stored = keep ? 1 : 0;
  // The save hook sees password_stored as 0 when nothing is to be kept, so it must be called
  // before the result is dropped.
  std::optional<std::string> pwd = PwdValueToSave(p);  // also when none is to be kept
  return keep ? pwd : std::nullopt;
}

std::optional<std::string> FirewallPasswordFromPwd(const std::string& host, const std::string& user,
                                                   const std::string& pwd_key) {
  const SessionProfile p = FirewallRecord(host, user);
  if (PasswordStore().load) return PasswordStore().load(p, pwd_key);
  // Unlike in SavedPassword, an empty user is no obstacle: only the stored value is required.
  if (pwd_key.empty()) return std::nullopt;
  return DecodePassword(user, pwd_key);
}

// An anonymous logon has no secret password to protect, so it goes on without TLS when the server
// offers none; other users must have it.
TlsMode DefaultTlsModeFor(std::string_view user) {
  return EqualsNoCase(user, kAnonymous) ? kTlsExplicitIfOffered : kTlsExplicitRequired;
}

void ApplyProfileSettings(const ConfigStore& store, const SessionProfile& p, ProgramSettings& s) {
  // The field's present value is passed as the default, so `s` must hold the program's settings on
  // entry and keeps them where no key is stored.
  auto two = [&store, &p](std::string_view key, std::int16_t& field) {
    field = static_cast<std::int16_t>(store.ReadTwoLevelInt(p.name, key, field));
  };
  two("RECU", s.recu);
  two("STOU", s.stou);
  two("BELL", s.bell);
  two("PROMPT", s.prompt);
  two("DOUPDATE", s.doupdate);
  two("SORTLBX", s.sortlbx);
  // The profile's mode is the one its transfers use.
  s.mode = TransferModeFromCode(
      store.ReadTwoLevelInt(p.name, "MODE", static_cast<unsigned char>(s.mode)));
  two("AMODE", s.amode);
  two("VLINK", s.vlink);
  two("usewave", s.usewave);
  // The progress dialog choice the session options dialog stored with the profile.
  two("HASH", s.hash);
  // These two are copied from the profile and not read from the store, so LoadProfile must have
  // filled them already.
  s.firewall = p.use_firewall;
  s.pasvmode = p.passive;
}

// Fills `p` from the section named by p.name, which the caller sets, then lays the profile's
// settings over `s`. A missing section is no error: the keys fall back to their defaults and the
// result is still 1. The call may prompt the user and write to the store, through the anonymous
// rule.
int LoadProfile(ConfigStore& store, SessionProfile& p, ProgramSettings& s) {
  std::string host = Read(store, p, "HOST", kHostScratch);
  // Without a HOST key the section's own name serves as the host, cut to the field's limit.
  p.host = host.empty() ? p.name.substr(0, kProfileTextMax) : host;

  p.user = Read(store, p, "UID", kUserField);
  // Cleared first: `p` may still hold another profile's password, and the lookup below sets one
  // only when it finds it.
  p.password.clear();
  p.password_stored = 0;
  std::string stored = Read(store, p, "PWD", kPasswordRead);
  if (std::optional<std::string> password = SavedPassword(p, stored)) {
    p.password = *password;
    p.password_stored = 1;
  }
  // Needs the user and password settled. It leaves password_stored alone, so an address filled in
  // as the password is not marked for saving.
  ApplyAnonymousRule(store, p, s);

  p.remote_dir = Read(store, p, "DIR", kDirRead);
  p.account = Read(store, p, "ACT", kTextRead);
  p.use_firewall = static_cast<std::int16_t>(store.ReadTwoLevelInt(p.name, "FIREWALL", 0));
  p.host_type = static_cast<std::int16_t>(ReadInt(store, p, "TYPE", host::kAuto));
  p.timeout = static_cast<std::int16_t>(ReadTimeout(store, p));
  p.local_mask = Read(store, p, "LMASK", kMaskRead);
  p.remote_mask = Read(store, p, "RMASK", kMaskRead);
  p.local_dir = Read(store, p, "LOCDIR", kDirRead);
  p.init_cmd = Read(store, p, "INITCMD", kTextRead);
  p.port = static_cast<std::uint16_t>(ReadInt(store, p, "PORT", kDefaultPort));
  // Passive unless a stored 0 says otherwise: active connections fail behind most routers.
  p.passive = static_cast<std::int16_t>(store.ReadTwoLevelInt(p.name, "PASVMODE", kDefaultPassive));
  // Read as unsigned and clamped as the advanced dialog takes them: 65535 is 20, not -1.
  p.retries = static_cast<std::int16_t>(
      std::min(store.ReadUnsigned(p.name, "RETRIES", 0), static_cast<unsigned>(kMaxRetries)));
  // A saved profile without the key is from before TLS: plain, also when its section has no
  // "HOST". One that has no section yet is new: encrypted.
  const int default_tls = SavedProfileName(store, p.name) ? kTlsPlain : DefaultTlsModeFor(p.user);
  const int tls = static_cast<std::int16_t>(ReadInt(store, p, "TLS", default_tls));
  // A number outside the known modes is treated like a missing key.
  p.tls_mode =
      static_cast<std::int16_t>(tls >= kTlsPlain && tls <= kTlsImplicit ? tls : default_tls);
  p.use_mlsd = static_cast<std::int16_t>(ReadInt(store, p, "MLSD", 1) != 0 ? 1 : 0);

  // Comes last because it copies the firewall and passive choices just read into `p`.
  ApplyProfileSettings(store, p, s);
  return 1;
}

// Gathers the values that depend on `p` alone, then takes the lock for those that depend on the
// file and for the write itself. Values equal to their defaults are mostly left out, so the
// defaults here and in LoadProfile must agree. Without a `comment` the stored COMMENT is left
// alone; an empty one removes it.
bool SaveProfile(ConfigStore& store, const SessionProfile& p,
                 const std::optional<std::string>& comment) {
  std::vector<plat::IniEntry> keys;
  auto put = [&keys](const char* key, std::string value) {
    keys.push_back({key, std::move(value)});
  };
  auto put_if_set = [&put](const char* key, const std::string& value) {
    if (!value.empty()) put(key, value);
  };
  auto put_unsigned = [&put](const char* key, int value) {
    // Negative values are written in their unsigned 16-bit form: -1 becomes 65535.
    put(key, std::to_string(static_cast<std::uint16_t>(value)));
  };
  put("HOST", p.host);
  put("UID", p.user);
  std::optional<std::string> pwd = PwdValueToSave(p);  // also when none is to be kept
  // Both are needed: the profile must ask for its password to be kept, and the store must have a
  // value to put in the file.
  if (p.password_stored && pwd) put("PWD", *pwd);
  put_if_set("ACT", p.account);
  put_if_set("LMASK", p.local_mask);
  put_if_set("RMASK", p.remote_mask);
  if (p.host_type != host::kAuto) put_unsigned("TYPE", p.host_type);
  if (p.timeout != kDefaultTimeout) put_unsigned("TIMEOUT", p.timeout);
  put_if_set("LOCDIR", p.local_dir);
  put_if_set("DIR", p.remote_dir);
  if (p.use_firewall) put("FIREWALL", "1");
  if (p.firewall_type != 0 && p.firewall_type != kFiretypeUnset)
    put_unsigned("FIRETYPE", p.firewall_type);
  if (p.retries != 0) put_unsigned("RETRIES", p.retries);
  if (p.port != kDefaultPort) put_unsigned("PORT", p.port);
  put_if_set("INITCMD", p.init_cmd);
  // Decided on `_config_` as the file holds it when the section is written.
  return store.Locked([&] {
    // Left out while it equals the shared value, so the profile goes on following `_config_` when
    // that changes.
    if (store.DiffersFromConfig("PASVMODE", p.passive)) put_unsigned("PASVMODE", p.passive);
    // Plain can be left out because LoadProfile reads a saved section without the key as plain.
    if (p.tls_mode != kTlsPlain) put_unsigned("TLS", p.tls_mode);
    if (!p.use_mlsd) put("MLSD", "0");
    // A copy, since COMMENT joins the owned keys only for this call.
    std::vector<std::string_view> owned = kRecordKeys;
    if (comment) {
      owned.push_back(kCommentKey);
      put_if_set(kCommentKey, *comment);
    }
    return store.ReplaceSection(p.name, keys, owned);
  });
}

void SaveProfileDirectories(ConfigStore& store, const std::string& profile_name,
                            const std::string& remote_dir, std::string local_dir) {
  if (local_dir.size() > kProfileDirMax) local_dir.resize(kProfileDirMax);
  // One lock for both keys, so a reader that locks too cannot pair a new DIR with an old LOCDIR.
  store.Locked([&] {
    store.WriteText(profile_name, "DIR", remote_dir);
    store.WriteText(profile_name, "LOCDIR", local_dir);
  });
}

// For a profile that has no section yet. Writing any key creates the section, and LoadProfile
// takes a section without TLS as plain, so this must run before other writes such as
// SaveProfileDirectories, or the encrypted mode is lost at the next load.
void KeepNewProfileEncryption(ConfigStore& store, const SessionProfile& p) {
  if (p.name.empty() || p.tls_mode == kTlsPlain) return;
  store.Locked([&] {
    // Tested under the same lock as the write, so a section saved in between keeps its own TLS
    // value.
    if (!SavedProfileName(store, p.name)) store.WriteInt(p.name, "TLS", p.tls_mode);
  });
}

void DeleteProfile(ConfigStore& store, const std::string& name) {
  store.RemoveSection(name);
  // The password may be kept outside the file, where removing the section does not reach it.
  if (PasswordStore().forget) PasswordStore().forget(name);
}

namespace {
// Scans the file itself for header lines and keeps their order. A file that cannot be opened gives
// an empty list, as the first getline fails.
std::vector<std::string> ProfileNamesIn(const std::string& ini_path) {
  std::vector<std::string> names;
  std::ifstream f(ini_path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.size() > kListLineMax) line.resize(kListLineMax);
    if (line.empty() || line[0] != '[') continue;
    // For "[site]" this is 5, so four characters are taken from position 1; without a closing
    // bracket the rest of the line is the name.
    std::size_t end = line.find(']');
    // Trimmed as the INI file trims a section name it reads, so the listed name loads.
    std::string name =
        TrimProfileName(line.substr(1, end == std::string::npos ? std::string::npos : end - 1));
    if (!name.empty() && !EqualsNoCase(name, kConfigSection)) names.push_back(std::move(name));
  }
  return names;
}
}  // namespace

std::vector<std::string> ProfileNames(const ConfigStore& store) {
  // The scan bypasses the store's own reads, so it takes the lock to keep saves out meanwhile.
  return store.Locked([&store] { return ProfileNamesIn(store.path()); });
}

std::string EncodePassword(const std::string& user, const std::string& password) {
  // Exact case here, unlike the anonymous rule. DecodePassword makes the same test; if the two
  // differed, a stored password would come back changed.
  if (user == kAnonymous) return password;
  std::string out;
  out.reserve(password.size() * 2);
  for (std::size_t i = 0; i < password.size(); ++i) {
    // Each byte is shifted by its position and wrapped to stay at two digits: "AB" gives 65 + 0
    // and 66 + 1, stored as "4143".
    unsigned v = (static_cast<unsigned char>(password[i]) + i) % 256;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", v);
    out += hex;
  }
  return out;
}

// Undoes EncodePassword and needs the same user name, since that decides whether the text was
// encoded at all. The result stops at 79 characters.
std::string DecodePassword(const std::string& user, const std::string& stored) {
  if (user == kAnonymous) return stored;
  std::string out;
  // Pairs only: an odd last digit has no partner and is dropped.
  for (std::size_t k = 0; 2 * k + 1 < stored.size() && out.size() < kPasswordBuffer - 1; ++k) {
    // The second pair of "4143" is 67, less its position 1 gives 66, the "B".
    int v = 16 * HexValue(stored[2 * k]) + HexValue(stored[2 * k + 1]) - static_cast<int>(k);
    // The subtraction can go below zero, and % keeps the sign in C++: "00" in second place gives
    // -1, which the added 256 brings to 255.
    out += static_cast<char>(((v % 256) + 256) % 256);
  }
  return out;
}
