// The start of a folder transfer through the queue (the panes' folders): read on the browsing
// connection's thread, so the front end's thread never waits for the server. It gives what the
// queue's workers log on with, the connection's current folder, and for a receive the selected
// folders' trees as queue items (a name that cannot be received is a failed item saying why).
#pragma once

#include <string>
#include <vector>

#include "engine/result.h"
#include "engine/transfer/session_workers.h"
#include "engine/transfer/transfer_queue.h"

class RemoteFileSystem;

struct FolderTransferStart {
  WorkerSetup setup;
  std::string remote_dir;  // the connection's current folder
  TransferQueue trees;     // receiving: the folders' trees, for TransferQueue::Append
};

// `folders`: names in the connection's current folder; `local_dir`: the absolute local folder
// they are received into; `mode` as for AddRemoteTree. The connection's current folder is where
// it was afterwards. Cancelled when its operation was stopped (the trees then are not whole).
Result ReadFolderTransfer(RemoteFileSystem& fs, bool receive,
                          const std::vector<std::string>& folders, const std::string& local_dir,
                          char mode, FolderTransferStart& out);
