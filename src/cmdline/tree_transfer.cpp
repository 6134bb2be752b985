#include "cmdline/tree_transfer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cmdline/command_line.h"
#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/local_tree.h"
#include "engine/transfer/queue_item_runner.h"
#include "engine/transfer/session_workers.h"
#include "engine/transfer/target_exists.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/dialogs/progress.h"
#include "platform/net/files.h"

namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t kMinElapsedMs = 100;  // as the transfer summary counts short runs
}

std::string TreeSummaryLine(const QueueSummary& s, std::uint32_t elapsed_ms,
                            bool bytes_per_second) {
  const std::uint32_t ms = elapsed_ms < kMinElapsedMs ? kMinElapsedMs : elapsed_ms;
  const Rate rate = ComputeRate(s.bytes, 0, ms, bytes_per_second);
  const double secs = ms / 1000.0;
  const std::size_t failed = s.failed + s.folders_failed + s.waiting + s.running;
  char line[256];
  std::snprintf(line, sizeof line,
                "tree: %zu files, %llu bytes in %.1f secs (%.2f %s, %.1f files/s), %zu failed",
                s.done, static_cast<unsigned long long>(s.bytes), secs, rate.value, rate.unit,
                s.done / secs, failed);
  std::string out = line;
  if (s.skipped != 0) out += ", " + std::to_string(s.skipped) + " skipped";
  if (s.cancelled != 0) out += ", " + std::to_string(s.cancelled) + " cancelled";
  return out;
}

int TreeExitStatus(const QueueSummary& summary) { return summary.all_succeeded() ? 0 : 1; }

namespace {

constexpr std::size_t kMaxTreeDepth = 64;  // deeper than any real tree; stops a link loop

std::string Absolute(const std::string& login_dir, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return JoinRemotePath(login_dir, path);
}

// The remote tree under `remote_root` as queue items for receiving into `local_root`: LIST in
// each folder, read with the host type's rules; links are listed as files, so a link to a
// folder above is never walked into.
void AddRemoteTree(TransferQueue& queue, FtpSession& session, const std::string& remote_root,
                   const std::string& local_root, char mode) {
  struct Folder {
    std::string remote, local;
    QueueItemId item;
    std::size_t depth;
  };
  std::vector<Folder> folders{{remote_root, local_root,
                               queue.AddFolder(QueueDirection::kReceive, local_root, remote_root),
                               0}};
  // The listings go to a scratch file of this run, not to the listing cache's own file.
  struct ScratchListing {
    std::string& file;
    std::string saved = file;
    explicit ScratchListing(std::string& f) : file(f) { file = plat::temp_file_name("DIR"); }
    ~ScratchListing() {
      std::error_code ec;
      if (!file.empty()) fs::remove(file, ec);
      file = saved;
    }
  } scratch(session.listing_file);
  for (std::size_t at = 0; at < folders.size(); ++at) {
    const Folder f = folders[at];
    auto fail = [&](const std::string& why) {
      QueueOutcome o;
      o.state = QueueItemState::kFailed;
      o.reason = why;
      queue.Finish(f.item, o);
    };
    const FtpReply cwd = SendCommandReply(session, "CWD %s", f.remote.c_str());
    if (cwd.reply_class != 2) {
      fail(cwd.text);
      continue;
    }
    if (ListToFile(session, "LIST") != 2) {
      fail("LIST: " + session.conn.reply_line);
      continue;
    }
    ListingContext ctx = CurrentListingContext(session);
    ctx.vlink = false;
    ctx.longdir = false;
    ctx.remote_dir = {};
    RemoteLists lists;
    if (!ParseListingFile(session.listing_file, ctx, lists)) {
      fail("listing not readable");
      continue;
    }
    for (const ListEntry& d : lists.dirs) {
      if (f.depth + 1 > kMaxTreeDepth) break;
      const std::string remote = JoinRemotePath(f.remote, d.text);
      const std::string local = (fs::path(f.local) / d.text).native();
      folders.push_back({remote, local,
                         queue.AddFolder(QueueDirection::kReceive, local, remote, f.item),
                         f.depth + 1});
    }
    for (const ListEntry& file : lists.files) {
      const std::string name = std::string(TrimRight(file.text.substr(0, file.text.find('\t'))));
      const auto size = static_cast<std::uint64_t>(static_cast<std::uint32_t>(file.value));
      queue.AddFile(QueueDirection::kReceive, (fs::path(f.local) / name).native(),
                    JoinRemotePath(f.remote, name), size, true, mode, f.item);
    }
  }
}

// Runs each item to its end on the logged-on session itself (-P 1).
class LoggedOnWorker : public TransferWorker {
 public:
  LoggedOnWorker(FtpSession& session, ExistsPolicy& policy, char mode)
      : session_(session), policy_(policy), mode_(mode) {}
  QueueScheduler* scheduler = nullptr;
  void Begin(const QueueItem& item) override {
    const QueueItem copy = item;
    scheduler->ItemEnded(this, RunQueueItem(session_, copy, policy_, mode_));
  }
  void Cancel() override { session_.conn.aborted = 1; }

 private:
  FtpSession& session_;
  ExistsPolicy& policy_;
  char mode_;
};

class OneConnection : public WorkerSource {
 public:
  explicit OneConnection(LoggedOnWorker& w) : worker_(w) {}
  WorkerOpenResult Open(int) override {
    WorkerOpenResult r;
    r.kind = WorkerOpenResult::Kind::kRefused;
    r.reply = "one connection";
    return r;
  }
  TransferWorker* Shared() override { return &worker_; }

 private:
  LoggedOnWorker& worker_;
};

}  // namespace

int RunTreeTransfer(const CommandLineRequest& req, FtpSession& session,
                    const std::string& local_root) {
  const auto start = std::chrono::steady_clock::now();
  TransferQueue queue;
  std::string login_dir = "/";
  if (SendCommand(session, "PWD") == 2) login_dir = DirectoryFromPwdReply(session.conn.reply_line);
  const std::string remote_root = Absolute(login_dir, req.remote_path);
  if (req.send) {
    AddLocalTree(queue, local_root, remote_root);
  } else {
    AddRemoteTree(queue, session, remote_root, local_root, req.mode);
  }
  ExistsPolicy policy(req.exists);
  LoggedOnWorker worker(session, policy, req.mode);
  if (req.parallel <= 1) {
    OneConnection source(worker);
    QueueScheduler scheduler(queue, source, 1, nullptr);
    worker.scheduler = &scheduler;
    scheduler.Step();
  } else {
    // Extra sessions of the same profile, each on its own thread; the logged-on one is lent
    // only when the server takes no second logon.
    SessionWorkerPool pool(g_program.profile, policy, req.mode);
    QueueScheduler scheduler(queue, pool, req.parallel,
                             [](const std::string& line) { LogLine(line); });
    worker.scheduler = &scheduler;
    pool.set_scheduler(&scheduler);
    pool.set_shared(&worker);
    pool.RunToEnd();
  }
  for (const QueueItem& i : queue.items())
    if (i.state == QueueItemState::kFailed || i.state == QueueItemState::kCancelled)
      LogMessage("%s %s: %s", QueueStateName(i.state),
                 (i.direction == QueueDirection::kReceive ? i.remote_path : i.local_path).c_str(),
                 i.reason.c_str());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  const QueueSummary summary = queue.Summary();
  const std::string line =
      TreeSummaryLine(summary, static_cast<std::uint32_t>(ms), g_program.settings.tranrate == 1);
  LogLine(line);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return TreeExitStatus(summary);
}
