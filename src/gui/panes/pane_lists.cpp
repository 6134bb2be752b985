// The local pane is rebuilt from the file system on every call; the remote lists are filled by
// the listing parser. Both file lists are read back through GetListEntryName.
#include "gui/panes/pane_lists.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/listing/listing_cache.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/panes/program_start.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "platform/net/files.h"
#include "platform/qt/system.h"

namespace fs = std::filesystem;

namespace {

// Turns a folder and a mask into the entries of the local pane, and an entry of a list back into a
// bare name. FillLocalPane reads the window's folder through ReadLocalDirectory, which filters
// files with MatchesDosMask, and with longdir on LongFileEntry formats each file. GetListEntryName
// cuts an entry at the separator LongFileEntry puts after the name, so the two must change
// together. Folder, masks and the last item value read are kept in the MainWindow.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Plain glob: '*' any run, '?' exactly one character, ASCII letters without regard to case.
bool Glob(std::string_view name, std::string_view mask) {
  // Only the latest star is remembered: its place in the mask and the place in the name from which
  // the rest was last tried. "aab" against "*ab" fails at the second "a", goes back to the mask's
  // "a" with resume 1, and then matches.
  std::size_t n = 0, m = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // The name is used up here, so the mask must be too: "ab?" does not match "ab".
  return m == mask.size();
}

}  // namespace

void ResetPaneLists() { g_program.session().listing_cache.remote_mask.clear(); }

bool MatchesDosMask(std::string_view name, std::string_view mask) {
  // This also keeps mask.back() below from being called on an empty view.
  if (mask.empty()) mask = kAllFilesMask;
  const bool has_dot = name.find('.') != std::string_view::npos;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*") {
    // "NAME.*" also stands for "NAME" without any extension.
    if (Glob(name, mask)) return true;
    // "README" against "READ*.*" fails above for want of a dot, then matches "READ*" here.
    return !has_dot && Glob(name, mask.substr(0, mask.size() - 2));
  }
  // "*." is tried as "*", so it takes "Makefile" but not "a.txt".
  if (mask.back() == '.') return !has_dot && Glob(name, mask.substr(0, mask.size() - 1));
  return Glob(name, mask);
}

std::string LongFileEntry(std::string_view name, bool ok, std::time_t mtime, std::uint64_t size) {
  std::string text(name);
  const std::size_t width = kLongFormNameWidth;
  // A longer name is kept whole, because GetListEntryName must get it back from this text. "a.txt"
  // gets seven blanks.
  if (text.size() < width) text.append(width - text.size(), ' ');
  text += kLongFormSeparator;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
  unsigned long bytes = 0;
  std::tm tm{};
  // When the status or the conversion fails, the zeros set above are printed, and `size` is not
  // used.
  if (ok && localtime_r(&mtime, &tm) != nullptr) {
    // tm_year counts from 1900, so 2026 prints as 126 and the date takes seven digits.
    year = static_cast<unsigned>(tm.tm_year);
    month = static_cast<unsigned>(tm.tm_mon + 1);
    day = static_cast<unsigned>(tm.tm_mday);
    hour = static_cast<unsigned>(tm.tm_hour);
    minute = static_cast<unsigned>(tm.tm_min);
    bytes = static_cast<unsigned long>(size);
  }
  char info[64];
  std::snprintf(info, sizeof info, "%02u%02u%02u %02u:%02u %10lu", year, month, day, hour, minute,
                bytes);
  text += info;
  return text;
}

void TrimTrailing(std::string& text) {
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
}

std::string LocalMaskFromEdit(std::string_view text) {
  std::string mask(text.substr(0, std::min(text.size(), kLocalMaskChars)));
  return mask.empty() ? std::string(kAllFilesMask) : mask;
}

// Unlike the local mask, an empty remote mask stays empty.
std::string RemoteMaskFromEdit(std::string_view text) {
  return std::string(text.substr(0, std::min(text.size(), kRemoteMaskChars)));
}

void SetRemoteMask(MainWindow& window, std::string_view edit_text) {
  window.remote_mask = RemoteMaskFromEdit(edit_text);
}

void SetLocalMask(MainWindow& window, std::string_view edit_text) {
  window.local_mask = LocalMaskFromEdit(edit_text);
}

LocalDirectory ReadLocalDirectory(const std::string& dir, std::string& mask) {
  LocalDirectory out;
  // The default is written through the reference, so FillLocalPane's call changes
  // window.local_mask itself.
  if (mask.empty()) mask = kAllFilesMask;
  if (dir != "/") out.dirs.push_back("..");  // the system lists it everywhere but in the root
  std::error_code ec;
  // Errors go to `ec` instead of being thrown. A folder that cannot be opened yields just the ".."
  // entry, and a failed increment ends the loop with what was read so far.
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code stat_ec;
    // Links are followed, so a link to a directory is listed as a directory, and a dangling one is
    // left out. The separate stat_ec keeps one unreadable entry from ending the loop. The mask is
    // applied to files only.
    if (it->is_directory(stat_ec))
      out.dirs.push_back(std::move(name));
    else if (it->is_regular_file(stat_ec) && MatchesDosMask(name, mask))
      out.files.push_back(*it);
  }
  return out;
}

bool EnterLocalFolder(MainWindow& window, const std::string& dir) {
  std::string entered = plat::entered_dir(window.local_folder, dir);
  if (entered.empty()) return false;
  window.local_folder = std::move(entered);
  return true;
}

std::string LocalPath(const MainWindow& window, const std::string& name) {
  return AbsoluteLocalPath(window.local_folder, name);
}

void FillLocalPane(MainWindow& window) {
  const plat::Hwnd main = window.hwnd();
  const std::string& folder = window.local_folder;
  plat::set_text(window.Control(rows::kLocalPath), folder);

  LocalDirectory local = ReadLocalDirectory(folder, window.local_mask);
  std::vector<plat::ListItem> dirs;
  dirs.reserve(local.dirs.size());
  for (std::string& name : local.dirs) dirs.push_back({std::move(name), 0});
  std::vector<plat::ListItem> files;
  files.reserve(local.files.size());
  for (const fs::directory_entry& entry : local.files) {
    std::string name = entry.path().filename().string();
    if (g_program.settings.longdir) {
      std::error_code size_ec, time_ec;
      const std::uint64_t size = entry.file_size(size_ec);
      const auto ftime = entry.last_write_time(time_ec);
      // file_size returns the largest value on failure, so one error is enough to show the whole
      // row as zeros.
      const bool ok = !size_ec && !time_ec;
      std::time_t mtime = 0;
      if (ok) {
        // The file clock may have another epoch than the system clock, so the time is converted
        // before to_time_t.
        mtime = std::chrono::system_clock::to_time_t(
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                fs::file_time_type::clock::to_sys(ftime)));
      }
      // Local items carry the value 0, so reading one back gives no size.
      files.push_back({LongFileEntry(name, ok, mtime, size), 0});
    } else {
      files.push_back({std::move(name), 0});
    }
  }

  const plat::Hwnd dir_list = plat::item(main, ids::kLocalDirList);
  plat::list_clear(dir_list);
  plat::list_add_many(dir_list, std::move(dirs));

  const plat::Hwnd file_list = plat::item(main, ids::kLocalFileList);
  plat::list_clear(file_list);
  // An empty folder sets no extent further down, so the previous folder's must be reset here.
  plat::list_set_horizontal_extent(file_list, 0);
  // The horizontal extent follows the longest text (in bytes, as it always did).
  std::string widest_text;
  // This must run before the items are moved into the list.
  for (const auto& entry : files)
    if (entry.text.size() > widest_text.size()) widest_text = entry.text;
  plat::list_add_many(file_list, std::move(files));
  if (!widest_text.empty()) {
    const plat::FontId font = plat::get_font(file_list);
    // The extra is twelve average characters: with an average of 7 and a text of 200, the extent
    // is 284.
    plat::list_set_horizontal_extent(file_list, 12 * plat::font_metrics(font).avg_char_width +
                                                    plat::text_width(font, widest_text));
  }
}

int GetListEntryName(MainWindow& window, plat::Hwnd list, std::string& dest, int index) {
  // listed_size is overwritten by each call, with 0 for a bad index, so use it before reading
  // another entry.
  return GetListEntryName(list, dest, index, &window.listed_size);
}

int GetListEntryName(plat::Hwnd list, std::string& dest, int index, std::uint64_t* item_value) {
  dest.clear();
  if (item_value != nullptr) *item_value = 0;
  // An index of -1 ends here with an empty name and the value 0.
  if (index < 0 || index >= plat::list_count(list)) return 0;
  std::string text = plat::list_text(list, index);
  if (!text.empty()) {
    // A negative item value becomes 0, as the cast would otherwise turn it into a huge size.
    if (item_value != nullptr)
      *item_value = static_cast<std::uint64_t>(std::max(0L, plat::list_value(list, index)));
    // The cut leaves the padding, as in "a.txt" plus seven blanks, which TrimTrailing then
    // removes. Short-form entries have no separator and are only trimmed.
    const std::size_t cut = text.find(kLongFormSeparator);
    if (cut != std::string::npos) text.resize(cut);
    TrimTrailing(text);
  }
  dest = std::move(text);
  return static_cast<int>(dest.size());
}

int GetLocalFileName(MainWindow& window, std::string& dest, int index) {
  return GetListEntryName(window, window.Item(ids::kLocalFileList), dest, index);
}

int GetRemoteFileName(MainWindow& window, std::string& dest, int index) {
  return GetListEntryName(window, window.Item(ids::kRemoteFileList), dest, index);
}
