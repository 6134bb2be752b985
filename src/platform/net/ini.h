// Private-profile (INI) files with the old semantics: sections and keys compared without regard
// to case; a missing file, section or key reads as the caller's default; writing a key with no
// value removes it, removing the last key of a section removes the section; everything else in
// the file (other sections, comments, order) is kept. Every write replaces the file atomically
// (temporary file + rename); a new file is created with mode 0600, and an existing one that
// others could read is written back with mode 0600. Section names are trimmed of blanks when
// written as when read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Reads at most size-1 characters (the old fixed-buffer cut); size 0 = no cut.
std::string ini_read_string(const std::string& file, std::string_view section, std::string_view key,
                            std::string_view def, std::size_t size = 0);
// Leading blanks, an optional sign and digits; no digits gives 0; absent gives `def`.
// The result is the parsed value truncated to unsigned 16 bits (as the old call returned it);
// callers that keep a signed 16-bit setting cast with static_cast<std::int16_t>.
unsigned ini_read_int(const std::string& file, std::string_view section, std::string_view key,
                      int def);
// value = nullopt removes the key. Returns false when the file could not be written.
bool ini_write_string(const std::string& file, std::string_view section, std::string_view key,
                      std::optional<std::string_view> value);
// Writes "%u" of the 16-bit value (-11 is written as 65525).
bool ini_write_int(const std::string& file, std::string_view section, std::string_view key,
                   int value);
bool ini_remove_section(const std::string& file, std::string_view section);

struct IniEntry {
  std::string key;
  std::string value;
};
// Writes a section anew in one atomic replace of the file: the header, `entries` in order, then
// the lines of the old section (other keys, comments) except keys named in `entries` or in
// `owned_keys`, which go. Other copies of the section go too. Nothing is written (false) when a
// name or value would add lines, or the file could not be read.
bool ini_replace_section(const std::string& file, std::string_view section,
                         const std::vector<IniEntry>& entries,
                         const std::vector<std::string_view>& owned_keys);

// Removes the temporary copies a killed writer left beside `file` (".NAME.XXXXXX" of this
// user, not held by a live writer). Returns how many went.
int ini_remove_stale_copies(const std::string& file);

// Told (with a line for the message log) when a write changed something the user should know
// about, such as an existing file's mode tightened to 0600.
void ini_set_notice_hook(std::function<void(const std::string&)> hook);
std::vector<std::string> ini_section_names(const std::string& file);
std::vector<std::string> ini_key_names(const std::string& file, std::string_view section);

}  // namespace plat
