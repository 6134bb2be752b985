// The arrows, double clicks, drops and the FTP menu's RETR / STOR: names, prompts, numbering,
// the transfer log and the refreshes around the transfer engine.
#include "gui/panes/pane_transfers.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "engine/ftp/control_connection.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/log/transfer_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "engine/transfer/receive_target.h"
#include "engine/transfer/received_names.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/sound_cues.h"
#include "gui/dialogs/progress.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/pane_operations.h"
#include "gui/panes/pane_tree_transfers.h"
#include "gui/panes/remote_lists.h"
#include "gui/ui/commands.h"
#include "gui/ui/connect.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window_state.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

namespace {

// A send from the panes offers to go on when the server's file is a smaller copy.
TransferOptions ResumeSendOptions() {
  TransferOptions options;
  options.resume = ResumeChoice::kAsk;
  return options;
}

}  // namespace

namespace {

bool Confirmed(int result) { return result == plat::kIdOk; }

// "PROMPT", turned the other way by Ctrl or Shift held with the arrow.
bool PromptFlag(bool modifier_held) { return (g_program.settings.prompt != 0) != modifier_held; }

// "/" is the only separator of a local path here; a backslash is part of a name.
std::string BaseName(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void CompletionCue() {
  if (g_program.settings.bell) PlayCue(kCueComplete);
}

// A transfer that did not succeed is one the user sees failed: a line in the error colour, the
// error cue (unless the engine already gave it) and a transfer log line saying so. Only the
// user's Cancel is "cancelled"; a time-out or a refusal is a failure.
int Outcome(const Result& result) {
  if (result.ok()) return kTransferDone;
  return result.kind() == ResultKind::kCancelled ? kTransferCancelled : kTransferFailed;
}

void ReportTransfer(MainWindow& window, int outcome, bool send, const std::string& local,
                    const std::string& remote, unsigned cues_before) {
  WriteTransferLogLine(g_program.store, send ? kTransferLogSend : kTransferLogReceive,
                       window.session().transfer.server_type, local, window.profile().host,
                       window.session().remote_current_dir, remote, outcome);
  if (outcome == kTransferDone) return;
  LogFailedMessage("%s %s %s", send ? "sending" : "receiving", remote.c_str(),
                   outcome == kTransferCancelled ? "cancelled" : "failed");
  FailureCue(cues_before);
}

// The files of one gesture: one progress dialog, the block sizes and the transfer log's
// settings read once, the log file opened once.
struct FileRun {
  explicit FileRun(MainWindow& window) : progress(window), block_sizes(window.session()) {}
  ProgressRun progress;
  BlockSizeRun block_sizes;
  TransferLogRun log;
};

// Every selected entry: there is no cap on how many files one gesture moves.
std::vector<int> Selection(plat::Hwnd hwnd, int list_id) {
  return plat::list_selection(plat::item(hwnd, list_id));
}

}  // namespace

bool SendOneFile(MainWindow& window, const std::string& local_path, unsigned number, unsigned count,
                 bool prompt) {
  std::string remote = BaseName(local_path);
  if (prompt) {
    if (!Confirmed(InputText(kHelpRemoteName, &remote, res::Text(res::Str::kPromptRemoteNameFor),
                             local_path.c_str()))) {
      LogLine("cancelled");
      return true;
    }
  }
  LogMessage("sending %s as %s (%u of %u)", local_path.c_str(), remote.c_str(), number, count);
  const unsigned cues = ErrorCuesPlayed();
  // A name of the pane (or typed) is in the window's local folder; a dropped file's path stays.
  const std::string path = LocalPath(window, local_path);
  const Result result =
      SendFile(window.session(), "STOR " + remote, path, g_program.shown_mode, ResumeSendOptions());
  ReportTransfer(window, Outcome(result), true, path, remote,
                 cues);  // the log's own switch decides
  return result.ok();
}

bool RecvOneFile(MainWindow& window, const std::string& remote_name, unsigned number,
                 unsigned count, bool prompt, std::uint64_t listed) {
  std::string local;
  std::string remote = remote_name;
  recvuniq(window.session(), local, remote, window.local_folder);
  if (prompt) {
    if (!Confirmed(InputText(kHelpLocalName, &local, res::Text(res::Str::kPromptLocalNameFor),
                             remote_name.c_str()))) {
      LogLine("cancelled");
      return true;
    }
  }
  const unsigned cues = ErrorCuesPlayed();
  if (local.empty()) {  // no free local name: nothing is overwritten
    ReportTransfer(window, kTransferFailed, false, LocalPath(window, local), remote, cues);
    return false;
  }
  // `remote` is the name as recvuniq normalised it (KNET blanks): the one the server knows.
  LogMessage("receiving %s as %s (%u of %u)", remote.c_str(), local.c_str(), number, count);
  window.session().transfer.expected_size = 0;
  TransferOptions options;
  options.listing_size = listed;
  options.resume = ResumeChoice::kAsk;  // NAME.part or a smaller NAME: the user is asked
  const std::string path = LocalPath(window, local);  // the prompt may have given another folder
  const Result result =
      RecvFile(window.session(), "RETR " + remote, path, g_program.shown_mode, options);
  ReportTransfer(window, Outcome(result), false, path, remote, cues);
  return result.ok();
}

void SendSelectedFiles(plat::Hwnd hwnd, bool modifier_held) {
  MainWindow* found = GuiWindows().Find(hwnd);
  if (found == nullptr) return;
  MainWindow& window = *found;
  if (QueueSelectedFolders(hwnd, true)) return;  // folders go through the queue
  window.session().conn.cancelled = 0;
  const bool prompt = PromptFlag(modifier_held);
  const std::vector<int> selection = Selection(hwnd, ids::kLocalFileList);
  if (selection.empty()) {
    std::string name;
    if (!Confirmed(InputText(kHelpLocalName, &name, res::Text(res::Str::kPromptLocalName))) ||
        name.empty())
      return;
    if (SendOneFile(window, name, 1, 1, prompt)) {
      if (g_program.settings.doupdate) plat::send_command(hwnd, ids::kRemoteRefresh);
      CompletionCue();
    }
    return;
  }
  bool sent = false, all = true;
  unsigned number = 0;
  const unsigned count = static_cast<unsigned>(selection.size());
  FileRun run(window);
  for (int index : selection) {
    std::string name;
    GetLocalFileName(window, name, index);
    if (!SendOneFile(window, name, ++number, count, prompt)) {
      all = false;
      break;
    }
    sent = true;
    plat::pump_events_if_due();  // a yield per interval, not a repaint per file
    if (window.session().conn.cancelled) {
      all = number == count;
      break;
    }
  }
  if (sent && g_program.settings.doupdate) plat::send_command(hwnd, ids::kRemoteRefresh);
  if (all) CompletionCue();
}

void RecvSelectedFiles(plat::Hwnd hwnd, bool modifier_held) {
  MainWindow* found = GuiWindows().Find(hwnd);
  if (found == nullptr) return;
  MainWindow& window = *found;
  if (QueueSelectedFolders(hwnd, false)) return;  // folders go through the queue
  window.session().conn.cancelled = 0;
  const bool prompt = PromptFlag(modifier_held);
  const plat::Hwnd local_files = plat::item(hwnd, ids::kLocalFileList);
  const std::vector<int> selection = Selection(hwnd, ids::kRemoteFileList);
  if (selection.empty()) {
    std::string name;
    if (!Confirmed(InputText(kHelpRemoteName, &name, res::Text(res::Str::kPromptRemoteName))) ||
        name.empty())
      return;
    if (RecvOneFile(window, name, 1, 1, prompt)) {
      // The local pane shows the name the file really got, which the prompt may have changed.
      FillLocalPane(window);
      CompletionCue();
    }
    return;
  }
  bool all = true;
  unsigned number = 0;
  const unsigned count = static_cast<unsigned>(selection.size());
  FileRun run(window);
  for (int index : selection) {
    std::string name;
    GetRemoteFileName(window, name, index);
    if (!RecvOneFile(window, name, ++number, count, prompt, window.listed_size) ||
        window.session().conn.aborted) {
      all = false;
      break;
    }
    plat::list_add(local_files, name);
    plat::pump_events_if_due();  // a yield per interval, not a repaint per file
    if (window.session().conn.cancelled) {
      all = number == count;
      break;
    }
  }
  FillLocalPane(window);
  if (all) CompletionCue();
}

void DropFiles(plat::Hwnd hwnd, const std::vector<std::string>& files) {
  MainWindow* found = GuiWindows().Find(hwnd);
  if (found == nullptr) return;
  MainWindow& window = *found;
  window.session().conn.cancelled = 0;
  if (!window.session().conn.connected) {
    LogLine("NOT CONNECTED!! File(s) ignored.");
    return;
  }
  if (window.session().conn.busy) {
    LogLine("Busy!! File(s) ignored.");
    return;
  }
  unsigned number = 0;
  const unsigned count = static_cast<unsigned>(files.size());
  FileRun run(window);
  for (const std::string& path : files) {
    if (!SendOneFile(window, path, ++number, count, g_program.settings.prompt != 0) ||
        window.session().conn.cancelled)
      break;
  }
  if (g_program.settings.doupdate) DoDirList(hwnd, 0);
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
  if (!window.session().conn.connected || window.session().conn.busy) return {};
  const std::vector<int> selection = Selection(hwnd, ids::kRemoteFileList);
  if (selection.empty()) return {};
  const std::string folder = PrivateDragFolder();
  if (folder.empty()) return {};
  window.session().conn.cancelled = 0;
  plat::DragOffer offer;
  offer.tag = kRemoteDragTag + folder;
  unsigned number = 0;
  const unsigned count = static_cast<unsigned>(selection.size());
  FileRun run(window);
  std::set<std::string> taken;
  for (int index : selection) {
    std::string name;
    GetRemoteFileName(window, name, index);
    const std::uint64_t listed = window.listed_size;
    NormaliseRemoteName(window.session(), name);  // the name the server knows (KNET blanks)
    const std::string copy = CopyName(name, taken);
    if (copy.empty()) return {};
    const std::string path = folder + "/" + copy;
    LogMessage("receiving %s as %s (%u of %u)", name.c_str(), path.c_str(), ++number, count);
    const unsigned cues = ErrorCuesPlayed();
    window.session().transfer.expected_size = 0;
    TransferOptions options;
    options.listing_size = listed;
    options.resume = ResumeChoice::kAsk;
    const Result result =
        RecvFile(window.session(), "RETR " + name, path, g_program.shown_mode, options);
    ReportTransfer(window, Outcome(result), false, path, name, cues);
    if (!result) return {};  // a partial set is not offered
    offer.paths.push_back(path);
  }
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
  if (!OverLocalPane(msg.id)) return;  // back onto the remote side: nothing to do
  for (const std::string& copy : msg.files) {
    const std::string local =
        recvuniq(window.session(), fs::path(copy).filename().string(), window.local_folder);
    const std::string path = LocalPath(window, local);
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
      LogFailedMessage("cannot put %s into the local folder: %s", copy.c_str(), error.c_str());
      continue;
    }
    LogMessage("%s put into the local folder as %s", fs::path(copy).filename().c_str(),
               local.c_str());
  }
  FillLocalPane(window);
}
