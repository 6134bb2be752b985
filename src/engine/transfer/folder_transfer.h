// The start of a folder transfer through the queue (the panes' folders): read on the browsing
// connection's thread, so the front end's thread never waits for the server (nor for a large
// local folder). It gives what the queue's workers log on with, the connection's current folder,
// and the selected folders' trees as queue items: the remote ones for a receive (a name that
// cannot be received is a failed item saying why), the local ones for a send.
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
  TransferQueue trees;     // the folders' trees, for TransferQueue::Append
};

// `folders`: names in the connection's current folder (receiving) or in the absolute local folder
// `local_dir` (sending), which a receive puts them in; `mode` as for AddRemoteTree. The
// connection's current folder is where it was afterwards. Cancelled when its operation was stopped
// (the trees then are not whole).
Result ReadFolderTransfer(RemoteFileSystem& fs, bool receive,
                          const std::vector<std::string>& folders, const std::string& local_dir,
                          char mode, FolderTransferStart& out);
