// FTP behind the seam: one FtpSession, logged on with the configuration the connection was made
// with. Each call is the engine's FTP behaviour as it stands (logon with its retries and firewall
// steps, the HELP probe, CWD with the VMS form and the account prompt, MKD/XMKD, RNFR and RNTO,
// DELE, RMD, typed commands, MLSD or LIST into the listing cache, RETR and STOR with resume and
// the safe receive), its outcome given back as a Result.
//
// A call cut short by a stop of the calling thread's token is Result::Cancelled(); the server may
// still owe replies then, so the next call first settles the control connection (NOOP, and what
// comes before its reply is dropped).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/connection/remote_file_system.h"
#include "engine/ftp/ftp_session.h"
#include "engine/session/connection_config.h"

// The current remote folder listed on `session` (PWD, the listing cache or LIST, the parser), as
// FtpConnection::List does it; for a session that is not behind a connection.
Result ListRemoteFolder(FtpSession& session, RemoteListing& out, bool fresh);
// What `session` knows without asking the server (FtpConnection::Status).
RemoteFsStatus SessionStatus(const FtpSession& session);

class FtpConnection : public RemoteFileSystem {
 public:
  // `host`: what the session answers through; nullptr takes the calling thread's
  // (ProgramHost(): on a connection's thread, its ThreadedHost).
  explicit FtpConnection(ConnectionConfigPtr config, EngineHost* host = nullptr);
  // Takes over a session logged on elsewhere, with its sockets, capabilities and listing cache.
  explicit FtpConnection(FtpSession&& session);
  // Sockets closed (QUIT sent, its answer not awaited), the listing files deleted.
  ~FtpConnection() override;
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  Result Open() override;
  void Close() override;
  void Abandon() override;
  bool IsOpen() const override;
  void Interrupt() override;
  Result ChangeDir(const std::string& dir) override;
  Result EnterFolder(const std::string& path) override;
  ResultOf<std::string> CurrentDir() override;
  Result List(RemoteListing& out, bool fresh) override;
  Result Receive(const std::string& remote_name, const std::string& local_path,
                 const TransferOptions& options) override;
  Result Send(const std::string& local_path, const std::string& remote_name,
              const TransferOptions& options) override;
  Result Rename(const std::string& from, const std::string& to) override;
  Result Delete(const std::string& name) override;
  Result MakeDir(const std::string& name) override;
  Result RemoveDir(const std::string& name) override;
  Result RawCommand(const std::string& text) override;
  ResultOf<std::string> RawListing(const std::string& command) override;
  RemoteFsCapabilities Capabilities() const override;
  RemoteFsStatus Status() const override;
  std::string NameOnServer(const std::string& listed) const override;
  std::string LocalNameFor(const std::string& name, const std::string& folder) const override;
  void BeginTransferRun() override;
  void EndTransferRun() override;
  Result KeepAlive() override;

  // The FTP session itself, for engine calls beyond the seam (a tree read, a queue item), on
  // the connection's thread. Such a call is framed as the seam's own are: Begin() before it,
  // Done() with what it came to after it.
  FtpSession& session() { return session_; }
  const ConnectionConfig& config() const { return session_.config(); }

  // Every call starts here: the control connection settled after a cancelled call.
  void Begin();
  // What a call came to, as the engine said; a call the user stopped is cancelled, and leaves
  // the control connection to be settled at the next call.
  Result Done(Result result);

 private:
  char ModeFor(const TransferOptions& options) const;
  // What the connection knew of the server goes: the sockets (`quit`: QUIT said and its answer
  // read first), the capabilities, the listing cache.
  void Disconnect(bool quit);
  // The server was found gone: the log says so, and nothing more is said to it.
  void Lost();

  FtpSession session_;
  bool settle_ = false;                      // the last call was cancelled
  std::optional<BlockSizeRun> block_sizes_;  // while a run of transfers lasts
  int transfer_runs_ = 0;
};
