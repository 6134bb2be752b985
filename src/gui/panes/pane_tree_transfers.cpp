#include "gui/panes/pane_tree_transfers.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/transfer/local_tree.h"
#include "engine/transfer/received_names_reduce.h"
#include "engine/transfer/remote_tree.h"
#include "engine/transfer/session_workers.h"
#include "engine/transfer/target_exists.h"
#include "engine/transfer/transfer_queue.h"
#include "gui/dialogs/target_exists_dialog.h"
#include "gui/panes/pane_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/queue_window.h"
#include "platform/qt/system.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultParallel = 4, kMaxParallel = 10;
constexpr int kDriveTimer = 57;
constexpr int kDriveMs = 20;  // the workers' news is taken this often

// One run of the panes' queue: the workers, the scheduler, the window and the timer that
// brings the workers' news to this thread.
struct PaneQueueRun {
  TransferQueue queue;
  ExistsPolicy policy;
  std::unique_ptr<SessionWorkerPool> pool;
  std::unique_ptr<QueueScheduler> scheduler;
  std::unique_ptr<QueueWindow> window;
  plat::Hwnd main = plat::kNoWindow;
  plat::Hwnd driver = plat::kNoWindow;  // a window never shown, for the timer
  bool running = false;
  bool refresh_remote = false, refresh_local = false;
  int depth = 0;         // calls of this file below on the stack (they pump events)
  bool closing = false;  // closed from inside one of them: ended once they returned
  std::chrono::steady_clock::time_point start;
};

// The panes' queue lives as long as the main window's session; one per program.
std::unique_ptr<PaneQueueRun>& Run() {
  static std::unique_ptr<PaneQueueRun> run;
  return run;
}

int ParallelSetting() {
  return std::clamp(g_program.store.ReadConfigInt("PARALLEL", kDefaultParallel), 1, kMaxParallel);
}

void Finish(PaneQueueRun& r) {
  r.running = false;
  const QueueSummary s = r.queue.Summary();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - r.start)
                      .count();
  LogMessage("queue: %zu of %zu files done, %zu failed, %llu bytes in %.1f secs", s.done, s.files,
             s.failed + s.folders_failed, static_cast<unsigned long long>(s.bytes), ms / 1000.0);
  if (!s.all_succeeded()) MarkNewestLineFailed();
  if (r.refresh_local)
    if (MainWindow* window = GuiWindows().Find(r.main)) FillLocalPane(*window);
  if (r.refresh_remote && g_program.settings.doupdate)
    plat::send_command(r.main, ids::kRemoteRefresh);
  ProgramHost().PlayCue(s.all_succeeded() ? kCueComplete : kCueError);
  if (r.window) r.window->Refresh();
}

struct InUse {
  explicit InUse(PaneQueueRun& r) : r(r) { ++r.depth; }
  ~InUse() { --r.depth; }
  PaneQueueRun& r;
};

bool Busy(const PaneQueueRun& r) { return r.depth > 0 || (r.pool && r.pool->in_use()); }

void TearDown() {
  auto& run = Run();
  if (run->window) run->window->Close();
  if (run->driver != plat::kNoWindow) plat::destroy_window(run->driver);
  run->scheduler.reset();  // the workers log off here
  run->pool.reset();
  run.reset();
}

void Drive() {
  PaneQueueRun* r = Run().get();
  if (r == nullptr || !r->pool) return;
  if (r->closing) {
    if (!Busy(*r)) TearDown();
    return;
  }
  const InUse use(*r);
  // What the workers' news makes the program's thread show goes to the queue's window.
  MainWindow* window = GuiWindows().Find(r->main);
  std::optional<WindowScope> handling;
  if (window != nullptr) handling.emplace(*window);
  r->pool->Deliver(0);
  if (r->closing) return;  // closed from inside it (a question's dialog): ended at the next turn
  if (r->running && r->scheduler->Idle()) {
    Finish(*r);
  } else if (!r->running && !r->scheduler->Idle()) {
    r->running = true;  // a retry started it again
  }
}

bool SameServer(const SessionProfile& a, const SessionProfile& b) {
  return a.name == b.name && a.host == b.host && a.port == b.port && a.user == b.user;
}

PaneQueueRun& EnsureRun(MainWindow& window) {
  const plat::Hwnd main = window.hwnd();
  auto& run = Run();
  if (run && run->running) return *run;
  // The idle workers are logged on to the server of the profile they were opened with: after
  // a connection to another one, that queue ends and a new one begins.
  if (run && run->pool && !SameServer(run->pool->profile(), window.profile())) ClosePaneQueue();
  if (!run) run = std::make_unique<PaneQueueRun>();
  PaneQueueRun& r = *run;
  r.main = main;
  if (!r.pool) {
    r.policy.set_ask([main](const ExistsQuestion& q) { return AskTargetExists(main, q); });
    r.pool = std::make_unique<SessionWorkerPool>(window.session(), window.session().shared_config(),
                                                 r.policy, g_program.shown_mode);
    r.scheduler = std::make_unique<QueueScheduler>(r.queue, *r.pool, ParallelSetting(),
                                                   [](const std::string& l) { LogLine(l); });
    r.pool->set_scheduler(r.scheduler.get());
    r.window = std::make_unique<QueueWindow>(r.queue, r.scheduler.get());
  }
  if (r.driver == plat::kNoWindow || !plat::is_window(r.driver)) {
    plat::WindowSpec desc;
    desc.class_name = "KORVELQUEUEDRIVE";
    desc.proc = [](plat::Hwnd, const plat::Message& m) {
      if (m.type == plat::Msg::Timer && m.id == kDriveTimer) Drive();
      return m.type == plat::Msg::Timer;
    };
    r.driver = plat::create_window(desc);
    plat::set_timer(r.driver, kDriveTimer, kDriveMs);
  }
  return r;
}

std::vector<std::string> SelectedNames(MainWindow& window, int list_id) {
  std::vector<std::string> names;
  const plat::Hwnd list = window.Item(list_id);
  for (int index : plat::list_selection(list)) {
    std::string name;
    GetListEntryName(window, list, name, index);
    if (!name.empty() && name != "." && name != "..") names.push_back(name);
  }
  return names;
}

}  // namespace

bool QueueSelectedFolders(plat::Hwnd main, bool send) {
  MainWindow* found = GuiWindows().Find(main);
  if (found == nullptr) return false;
  MainWindow& window = *found;
  const std::vector<std::string> folders =
      SelectedNames(window, send ? ids::kLocalDirList : ids::kRemoteDirList);
  if (folders.empty()) return false;
  FtpSession& session = window.session();
  if (!session.conn.connected || session.conn.ctrl_skt == kNoSocket) {
    LogLine("NOT CONNECTED!! Folder(s) ignored.");
    return true;
  }
  const std::vector<std::string> files =
      SelectedNames(window, send ? ids::kLocalFileList : ids::kRemoteFileList);
  PaneQueueRun& r = EnsureRun(window);
  const InUse use(r);
  const std::string local_dir = window.local_folder;
  const std::string remote_dir = session.remote_current_dir;
  const char mode = g_program.shown_mode;
  // A name from the server becomes a local one as in a tree, or a failed item that says why.
  const bool short_names = g_program.settings.shortnames == 1;
  auto received_as = [&](const std::string& name, bool folder) {
    return TreeEntryLocalPath(local_dir, name, folder, short_names);
  };
  for (const std::string& f : folders) {
    const std::string remote = JoinRemotePath(remote_dir, f);
    if (send) {
      AddLocalTree(r.queue, (fs::path(local_dir) / f).native(), remote);
    } else if (const TreeEntryPath local = received_as(f, true); local.ok()) {
      AddRemoteTree(r.queue, session, remote, local.path, mode);
    } else {
      r.queue.AddFailed(QueueItemKind::kFolder, QueueDirection::kReceive, {}, remote,
                        local.refusal);
    }
  }
  // The trees were read through the browsing session: it goes back to where the pane is.
  if (!send) SendCommandReply(session, "CWD %s", remote_dir.c_str());
  for (const std::string& f : files) {
    const std::string remote = JoinRemotePath(remote_dir, f);
    if (send) {
      const std::string local = (fs::path(local_dir) / f).native();
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(local, ec);
      r.queue.AddFile(QueueDirection::kSend, local, remote, !ec ? size : 0, !ec, mode);
    } else if (const TreeEntryPath local = received_as(f, false); local.ok()) {
      r.queue.AddFile(QueueDirection::kReceive, local.path, remote, 0, false, mode);
    } else {
      r.queue.AddFailed(QueueItemKind::kFile, QueueDirection::kReceive, {}, remote, local.refusal);
    }
  }
  (send ? r.refresh_remote : r.refresh_local) = true;
  if (!r.running) r.start = std::chrono::steady_clock::now();
  r.running = true;
  r.window->Open(main);
  r.scheduler->Step();
  return true;
}

TransferQueue* PaneQueue() { return Run() ? &Run()->queue : nullptr; }

void OpenPaneQueueWindow(plat::Hwnd main) {
  MainWindow* window = GuiWindows().Find(main);
  if (window == nullptr) return;
  PaneQueueRun& r = EnsureRun(*window);
  r.window->Open(main);
}

plat::Hwnd PaneQueueWindow() {
  return Run() && Run()->window ? Run()->window->window() : plat::kNoWindow;
}

plat::Hwnd PaneQueueMainWindow() { return Run() ? Run()->main : plat::kNoWindow; }

void WaitForPaneQueue() {
  while (Run() && (Run()->running || (Run()->scheduler && !Run()->scheduler->Idle())))
    plat::wait_events(kDriveMs);
}

void ClosePaneQueue() {
  auto& run = Run();
  if (!run) return;
  if (run->scheduler) run->scheduler->CancelAll();
  if (run->pool) run->pool->CancelAll();  // a logon in progress too
  if (Busy(*run)) {
    // Closed from inside a wait of the queue's own (an extra logon, the target-exists
    // question): the calls below still use the run, so the drive timer ends it afterwards.
    run->closing = true;
    return;
  }
  run->closing = false;
  WaitForPaneQueue();
  if (run) TearDown();
}
