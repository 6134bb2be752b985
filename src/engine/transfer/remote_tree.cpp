#include "engine/transfer/remote_tree.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/server_extensions.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "engine/transfer/local_tree.h"
#include "platform/net/files.h"

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kMaxTreeDepth = 64;  // deeper than any real tree; stops a link loop

// One folder's listing into the session's listing file: MLSD where the server offers it (names
// whole, whatever bytes they hold), else LIST through the host type's rules. A server that
// does not know MLSD gets LIST from then on.
bool ListFolder(FtpSession& session, bool& mlsd) {
  mlsd = UseMachineListings(session);
  if (mlsd) {
    session.conn.aborted = 0;
    if (ListToFile(session, "MLSD") == 2) return true;
    const int code = session.conn.reply_code;
    if (code != 500 && code != 501 && code != 502) return false;
    session.caps.mlsd_refused = 1;
    LogLine("MLSD refused: LIST from now on");
    mlsd = false;
  }
  session.conn.aborted = 0;
  return ListToFile(session, "LIST") == 2;
}

}  // namespace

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
    bool mlsd = false;
    if (!ListFolder(session, mlsd)) {
      fail((mlsd ? "MLSD: " : "LIST: ") + session.conn.reply_line);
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
    for (const ListEntry& d : lists.dirs) {
      if (f.depth + 1 > kMaxTreeDepth) break;
      const std::string remote = JoinRemotePath(f.remote, d.text);
      const std::string local = (fs::path(f.local) / d.text).native();
      folders.push_back({remote, local,
                         queue.AddFolder(QueueDirection::kReceive, local, remote, f.item),
                         f.depth + 1});
    }
    for (const ListEntry& file : lists.files) {
      // LIST names lose the column padding; MLSD names are whole, trailing blanks included.
      const std::string before_tab = file.text.substr(0, file.text.find('\t'));
      const std::string name = mlsd ? before_tab : std::string(TrimRight(before_tab));
      const auto size = static_cast<std::uint64_t>(std::max(file.value, 0L));
      queue.AddFile(QueueDirection::kReceive, (fs::path(f.local) / name).native(),
                    JoinRemotePath(f.remote, name), size, true, mode, f.item);
    }
  }
}
