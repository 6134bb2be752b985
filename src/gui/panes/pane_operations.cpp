// Local operations act on the window's local folder, by absolute paths (the process's current
// directory is never changed); remote ones are posted to the window's connection (the seam's
// calls, on its thread), list the directory again there when DOUPDATE asks for it, and finish in
// a `done` here.
#include "gui/panes/pane_operations.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/connection/remote_file_system.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "engine/transfer/received_names.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/sound_cues.h"
#include "gui/app/startup.h"
#include "gui/panes/associations.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/program_start.h"
#include "gui/panes/remote_lists.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

namespace fs = std::filesystem;

namespace {

constexpr int kListFresh = 0;

bool Confirmed(int result) { return result == plat::kIdOk; }

plat::Hwnd List(plat::Hwnd hwnd, int id) { return plat::item(hwnd, id); }

// The current item of a list when the list also has a selection, else -1.
int SelectedCurrentItem(plat::Hwnd list) {
  // A list can have a current item that is not selected. Such an item does not count here, and
  // callers that get -1 either ask for a name or do nothing.
  if (plat::list_selection(list).empty()) return -1;
  return plat::list_cur_sel(list);
}

// A "X:" drive prefix means nothing here.
std::string WithoutDrive(std::string dir) {
  // "c:/tmp" becomes "/tmp".
  if (dir.size() >= 2 && dir[1] == ':') dir.erase(0, 2);
  return dir;
}

bool FileTime(const fs::path& path, std::tm& tm) {
  std::error_code ec;
  const auto ftime = fs::last_write_time(path, ec);
  // tm is left as it was when the time cannot be read, so callers pass one filled with zeros.
  if (ec) return false;
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          fs::file_time_type::clock::to_sys(ftime)));
  return localtime_r(&t, &tm) != nullptr;
}

// A directory that stays: a line in the error colour and the error cue.
void ReportLocalRemoveFailure(const std::string& name, const std::error_code& ec) {
  // The count is taken before the line is logged, so that FailureCue is given the number from
  // before this failure.
  const unsigned cues = ErrorCuesPlayed();
  // ec is clear when the entry could be looked at but is no directory itself, such as a link to
  // one; there is no system message to show then.
  const std::string why = ec ? ec.message() : "not a directory";
  LogFailedMessage("cannot remove directory %s: %s", name.c_str(), why.c_str());
  FailureCue(cues);
}

// What the remote pane shows after an operation: nothing new, the folder listed from the cache,
// or (after a change, when DOUPDATE is on) listed afresh.
enum class ListAfter { kNothing, kCached, kFresh };

// What a remote operation and the listing after it came to.
struct RemoteOutcome {
  Result listed = Result::NotStarted("not listed");
  RemoteListing listing;
  bool list = false;
};

// `op` on the window's connection; when it went well, the listing in the form `after` says, in
// the same operation; then, here, the listing shown, `done(result)` and the button states.
void RunRemote(MainWindow& window, std::function<Result(RemoteFileSystem&)> op, ListAfter after,
               std::function<void(const Result&)> done = {}) {
  const plat::Hwnd hwnd = window.hwnd();
  if (!window.connection) return;
  auto outcome = std::make_shared<RemoteOutcome>();
  outcome->listing.mask = window.remote_mask;
  window.connection->Run(
      [op = std::move(op), after, outcome](RemoteFileSystem& fs) {
        Result result = op(fs);
        if (result.ok() && after != ListAfter::kNothing) {
          outcome->list = true;
          outcome->listed = fs.List(outcome->listing, after == ListAfter::kFresh);
        }
        return result;
      },
      [hwnd, outcome, done = std::move(done)](const Result& result) {
        if (!plat::is_window(hwnd)) return;
        if (outcome->list) ShowRemoteListing(hwnd, outcome->listing, outcome->listed);
        if (done) done(result);
        UpdateButtonStates(hwnd);
      });
}

// A change on the server is listed again when DOUPDATE asks for it.
ListAfter AfterAChange() {
  return CurrentSettings().doupdate ? ListAfter::kFresh : ListAfter::kNothing;
}

// The remote folder the window shows, as the connection last saw it.
std::string RemoteFolder(const MainWindow& window) {
  return window.connection ? window.connection->status().current_dir : std::string();
}

// A private directory for a downloaded copy, so the copy's own name cannot be raced for in the
// shared /tmp.
std::string PrivateCopyPath(const std::string& local_name) {
  const std::string unique = plat::temp_dir_name("txt");
  // An empty path tells the caller that there is nowhere to put the copy, and nothing is received.
  if (unique.empty()) return {};
  std::string name = local_name;
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Only the last part of the name is used, so the copy stays inside the new directory. "a/.."
  // leaves "..", which would point out of it and is replaced.
  if (name.empty() || name == "." || name == "..") name = "file";
  return unique + "/" + name;
}

}  // namespace

void PaneChangeDir(MainWindow& window, int side) {
  const plat::Hwnd hwnd = window.hwnd();
  if (side == kLocalSide) {
    const plat::Hwnd list = List(hwnd, ids::kLocalDirList);
    const int current = SelectedCurrentItem(list);
    if (current >= 0) {
      const std::string text = plat::list_text(list, current);
      // Drive entries ("[-a-]") do not exist on this system; such a text is just refilled.
      if (text.rfind("[-", 0) == 0 || EnterLocalFolder(window, text)) FillLocalPane(window);
    } else {
      std::string typed;
      if (Confirmed(InputText(kHelpDirName, &typed, res::Text(res::Str::kPromptLocalDir)))) {
        EnterLocalFolder(window, WithoutDrive(typed));
        FillLocalPane(window);
      }
    }
  } else {
    const plat::Hwnd list = List(hwnd, ids::kRemoteDirList);
    const int current = SelectedCurrentItem(list);
    std::string dir;
    if (current >= 0) {
      dir = plat::list_text(list, current);
    } else {
      dir = RemoteFolder(window);
      if (!Confirmed(InputWithHistory(kHelpDirName, &dir, res::Text(res::Str::kPromptRemoteDir)))) {
        UpdateButtonStates(hwnd);
        return;
      }
    }
    RunRemote(
        window, [dir](RemoteFileSystem& fs) { return fs.ChangeDir(dir); }, ListAfter::kCached);
  }
  UpdateButtonStates(hwnd);
}

void PaneMakeDir(MainWindow& window, int side) {
  const plat::Hwnd hwnd = window.hwnd();
  if (side == kLocalSide) {
    std::string name;
    if (Confirmed(InputText(kHelpNewDir, &name, res::Text(res::Str::kPromptNewLocalDir)))) {
      std::error_code ec;
      if (!name.empty()) fs::create_directory(LocalPath(window, name), ec);
      FillLocalPane(window);
    }
  } else {
    std::string name;
    if (Confirmed(InputText(kHelpNewDir, &name, res::Text(res::Str::kPromptNewRemoteDir))))
      RunRemote(
          window, [name](RemoteFileSystem& fs) { return fs.MakeDir(name); }, AfterAChange());
  }
  UpdateButtonStates(hwnd);
}

void PaneRemoveDir(MainWindow& window, int side) {
  const plat::Hwnd hwnd = window.hwnd();
  if (side == kLocalSide) {
    const plat::Hwnd list = List(hwnd, ids::kLocalDirList);
    const int current = SelectedCurrentItem(list);
    if (current >= 0) {
      const std::string name = plat::list_text(list, current);
      if (ConfirmDelete(name) == plat::kIdYes) {
        std::error_code ec;
        const std::string path = LocalPath(window, name);
        // Only an empty directory goes: remove() never descends.
        if (name != ".." && fs::is_directory(fs::symlink_status(path, ec)) && fs::remove(path, ec))
          FillLocalPane(window);
        else
          ReportLocalRemoveFailure(name, ec);
      }
    }
  } else {
    const plat::Hwnd list = List(hwnd, ids::kRemoteDirList);
    const int current = SelectedCurrentItem(list);
    std::string name;
    bool go = false;
    if (current >= 0) {
      name = plat::list_text(list, current);
      go = ConfirmDelete(name) == plat::kIdYes;
    } else {
      go = Confirmed(InputText(kHelpRemoveDir, &name, res::Text(res::Str::kPromptRemoteDir)));
    }
    if (go) {
      const unsigned cues = ErrorCuesPlayed();
      RunRemote(
          window, [name](RemoteFileSystem& fs) { return fs.RemoveDir(name); }, AfterAChange(),
          [cues](const Result& removed) {
            if (removed) return;
            // The server's refusal is the line to see (its lines came in before this).
            MarkNewestLineFailed();
            FailureCue(cues);
          });
    }
  }
  UpdateButtonStates(hwnd);
}

void PaneDelete(MainWindow& window, int side) {
  const plat::Hwnd hwnd = window.hwnd();
  const plat::Hwnd list =
      List(hwnd, side == kLocalSide ? ids::kLocalFileList : ids::kRemoteFileList);
  const std::vector<int> selection = plat::list_selection(list);
  if (selection.empty()) {
    UpdateButtonStates(hwnd);
    return;
  }
  std::vector<std::string> remote_names;  // to delete on the server, in list order
  for (int index : selection) {
    std::string name;
    GetListEntryName(window, list, name, index);
    if (name.empty()) continue;
    if (g_program.settings.vrfydel) {
      const int answer = ConfirmDelete(name);
      if (answer == plat::kIdCancel) break;
      if (answer != plat::kIdYes) continue;
    }
    if (side == kLocalSide) {
      std::error_code ec;
      const std::string path = LocalPath(window, name);
      if (!fs::is_directory(fs::symlink_status(path, ec))) fs::remove(path, ec);
    } else {
      remote_names.push_back(name);
    }
  }
  if (side == kLocalSide) {
    FillLocalPane(window);
  } else if (!remote_names.empty()) {
    RunRemote(
        window,
        [names = std::move(remote_names)](RemoteFileSystem& fs) {
          // Each name's reply is in the log; the listing shows what is left. A cancel ends it.
          for (const std::string& name : names) {
            const Result deleted = fs.Delete(name);
            if (deleted.kind() == ResultKind::kCancelled) return deleted;
          }
          return Result::Ok();
        },
        AfterAChange());
  }
  UpdateButtonStates(hwnd);
}

void PaneRename(MainWindow& window, int side) {
  const plat::Hwnd hwnd = window.hwnd();
  const plat::Hwnd list =
      List(hwnd, side == kLocalSide ? ids::kLocalFileList : ids::kRemoteFileList);
  const int current = plat::list_cur_sel(list);
  std::string old_name;
  if (current >= 0) GetListEntryName(window, list, old_name, current);
  if (old_name.empty()) {
    UpdateButtonStates(hwnd);
    return;
  }
  std::string proposal = old_name;  // the old name, to be edited rather than typed again
  if (Confirmed(InputText(0, &proposal, res::Text(res::Str::kPromptNewName), old_name.c_str()))) {
    const std::string& new_name = proposal;
    if (new_name.empty()) {
      // nothing to rename to
    } else if (side == kLocalSide) {
      std::error_code ec;
      const std::string to = LocalPath(window, new_name);
      // rename() would silently replace an existing file of that name: refuse instead.
      if (fs::exists(fs::symlink_status(to, ec))) {
        LogMessage("cannot rename %s: %s exists", old_name.c_str(), new_name.c_str());
      } else {
        fs::rename(LocalPath(window, old_name), to, ec);
        if (!ec) FillLocalPane(window);
      }
    } else {
      RunRemote(
          window,
          [old_name, new_name](RemoteFileSystem& fs) { return fs.Rename(old_name, new_name); },
          AfterAChange());
    }
  }
  UpdateButtonStates(hwnd);
}

void PaneRefresh(MainWindow& window, int side) {
  const plat::Hwnd hwnd = window.hwnd();
  if (side == kLocalSide) {
    if (window.local_mask.empty()) window.local_mask = kAllFilesMask;
    FillLocalPane(window);
  } else if (window.connection && window.connection->status().open) {
    // What the server sent unasked is dropped first, then the folder is listed afresh.
    auto listing = std::make_shared<RemoteListing>();
    listing->mask = window.remote_mask;
    listing->discard_pending = true;
    window.connection->Run([listing](RemoteFileSystem& fs) { return fs.List(*listing, true); },
                           [hwnd, listing](const Result& listed) {
                             if (plat::is_window(hwnd)) ShowRemoteListing(hwnd, *listing, listed);
                           });
  } else {
    DoDirList(hwnd, kListFresh);  // not connected: the remote lists are emptied
  }
  UpdateButtonStates(hwnd);
}

void PaneViewOrExec(MainWindow& window, int side, int view) {
  const plat::Hwnd hwnd = window.hwnd();
  if (side == kLocalSide) {
    const plat::Hwnd list = List(hwnd, ids::kLocalFileList);
    const int current = plat::list_cur_sel(list);
    std::string name;
    if (current >= 0) GetListEntryName(window, list, name, current);
    if (!name.empty()) {
      const std::string path = LocalPath(window, name);
      if (view) {
        StartViewer(path);
      } else {
        RunAssociated(hwnd, path, true);
      }
    }
    UpdateButtonStates(hwnd);
    return;
  }
  const plat::Hwnd list = List(hwnd, ids::kRemoteFileList);
  const int current = SelectedCurrentItem(list);
  std::string listed;
  if (current >= 0) GetRemoteFileName(window, listed, current);
  if (listed.empty() || !window.connection) {
    UpdateButtonStates(hwnd);
    return;
  }
  // Received on the connection's thread: the name the server knows, a scratch copy (no .part
  // kept after a failure); a view is read as text into the view file, an Exec's copy is binary
  // in a folder of its own.
  struct Copy {
    std::string name;  // as the server knows it
    std::string path;  // where it went
  };
  auto copy = std::make_shared<Copy>();
  const std::string view_file = view ? window.view_temp_file : std::string();
  const std::string folder = window.local_folder;
  window.connection->Run(
      [listed, view, view_file, folder, copy](RemoteFileSystem& fs) {
        copy->name = fs.NameOnServer(listed);
        if (copy->name.empty()) return Result::NotStarted("no name");
        TransferOptions scratch;
        scratch.keep_partial = false;
        if (view) {
          if (view_file.empty()) return Result::NotStarted("no view file");
          scratch.auto_mode = false;  // a view is read as text
          scratch.mode = 'A';
          copy->path = view_file;
        } else {
          const std::string local_name = fs.LocalNameFor(copy->name, folder);
          copy->path = local_name.empty() ? std::string() : PrivateCopyPath(local_name);
          if (copy->path.empty()) return Result::NotStarted("no local name");
          LogMessage("receiving %s as %s", copy->name.c_str(), copy->path.c_str());
          scratch.mode = 'I';  // with the automatic mode on, the name's extension may choose ASCII
        }
        return fs.Receive(copy->name, copy->path, scratch);
      },
      [hwnd, view, copy](const Result& received) {
        MainWindow* window = GuiWindows().Find(hwnd);
        if (window == nullptr) return;
        if (received.ok()) {
          if (view) {
            StartViewer(copy->path, copy->name);
          } else {
            // Only the association opens the copy: a file from a server is never run itself.
            RunAssociated(hwnd, copy->path, false);
          }
        }
        FillLocalPane(*window);
        UpdateButtonStates(hwnd);
      });
  UpdateButtonStates(hwnd);
}

std::string DirInfoLine(std::string_view name, bool is_dir, std::uint64_t size, const std::tm& tm) {
  unsigned hour = static_cast<unsigned>(tm.tm_hour);
  const char half = hour > 11 ? 'p' : 'a';
  // 15 becomes 3 with "p", and 12 stays 12 with "p".
  if (hour > 12) hour -= 12;
  char line[128];
  // A string_view need not end in a zero byte, which %s relies on even with a precision.
  const std::string shown(name);
  if (is_dir) {
    // The blanks after <DIR> keep the columns in line: " <DIR>" and six blanks take 12 characters,
    // as do the ten-digit size and the blanks around it. tm_mon counts from 0, so December is 11
    // and prints as 12.
    std::snprintf(line, sizeof line, "%-20.20s <DIR>      %02u-%02u-%02u  %2u:%02u%c\n",
                  shown.c_str(), tm.tm_mon + 1u, static_cast<unsigned>(tm.tm_mday),
                  static_cast<unsigned>(tm.tm_year), hour, static_cast<unsigned>(tm.tm_min), half);
  } else {
    std::snprintf(line, sizeof line, "%-20.20s %10lu %02u-%02u-%02u  %2u:%02u%c\n", shown.c_str(),
                  static_cast<unsigned long>(size), tm.tm_mon + 1u,
                  static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_year), hour,
                  static_cast<unsigned>(tm.tm_min), half);
  }
  return line;
}

bool WriteLocalDirInfo(MainWindow& window, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string& folder = window.local_folder;
  out << " Directory of " << folder << "\n\n";
  LocalDirectory local = ReadLocalDirectory(folder, window.local_mask);
  std::vector<std::string>& dirs = local.dirs;
  std::vector<std::string> files;
  files.reserve(local.files.size());
  for (const fs::directory_entry& entry : local.files)
    files.push_back(entry.path().filename().string());
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  for (const std::string& name : dirs) {
    std::tm tm{};
    FileTime(LocalPath(window, name), tm);
    out << DirInfoLine(name, true, 0, tm);
  }
  for (const std::string& name : files) {
    std::tm tm{};
    FileTime(LocalPath(window, name), tm);
    std::error_code size_ec;
    const std::uint64_t size = fs::file_size(LocalPath(window, name), size_ec);
    out << DirInfoLine(name, false, size_ec ? 0 : size, tm);
  }
  return static_cast<bool>(out.flush());
}

void PaneDirInfo(MainWindow& window, int side) {
  if (side == kRemoteSide) {
    // The listing shown, as the server sent it.
    if (!window.connection) return;
    const RemoteFsStatus& status = window.connection->status();
    if (status.open && !status.listing_file.empty()) StartViewer(status.listing_file);
    return;
  }
  const std::string path = plat::temp_file_name("DSP");
  if (path.empty() || !WriteLocalDirInfo(window, path)) return;
  StartViewer(path);
}
