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
#include "engine/settings/settings.h"
#include "engine/transfer/local_tree.h"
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

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

FileFacts LocalFacts(const std::string& path) {
  FileFacts f;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return f;
  f.exists = true;
  if (fs::is_regular_file(st)) {
    f.size = fs::file_size(path, ec);
    f.size_known = !ec;
    const auto t = fs::last_write_time(path, ec);
    if (!ec)
      f.mtime = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::file_clock::to_sys(t).time_since_epoch())
                    .count();
  }
  return f;
}

// A server's size of a file (SIZE); not there when the reply is not 213.
FileFacts RemoteFacts(FtpSession& session, const std::string& path) {
  FileFacts f;
  if (SendCommand(session, "SIZE %s", path.c_str()) != 2 || session.conn.reply_code != 213)
    return f;
  f.exists = true;
  f.size_known = true;
  f.size = std::strtoull(session.conn.reply_line.c_str() + 4, nullptr, 10);
  return f;
}

// Runs each item to its end on the one logged-on control connection.
class ControlConnectionWorker : public TransferWorker {
 public:
  ControlConnectionWorker(FtpSession& session, ExistsPolicy& policy, char mode)
      : session_(session), policy_(policy), mode_(mode) {}
  QueueScheduler* scheduler = nullptr;
  void Begin(const QueueItem& item) override {
    const QueueItem copy = item;
    const QueueOutcome o = Run(copy);
    scheduler->ItemEnded(this, o);
  }
  void Cancel() override { session_.conn.aborted = 1; }

 private:
  QueueOutcome Failed(std::string why) {
    QueueOutcome o;
    o.state = QueueItemState::kFailed;
    o.reason = why.empty() ? "no reply" : std::move(why);
    o.connection_lost = session_.conn.reply_code == 421;
    return o;
  }
  QueueOutcome Folder(const QueueItem& item) {
    if (item.direction == QueueDirection::kReceive) {
      std::error_code ec;
      fs::create_directories(item.local_path, ec);
      return ec ? Failed(ec.message()) : QueueOutcome{};
    }
    if (SendCommand(session_, "MKD %s", item.remote_path.c_str()) == 2) return {};
    const std::string refusal = session_.conn.reply_line;
    // A folder that is there already is fine.
    if (SendCommand(session_, "CWD %s", item.remote_path.c_str()) == 2) return {};
    if (item.folder == 0) {
      // The top of the tree may need the folders above it made first, as mkdir -p does.
      const std::string& path = item.remote_path;
      for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (SendCommand(session_, "CWD %s", path.substr(0, at).c_str()) != 2)
          SendCommand(session_, "MKD %s", path.substr(0, at).c_str());
      if (SendCommand(session_, "MKD %s", path.c_str()) == 2) return {};
    }
    return Failed(refusal);
  }
  QueueOutcome File(const QueueItem& item) {
    const bool receive = item.direction == QueueDirection::kReceive;
    std::string local = item.local_path, remote = item.remote_path;
    FileFacts source, target;
    if (receive) {
      source.exists = true;
      source.size = item.size;
      source.size_known = item.size_known;
      target = LocalFacts(local);
    } else {
      source = LocalFacts(local);
      target = RemoteFacts(session_, remote);
    }
    if (target.exists) {
      ExistsQuestion q{receive ? remote : local, receive ? local : remote, receive, source, target};
      std::optional<ExistsChoice> choice = policy_.Choose(q);
      if (!choice) {
        QueueOutcome o;
        o.state = QueueItemState::kCancelled;
        return o;
      }
      const TargetPlan plan = PlanForTarget(*choice, source, target);
      if (plan.action == TargetPlan::Action::kSkip) {
        QueueOutcome o;
        o.state = QueueItemState::kSkipped;
        o.reason = plan.reason;
        return o;
      }
      if (plan.action == TargetPlan::Action::kResume)
        LogMessage("resume is not offered on this connection; %s is sent whole",
                   (receive ? remote : local).c_str());
      if (plan.action == TargetPlan::Action::kRename) {
        auto exists = [&](const std::string& name) {
          return receive ? LocalFacts((fs::path(FolderOf(local)) / name).native()).exists
                         : RemoteFacts(session_, JoinRemotePath(FolderOf(remote), name)).exists;
        };
        const std::string free = FreeTargetName(NameOf(receive ? local : remote), exists);
        if (free.empty()) return Failed("every other name exists");
        if (receive)
          local = (fs::path(FolderOf(local)) / free).native();
        else
          remote = JoinRemotePath(FolderOf(remote), free);
      }
    }
    const char mode = item.mode != 0 ? item.mode : mode_;
    TransferOptions options;
    if (receive) options.listing_size = item.size_known ? item.size : 0;
    const int r = receive ? RecvFile(session_, "RETR " + remote, local, mode, options)
                          : SendFile(session_, "STOR " + remote, local, mode);
    if (r != 2) return Failed(session_.conn.reply_line);
    QueueOutcome o;
    o.bytes = receive ? LocalFacts(local).size : source.size;
    return o;
  }
  QueueOutcome Run(const QueueItem& item) {
    return item.kind == QueueItemKind::kFolder ? Folder(item) : File(item);
  }

  FtpSession& session_;
  ExistsPolicy& policy_;
  char mode_;
};

class OneConnection : public WorkerSource {
 public:
  explicit OneConnection(ControlConnectionWorker& w) : worker_(w) {}
  WorkerOpenResult Open(int) override {
    WorkerOpenResult r;
    r.kind = WorkerOpenResult::Kind::kRefused;
    r.reply = "one connection";
    return r;
  }
  TransferWorker* Shared() override { return &worker_; }

 private:
  ControlConnectionWorker& worker_;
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
  if (req.parallel > 1)
    LogMessage("queue: %d connections asked for; this run uses the logged-on one", req.parallel);
  ExistsPolicy policy(req.exists);
  ControlConnectionWorker worker(session, policy, req.mode);
  OneConnection source(worker);
  QueueScheduler scheduler(queue, source, 1, nullptr);
  worker.scheduler = &scheduler;
  scheduler.Step();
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
