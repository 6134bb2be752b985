/*
 * Passes each step of a tree run on to the engine's FTP queue functions, giving them the session
 * of the one connection found at construction.
 */
#include "engine/transfer/tree_on_connection.h"

#include "engine/connection/ftp_connection.h"
#include "engine/connection/remote_file_system.h"
#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/transfer/remote_tree.h"

// The cast gives null for a connection of another protocol. Of the steps below only config() tests
// for that, so possible() must be true before the others are called. The connection is not owned
// and must outlive this object.
TreeOnConnection::TreeOnConnection(RemoteFileSystem& fs)
    : ftp_(dynamic_cast<FtpConnection*>(&fs)) {}

const ConnectionConfig& TreeOnConnection::config() const {
  return ftp_ != nullptr ? ftp_->config() : DefaultConnectionConfig();
}

void TreeOnConnection::ReadRemoteTree(TransferQueue& queue, const std::string& remote_root,
                                      const std::string& local_root, char mode) {
  ftp_->Begin();
  AddRemoteTree(queue, ftp_->session(), remote_root, local_root, mode);
}

QueueOutcome TreeOnConnection::RunItem(const QueueItem& item, const ExistsChooser& choose,
                                       char mode, const TransferOptions& base) {
  return RunQueueItem(ftp_->session(), item, choose, mode, base);
}

// Only sets a flag in the session; the sockets and the queue are not touched here.
void TreeOnConnection::CancelItem() { ftp_->session().conn.aborted = 1; }

bool TreeOnConnection::LogOnAgain() {
  CloseSessionSockets(ftp_->session(), false);
  return Logon(ftp_->session()).ok();
}

std::unique_ptr<BlockSizeRun> TreeOnConnection::KeepBlockSizes() {
  return std::make_unique<BlockSizeRun>(ftp_->session());
}

WorkerSetup TreeOnConnection::Workers() const {
  return WorkerSetupFor(ftp_->session(), ftp_->session().shared_config());
}
