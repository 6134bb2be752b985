#include "engine/transfer/remote_tree.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/server_extensions.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "engine/settings/settings.h"
#include "engine/transfer/local_tree.h"
#include "engine/transfer/received_names.h"
#include "platform/net/files.h"

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kMaxTreeDepth = 64;  // deeper than any real tree; stops a link loop

// One folder's listing into the session's listing file: MLSD where the server offers it (names
// whole, whatever bytes they hold), else LIST through the host type's rules. A server that
// does not know MLSD gets LIST from then on.
Result ListFolder(FtpSession& session, bool& mlsd) {
  mlsd = UseMachineListings(session);
  if (mlsd) {
    session.conn.aborted = 0;
    Result listed = ListToFile(session, "MLSD");
    if (listed) return listed;
    const int code = listed.kind() == ResultKind::kServerReply ? listed.reply_code() : 0;
    if (code != 500 && code != 501 && code != 502) return listed;
    session.caps.mlsd_refused = 1;
    LogLine("MLSD refused: LIST from now on");
    mlsd = false;
  }
  session.conn.aborted = 0;
  return ListToFile(session, "LIST");
}

}  // namespace

namespace {

// One listed entry of a folder and the local path it would be received as.
struct Claim {
  std::string name;  // as listed (the remote side keeps the server's bytes)
  bool folder = false;
  std::uint64_t size = 0;
  TreeEntryPath local;
};

// Decides which entries of one folder get their local path: a name that the reduction left as
// the server gave it comes first, one it changed only while the local name is still free, so
// that two entries never meet in one file (or a file in a folder's place).
std::vector<std::string> Refusals(const std::vector<Claim>& claims, const std::string& root) {
  std::vector<std::string> refusal(claims.size());
  std::set<std::string> taken;
  for (const bool exact : {true, false})
    for (std::size_t i = 0; i < claims.size(); ++i) {
      const TreeEntryPath& l = claims[i].local;
      if (!l.ok()) {
        if (exact) refusal[i] = l.refusal;
      } else if (l.altered == exact) {
        continue;
      } else if (!LiesUnderFolder(root, l.path)) {
        refusal[i] = "refused: outside the destination";
      } else if (!taken.insert(l.name).second) {
        refusal[i] = "refused: another entry of the folder is received as " + l.name;
      }
    }
  return refusal;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// The remote tree under `remote_root` as queue items for receiving into `local_root`: LIST in
// each folder, read with the host type's rules; links are listed as files, so a link to a
// folder above is never walked into. Every listed name becomes a local name as a single
// receive's does, or a failed item that says why.
void AddRemoteTree(TransferQueue& queue, FtpSession& session, const std::string& remote_root,
                   const std::string& local_root, char mode) {
  struct Folder {
    std::string remote, local;
    QueueItemId item;
    std::size_t depth;
  };
  const std::string root = WithoutTrailingSlashes(local_root);
  const bool short_names = session.config().settings.shortnames == 1;
  auto in_tree = [&](QueueItemId id) {
    queue.Find(id)->local_root = root;
    return id;
  };
  std::vector<Folder> folders{
      {remote_root, root, in_tree(queue.AddFolder(QueueDirection::kReceive, root, remote_root)),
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
    bool mlsd = false;
    if (const Result listed = ListFolder(session, mlsd); !listed) {
      fail((mlsd ? "MLSD: " : "LIST: ") + listed.Message());
      continue;
    }
    ListingContext ctx = CurrentListingContext(session);
    ctx.mlsd = mlsd;
    ctx.vlink = false;
    ctx.longdir = false;
    ctx.remote_dir = {};
    RemoteLists lists;
    if (!ParseListingFile(session.listing_file, ctx, lists)) {
      fail("listing not readable");
      continue;
    }
    std::vector<Claim> claims;
    for (const ListEntry& d : lists.dirs) {
      Claim c;
      c.name = d.text;
      c.folder = true;
      c.local = TreeEntryLocalPath(f.local, c.name, true, short_names);
      claims.push_back(std::move(c));
    }
    for (const ListEntry& file : lists.files) {
      // LIST names lose the column padding; MLSD names are whole, trailing blanks included.
      const std::string before_tab = file.text.substr(0, file.text.find('\t'));
      Claim c;
      c.name = mlsd ? before_tab : std::string(TrimRight(before_tab));
      NormaliseRemoteName(session, c.name);
      c.size = static_cast<std::uint64_t>(std::max(file.value, 0L));
      c.local = TreeEntryLocalPath(f.local, c.name, false, short_names);
      claims.push_back(std::move(c));
    }
    const std::vector<std::string> refusal = Refusals(claims, root);
    for (std::size_t i = 0; i < claims.size(); ++i) {
      const Claim& c = claims[i];
      const std::string remote = JoinRemotePath(f.remote, c.name);
      const QueueItemKind kind = c.folder ? QueueItemKind::kFolder : QueueItemKind::kFile;
      if (!refusal[i].empty()) {
        queue.AddFailed(kind, QueueDirection::kReceive, c.local.path, remote, refusal[i], f.item);
      } else if (c.folder && f.depth + 1 > kMaxTreeDepth) {
        // Not walked, and said so: a tree cut short is not a tree received.
        queue.AddFailed(kind, QueueDirection::kReceive, c.local.path, remote, "too deep", f.item);
      } else if (c.folder) {
        folders.push_back(
            {remote, c.local.path,
             in_tree(queue.AddFolder(QueueDirection::kReceive, c.local.path, remote, f.item)),
             f.depth + 1});
      } else {
        in_tree(queue.AddFile(QueueDirection::kReceive, c.local.path, remote, c.size, true, mode,
                              f.item));
      }
    }
  }
}
