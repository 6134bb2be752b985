/*
 * Turns a local folder tree into queue items for sending, in two passes. The first walks the
 * folders breadth first through a worklist that grows as it goes, queues the folders it takes and
 * sets the other entries aside; the second checks those entries and queues the plain files. Items
 * carry the id of the folder item they belong under, so a folder can be made before its contents
 * are sent. Canonical paths are compared along the way, which keeps links from sending the walk
 * round in circles.
 */
#include "engine/transfer/local_tree.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder already queued but not yet read. `local` keeps the path as it was reached, links
// included, while `canonical` has the links resolved and serves the loop check.
struct PendingFolder {
  fs::path local;
  std::string remote;
  QueueItemId item;
  std::string canonical;
};

struct Entry {
  std::string name;
  bool is_folder = false;
};

// Compares whole path components: "/a/b" is inside "/a", but "/ab" is not, because the character
// after the prefix must be a slash. "/" needs its own case, since its slash is already part of the
// prefix.
bool Inside(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          (folder == "/" || path[folder.size()] == '/'));
}

// Queues the entry and finishes it at once, so it shows up with its reason but is never left
// waiting to be sent.
void AddNotSent(TransferQueue& q, TreeWalkResult& r, const fs::path& local,
                const std::string& remote, QueueItemId folder, QueueItemState state,
                const std::string& reason) {
  QueueItemId id = q.AddFile(QueueDirection::kSend, local.native(), remote, 0, false, 0, folder);
  QueueOutcome o;
  o.state = state;
  o.reason = reason;
  q.Finish(id, o);
  ++r.not_sent;
}

}  // namespace

std::string JoinRemotePath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

TreeWalkResult AddLocalTree(TransferQueue& queue, const std::string& local_root,
                            const std::string& remote_root, QueueItemId folder) {
  TreeWalkResult r;
  std::error_code ec;
  const std::string root_canonical = fs::canonical(local_root, ec).native();
  // The root item is added before `ec` is looked at, so that an unreadable root still has an item
  // to carry the reason.
  r.root = queue.AddFolder(QueueDirection::kSend, local_root, remote_root, folder);
  ++r.folders;
  if (ec) {
    QueueOutcome o;
    o.state = QueueItemState::kFailed;
    o.reason = "cannot read the folder: " + ec.message();
    queue.Finish(r.root, o);
    ++r.not_sent;
    return r;
  }

  // Breadth first: every folder item is added before the files, so the folders are made first
  // and the files after them can run side by side.
  std::vector<PendingFolder> folders{{fs::path(local_root), remote_root, r.root, root_canonical}};
  // Canonical paths of the folders taken so far, the root included; a second route to one of them
  // is skipped.
  std::set<std::string> taken{root_canonical};
  struct FileItem {
    fs::path local;
    std::string remote;
    QueueItemId folder;
  };
  std::vector<FileItem> files;
  for (std::size_t at = 0; at < folders.size(); ++at) {
    const PendingFolder current = folders[at];  // copied: the vector grows below
    std::vector<Entry> entries;
    fs::directory_iterator it(current.local, ec), end;
    if (ec) {
      QueueOutcome o;
      o.state = QueueItemState::kFailed;
      o.reason = "cannot read the folder: " + ec.message();
      queue.Finish(current.item, o);
      ++r.not_sent;
      continue;
    }
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code sec;
      Entry e;
      e.name = it->path().filename().native();
      // An error here gives false, so the entry lands among the files, where the second pass looks
      // at it again.
      e.is_folder = it->is_directory(sec);  // follows a link
      entries.push_back(std::move(e));
    }
    // Directory order is unspecified; sorting by the bytes of the name makes the queue order
    // repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& e : entries) {
      const fs::path local = current.local / e.name;
      const std::string remote = JoinRemotePath(current.remote, e.name);
      if (e.is_folder) {
        std::error_code cec;
        const std::string canonical = fs::canonical(local, cec).native();
        if (cec) {
          AddNotSent(queue, r, local, remote, current.item, QueueItemState::kFailed,
                     "cannot read the folder: " + cec.message());
          continue;
        }
        // The first test catches a link to the current folder or one above it, even above the
        // root: in /t/a/b a link to /t is refused. The second catches a folder reached by another
        // route; whichever route comes first in the walk wins.
        if (Inside(current.canonical, canonical) || !taken.insert(canonical).second) {
          // A link back to a folder above it, or to one already taken: not followed.
          AddNotSent(queue, r, local, remote, current.item, QueueItemState::kSkipped,
                     "link to a folder already sent, not followed");
          continue;
        }
        QueueItemId id =
            queue.AddFolder(QueueDirection::kSend, local.native(), remote, current.item);
        ++r.folders;
        folders.push_back({local, remote, id, canonical});
        continue;
      }
      files.push_back({local, remote, current.item});
    }
  }
  for (const FileItem& f : files) {
    std::error_code sec;
    const fs::file_status st = fs::status(f.local, sec);  // follows a link to a file
    if (sec || !fs::exists(st)) {
      AddNotSent(queue, r, f.local, f.remote, f.folder, QueueItemState::kFailed,
                 "a link that leads nowhere");
      continue;
    }
    if (!fs::is_regular_file(st)) {
      AddNotSent(queue, r, f.local, f.remote, f.folder, QueueItemState::kSkipped,
                 "not a plain file");
      continue;
    }
    // A file whose size cannot be read is still queued, with size 0 marked as unknown, and adds
    // nothing to the byte total.
    const std::uintmax_t size = fs::file_size(f.local, sec);
    queue.AddFile(QueueDirection::kSend, f.local.native(), f.remote, sec ? 0 : size, !sec, 0,
                  f.folder);
    ++r.files;
    if (!sec) r.bytes += size;
  }
  return r;
}
