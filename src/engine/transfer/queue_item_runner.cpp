/*
 * Turns one queue item into a QueueOutcome by driving an FTP session and the local disk.
 * RunQueueItem builds a short-lived ItemRun, whose Run hands the item to Folder or File. File
 * first collects facts on source and target, consults the chooser only if the target exists, and
 * starts the transfer once the plan has settled path and offset. Failures leave by two ways:
 * Failed probes the connection with a command, LocalFailure leaves it alone.
 */
#include "engine/transfer/queue_item_runner.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/log/message_log.h"
#include "engine/transfer/local_tree.h"
#include "engine/transfer/transfer_engine.h"
#include "engine/transfer/tree_destination.h"
#include "platform/net/local_file.h"

namespace fs = std::filesystem;

namespace {

// "a/b.txt" gives "a"; a bare name gives an empty string.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Anything there that is not a regular file, such as a folder or a link, counts as existing with
// its size unknown.
FileFacts FactsOf(const plat::FileStatus& st) {
  FileFacts f;
  if (st.kind == plat::FileKind::None) return f;
  f.exists = true;
  if (st.kind == plat::FileKind::Regular) {
    f.size = st.size;
    f.size_known = true;
    f.mtime = st.mtime;
  }
  return f;
}

FileFacts TreeFileFacts(const std::string& root, const std::string& path) {
  return FactsOf(TreeEntryStatus(root, path));
}

FileFacts LocalFileFactsOf(const std::string& path) {
  FileFacts f;
  std::error_code ec;
  // The link itself is examined, so one whose target is gone still counts as existing. Each call
  // here takes `ec`, which keeps a file system error from throwing.
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return f;
  f.exists = true;
  if (fs::is_regular_file(st)) {
    f.size = fs::file_size(path, ec);
    // On an error file_size returns the largest value of its type; this flag tells a real size
    // from that.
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
  const FtpReply size = SendCommandReply(session, "SIZE %s", path.c_str());
  // The text still carries the code: "213 1048576" is read from its fifth character and gives
  // 1048576. The length check keeps that offset inside the string.
  if (size.code != 213 || size.text.size() < 4) return f;
  f.exists = true;
  f.size_known = true;
  f.size = std::strtoull(size.text.c_str() + 4, nullptr, 10);
  return f;
}

class ItemRun {
 public:
  ItemRun(FtpSession& session, const ExistsChooser& choose, char mode, const TransferOptions& base)
      : session_(session), choose_(choose), mode_(mode), base_(base) {}
  QueueOutcome Failed(Result why) {
    QueueOutcome o;
    o.state = QueueItemState::kFailed;
    // Taken before the move below gives `why` away.
    o.reason = why.Message();
    o.result = std::move(why);
    // A server that dropped the connection half way (a reset, a crashed session) is found out
    // here, so the item goes to another connection instead of every later one failing too.
    if (!ControlConnectionLost(session_)) SendCommandReply(session_, "NOOP");
    // Read again here, since the NOOP may be what brought the loss to light.
    o.connection_lost = ControlConnectionLost(session_);
    return o;
  }
  // A failure on this side, which says nothing of the connection.
  static QueueOutcome LocalFailure(Result why) {
    QueueOutcome o;
    o.state = QueueItemState::kFailed;
    o.reason = why.Message();
    o.disk_full = plat::error_is_disk_full(why.error_number());
    o.result = std::move(why);
    return o;
  }
  // Only a 2xx reply counts, such as 257 to MKD or 250 to CWD.
  static bool Done(const FtpReply& reply) { return reply.reply_class == 2; }
  QueueOutcome Folder(const QueueItem& item) {
    if (item.direction == QueueDirection::kReceive && !item.local_root.empty()) {
      // Only the folder's being there matters, so the descriptor is closed at once; each file
      // received into it opens its own way down from the root later.
      const TreeFolder made = OpenTreeFolder(item.local_root, item.local_path, true);
      if (made.fd < 0)
        return LocalFailure(Result::LocalIo(made.error, item.local_path, {}, made.why));
      plat::close_file(made.fd);
      return {};
    }
    if (item.direction == QueueDirection::kReceive) {
      std::error_code ec;
      // Makes missing parents too, and a folder that exists already is no error.
      fs::create_directories(item.local_path, ec);
      return ec ? LocalFailure(Result::LocalIo(ec.value(), item.local_path, {}, ec.message()))
                : QueueOutcome{};
    }
    // This first reply is kept, because it is the one reported if every later attempt fails as
    // well.
    const FtpReply made = SendCommandReply(session_, "MKD %s", item.remote_path.c_str());
    if (Done(made)) return {};
    // A folder that is there already is fine.
    if (Done(SendCommandReply(session_, "CWD %s", item.remote_path.c_str()))) return {};
    // Only an item with no folder item before it gets this; the others rely on their parent item
    // having been done.
    if (item.folder == 0) {
      // The top of the tree may need the folders above it made first, as mkdir -p does.
      const std::string& path = item.remote_path;
      // For "/a/b/c" this tries "/a", then "/a/b"; the full path follows after the loop. Searching
      // from 1 skips the leading slash. Replies to these MKDs are not checked, as the last MKD
      // decides.
      for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (!Done(SendCommandReply(session_, "CWD %s", path.substr(0, at).c_str())))
          SendCommandReply(session_, "MKD %s", path.substr(0, at).c_str());
      if (Done(SendCommandReply(session_, "MKD %s", path.c_str()))) return {};
    }
    return Failed(FromReply(made));
  }
  QueueOutcome File(const QueueItem& item) {
    const bool receive = item.direction == QueueDirection::kReceive;
    std::string local = item.local_path, remote = item.remote_path;
    std::uint64_t restart_at = 0;  // resume: the bytes the target has already
    FileFacts source, target;
    // In a tree, what lies at a local path is looked at from the destination down, as the
    // receive will open it.
    auto local_facts = [&](const std::string& path) {
      return receive && !item.local_root.empty() ? TreeFileFacts(item.local_root, path)
                                                 : LocalFileFactsOf(path);
    };
    if (receive) {
      // The queue item already holds what is known of the remote file, so the server is not asked
      // again.
      source.exists = true;
      source.size = item.size;
      source.size_known = item.size_known;
      target = local_facts(local);
    } else {
      source = LocalFileFactsOf(local);
      target = RemoteFacts(session_, remote);
    }
    if (target.exists) {
      ExistsQuestion q{receive ? remote : local, receive ? local : remote, receive, source, target};
      std::optional<ExistsChoice> choice = choose_(q);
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
      // A plan that neither skips, resumes nor renames falls through with both paths unchanged and
      // the offset at 0.
      if (plan.action == TargetPlan::Action::kResume) restart_at = plan.offset;
      if (plan.action == TargetPlan::Action::kRename) {
        // Looks for a candidate name on the side being written. When sending, each candidate costs
        // a SIZE round trip.
        auto exists = [&](const std::string& name) {
          return receive ? local_facts((fs::path(FolderOf(local)) / name).native()).exists
                         : RemoteFacts(session_, JoinRemotePath(FolderOf(remote), name)).exists;
        };
        const std::string free = FreeTargetName(NameOf(receive ? local : remote), exists);
        if (free.empty()) return Failed(Result::NotStarted("every other name exists"));
        if (receive)
          local = (fs::path(FolderOf(local)) / free).native();
        else
          remote = JoinRemotePath(FolderOf(remote), free);
      }
    }
    const char mode = item.mode != 0 ? item.mode : mode_;
    TransferOptions options = base_;
    // Cleared so that a size in the base options cannot pass for this item's; a send leaves it at
    // 0.
    options.listing_size = 0;
    if (receive) options.listing_size = item.size_known ? item.size : 0;
    // The engine goes on with REST from there (binary only; an ASCII file is sent whole).
    if (restart_at != 0 && mode != 'A') options.restart_at = restart_at;
    if (receive) options.tree_root = item.local_root;
    Result r = receive ? RecvFile(session_, "RETR " + remote, local, mode, options)
                       : SendFile(session_, "STOR " + remote, local, mode, options);
    // The fault lies on this side, so no NOOP is sent, but the connection may have dropped during
    // the same transfer and its state is still reported.
    if (r.kind() == ResultKind::kLocalIo) {
      QueueOutcome o = LocalFailure(std::move(r));
      o.connection_lost = ControlConnectionLost(session_);
      return o;
    }
    if (!r) return Failed(std::move(r));
    QueueOutcome o;
    // Counts the whole file, not just the bytes moved: a 10000-byte file resumed at 4000 gives
    // 10000. A receive measures the file on disk, under its new name if renamed; a send uses the
    // size seen before the transfer.
    o.bytes = receive ? local_facts(local).size : source.size;
    return o;
  }
  QueueOutcome Run(const QueueItem& item) {
    return item.kind == QueueItemKind::kFolder ? Folder(item) : File(item);
  }

  FtpSession& session_;
  // A reference, like the session: both must outlive this object, which holds since it lasts only
  // for one RunQueueItem call.
  const ExistsChooser& choose_;
  char mode_;
  TransferOptions base_;
};

}  // namespace

FileFacts LocalFileFacts(const std::string& path) { return LocalFileFactsOf(path); }

QueueOutcome RunQueueItem(FtpSession& session, const QueueItem& item, const ExistsChooser& choose,
                          char mode, const TransferOptions& base) {
  return ItemRun(session, choose, mode, base).Run(item);
}

QueueOutcome RunQueueItem(FtpSession& session, const QueueItem& item, ExistsPolicy& policy,
                          char mode) {
  // The policy is captured by reference, so whatever Choose records in it stays with the caller
  // for the next item.
  const ExistsChooser choose = [&](const ExistsQuestion& q) { return policy.Choose(q); };
  return RunQueueItem(session, item, choose, mode);
}
