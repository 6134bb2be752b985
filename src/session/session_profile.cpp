// The profile store: one KORVEL.INI section per profile, the stored password form and the
// anonymous logon rule.
#include "session/session_profile.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>

#include "app/settings.h"
#include "app/text_case.h"
#include "platform/ini.h"
#include "platform/window.h"
#include "ui/input_dialogs.h"

// Program-wide profile object. The functions below work on the profile they are given and do not
// touch this one.
SessionProfile g_profile;

namespace {

constexpr int kDefaultTimeout = 65;
constexpr int kDefaultPort = 21;
constexpr int kDefaultPassive = 1;
// SaveProfile leaves out a firewall type of this value, as it does for 0.
constexpr int kFiretypeUnset = 99;
constexpr int kHelpMailAddress = 270;
constexpr std::size_t kHostScratch = 79;  // text reads: one byte less than the field
constexpr std::size_t kUserField = 80;
constexpr std::size_t kTextRead = 79;
constexpr std::size_t kDirRead = 143;
constexpr std::size_t kMaskRead = 19;
constexpr std::size_t kPasswordRead = 79;  // 78 hexadecimal digits: 39 characters come back
// DecodePassword stops at one character less than this, 79.
constexpr std::size_t kPasswordBuffer = 80;
constexpr std::size_t kListLineMax = 150;
constexpr const char* kAnonymous = "anonymous";

// The profile name is the INI section, so p.name must be set before any read. A missing key comes
// back as an empty string.
std::string Read(const SessionProfile& p, std::string_view key, std::size_t size) {
  return plat::ini_read_string(g_settings.ini_path, p.name, key, "", size);
}

// Narrows to 16 bits with sign. A port of 50000 becomes -15536 here, and the unsigned cast in
// LoadProfile turns it back into 50000.
int ReadInt(const SessionProfile& p, std::string_view key, int def) {
  return static_cast<std::int16_t>(plat::ini_read_int(g_settings.ini_path, p.name, key, def));
}

void Write(const SessionProfile& p, std::string_view key, std::string_view value) {
  plat::ini_write_string(g_settings.ini_path, p.name, key, value);
}

void WriteIfSet(const SessionProfile& p, std::string_view key, const std::string& value) {
  if (!value.empty()) Write(p, key, value);
}

void WriteUnsigned(const SessionProfile& p, std::string_view key, int value) {
  plat::ini_write_int(g_settings.ini_path, p.name, key, value);
}

// Expects the uppercase digits that EncodePassword writes: 'A' is 65, and 65 - 55 gives 10.
int HexValue(char c) { return c <= '9' ? c - '0' : c - 55; }

// The e-mail rule for anonymous logons without a password.
void ApplyAnonymousRule(SessionProfile& p) {
  if (!EqualsNoCase(p.user, kAnonymous) || !p.password.empty()) return;
  // Asks again while the address is empty; a false result from InputText ends the loop and leaves
  // the password empty too.
  while (g_settings.mail_addr.empty()) {
    input_help_topic = kHelpMailAddress;
    if (!InputText(&g_settings.mail_addr, "Enter your e-mail address:")) break;
  }
  p.password = g_settings.mail_addr;
  if (!g_settings.mail_addr.empty()) WriteConfigText("MAILADDR", g_settings.mail_addr);
}

}  // namespace

// Fills p from the section named by p.name and also overwrites the session options in g_settings,
// so loading a profile changes program-wide state. It may open a prompt for an e-mail address, and
// its result is 1 on every path.
int LoadProfile(SessionProfile& p) {
  std::string host = Read(p, "HOST", kHostScratch);
  // A profile without a host entry uses its own name as the host, cut to the field limit.
  p.host = host.empty() ? p.name.substr(0, kProfileTextMax) : host;

  p.user = Read(p, "UID", kUserField);
  p.password.clear();
  p.password_stored = 0;
  std::string stored = Read(p, "PWD", kPasswordRead);
  // The user must be read before this point, because DecodePassword picks the stored form by user
  // name.
  if (!p.user.empty() && !stored.empty()) {
    p.password = DecodePassword(p.user, stored);
    p.password_stored = 1;
  }
  // Has to follow the decoding, since the rule applies only when the password is still empty. It
  // leaves password_stored at 0, so an address filled in here is not saved as PWD unless that flag
  // is set later.
  ApplyAnonymousRule(p);

  p.remote_dir = Read(p, "DIR", kDirRead);
  p.account = Read(p, "ACT", kTextRead);
  p.use_firewall = static_cast<std::int16_t>(ReadTwoLevelIntFor(p, "FIREWALL", 0));
  p.host_type = static_cast<std::int16_t>(ReadInt(p, "TYPE", kHostTypeAuto));
  p.timeout = static_cast<std::int16_t>(ReadInt(p, "TIMEOUT", kDefaultTimeout));
  p.local_mask = Read(p, "LMASK", kMaskRead);
  p.remote_mask = Read(p, "RMASK", kMaskRead);
  p.local_dir = Read(p, "LOCDIR", kDirRead);
  p.init_cmd = Read(p, "INITCMD", kTextRead);
  p.port = static_cast<std::uint16_t>(ReadInt(p, "PORT", kDefaultPort));
  // Passive unless a stored 0 says otherwise: active connections fail behind most routers.
  p.passive = static_cast<std::int16_t>(ReadTwoLevelIntFor(p, "PASVMODE", kDefaultPassive));
  p.retries = static_cast<std::int16_t>(ReadInt(p, "RETRIES", 0));

  ProgramSettings& s = g_settings;
  // Passes the current setting as the default for its own key.
  auto two = [&p](std::string_view key, std::int16_t& field) {
    field = static_cast<std::int16_t>(ReadTwoLevelIntFor(p, key, field));
  };
  two("RECU", s.recu);
  two("STOU", s.stou);
  two("BELL", s.bell);
  two("PROMPT", s.prompt);
  two("DOUPDATE", s.doupdate);
  two("SORTLBX", s.sortlbx);
  // Going through unsigned char keeps a mode character above 127 from becoming a negative default.
  s.mode = static_cast<char>(ReadTwoLevelIntFor(p, "MODE", static_cast<unsigned char>(s.mode)));
  two("AMODE", s.amode);
  two("VLINK", s.vlink);
  two("usewave", s.usewave);
  // Copies the profile's values, so the program settings and the profile agree after loading.
  s.firewall = p.use_firewall;
  s.pasvmode = p.passive;
  return 1;
}

// Clears the section first, then writes HOST and UID in every case and most other keys only when
// they differ from their default. A key omitted here is simply absent, and LoadProfile supplies
// the default.
void SaveProfile(const SessionProfile& p) {
  plat::ini_remove_section(g_settings.ini_path, p.name);
  Write(p, "HOST", p.host);
  Write(p, "UID", p.user);
  if (p.password_stored) Write(p, "PWD", EncodePassword(p.user, p.password));
  WriteIfSet(p, "ACT", p.account);
  WriteIfSet(p, "LMASK", p.local_mask);
  WriteIfSet(p, "RMASK", p.remote_mask);
  if (p.host_type != kHostTypeAuto) WriteUnsigned(p, "TYPE", p.host_type);
  // The default must be the one LoadProfile uses: 65 is not written, so changing the constant also
  // changes existing profiles that rely on it.
  if (p.timeout != kDefaultTimeout) WriteUnsigned(p, "TIMEOUT", p.timeout);
  WriteIfSet(p, "LOCDIR", p.local_dir);
  WriteIfSet(p, "DIR", p.remote_dir);
  if (p.use_firewall) Write(p, "FIREWALL", "1");
  if (p.firewall_type != 0 && p.firewall_type != kFiretypeUnset)
    WriteUnsigned(p, "FIRETYPE", p.firewall_type);
  if (p.retries != 0) WriteUnsigned(p, "RETRIES", p.retries);
  if (p.port != kDefaultPort) WriteUnsigned(p, "PORT", p.port);
  WriteIfSet(p, "INITCMD", p.init_cmd);
  WriteDifferingValue(p.name, "PASVMODE", p.passive);
}

void DeleteProfile(const std::string& name) { plat::ini_remove_section(g_settings.ini_path, name); }

// Finds profiles by scanning the INI file for section headers, so names appear in file order
// unless the list control sorts them. A file that cannot be opened leaves the list empty.
void ListProfiles(plat::Hwnd list) {
  plat::list_clear(list);
  std::ifstream f(g_settings.ini_path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.size() > kListLineMax) line.resize(kListLineMax);
    if (line.empty() || line[0] != '[') continue;
    std::size_t end = line.find(']');
    // For "[abc]" the bracket is at 4, so 3 characters from position 1 give "abc". Without a
    // closing bracket the rest of the line is the name.
    std::string name = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    // The program's own settings section is not a profile.
    if (!EqualsNoCase(name, kConfigSection)) plat::list_add(list, name);
  }
}

// Adds each character's position to its byte and writes two hex digits: "AB" gives 65 + 0 and 66 +
// 1, stored as "4143". The anonymous user's password stays as typed, and DecodePassword makes the
// same exact comparison.
std::string EncodePassword(const std::string& user, const std::string& password) {
  if (user == kAnonymous) return password;
  std::string out;
  out.reserve(password.size() * 2);
  for (std::size_t i = 0; i < password.size(); ++i) {
    // The unsigned cast keeps bytes above 127 positive, and the sum wraps: 255 at position 1
    // becomes 0, written as "00".
    unsigned v = (static_cast<unsigned char>(password[i]) + i) % 256;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", v);
    out += hex;
  }
  return out;
}

// Reverses EncodePassword and needs the same user name to choose the same form: "4143" gives 65 -
// 0 and 67 - 1, which is "AB".
std::string DecodePassword(const std::string& user, const std::string& stored) {
  if (user == kAnonymous) return stored;
  std::string out;
  // Pairs only: an odd last digit has no partner and is dropped.
  for (std::size_t k = 0; 2 * k + 1 < stored.size() && out.size() < kPasswordBuffer - 1; ++k) {
    int v = 16 * HexValue(stored[2 * k]) + HexValue(stored[2 * k + 1]) - static_cast<int>(k);
    // The remainder of a negative number is negative in C++, so 256 is added before the second
    // one. "00" at position 1 gives -1, then 255, undoing the wrap made when encoding.
    out += static_cast<char>(((v % 256) + 256) % 256);
  }
  return out;
}
