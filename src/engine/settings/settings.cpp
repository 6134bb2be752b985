// Program settings and the small KORVEL.INI helpers every part of the program uses.
#include "engine/settings/settings.h"

#include <cstdint>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "platform/net/files.h"
#include "platform/net/ini.h"

namespace {
constexpr int kDifferingValueUnset = 99;  // `_config_` default that makes the profile value stick
}

int ReadConfigInt(std::string_view key, int def) {
  return static_cast<std::int16_t>(
      plat::ini_read_int(g_program.settings.ini_path, kConfigSection, key, def));
}

std::string ReadConfigText(std::string_view key, std::string_view def, std::size_t size) {
  return plat::ini_read_string(g_program.settings.ini_path, kConfigSection, key, def, size);
}

int ReadTwoLevelIntFor(const SessionProfile& profile, std::string_view key, int def) {
  int level1 = ReadConfigInt(key, def);
  return static_cast<std::int16_t>(
      plat::ini_read_int(g_program.settings.ini_path, profile.name, key, level1));
}

int ReadTwoLevelInt(std::string_view key, int def) {
  return ReadTwoLevelIntFor(g_program.profile, key, def);
}

bool IsOwnSettingsFile(const std::string& path) {
  if (plat::file_is_users_own(path)) return true;
  LogMessage("Not using %s: it is not yours, or others may write to it", path.c_str());
  return false;
}

void WriteConfigText(std::string_view key, std::string_view text) {
  if (text.empty()) {
    plat::ini_write_string(g_program.settings.ini_path, kConfigSection, key, std::nullopt);
  } else {
    plat::ini_write_string(g_program.settings.ini_path, kConfigSection, key, text);
  }
}

void WriteIntKey(std::string_view section, std::string_view key, int value) {
  plat::ini_write_int(g_program.settings.ini_path, section, key, value);
}

bool DiffersFromConfig(std::string_view key, int value) {
  int config = ReadConfigInt(key, kDifferingValueUnset);
  return config == kDifferingValueUnset || config != static_cast<std::int16_t>(value);
}

void WriteDifferingValue(std::string_view section, std::string_view key, int value) {
  if (DiffersFromConfig(key, value)) {
    WriteIntKey(section, key, value);
  } else {
    plat::ini_write_string(g_program.settings.ini_path, section, key, std::nullopt);
  }
}

void WriteDifferingValueCurrent(std::string_view key, int value) {
  WriteDifferingValue(g_program.profile.name, key, value);
}
