#include "cmdline/tree_transfer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cmdline/command_line.h"
#include "engine/connection/remote_file_system.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/transfer/local_tree.h"
#include "engine/transfer/session_workers.h"
#include "engine/transfer/target_exists.h"
#include "engine/transfer/transfer_engine.h"
#include "engine/transfer/transfer_rate.h"
#include "engine/transfer/tree_on_connection.h"
#include "platform/net/interrupts.h"
#include "platform/net/stop.h"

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

int TreeExitStatus(const QueueSummary& summary) {
  return summary.all_succeeded() ? 0 : kExitTreeIncomplete;
}

namespace {

// Control bytes as \xNN.
std::string ShownBytes(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// SIGINT or SIGTERM came, or the run's operation was stopped (its connection cancelled).
bool Stopped() { return plat::interrupted() != 0 || plat::stop_requested(); }
std::string StopReason() { return plat::interrupted() != 0 ? "interrupted" : "cancelled"; }

std::string Absolute(const std::string& login_dir, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return JoinRemotePath(login_dir, path);
}

// Runs each item to its end on the logged-on connection itself (-P 1).
class LoggedOnWorker : public TransferWorker {
 public:
  LoggedOnWorker(TreeOnConnection& tree, ExistsPolicy& policy, char mode)
      : tree_(tree), policy_(policy), mode_(mode) {}
  QueueScheduler* scheduler = nullptr;
  void Begin(const QueueItem& item) override {
    if (Stopped()) {
      // SIGINT or SIGTERM, or the run cancelled: nothing more starts.
      scheduler->CancelAll();
      QueueOutcome cancelled;
      cancelled.state = QueueItemState::kCancelled;
      cancelled.reason = StopReason();
      scheduler->ItemEnded(this, cancelled);
      return;
    }
    const QueueItem copy = item;
    // A tree shows its files in the log, not one progress dialog after the other.
    TransferOptions options;
    options.progress_dialog = false;
    options.resume = ResumeChoice::kPartOnly;  // what an interrupted run left goes on
    options.box_local_open_failure = true;     // as the run's single send shows it
    const ExistsChooser choose = [this](const ExistsQuestion& q) { return policy_.Choose(q); };
    // As with the extra sessions: a file that went well is logged by its summary line.
    std::vector<std::pair<std::string, bool>> lines;
    ThreadLogSink keep = [&](std::string_view text, bool failed) {
      lines.emplace_back(std::string(text), failed);
    };
    QueueOutcome outcome;
    {
      // The connection's own sink (its lines to the front end) comes back after the item.
      const ScopedThreadLogSink collect(&keep);
      outcome = tree_.RunItem(copy, choose, mode_, options);
    }
    if (Stopped() && outcome.state != QueueItemState::kDone) {
      outcome.state = QueueItemState::kCancelled;  // its partial file is kept, as on Cancel
      outcome.reason = StopReason();
    }
    const bool all = outcome.state != QueueItemState::kDone || tree_.config().settings.verbose != 0;
    for (const auto& [text, failed] : lines)
      if (all || failed || text.find(", transfer ") != std::string::npos)
        failed ? LogFailedMessage("%s", text.c_str()) : LogLine(text);
    lost_ = outcome.connection_lost;
    scheduler->ItemEnded(this, outcome);
  }
  void Cancel() override { tree_.CancelItem(); }
  // True when the connection is logged on, after a new logon if it was lost.
  bool LoggedOn() {
    if (!lost_) return true;
    lost_ = false;
    LogLine("queue: the connection was lost; logging on again");
    return tree_.LogOnAgain();
  }

 private:
  bool lost_ = false;
  TreeOnConnection& tree_;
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
  // After a lost connection the run logs on again, as the one connection it has.
  TransferWorker* Shared() override { return worker_.LoggedOn() ? &worker_ : nullptr; }

 private:
  LoggedOnWorker& worker_;
};

}  // namespace

int RunTreeTransfer(const CommandLineRequest& req, RemoteFileSystem& fs,
                    const std::string& local_root) {
  const auto start = std::chrono::steady_clock::now();
  TransferQueue queue;
  std::string login_dir = "/";
  if (const ResultOf<std::string> pwd = fs.CurrentDir(); pwd.ok()) login_dir = pwd.value;
  TreeOnConnection tree(fs);
  if (!tree.possible()) {
    LogFailedMessage("tree: not possible on this connection");
    return 1;
  }
  const std::string remote_root = Absolute(login_dir, req.remote_path);
  if (req.send) {
    AddLocalTree(queue, local_root, remote_root);
  } else {
    tree.ReadRemoteTree(queue, remote_root, local_root, req.mode);
  }
  ExistsPolicy policy(req.exists);
  LoggedOnWorker worker(tree, policy, req.mode);
  if (req.parallel <= 1) {
    // One progress dialog and one reading of the block sizes for the whole run.
    ProgressRunScope progress(ProgramHost());
    const std::unique_ptr<BlockSizeRun> blocks = tree.KeepBlockSizes();
    OneConnection source(worker);
    QueueScheduler scheduler(queue, source, 1, nullptr);
    worker.scheduler = &scheduler;
    scheduler.Step();
  } else {
    // Extra sessions of the same profile, each on its own thread; the logged-on one is lent
    // only when the server takes no second logon.
    SessionWorkerPool pool(tree.Workers(), policy, req.mode, nullptr);
    QueueScheduler scheduler(queue, pool, req.parallel,
                             [](const std::string& line) { LogLine(line); });
    worker.scheduler = &scheduler;
    pool.set_scheduler(&scheduler);
    pool.set_shared(&worker);
    TransferOptions item_options;
    item_options.resume = ResumeChoice::kPartOnly;
    pool.set_item_options(item_options);
    pool.RunToEnd();
  }
  // Each file that did not arrive, with its reason: in the log and on standard error, where a
  // script running the transfer sees it. The server's names may hold control bytes: on a
  // terminal they are shown, not obeyed. What a full disk left untried is said once.
  std::size_t untried = 0;
  for (const QueueItem& i : queue.items())
    if (i.state == QueueItemState::kFailed || i.state == QueueItemState::kCancelled) {
      if (i.reason == kDiskFullReason) {
        ++untried;
        continue;
      }
      const std::string path =
          ShownBytes(i.direction == QueueDirection::kReceive ? i.remote_path : i.local_path);
      const std::string reason = ShownBytes(i.reason);
      LogMessage("%s %s: %s", QueueStateName(i.state), path.c_str(), reason.c_str());
      std::fprintf(stderr, "%s %s: %s\n", QueueStateName(i.state), path.c_str(), reason.c_str());
    }
  if (untried != 0) {
    const std::string line = "tree: the local disk is full; the run stopped, " +
                             std::to_string(untried) + " more not tried";
    LogFailedMessage("%s", line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  const QueueSummary summary = queue.Summary();
  const std::string line = TreeSummaryLine(summary, static_cast<std::uint32_t>(ms),
                                           tree.config().settings.tranrate == 1);
  LogLine(line);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return TreeExitStatus(summary);
}
