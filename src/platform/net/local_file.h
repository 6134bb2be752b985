// Local files opened relative to a folder held open, so that what was checked is what gets
// opened: no lookup follows a symbolic link unless asked to, and no name is looked up twice
// through a path that could change in between. Handles are file descriptors; -1 means none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class FileKind { None, Regular, Directory, Symlink, Fifo, CharDevice, Other };

struct FileStatus {
  FileKind kind = FileKind::None;  // None: no such entry
  unsigned mode = 0;               // permission bits
  std::uint64_t links = 0;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;      // seconds since 1970 UTC
  bool owned_by_user = false;  // the entry belongs to the effective user the program runs as
};

// The folder itself, followed if it is a link (the user named it). -1 on failure.
int folder_open(const std::string& path);
// The entry `name` in the folder, not followed when it is a link.
FileStatus status_at(int folder, const std::string& name);
FileStatus status_of(int fd);
// Sticky and writable by everyone, as /tmp: a link there may belong to someone else.
bool folder_is_shared(int folder);
// The text of the link `name` in the folder; false when it is not a readable link.
bool read_link_at(int folder, const std::string& name, std::string& target);

// The folder `name` in `folder`, never through a symbolic link: -1 when the entry is a link
// (ELOOP) or no folder (ENOTDIR). Walking a path level by level with it, nothing on the way can
// lead elsewhere.
int folder_open_at(int folder, const std::string& name);
// The folder a link's text (or any path) names, seen from `folder`; links on the way are
// followed. -1 on failure.
int folder_open_from(int folder, const std::string& path);
// A new folder `name` in `folder` (0777 less the umask); false, EEXIST, when the name is taken.
bool make_folder_at(int folder, const std::string& name);
// The entry `name` itself, never followed, as a handle for status_of and read_link_of: the link
// that is checked is the link that is read, whatever is renamed in between. -1 on failure.
int entry_open_at(int folder, const std::string& name);
// The text of the link held by an entry_open_at handle.
bool read_link_of(int entry, std::string& target);
// A full disk or a used-up quota (ENOSPC, EDQUOT): every further write there fails the same way.
bool error_is_disk_full(int error);

// A new file for reading and writing, never an existing one or a link. -1 on failure.
int create_new_at(int folder, const std::string& name, unsigned mode);
// An existing entry for writing, without creating, truncating or following a link. A FIFO with
// no reader fails at once instead of waiting for one. -1 on failure.
int open_for_write_at(int folder, const std::string& name);
// An existing regular file for reading, without following a link or waiting on a FIFO. -1 on
// failure.
int open_for_read_at(int folder, const std::string& name);
// An exclusive lock on the open file, held until it is closed; false (at once) when another
// open of it holds one. A receive holds it on its hidden file, so that another run can tell a
// file in use from one a killed run left.
bool lock_exclusive(int fd);
// The names in the folder that begin with `prefix`, without "." and ".."; empty when it cannot
// be read.
std::vector<std::string> folder_names(int folder, std::string_view prefix = {});
// Writes everything (repeating short writes); false on an error.
bool write_all(int fd, const char* data, std::size_t len);
// Copies the whole of `from` over the start of `to` and cuts `to` to that length.
bool copy_contents(int from, int to);
bool set_mode(int fd, unsigned mode);
// Cuts (or extends) the file to `size` bytes and puts the write position at its end: a resumed
// receive appends from there.
bool resize_and_seek_end(int fd, std::uint64_t size);
// The file's modification time (seconds since 1970 UTC); its access time becomes now.
bool set_modify_time(const std::string& path, std::int64_t unix_seconds);
// Renames within the folder, replacing `to` (a link named `to` is replaced, not followed).
bool rename_at(int folder, const std::string& from, const std::string& to);
bool remove_at(int folder, const std::string& name);
// False when closing reported an error (the last data may not have been written).
bool close_file(int fd);

// The error of the last failed call above, and its text.
int file_error();
std::string file_error_text(int error);

// A file-size limit or a reader gone from a FIFO makes writes fail instead of ending the process.
void ignore_write_signals();

}  // namespace plat
