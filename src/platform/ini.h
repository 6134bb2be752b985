// Private-profile (INI) files with the old semantics: sections and keys compared without regard
// to case; a missing file, section or key reads as the caller's default; writing a key with no
// value removes it, removing the last key of a section removes the section; everything else in
// the file (other sections, comments, order) is kept. Every write replaces the file atomically
// (temporary file + rename); a new file is created with mode 0600.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Reads at most size-1 characters (the old fixed-buffer cut); size 0 = no cut.
std::string ini_read_string(const std::string& file, std::string_view section,
                            std::string_view key, std::string_view def, std::size_t size = 0);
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
std::vector<std::string> ini_section_names(const std::string& file);
std::vector<std::string> ini_key_names(const std::string& file, std::string_view section);

}  // namespace plat
