/*
 * Turns reads and writes of an INI file into calls on the platform's ini functions, each made
 * while holding a mutex looked up by file. Plain operations lock for one call; compound ones hold
 * the lock over several and call the plain ones inside it, which works only because the mutex is
 * recursive. Nothing read is cached here, so each call passes the path down again.
 */
#include "engine/settings/config_store.h"

#include <filesystem>
#include <map>

#include "engine/settings/settings.h"

namespace {

constexpr int kDifferingValueUnset = 99;  // `_config_` default that makes the profile value stick

// The file's own name, so that two spellings of one path (relative, through a link) share a lock.
std::string LockKey(const std::string& path) {
  // weakly_canonical resolves links and accepts a path whose last parts do not exist yet. If it
  // fails, the absolute form is used, and the raw path only when that fails too; the second call
  // resets ec.
  std::error_code ec;
  std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
  if (ec) key = std::filesystem::absolute(path, ec).lexically_normal();
  return ec ? path : key.string();
}

// One lock per file for as long as a store of it exists.
std::shared_ptr<std::recursive_mutex> LockFor(const std::string& path) {
  // The registry holds weak pointers, so the stores alone keep a mutex alive; registry_mutex
  // guards the map, not the files.
  static std::mutex registry_mutex;
  static std::map<std::string, std::weak_ptr<std::recursive_mutex>> registry;
  const std::string key = LockKey(path);
  std::lock_guard<std::mutex> lock(registry_mutex);
  std::weak_ptr<std::recursive_mutex>& slot = registry[key];
  if (std::shared_ptr<std::recursive_mutex> existing = slot.lock()) return existing;
  auto made = std::make_shared<std::recursive_mutex>();
  // Filled before the sweep below: an empty slot counts as expired and would be erased, leaving
  // the next store of this file with a different mutex.
  slot = made;
  // Forgotten files' slots go, so a long run that opens many files does not keep them all.
  std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  return made;
}

}  // namespace

ConfigStore::ConfigStore(std::string ini_path) : path_(std::move(ini_path)) {
  // Without a path the store keeps the private mutex from its member initializer, so Locked always
  // has one to take.
  if (!path_.empty()) mutex_ = LockFor(path_);
}

std::string ConfigStore::ReadText(std::string_view section, std::string_view key,
                                  std::string_view def, std::size_t size) const {
  return Locked([&] { return plat::ini_read_string(path_, section, key, def, size); });
}

unsigned ConfigStore::ReadUnsigned(std::string_view section, std::string_view key, int def) const {
  return Locked([&] { return plat::ini_read_int(path_, section, key, def); });
}

int ConfigStore::ReadInt(std::string_view section, std::string_view key, int def) const {
  // Narrowing brings back the sign: a stored 65535 reads as -1. The default passes through the
  // same cast.
  return static_cast<std::int16_t>(ReadUnsigned(section, key, def));
}

std::vector<std::string> ConfigStore::SectionNames() const {
  return Locked([&] { return plat::ini_section_names(path_); });
}

std::vector<std::string> ConfigStore::KeyNames(std::string_view section) const {
  return Locked([&] { return plat::ini_key_names(path_, section); });
}

int ConfigStore::ReadConfigInt(std::string_view key, int def) const {
  return ReadInt(kConfigSection, key, def);
}

std::string ConfigStore::ReadConfigText(std::string_view key, std::string_view def,
                                        std::size_t size) const {
  return ReadText(kConfigSection, key, def, size);
}

int ConfigStore::ReadTwoLevelInt(std::string_view profile_name, std::string_view key,
                                 int def) const {
  // Both reads share one lock, so no write through another store falls between them. With 1 in
  // `_config_`, a profile without the key gives 1, and one holding 0 gives 0.
  return Locked([&] { return ReadInt(profile_name, key, ReadConfigInt(key, def)); });
}

bool ConfigStore::WriteText(std::string_view section, std::string_view key,
                            std::optional<std::string_view> value) {
  if (path_.empty()) return false;
  return Locked([&] { return plat::ini_write_string(path_, section, key, value); });
}

bool ConfigStore::WriteInt(std::string_view section, std::string_view key, int value) {
  if (path_.empty()) return false;
  return Locked([&] { return plat::ini_write_int(path_, section, key, value); });
}

bool ConfigStore::WriteConfigText(std::string_view key, std::string_view text) {
  if (text.empty()) return WriteText(kConfigSection, key, std::nullopt);
  return WriteText(kConfigSection, key, text);
}

bool ConfigStore::RemoveSection(std::string_view section) {
  if (path_.empty()) return false;
  return Locked([&] { return plat::ini_remove_section(path_, section); });
}

bool ConfigStore::ReplaceSection(std::string_view section,
                                 const std::vector<plat::IniEntry>& entries,
                                 const std::vector<std::string_view>& owned_keys) {
  if (path_.empty()) return false;
  return Locked([&] { return plat::ini_replace_section(path_, section, entries, owned_keys); });
}

bool ConfigStore::DiffersFromConfig(std::string_view key, int value) const {
  // A missing key reads as 99 and counts as different, so the value gets written out. The cast
  // matches ReadInt's narrowing: 65535 equals a stored -1.
  const int config = ReadConfigInt(key, kDifferingValueUnset);
  return config == kDifferingValueUnset || config != static_cast<std::int16_t>(value);
}

bool ConfigStore::WriteDifferingValue(std::string_view section, std::string_view key, int value) {
  return Locked([&] {
    if (DiffersFromConfig(key, value)) return WriteInt(section, key, value);
    // A key left from an earlier save would go on overriding `_config_`, so an equal value must
    // remove it.
    return WriteText(section, key, std::nullopt);
  });
}
