// The arrows, double clicks, drops and the FTP menu's RETR / STOR: the selection, the user's
// choices and the refreshes around a batch of files (engine/transfer/file_batch.h) that runs on
// the window's connection.
#include "gui/panes/pane_transfers.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "engine/connection/remote_file_system.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "engine/transfer/file_batch.h"
#include "engine/transfer/receive_target.h"
#include "engine/transfer/received_names_reduce.h"
#include "gui/app/sound_cues.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/pane_operations.h"
#include "gui/panes/pane_tree_transfers.h"
#include "gui/panes/remote_lists.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

namespace {

bool Confirmed(int result) { return result == plat::kIdOk; }

// "PROMPT", turned the other way by Ctrl or Shift held with the arrow.
bool PromptFlag(bool modifier_held) { return (CurrentSettings().prompt != 0) != modifier_held; }

void CompletionCue() {
  if (CurrentSettings().bell) PlayCue(kCueComplete);
}

// Every selected entry: there is no cap on how many files one gesture moves.
std::vector<int> Selection(plat::Hwnd hwnd, int list_id) {
  return plat::list_selection(plat::item(hwnd, list_id));
}

}  // namespace

FileBatch PaneFileBatch(MainWindow& window, bool send, bool prompt) {
  FileBatch batch;
  batch.send = send;
  batch.prompt = prompt;
  batch.local_folder = window.local_folder;
  batch.mode = window.shown_mode();
  batch.bell = window.settings().bell != 0;
  batch.log_store = &g_program.store;
  batch.host = window.profile().host;
  return batch;
}

namespace {

// Set on the connection's thread when a drag's batch is over, or will never run.
struct DragArrival {
  std::mutex mutex;
  std::condition_variable cv;
  bool settled = false;
  bool ok = false;
  void Settle(bool all) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (settled) return;
      settled = true;
      ok = all;
    }
    cv.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [this] { return settled; });
    return ok;
  }
};

// Settles the arrival as failed when the work goes without having run (a cancel before it
// began): whoever waits for the files is never left waiting.
struct ArrivalGuard {
  std::shared_ptr<DragArrival> arrival;
  ArrivalGuard() = default;
  ArrivalGuard(const ArrivalGuard&) = delete;
  ArrivalGuard& operator=(const ArrivalGuard&) = delete;
  ~ArrivalGuard() {
    if (arrival) arrival->Settle(false);
  }
};

// Runs `batch` on the window's connection; `then` runs here with the outcome, and the buttons
// are set again. `arrival`, when given, is settled on the connection's thread as soon as the
// batch is over (or will never run).
void RunBatch(MainWindow& window, FileBatch batch,
              std::function<void(MainWindow&, const FileBatchOutcome&)> then,
              std::shared_ptr<DragArrival> arrival = {}) {
  if (!window.connection) return;
  const plat::Hwnd hwnd = window.hwnd();
  auto outcome = std::make_shared<FileBatchOutcome>();
  auto guard = std::make_shared<ArrivalGuard>();  // made in place: a copy would settle it at once
  guard->arrival = std::move(arrival);
  window.connection->Run(
      [batch = std::move(batch), outcome, guard](RemoteFileSystem& fs) {
        *outcome = RunFileBatch(fs, batch);
        if (guard->arrival) guard->arrival->Settle(outcome->all);
        return outcome->result;
      },
      [hwnd, outcome, then = std::move(then)](const Result&) {
        MainWindow* window = GuiWindows().Find(hwnd);
        if (window == nullptr) return;
        if (then) then(*window, *outcome);
        UpdateButtonStates(hwnd);
      });
}

bool DoUpdate() { return CurrentSettings().doupdate != 0; }

// Selected folders go through the queue: their trees are read on the window's connection.
bool QueuedFolders(plat::Hwnd hwnd, bool send) { return QueueSelectedFolders(hwnd, send); }

// What the Refresh button does (the window is still busy here, so its command would be
// ignored): the mask as the edit has it, the server's unasked lines dropped, a fresh listing.
void RefreshRemotePane(MainWindow& window) {
  SetRemoteMask(window, plat::get_item_text(window.hwnd(), ids::kRemoteMask));
  PaneRefresh(window, kRemoteSide);
}

}  // namespace

void SendOneFile(MainWindow& window, const std::string& local_path) {
  FileBatch batch = PaneFileBatch(window, true, true);
  batch.numbered = false;
  batch.files.push_back({local_path, 0, {}});
  RunBatch(window, std::move(batch), {});
}

void RecvOneFile(MainWindow& window, const std::string& remote_name) {
  FileBatch batch = PaneFileBatch(window, false, true);
  batch.numbered = false;
  batch.files.push_back({remote_name, 0, {}});
  RunBatch(window, std::move(batch), {});
}

void SendSelectedFiles(plat::Hwnd hwnd, bool modifier_held) {
  MainWindow* found = GuiWindows().Find(hwnd);
  if (found == nullptr) return;
  MainWindow& window = *found;
  if (QueuedFolders(hwnd, true)) return;
  FileBatch batch = PaneFileBatch(window, true, PromptFlag(modifier_held));
  const std::vector<int> selection = Selection(hwnd, ids::kLocalFileList);
  if (selection.empty()) {
    std::string name;
    if (!Confirmed(InputText(kHelpLocalName, &name, res::Text(res::Str::kPromptLocalName))) ||
        name.empty())
      return;
    batch.files.push_back({name, 0, {}});
  }
  for (int index : selection) {
    std::string name;
    GetLocalFileName(window, name, index);
    batch.files.push_back({name, 0, {}});
  }
  RunBatch(window, std::move(batch), [](MainWindow& w, const FileBatchOutcome& done) {
    if (done.handled > 0 && DoUpdate()) RefreshRemotePane(w);
    if (done.all) CompletionCue();
  });
}

void RecvSelectedFiles(plat::Hwnd hwnd, bool modifier_held) {
  MainWindow* found = GuiWindows().Find(hwnd);
  if (found == nullptr) return;
  MainWindow& window = *found;
  if (QueuedFolders(hwnd, false)) return;
  FileBatch batch = PaneFileBatch(window, false, PromptFlag(modifier_held));
  const std::vector<int> selection = Selection(hwnd, ids::kRemoteFileList);
  if (selection.empty()) {
    std::string name;
    if (!Confirmed(InputText(kHelpRemoteName, &name, res::Text(res::Str::kPromptRemoteName))) ||
        name.empty())
      return;
    batch.files.push_back({name, 0, {}});
  }
  for (int index : selection) {
    std::string name;
    GetRemoteFileName(window, name, index);
    batch.files.push_back({name, window.listed_size, {}});
  }
  RunBatch(window, std::move(batch), [](MainWindow& w, const FileBatchOutcome& done) {
    // The local pane shows the names the files really got, which a prompt may have changed.
    FillLocalPane(w);
    if (done.all) CompletionCue();
  });
}

void DropFiles(plat::Hwnd hwnd, const std::vector<std::string>& files) {
  MainWindow* found = GuiWindows().Find(hwnd);
  if (found == nullptr) return;
  MainWindow& window = *found;
  if (!WindowConnected(&window)) {
    LogLine("NOT CONNECTED!! File(s) ignored.");
    return;
  }
  if (WindowBusy(&window)) {
    LogLine("Busy!! File(s) ignored.");
    return;
  }
  FileBatch batch = PaneFileBatch(window, true, window.settings().prompt != 0);
  for (const std::string& path : files) batch.files.push_back({path, 0, {}});
  RunBatch(window, std::move(batch), {});
  if (DoUpdate()) DoDirList(hwnd, 0);  // after the batch, on the same connection
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kRemoteDragTag = "remote-copies:";
constexpr std::size_t kCopyBlock = 64 * 1024;

// The drags' folders of this run, removed when the program ends: a file manager may still be
// copying from one after the drop, so none goes earlier.
struct DragFolders {
  std::vector<std::string> made;
  ~DragFolders() {
    std::error_code ec;
    for (const std::string& dir : made) fs::remove_all(dir, ec);
  }
};
DragFolders g_drag_folders;

// A folder of this user's alone for one drag's copies, so no name inside it can be raced for in
// the shared /tmp.
std::string PrivateDragFolder() {
  const std::string unique = plat::temp_dir_name("DRG");
  if (unique.empty()) return {};
  g_drag_folders.made.push_back(unique);
  return unique;
}

// The copy's name inside that folder: the local name the remote name gets in the local folder
// (one plain name, whatever the server lists), with a counter when an earlier file of the same
// drag took it. Empty when every alternative is taken.
std::string CopyName(const std::string& remote, std::set<std::string>& taken) {
  const bool short_names = g_program.settings.shortnames == 1;
  const ReducedName reduced = ReduceRemoteName(remote, short_names);
  std::string name = reduced.name;
  for (int n = 0; taken.count(name) != 0 && n < kUniqueAttempts; ++n)
    name = CounterName(reduced, static_cast<unsigned>(n), short_names);
  if (!taken.insert(name).second) return {};
  return name;
}

// A dragged-out copy put into the local folder as a receive writes it: into a hidden file that
// takes the name only when all of it was written, what fitted kept as NAME.part otherwise.
bool PutCopy(const std::string& copy, const std::string& local, std::string& error) {
  std::ifstream in(copy, std::ios::binary);
  if (!in) {
    error = "cannot read the copy";
    return false;
  }
  ReceiveTarget target;
  if (!target.Open(local)) {
    error = "cannot write there";
    return false;
  }
  std::vector<char> block(kCopyBlock);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got > 0 && !target.Write(block.data(), got)) {
      error = target.write_error();
      target.Abandon();
      return false;
    }
  }
  if (in.bad() || !target.Commit()) {
    error = in.bad() ? "cannot read the copy" : "cannot replace the file";
    target.Abandon();
    return false;
  }
  return true;
}

bool OverLocalPane(int id) {
  return id == ids::kLocalDirList || id == ids::kLocalFileList || id == ids::kLocalMask;
}

}  // namespace

plat::DragOffer OfferRemoteFiles(plat::Hwnd hwnd) {
  MainWindow* found = GuiWindows().Find(hwnd);
  if (found == nullptr) return {};
  MainWindow& window = *found;
  // The drag starts in the window's list, outside its procedure.
  const WindowScope handling(window);
  if (!WindowConnected(&window) || WindowBusy(&window)) return {};
  const std::vector<int> selection = Selection(hwnd, ids::kRemoteFileList);
  if (selection.empty()) return {};
  const std::string folder = PrivateDragFolder();
  if (folder.empty()) return {};
  plat::DragOffer offer;
  offer.tag = kRemoteDragTag + folder;
  FileBatch batch = PaneFileBatch(window, false, false);
  std::set<std::string> taken;
  for (int index : selection) {
    std::string name;
    GetRemoteFileName(window, name, index);
    const std::string copy = CopyName(name, taken);
    if (copy.empty()) return {};
    const std::string path = folder + "/" + copy;
    batch.files.push_back({name, window.listed_size, path});
    offer.paths.push_back(path);
  }
  // The files arrive on the connection while the drag goes on; whoever takes them at the drop
  // waits for them, and a partial set is not offered.
  auto arrival = std::make_shared<DragArrival>();
  RunBatch(window, std::move(batch), {}, arrival);
  offer.ready = [arrival] { return arrival->Wait(); };
  return offer;
}

void DropOnMainWindow(plat::Hwnd hwnd, const plat::Message& msg) {
  MainWindow* found = GuiWindows().Find(hwnd);
  if (found == nullptr) return;
  MainWindow& window = *found;
  if (msg.text.rfind(kRemoteDragTag, 0) != 0) {
    DropFiles(hwnd, msg.files);
    return;
  }
  if (!OverLocalPane(msg.id) || !window.connection) return;  // back onto the remote side
  // On the connection, after the drag's own receive: the copies are there by then. The local
  // names follow the connection's rules for received files.
  const std::string folder = window.local_folder;
  window.connection->Run(
      [copies = msg.files, folder](RemoteFileSystem& fs) {
        for (const std::string& copy : copies) {
          const std::string name = fs::path(copy).filename().string();
          const std::string local = fs.LocalNameFor(name, folder);
          const std::string path = PathInFolder(folder, local);
          std::error_code ec;
          std::string error;
          if (local.empty()) {
            error = "no free name";
          } else if (fs::exists(fs::symlink_status(path, ec))) {
            error = "the file exists";  // a drop replaces nothing; with RECU it gets another name
          } else {
            PutCopy(copy, path, error);
          }
          if (!error.empty()) {
            LogFailedMessage("cannot put %s into the local folder: %s", copy.c_str(),
                             error.c_str());
            continue;
          }
          LogMessage("%s put into the local folder as %s", name.c_str(), local.c_str());
        }
        return Result::Ok();
      },
      [hwnd](const Result&) {
        if (MainWindow* w = GuiWindows().Find(hwnd)) FillLocalPane(*w);
      });
}
