// The session profile: everything needed to reach and log on to one server.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/listing/host_type_numbers.h"

class ConfigStore;
struct ProgramSettings;

constexpr const char* kFirewallSection = "FIREWALL";  // shared by all profiles

// Text fields hold at most size-1 characters of the old fixed record (79 for 80-byte fields).
struct SessionProfile {
  std::string name;         // 80
  std::string host;         // 80
  std::string user;         // 80
  std::string password;     // 80, clear text in memory
  std::string account;      // 80
  std::string remote_dir;   // 144
  std::string local_dir;    // 144; "origdir" = the start-up directory
  std::string init_cmd;     // 80
  std::string local_mask;   // 20
  std::string remote_mask;  // 20
  std::int16_t timeout = 65;
  std::int16_t host_type = host::kAuto;
  std::uint16_t port = 21;
  std::int16_t firewall_type = 0;
  std::int16_t retries = 0;
  std::int16_t password_stored = 0;
  std::int16_t passive = 0;
  std::int16_t use_firewall = 0;
  std::int16_t tls_mode = 0;  // TlsMode; "TLS" in the profile's section
  // "MLSD": listings from MLSD when the server offers it (the default); 0 keeps to LIST and the
  // host type's rules.
  std::int16_t use_mlsd = 1;
};

// How a profile's connection is encrypted. Absent from a section that exists, plain (files from
// before TLS keep working); a new profile requires explicit TLS, or, for anonymous logons, uses
// it when the server offers it.
enum TlsMode : std::int16_t {
  kTlsPlain = 0,
  kTlsExplicitIfOffered = 1,  // AUTH TLS; plain only when the server refuses it (5xx)
  kTlsExplicitRequired = 2,   // AUTH TLS, never plain
  kTlsImplicit = 3,           // TLS from the first byte (port 990)
};
constexpr std::uint16_t kImplicitTlsPort = 990;
// The mode a new profile starts with, by its user.
TlsMode DefaultTlsModeFor(std::string_view user);

constexpr int kMaxRetries = 20;  // further logon attempts a profile may ask for
constexpr std::size_t kProfileTextMax = 79;
constexpr std::size_t kProfileDirMax = 143;
constexpr std::size_t kProfileMaskMax = 19;

constexpr int kDefaultTimeoutSeconds = 65;
constexpr int kMaxTimeoutSeconds = 32767;  // the field is 16-bit and signed
// The time-out in force: 0, negative or out-of-range values mean the default, never "no limit".
int EffectiveTimeoutSeconds(int timeout);

// Profile names: blanks and tabs around a name are not part of it (the INI file drops them when
// it reads a section name). A name that cannot be a profile's gives the reason, else "".
std::string TrimProfileName(std::string_view name);
std::string ProfileNameProblem(std::string_view name);

// Where a saved password is kept. By default it is the section's "PWD" key in the stored form;
// another store (a keyring) can take over: `save` is called at every save and returns the "PWD"
// value to write (nullopt: write none; a profile whose password is not to be stored writes none
// whatever it returns, and the store forgets that profile's password); `load` gets the "PWD"
// value read (maybe empty) and returns the password, or nullopt when none is stored; `forget`
// runs when a profile is deleted.
struct ProfilePasswordStore {
  std::function<std::optional<std::string>(const SessionProfile&)> save;
  std::function<std::optional<std::string>(const SessionProfile&, const std::string& pwd_key)> load;
  std::function<void(const std::string& name)> forget;
};
void SetProfilePasswordStore(ProfilePasswordStore store);  // {} = the default
// The "FIREWALL" section's password goes through the same store, as the record of a profile
// named "FIREWALL" with the firewall's host and user: the "PWD" value to write (nullopt: none;
// always none when the password is not to be kept), and the password from the "PWD" value read
// (nullopt: none is saved).
// A saved profile's password: from the store when one is set (a keyring), else the "PWD" value
// read (`pwd_key`) decoded; nullopt when none is saved. `p` needs the name, host and user.
std::optional<std::string> SavedPassword(const SessionProfile& p, const std::string& pwd_key);
std::optional<std::string> FirewallPwdToSave(const std::string& host, const std::string& user,
                                             const std::string& password, bool keep);
std::optional<std::string> FirewallPasswordFromPwd(const std::string& host, const std::string& user,
                                                   const std::string& pwd_key);

// Profile store in KORVEL.INI (one section per profile, plus the shared "FIREWALL" section),
// through the settings file's store.
// The name of the saved profile `name` as its section is written in the file (names compare
// without regard to case); nullopt when the file has no such section. A section counts with or
// without a "HOST" key (without one, its host is its name).
std::optional<std::string> SavedProfileName(const ConfigStore& store, std::string_view name);
// Fills the record from its section (profile.name set) and applies its two-level keys to
// `settings` (ApplyProfileSettings). A profile that has no section yet is a new one: it gets the
// new profile's TLS mode. An anonymous logon without a password takes the mail address (asked
// for when `settings` has none, and then written as "MAILADDR").
int LoadProfile(ConfigStore& store, SessionProfile& profile, ProgramSettings& settings);
// The two-level keys (RECU, STOU, BELL, PROMPT, DOUPDATE, SORTLBX, MODE, AMODE, VLINK, usewave,
// HASH): `_config_`, then the profile's section; FIREWALL and PASVMODE from the record.
void ApplyProfileSettings(const ConfigStore& store, const SessionProfile& profile,
                          ProgramSettings& settings);
// One atomic replace of the profile's section: the record's keys under their conditions; keys of
// the section that are not the record's (session options, COMMENT, unknown ones) stay. A given
// comment is written with it ("" removes "COMMENT"). False when nothing could be written.
bool SaveProfile(ConfigStore& store, const SessionProfile& profile,
                 const std::optional<std::string>& comment = std::nullopt);
void DeleteProfile(ConfigStore& store, const std::string& name);
// Before keys are written into the section of a profile that has none yet (session options,
// the directories): its TLS mode goes in first, so that the section this makes does not turn a
// new, encrypted profile into one that reads as saved before TLS, and plain.
void KeepNewProfileEncryption(ConfigStore& store, const SessionProfile& profile);
// The directories a session ended in, kept as the profile's "DIR" and "LOCDIR" for its next
// logon (the local one cut to kProfileDirMax characters).
void SaveProfileDirectories(ConfigStore& store, const std::string& profile_name,
                            const std::string& remote_dir, std::string local_dir);
// Every section except `_config_`, in file order.
std::vector<std::string> ProfileNames(const ConfigStore& store);
std::string EncodePassword(const std::string& user, const std::string& password);
std::string DecodePassword(const std::string& user, const std::string& stored);
