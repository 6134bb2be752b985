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

class MainWindow;

// The masks are the window's (MainWindow::local_mask and remote_mask; every listing is given the
// remote one). Reading an entry back from one of the window's lists keeps its item value
// (MainWindow::listed_size: a remote file's size from the listing).
void ResetPaneLists();  // for tests: the program's session's remote mask back to its start value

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
void SetRemoteMask(MainWindow& window, std::string_view edit_text);
void SetLocalMask(MainWindow& window, std::string_view edit_text);

// The local directory as the panes show it: ".." except in the root, the subdirectories, and
// the regular files that match `mask` (an empty one is set to "*.*"), in the order the system
// gives; names beginning with "." are hidden.
struct LocalDirectory {
  std::vector<std::string> dirs;
  std::vector<std::filesystem::directory_entry> files;
};
LocalDirectory ReadLocalDirectory(const std::string& dir, std::string& mask);

// The window's local folder into its local pane: the path line, the folders and the files.
void FillLocalPane(MainWindow& window);
// The window's local folder becomes `dir` (relative to the folder it is) when that can be
// entered; false leaves it where it was.
bool EnterLocalFolder(MainWindow& window, const std::string& dir);
// A name of the window's local pane (or typed for it) as the absolute path it stands for.
std::string LocalPath(const MainWindow& window, const std::string& name);
// The entry's name (the long form cut to it) and its item value (0 when there is no entry).
int GetListEntryName(plat::Hwnd list, std::string& dest, int index,
                     std::uint64_t* item_value = nullptr);
// The same for a list of the window: the item value goes to its listed_size.
int GetListEntryName(MainWindow& window, plat::Hwnd list, std::string& dest, int index);
int GetLocalFileName(MainWindow& window, std::string& dest, int index);
int GetRemoteFileName(MainWindow& window, std::string& dest, int index);
