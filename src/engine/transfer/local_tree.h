// A local folder tree as queue items for sending: the folders first (each after the one it is
// in), then the files of each folder. Names stay the file system's bytes. A symbolic link to a
// folder is followed unless it leads back into a folder already taken (a loop, or the same
// folder twice); a link that leads nowhere and anything that is not a file or a folder become
// items that say why they are not sent.
#pragma once

#include <cstddef>
#include <string>

#include "engine/transfer/transfer_queue.h"

struct TreeWalkResult {
  std::size_t folders = 0;
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  std::size_t not_sent = 0;  // broken links, special files, unreadable folders
  QueueItemId root = 0;      // the folder item of the tree's top
};

// "a/b" + "c" = "a/b/c"; an empty folder or "/" is kept as it is.
std::string JoinRemotePath(const std::string& folder, const std::string& name);

// Adds the folder `local_root` and everything in it, to be sent into the remote folder
// `remote_root` (made if missing). `folder` is the item that must be done first (0 = none).
TreeWalkResult AddLocalTree(TransferQueue& queue, const std::string& local_root,
                            const std::string& remote_root, QueueItemId folder = 0);
