/*
 * Carries out the remote file calls on one FTP session by handing them to the engine's functions.
 * Calls that act on the server are framed: Begin() settles the control connection if the previous
 * call was cancelled, the engine function does the work, and Done() turns a failure under a stop
 * into a cancelled result and sets settle_ for the next Begin(). A connection found dead goes
 * through Lost(), which logs it and closes the sockets. The listing and status functions take a
 * bare session, so they also serve one that has no FtpConnection around it.
 */
#include "engine/connection/ftp_connection.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/keep_alive.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "engine/transfer/received_names.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/files.h"
#include "platform/net/stop.h"

FtpConnection::FtpConnection(ConnectionConfigPtr config, EngineHost* host)
    : session_(host != nullptr ? FtpSession(*host, config) : FtpSession(config)) {}

FtpConnection::FtpConnection(FtpSession&& session) : session_(std::move(session)) {}

// Does not go through Disconnect(true), which would read the answer to QUIT. QUIT is also left out
// while the control connection is busy, when a command is still under way.
FtpConnection::~FtpConnection() {
  ControlConnection& conn = session_.conn;
  if (conn.data_skt != kNoSocket) conn.data_skt = CloseSocket(conn.data_skt);
  if (conn.listen_skt != kNoSocket) conn.listen_skt = CloseSocket(conn.listen_skt);
  if (conn.ctrl_skt != kNoSocket) {
    // Said, not awaited: a connection going away does not wait for the server.
    if (conn.connected && conn.busy == 0) static_cast<void>(SendCommandOnly(session_, "QUIT"));
    conn.ctrl_skt = CloseSocket(conn.ctrl_skt);
    conn.connected = 0;
  }
  FreeListingCache(session_);
  if (!session_.listing_file.empty()) std::remove(session_.listing_file.c_str());
}

// The timer and deadline flags are cleared on every call, the abort and cancel marks only after a
// cancelled one. settle_ drops before the attempt, so a failed one is not repeated: Lost() closes
// the sockets and the caller's own work then meets a closed session.
void FtpConnection::Begin() {
  session_.timer_cancelled = false;
  session_.deadline_logged = false;
  if (!settle_) return;
  settle_ = false;
  session_.conn.aborted = 0;
  session_.conn.cancelled = 0;
  if (session_.conn.ctrl_skt == kNoSocket || SettleControlConnection(session_)) return;
  Lost();
}

// Capabilities and cached listings go with the sockets, so a later Open() does not rely on what an
// earlier logon learned.
void FtpConnection::Disconnect(bool quit) {
  CloseSessionSockets(session_, quit);
  session_.conn.connected = 0;
  ClearRemoteCapabilities(session_.caps);
  FreeListingCache(session_);
}

void FtpConnection::Lost() {
  LogFailedMessage("Connection closed by the server");
  Disconnect(false);
}

// Only failures are rewritten: a transfer that completed just as the stop came stays a success. A
// result that arrives already cancelled sets settle_ too.
Result FtpConnection::Done(Result result) {
  if (!result.ok() && (plat::stop_requested() || session_.conn.cancelled))
    result = Result::Cancelled();
  if (result.kind() == ResultKind::kCancelled) settle_ = true;
  return result;
}

// A mode of 0 means none was given: 'A' stays 'A', 0 becomes the configured mode.
char FtpConnection::ModeFor(const TransferOptions& options) const {
  return options.mode != 0 ? options.mode : session_.config().settings.mode;
}

Result FtpConnection::Open() {
  Begin();
  // Begin() may have just lost the connection while settling; this is then false and a new logon
  // follows.
  if (IsOpen()) return Result::Ok();
  session_.conn.aborted = 0;
  session_.conn.cancelled = 0;
  return Done(LogonWithRetries(session_));  // every Open has the configured retries
}

void FtpConnection::Close() {
  Begin();
  // Read after Begin(), which may have closed the socket: QUIT is then left out.
  const bool open = session_.conn.ctrl_skt != kNoSocket;
  session_.close_running = open;
  Disconnect(open);  // QUIT and its answer
  session_.close_running = false;
}

void FtpConnection::Abandon() {
  // No settling first: nothing more is said on this connection.
  settle_ = false;
  Disconnect(false);
}

bool FtpConnection::IsOpen() const {
  return session_.conn.connected != 0 && session_.conn.ctrl_skt != kNoSocket;
}

void FtpConnection::Interrupt() { CancelCurrentOperation(session_); }

Result FtpConnection::ChangeDir(const std::string& dir) {
  Begin();
  return Done(ChangeRemoteDir(session_, dir));
}

Result FtpConnection::EnterFolder(const std::string& path) {
  Begin();
  // A plain CWD with the path as given, as the probe has always been; a Bull CP6 host is never
  // asked, and every path there is taken for a file.
  if (HostTypeInForce(session_) == host::kBullCp6) return Result::NotSupported("CWD to probe");
  return Done(FromReply(SendCommandReply(session_, "CWD %s", path.c_str())));
}

ResultOf<std::string> FtpConnection::CurrentDir() {
  Begin();
  ResultOf<std::string> pwd = PrintRemoteDir(session_);
  if (!pwd.ok()) return {Done(std::move(pwd.result)), {}};
  // Set here only on success; a refused PWD does not replace the last known folder.
  session_.remote_current_dir = pwd.value;
  return pwd;
}

// Works in three steps: find the current folder, get its listing into a file, parse that file into
// out.lists. With out.again the first two give way to the folder and file the session still holds,
// though a logged-on connection is required all the same. The lists are emptied first, so a
// failure leaves no names of an earlier folder in them.
Result ListRemoteFolder(FtpSession& session, RemoteListing& out, bool fresh) {
  out.lists.Clear();
  out.from_cache = false;
  if (session.conn.connected == 0 || session.conn.ctrl_skt == kNoSocket)
    return Result::NotStarted("not connected");
  out.folders_accumulate = HostTypeInForce(session) == host::kRsx11m;
  if (out.discard_pending) FlushControlConnection(session);
  if (out.again) {
    out.directory = session.remote_current_dir;
    out.raw_file = session.listing_file;
    out.from_cache = true;
  } else {
    session.listing_cache.remote_mask = out.mask;
    const int cached = fresh ? 0 : 1;
    ReadRemoteCurrentDir(session, cached);
    out.directory = session.remote_current_dir;
    // Looked up before the fetch, which may itself add the folder to the cache. An undecipherable
    // name is never matched.
    if (cached && out.directory != kUndecipherable)
      for (const std::string& dir : CachedDirectories(session))
        out.from_cache = out.from_cache || dir == out.directory;
    Result result = FetchDirListing(session, cached);
    out.raw_file = session.listing_file;
    if (!result) {
      out.from_cache = false;
      // The class of the server's refusal; 0 when no valid reply came (or this side failed).
      const int reply_class =
          result.kind() == ResultKind::kServerReply ? result.reply_code() / 100 : 0;
      // A refusal with reply 550 is logged as 5, a failure of any other kind as 0.
      LogMessage("DoDirList returned %u", static_cast<unsigned>(reply_class));
      return result;
    }
  }
  const ListingContext ctx = CurrentListingContext(session);
  out.mlsd = ctx.mlsd;
  out.folders_accumulate = ctx.host_type == host::kRsx11m;
  if (!ParseListingFile(out.raw_file, ctx, out.lists)) {
    // Saved at once, before the logging can change errno.
    const int err = errno;
    LogMessage("couldn't open %s for read.", out.raw_file.c_str());
    return Result::LocalIo(err, out.raw_file, "read");
  }
  return Result::Ok();
}

Result FtpConnection::List(RemoteListing& out, bool fresh) {
  Begin();
  return Done(ListRemoteFolder(session_, out, fresh));
}

Result FtpConnection::Receive(const std::string& remote_name, const std::string& local_path,
                              const TransferOptions& options) {
  Begin();
  return Done(RecvFile(session_, "RETR " + remote_name, local_path, ModeFor(options), options));
}

Result FtpConnection::Send(const std::string& local_path, const std::string& remote_name,
                           const TransferOptions& options) {
  Begin();
  return Done(SendFile(session_, "STOR " + remote_name, local_path, ModeFor(options), options));
}

Result FtpConnection::Rename(const std::string& from, const std::string& to) {
  Begin();
  return Done(RenameRemoteFile(session_, from, to));
}

Result FtpConnection::Delete(const std::string& name) {
  Begin();
  return Done(DeleteRemoteFile(session_, name));
}

Result FtpConnection::MakeDir(const std::string& name) {
  Begin();
  return Done(MakeRemoteDir(session_, name));
}

Result FtpConnection::RemoveDir(const std::string& name) {
  Begin();
  return Done(RemoveRemoteDir(session_, name));
}

Result FtpConnection::RawCommand(const std::string& text) {
  Begin();
  // A typed command goes well when the server took it, or waits for the next one (3xx).
  return Done(SendQuote(session_, text));
}

// The listing file is created on first need and its name kept in the session, so later listings
// can use it and the destructor deletes it. The caller gets the path, not a copy.
ResultOf<std::string> FtpConnection::RawListing(const std::string& command) {
  Begin();
  if (session_.listing_file.empty()) {
    session_.listing_file = plat::temp_file_name(kListingPrefix);
    if (session_.listing_file.empty()) return {Result::LocalIo(errno, {}, "create a file for"), {}};
  }
  if (Result listed = ListToFile(session_, command); !listed) return {Done(std::move(listed)), {}};
  return {Result::Ok(), session_.listing_file};
}

RemoteFsStatus SessionStatus(const FtpSession& session) {
  RemoteFsStatus status;
  status.open = session.conn.connected != 0 && session.conn.ctrl_skt != kNoSocket;
  status.caps.make_dir = session.caps.can_mkd != 0;
  status.caps.remove_dir = session.caps.can_rmd != 0;
  status.caps.rename = session.caps.can_rename != 0;
  status.caps.remove = session.caps.can_delete != 0;
  status.caps.raw_commands = true;
  status.caps.protocol = session.tls_control ? "FTPS" : "FTP";
  status.current_dir = session.remote_current_dir;
  status.listed_dirs = CachedDirectories(session);
  status.listing_file = session.listing_file;
  status.transfer_type = session.transfer.server_type;
  return status;
}

RemoteFsCapabilities FtpConnection::Capabilities() const { return SessionStatus(session_).caps; }

RemoteFsStatus FtpConnection::Status() const { return SessionStatus(session_); }

std::string FtpConnection::NameOnServer(const std::string& listed) const {
  std::string name = listed;
  NormaliseRemoteName(session_, name);
  return name;
}

std::string FtpConnection::LocalNameFor(const std::string& name, const std::string& folder) const {
  return recvuniq(session_, name, folder);
}

void FtpConnection::BeginTransferRun() {
  // Only the step from 0 to 1 makes the block size run, and only the step from 1 back to 0 drops
  // it. With two nested runs the count goes 1, 2, 1, 0 and the sizes last throughout.
  if (transfer_runs_++ == 0) block_sizes_.emplace(session_);
}

void FtpConnection::EndTransferRun() {
  // The test for a positive count makes an End without a Begin do nothing.
  if (transfer_runs_ > 0 && --transfer_runs_ == 0) block_sizes_.reset();
}

Result FtpConnection::KeepAlive() {
  Begin();
  if (!IsOpen()) return Result::Ok();
  IdleState state = CheckIdleConnection(session_);
  // In seconds: 30 sends a NOOP once the connection has been idle for 30000 ms. At 0 or below none
  // is sent, but the check for a closed connection above still runs.
  const int interval = session_.config().settings.keepalive;
  if (state == IdleState::kAlive && interval > 0 &&
      IdleMilliseconds(session_) >= static_cast<std::uint32_t>(interval) * 1000u)
    state = SendKeepAlive(session_);
  if (state == IdleState::kAlive) return Result::Ok();
  Lost();
  return Result::Network("Connection closed by the server");
}
