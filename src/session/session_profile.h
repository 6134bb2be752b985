// The session profile: everything needed to reach and log on to one server.
#pragma once

#include <cstdint>
#include <string>

constexpr int kHostTypeAuto = 6000;
constexpr const char* kFirewallSection = "FIREWALL";  // shared by all profiles

// Text fields hold at most size-1 characters of the old fixed record (79 for 80-byte fields).
struct SessionProfile {
  std::string name;          // 80
  std::string host;          // 80
  std::string user;          // 80
  std::string password;      // 80, clear text in memory
  std::string account;       // 80
  std::string remote_dir;    // 144
  std::string local_dir;     // 144; "origdir" = the start-up directory
  std::string init_cmd;      // 80
  std::string local_mask;    // 20
  std::string remote_mask;   // 20
  std::int16_t timeout = 65;
  std::int16_t host_type = kHostTypeAuto;
  std::uint16_t port = 21;
  std::int16_t firewall_type = 0;
  std::int16_t retries = 0;
  std::int16_t password_stored = 0;
  std::int16_t passive = 0;
  std::int16_t use_firewall = 0;
};

constexpr std::size_t kProfileTextMax = 79;
constexpr std::size_t kProfileDirMax = 143;
constexpr std::size_t kProfileMaskMax = 19;

extern SessionProfile g_profile;  // the current profile

namespace plat { using Hwnd = int; }

// Profile store in KORVEL.INI (one section per profile, plus the shared "FIREWALL" section).
int LoadProfile(SessionProfile& profile);  // profile.name set; also sets two-level settings
void SaveProfile(const SessionProfile& profile);
void DeleteProfile(const std::string& name);
void ListProfiles(plat::Hwnd list);  // every section except `_config_`
std::string EncodePassword(const std::string& user, const std::string& password);
std::string DecodePassword(const std::string& user, const std::string& stored);
