// A tree run's steps on a logged-on connection, for a caller that holds only the protocol seam
// (the command line's -r). The tree's reading, its queue items and the queue's extra connections
// are the engine's FTP queue (remote_tree.h, queue_item_runner.h, session_workers.h): over FTP
// they work on the session behind the connection, on the connection's thread; a connection of
// another protocol has no tree run (possible() is false).
#pragma once

#include <memory>
#include <string>

#include "engine/session/connection_config.h"
#include "engine/transfer/queue_item_runner.h"
#include "engine/transfer/session_workers.h"
#include "engine/transfer/transfer_engine.h"
#include "engine/transfer/transfer_queue.h"

class FtpConnection;
class RemoteFileSystem;

class TreeOnConnection {
 public:
  explicit TreeOnConnection(RemoteFileSystem& fs);
  bool possible() const { return ftp_ != nullptr; }
  // What the connection was opened with.
  const ConnectionConfig& config() const;

  // The remote tree at `remote_root` as queue items into `local_root` (AddRemoteTree).
  void ReadRemoteTree(TransferQueue& queue, const std::string& remote_root,
                      const std::string& local_root, char mode);
  // One item run to its end on the connection (RunQueueItem).
  QueueOutcome RunItem(const QueueItem& item, const ExistsChooser& choose, char mode,
                       const TransferOptions& base);
  // Nothing more of the item under way (the scheduler's Cancel, on this thread between items).
  void CancelItem();
  // After a lost connection: the sockets closed and one logon again; whether it went through.
  bool LogOnAgain();
  // The block sizes read once for the whole run, for as long as the result lives.
  std::unique_ptr<BlockSizeRun> KeepBlockSizes();
  // What the queue's extra connections log on with (this connection's configuration, the
  // password typed at its logon, the host type it recognised, the run's block sizes).
  WorkerSetup Workers() const;

 private:
  FtpConnection* ftp_;
};
