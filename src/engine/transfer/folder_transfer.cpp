#include "engine/transfer/folder_transfer.h"

#include <filesystem>

#include "engine/connection/ftp_connection.h"
#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/transfer/local_tree.h"
#include "engine/transfer/received_names_reduce.h"
#include "engine/transfer/remote_tree.h"
#include "platform/net/stop.h"

namespace fs = std::filesystem;

Result ReadFolderTransfer(RemoteFileSystem& fs, bool receive,
                          const std::vector<std::string>& folders, const std::string& local_dir,
                          char mode, FolderTransferStart& out) {
  auto* ftp = dynamic_cast<FtpConnection*>(&fs);
  if (ftp == nullptr) return Result::NotSupported("folder transfers");
  if (!ftp->IsOpen()) return Result::NotStarted("not connected");
  ftp->Begin();
  FtpSession& session = ftp->session();
  out.setup = WorkerSetupFor(session, session.shared_config());
  out.remote_dir = session.remote_current_dir;
  if (receive) {
    // A name from the server becomes a local one as in a tree, or a failed item that says why.
    const bool short_names = session.config().settings.shortnames == 1;
    for (const std::string& f : folders) {
      const std::string remote = JoinRemotePath(out.remote_dir, f);
      if (const TreeEntryPath local = TreeEntryLocalPath(local_dir, f, true, short_names);
          local.ok()) {
        AddRemoteTree(out.trees, session, remote, local.path, mode);
      } else {
        out.trees.AddFailed(QueueItemKind::kFolder, QueueDirection::kReceive, {}, remote,
                            local.refusal);
      }
    }
    // The trees were read through the browsing session: it goes back to where the pane is.
    static_cast<void>(SendCommandReply(session, "CWD %s", out.remote_dir.c_str()));
  } else {
    // The local trees are walked here too: a large one keeps no window waiting.
    for (const std::string& f : folders)
      AddLocalTree(out.trees, (fs::path(local_dir) / f).native(),
                   JoinRemotePath(out.remote_dir, f));
  }
  return ftp->Done(plat::stop_requested() ? Result::Cancelled() : Result::Ok());
}
