// The pane lists: filling the local pane from the file system, the DOS-style local mask, and
// reading an entry's name back from any of the four lists.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/listing/listing_parser.h"  // kLongFormNameWidth: both panes pad names alike
#include "gui/ui/main_layout.h"
#include "platform/qt/window.h"

constexpr std::size_t kLocalMaskChars = kLocalMaskSize - 1;
constexpr std::size_t kRemoteMaskChars = kRemoteMaskSize - 1;
constexpr const char* kAllFilesMask = kDefaultLocalMask;
constexpr const char* kLongFormSeparator = "\t| ";  // as the remote lists' kEntryInfoSeparator
constexpr std::size_t kLocalDirMax = 179;

// The local mask g_local_mask lives with the main window's control table, the remote one in
// the session's listing_cache.
extern std::uint64_t listed_size;  // item value of the entry last read by GetListEntryName
void ResetPaneLists();             // for tests: masks and listed_size back to their start values

// DOS wildcard rules, compared without regard to case: "*" any run, "?" one character, a mask
// ending in ".*" also matches a name without a dot ("*.*" matches everything), a mask ending in
// "." matches names without a dot.
bool MatchesDosMask(std::string_view name, std::string_view mask);
// Long form of a file entry: name padded to 12, "\t| ", "%02u%02u%02u %02u:%02u %10lu".
// `ok` false (status unreadable) gives zeros for date, time and size.
std::string LongFileEntry(std::string_view name, bool ok, std::time_t mtime, std::uint64_t size);
// Removes trailing blanks, tabs, CR and LF.
void TrimTrailing(std::string& text);
// Mask edit text into a mask buffer: the local one becomes "*.*" when empty.
std::string LocalMaskFromEdit(std::string_view text);
std::string RemoteMaskFromEdit(std::string_view text);
// The remote mask, as the listing retrieval reads it.
void SetRemoteMask(std::string_view edit_text);
const std::string& RemoteMask();
void SetLocalMask(std::string_view edit_text);

// The local directory as the panes show it: ".." except in the root, the subdirectories, and
// the regular files that match g_local_mask, in the order the system gives; names beginning
// with "." are hidden.
struct LocalDirectory {
  std::vector<std::string> dirs;
  std::vector<std::filesystem::directory_entry> files;
};
LocalDirectory ReadLocalDirectory(const std::string& dir);

void FillLocalPane();
int GetListEntryName(plat::Hwnd list, std::string& dest, int index);
int GetLocalFileName(std::string& dest, int index);
int GetRemoteFileName(std::string& dest, int index);
