// Paths, temporary files, the clock and command-line words: no Qt, usable by the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Absolute path of the running executable ("" when it cannot be had).
std::string program_path();
// $XDG_CONFIG_HOME/korvel (default ~/.config/korvel), without a trailing slash; not created.
std::string config_dir();
// Creates the config folder when missing; true when it exists afterwards.
bool ensure_config_dir();
std::string current_dir();
bool set_current_dir(const std::string& dir);
// The folder `dir` names when it is entered from the folder `from` (a relative `dir` is taken
// from there): its real path, as the current directory is after chdir; "" when it cannot be
// entered (no such folder, not a folder, no search permission). The process's current directory
// is not changed.
std::string entered_dir(const std::string& from, const std::string& dir);
bool file_exists(const std::string& path);
// True when the path is a regular file that (with the link, when it is a symbolic link) belongs
// to this user and that neither group nor others may write to: anything else someone else could
// have planted or could change.
bool file_is_users_own(const std::string& path);
// A file that holds secrets (a .netrc), read only when no one but its owner may read it.
struct PrivateFile {
  enum class State { kRead, kMissing, kRefused, kUnreadable };
  State state = State::kMissing;
  std::string text;  // kRead: the whole file
  std::string why;   // kRefused, kUnreadable: one line ("group or others can read it")
};
// Reads the file at `path` (a symbolic link is followed) when it is a regular file of this user
// that neither group nor others may read or write; the checks are made on the file opened, so
// the file read is the file checked.
PrivateFile read_private_file(const std::string& path);
// Core dumps off for the process (its memory holds passwords); true when both settings took.
bool disable_core_dumps();
// A new empty file with a unique name "<tmp>/<prefix>XXXXXX" (mode 0600); "" on failure.
std::string temp_file_name(std::string_view prefix);
// A new empty folder "<tmp>/<prefix>XXXXXX" that only this user may enter (mode 0700 from its
// creation, mkdtemp); "" on failure.
std::string temp_dir_name(std::string_view prefix);

// Splits a command line into words: blanks separate, double quotes group.
std::vector<std::string> split_command_line(std::string_view line);
bool is_executable_file(const std::string& path);

}  // namespace plat
