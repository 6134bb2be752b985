// The one owner of KORVEL.INI: every read and write of the settings file (profiles, `_config_`,
// FIREWALL, the window's LOC) goes through a ConfigStore. Each write reads the file as it is on
// disk at that moment, changes its own keys and replaces the file atomically, all under a lock
// that every store of the same file in this process shares, so two windows (or a window and a
// queue worker) that write at once never lose each other's changes. The process's store is
// g_program.store; tests make their own.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ini.h"

class ConfigStore {
 public:
  ConfigStore() = default;  // no file: reads give their defaults, writes fail
  explicit ConfigStore(std::string ini_path);

  const std::string& path() const { return path_; }

  // Reads of any section. ReadUnsigned is the file's number as the old call returned it (16
  // bits); ReadInt the same taken as a signed 16-bit setting.
  std::string ReadText(std::string_view section, std::string_view key, std::string_view def,
                       std::size_t size = 0) const;
  unsigned ReadUnsigned(std::string_view section, std::string_view key, int def) const;
  int ReadInt(std::string_view section, std::string_view key, int def) const;
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

  // `_config_` reads, and the two-level ones: `_config_` with `def`, then the profile's section
  // with that as its default.
  int ReadConfigInt(std::string_view key, int def) const;
  std::string ReadConfigText(std::string_view key, std::string_view def, std::size_t size) const;
  int ReadTwoLevelInt(std::string_view profile_name, std::string_view key, int def) const;

  // Writes; false when the file could not be written. A value of nullopt removes the key.
  bool WriteText(std::string_view section, std::string_view key,
                 std::optional<std::string_view> value);
  bool WriteInt(std::string_view section, std::string_view key, int value);  // "%u"
  bool WriteConfigText(std::string_view key, std::string_view text);         // "" removes the key
  bool RemoveSection(std::string_view section);
  // One atomic replace of a section (see plat::ini_replace_section).
  bool ReplaceSection(std::string_view section, const std::vector<plat::IniEntry>& entries,
                      const std::vector<std::string_view>& owned_keys);
  // Writes `value` to `section` when `_config_` reads 99 (its default here) or differs from it;
  // otherwise removes the key from `section` so the profile inherits `_config_`.
  bool WriteDifferingValue(std::string_view section, std::string_view key, int value);
  // The differing-value writer's test: true when `value` is to be written to the section.
  bool DiffersFromConfig(std::string_view key, int value) const;

  // Runs `steps` (reads and writes of this store) with no other writer of the file in between:
  // for a decision made on what the file holds and the write that follows from it.
  template <class Steps>
  auto Locked(Steps&& steps) const {
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return steps();
  }

 private:
  std::string path_;
  // Shared by every store of this file in the process (looked up by the file's real path).
  std::shared_ptr<std::recursive_mutex> mutex_ = std::make_shared<std::recursive_mutex>();
};
