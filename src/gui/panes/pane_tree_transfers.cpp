#include "gui/panes/pane_tree_transfers.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/connection/remote_file_system.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/transfer/folder_transfer.h"
#include "engine/transfer/local_tree.h"
#include "engine/transfer/received_names_reduce.h"
#include "engine/transfer/session_workers.h"
#include "engine/transfer/target_exists.h"
#include "engine/transfer/transfer_queue.h"
#include "gui/app/gui_front_end_queue.h"
#include "gui/dialogs/target_exists_dialog.h"
#include "gui/panes/pane_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/queue_window.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/system.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultParallel = 4, kMaxParallel = 10;
constexpr int kWaitSliceMs = 20;  // WaitForPaneQueue's turns of the event loop

// One run of the panes' queue: the workers, the scheduler and the window. What the workers do
// comes back as events of the main window (the pool posts them to `events`).
struct PaneQueueRun {
  PaneQueueRun()
      : events([this](const std::function<void()>& task) {
          MainWindow* window = GuiWindows().Find(main);
          if (window == nullptr) {
            task();
            return;
          }
          const WindowScope scope(*window);  // its lines go to that window's log
          task();
        }) {}
  GuiFrontEndQueue events;  // first: it outlives the pool, which posts to it
  TransferQueue queue;
  ExistsPolicy policy;
  std::unique_ptr<SessionWorkerPool> pool;
  std::unique_ptr<QueueScheduler> scheduler;
  std::unique_ptr<QueueWindow> window;
  plat::Hwnd main = plat::kNoWindow;
  bool running = false;
  bool refresh_remote = false, refresh_local = false;
  int depth = 0;         // "target exists" questions open (their dialogs run events)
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

void LogSummary(PaneQueueRun& r) {
  const QueueSummary s = r.queue.Summary();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - r.start)
                      .count();
  LogMessage("queue: %zu of %zu files done, %zu failed, %llu bytes in %.1f secs", s.done, s.files,
             s.failed + s.folders_failed, static_cast<unsigned long long>(s.bytes), ms / 1000.0);
  if (!s.all_succeeded()) MarkNewestLineFailed();
}

// The run's end, as the pool tells it.
void Finish(PaneQueueRun& r) {
  r.running = false;
  LogSummary(r);
  const bool all = r.queue.Summary().all_succeeded();
  if (r.refresh_local)
    if (MainWindow* window = GuiWindows().Find(r.main)) FillLocalPane(*window);
  if (MainWindow* window = GuiWindows().Find(r.main);
      r.refresh_remote && window != nullptr && window->settings().doupdate)
    plat::send_command(r.main, ids::kRemoteRefresh);
  ProgramHost().PlayCue(all ? kCueComplete : kCueError);
  if (r.window) r.window->Refresh();
}

struct InUse {
  explicit InUse(PaneQueueRun& r) : r(r) { ++r.depth; }
  ~InUse() { --r.depth; }
  PaneQueueRun& r;
};

bool Busy(const PaneQueueRun& r) { return r.depth > 0 || (r.pool && r.pool->in_use()); }

// Every worker stopped and gone (each connection's thread joined: its stop token ends what it
// does at once), then the window and the queue. A run still going is logged as it ended.
void TearDown() {
  auto& run = Run();
  if (run->scheduler) run->scheduler->CancelAll();
  if (run->pool) run->pool->CancelAll();  // a logon in progress too
  if (run->window) run->window->Close();
  run->scheduler.reset();  // the workers log off here
  run->pool.reset();
  if (run->running) {
    for (const QueueItem& i : run->queue.items())
      if (i.state == QueueItemState::kRunning) {
        QueueOutcome cancelled;
        cancelled.state = QueueItemState::kCancelled;
        cancelled.reason = "cancelled";
        run->queue.Finish(i.id, cancelled);
      }
    LogSummary(*run);
  }
  run.reset();
}

// A close that came while a question was open: once nothing of the run is on the stack.
void TearDownWhenFree() {
  plat::post_to_ui([] {
    PaneQueueRun* r = Run().get();
    if (r == nullptr || !r->closing) return;
    if (!Busy(*r)) TearDown();  // else the question still open calls again when it returns
  });
}

bool SameServer(const SessionProfile& a, const SessionProfile& b) {
  return a.name == b.name && a.host == b.host && a.port == b.port && a.user == b.user;
}

// The program has one queue; its workers are logged on to the server of the window it runs for.
// Another window's folders would go to that server: they are refused with a line until it ends.
bool QueueRunsForAnother(plat::Hwnd main) {
  const auto& run = Run();
  if (!run || !run->running || run->main == main || GuiWindows().Find(run->main) == nullptr)
    return false;
  LogLine("Busy!! The queue works for another window; folder(s) ignored.");
  return true;
}

// The run the selection is added to: the running one, or one with workers for `setup` (what the
// browsing connection logged on with, read on its thread).
PaneQueueRun& EnsureRun(MainWindow& window, const WorkerSetup* setup) {
  const plat::Hwnd main = window.hwnd();
  auto& run = Run();
  if (run && run->running) return *run;
  // The idle workers are logged on to the server of the profile they were opened with: after
  // a connection to another one, that queue ends and a new one begins.
  if (run && run->pool && !SameServer(run->pool->profile(), window.profile())) ClosePaneQueue();
  if (!run) run = std::make_unique<PaneQueueRun>();
  PaneQueueRun& r = *run;
  r.main = main;
  if (!r.pool && setup != nullptr) {
    PaneQueueRun* self = &r;
    r.policy.set_ask([self, main](const ExistsQuestion& q) {
      ExistsAnswer answer;
      {
        const InUse asking(*self);  // its dialog runs events: a close waits for its answer
        answer = AskTargetExists(main, q);
      }
      if (self->closing) TearDownWhenFree();
      return answer;
    });
    r.pool = std::make_unique<SessionWorkerPool>(*setup, r.policy, window.shown_mode(), &r.events);
    r.scheduler = std::make_unique<QueueScheduler>(r.queue, *r.pool, ParallelSetting(),
                                                   [](const std::string& l) { LogLine(l); });
    r.pool->set_scheduler(r.scheduler.get());
    QueueRunEvents events;
    events.ended = [self] {
      if (!self->closing) Finish(*self);
    };
    events.changed = [self] {
      if (!self->closing && !self->running && !self->scheduler->Idle())
        self->running = true;  // a retry or a resume started it again
    };
    r.pool->set_events(std::move(events));
  }
  if (!r.window) r.window = std::make_unique<QueueWindow>(r.queue, r.scheduler.get());
  r.window->set_scheduler(r.scheduler.get());  // opened before the run had workers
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

// The selection, once the browsing connection read what it needs: the trees and files queued
// and the run started.
void QueueRead(MainWindow& window, bool send, const std::vector<std::string>& files,
               FolderTransferStart& read, char mode) {
  if (QueueRunsForAnother(window.hwnd())) return;  // it started while the trees were read
  PaneQueueRun& r = EnsureRun(window, &read.setup);
  const plat::Hwnd main = window.hwnd();
  const std::string local_dir = window.local_folder;
  const std::string& remote_dir = read.remote_dir;
  r.queue.Append(read.trees);
  const bool short_names = window.settings().shortnames == 1;
  for (const std::string& f : files) {
    const std::string remote = JoinRemotePath(remote_dir, f);
    if (send) {
      const std::string local = (fs::path(local_dir) / f).native();
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(local, ec);
      r.queue.AddFile(QueueDirection::kSend, local, remote, !ec ? size : 0, !ec, mode);
    } else if (const TreeEntryPath local = TreeEntryLocalPath(local_dir, f, false, short_names);
               local.ok()) {
      r.queue.AddFile(QueueDirection::kReceive, local.path, remote, 0, false, mode);
    } else {
      r.queue.AddFailed(QueueItemKind::kFile, QueueDirection::kReceive, {}, remote, local.refusal);
    }
  }
  (send ? r.refresh_remote : r.refresh_local) = true;
  if (!r.running) r.start = std::chrono::steady_clock::now();
  r.running = true;
  r.window->Open(main);
  r.pool->Start();
}

}  // namespace

bool QueueSelectedFolders(plat::Hwnd main, bool send) {
  MainWindow* found = GuiWindows().Find(main);
  if (found == nullptr) return false;
  MainWindow& window = *found;
  const std::vector<std::string> folders =
      SelectedNames(window, send ? ids::kLocalDirList : ids::kRemoteDirList);
  if (folders.empty()) return false;
  if (!WindowConnected(&window) || !window.connection) {
    LogLine("NOT CONNECTED!! Folder(s) ignored.");
    return true;
  }
  if (QueueRunsForAnother(main)) return true;
  const std::vector<std::string> files =
      SelectedNames(window, send ? ids::kLocalFileList : ids::kRemoteFileList);
  const char mode = window.shown_mode();
  const std::string local_dir = window.local_folder;
  // The remote trees are read on the browsing connection, as its command: the window is busy
  // meanwhile and Cancel stops it; the queue starts when it is back.
  auto read = std::make_shared<FolderTransferStart>();
  window.connection->Run(
      [read, send, folders, local_dir, mode](RemoteFileSystem& fs) {
        return ReadFolderTransfer(fs, !send, folders, local_dir, mode, *read);
      },
      [main, read, send, files, mode](const Result& result) {
        MainWindow* window = GuiWindows().Find(main);
        if (window == nullptr) return;
        if (!result.ok()) {
          if (result.kind() == ResultKind::kNotStarted)
            LogLine("NOT CONNECTED!! Folder(s) ignored.");
          else
            LogFailedMessage("%s", result.Message().c_str());
          return;
        }
        QueueRead(*window, send, files, *read, mode);
      });
  return true;
}

TransferQueue* PaneQueue() { return Run() ? &Run()->queue : nullptr; }

void OpenPaneQueueWindow(plat::Hwnd main) {
  MainWindow* window = GuiWindows().Find(main);
  if (window == nullptr) return;
  PaneQueueRun& r = EnsureRun(*window, nullptr);
  r.window->Open(main);
}

plat::Hwnd PaneQueueWindow() {
  return Run() && Run()->window ? Run()->window->window() : plat::kNoWindow;
}

plat::Hwnd PaneQueueMainWindow() { return Run() ? Run()->main : plat::kNoWindow; }

void WaitForPaneQueue() {
  while (Run() && (Run()->running || (Run()->scheduler && !Run()->scheduler->Idle())))
    plat::wait_events(kWaitSliceMs);
}

void ClosePaneQueue() {
  auto& run = Run();
  if (!run) return;
  if (Busy(*run)) {
    // Closed from inside the target-exists question's dialog: the calls below it still use the
    // run, so it ends once the question returned. Nothing more starts meanwhile.
    if (run->scheduler) run->scheduler->CancelAll();
    if (run->pool) run->pool->CancelAll();
    run->closing = true;
    TearDownWhenFree();  // a question still open calls it again when it returns
    return;
  }
  TearDown();
}
