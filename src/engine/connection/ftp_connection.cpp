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
#include "engine/transfer/transfer_engine.h"
#include "platform/net/files.h"
#include "platform/net/stop.h"

namespace {

constexpr int kLostConnectionCode = 421;

bool ValidCode(int code) { return code >= 100 && code <= 599; }

// The reply line carries its own code: a server's answer, not the 421 the engine gives a lost
// connection.
bool LineHasCode(const std::string& line, int code) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%d", code);
  return line.rfind(digits, 0) == 0;
}

}  // namespace

FtpConnection::FtpConnection(ConnectionConfigPtr config, EngineHost* host)
    : session_(host != nullptr ? FtpSession(*host, config) : FtpSession(config)),
      logon_profile_(session_.config().profile) {}

FtpConnection::FtpConnection(FtpSession&& session)
    : session_(std::move(session)), logon_profile_(session_.config().profile) {}

FtpConnection::~FtpConnection() {
  ControlConnection& conn = session_.conn;
  if (conn.data_skt != kNoSocket) conn.data_skt = CloseSocket(conn.data_skt);
  if (conn.listen_skt != kNoSocket) conn.listen_skt = CloseSocket(conn.listen_skt);
  if (conn.ctrl_skt != kNoSocket) {
    // Said, not awaited: a connection going away does not wait for the server.
    if (conn.connected && conn.busy == 0) SendCommandOnly(session_, "QUIT");
    conn.ctrl_skt = CloseSocket(conn.ctrl_skt);
    conn.connected = 0;
  }
  FreeListingCache(session_);
  if (!session_.listing_file.empty()) std::remove(session_.listing_file.c_str());
}

void FtpConnection::Begin() {
  session_.timer_cancelled = false;
  session_.deadline_logged = false;
  if (!settle_) return;
  settle_ = false;
  session_.conn.aborted = 0;
  session_.conn.cancelled = 0;
  if (session_.conn.ctrl_skt == kNoSocket || SettleControlConnection(session_)) return;
  LogFailedMessage("Connection closed by the server");
  CloseSessionSockets(session_, false);
  ClearRemoteCapabilities(session_.caps);
  FreeListingCache(session_);
}

Result SessionFailure(const FtpSession& session) {
  const ControlConnection& conn = session.conn;
  if (plat::stop_requested() || conn.cancelled) return Result::Cancelled();
  if (session.timer_cancelled || session.deadline_logged) return Result::TimedOut();
  if (!session.transfer.local_failure.empty())
    return Result::LocalIo(session.transfer.local_error, {}, session.transfer.local_failure);
  if (ValidCode(conn.reply_code) &&
      (conn.reply_code != kLostConnectionCode || LineHasCode(conn.reply_line, conn.reply_code)))
    return Result::ServerReply(conn.reply_code, conn.reply_line);
  if (conn.ctrl_skt == kNoSocket || !conn.connected) return Result::NotStarted("not connected");
  if (conn.reply_code == kLostConnectionCode)
    return Result::Network("the connection to the server was lost");
  return Result::Network("no reply from the server");
}

Result FtpConnection::Failure() {
  Result failed = SessionFailure(session_);
  if (failed.kind() == ResultKind::kCancelled) settle_ = true;
  return failed;
}

Result FtpConnection::FromClass(int cls, int expected) {
  return cls == expected ? Result::Ok() : Failure();
}

char FtpConnection::ModeFor(const TransferOptions& options) const {
  return options.mode != 0 ? options.mode : session_.config().settings.mode;
}

Result FtpConnection::Open() {
  Begin();
  if (IsOpen()) return Result::Ok();
  session_.conn.aborted = 0;
  session_.conn.cancelled = 0;
  logon_profile_ = session_.config().profile;  // every Open has the configured retries
  const Socket logged_on = LogonWithRetries(session_, logon_profile_);
  session_.retries_left = logon_profile_.retries;
  if (logged_on == kNoSocket) {
    if (plat::stop_requested() || session_.conn.cancelled) return Result::Cancelled();
    if (ValidCode(session_.conn.reply_code))
      return Result::ServerReply(session_.conn.reply_code, session_.conn.reply_line);
    if (session_.timer_cancelled) return Result::TimedOut();
    return Result::Network(NetErrorText(plat::sock_last_error()));
  }
  return Result::Ok();
}

void FtpConnection::Close() {
  Begin();
  if (session_.conn.ctrl_skt != kNoSocket) {
    session_.close_running = true;
    CloseSessionSockets(session_);
    session_.close_running = false;
  }
  session_.conn.connected = 0;
  ClearRemoteCapabilities(session_.caps);
  FreeListingCache(session_);
}

void FtpConnection::Abandon() {
  // No settling first: nothing more is said on this connection.
  settle_ = false;
  CloseSessionSockets(session_, false);
  session_.conn.connected = 0;
  ClearRemoteCapabilities(session_.caps);
  FreeListingCache(session_);
}

bool FtpConnection::IsOpen() const {
  return session_.conn.connected != 0 && session_.conn.ctrl_skt != kNoSocket;
}

Result FtpConnection::ChangeDir(const std::string& dir) {
  Begin();
  return FromClass(ChangeRemoteDir(session_, dir));
}

ResultOf<std::string> FtpConnection::CurrentDir() {
  Begin();
  const FtpReply pwd = PrintRemoteDir(session_);
  if (pwd.reply_class != 2) return {Failure(), {}};
  session_.remote_current_dir = DirectoryFromPwdReply(pwd.text);
  return {Result::Ok(), session_.remote_current_dir};
}

Result ListRemoteFolder(FtpSession& session, RemoteListing& out, bool fresh) {
  out.lists.Clear();
  out.from_cache = false;
  if (session.conn.connected == 0 || session.conn.ctrl_skt == kNoSocket)
    return Result::NotStarted("not connected");
  if (out.again) {
    out.directory = session.remote_current_dir;
    out.raw_file = session.listing_file;
    out.from_cache = true;
  } else {
    session.listing_cache.remote_mask = out.mask;
    const int cached = fresh ? 0 : 1;
    ReadRemoteCurrentDir(session, cached);
    out.directory = session.remote_current_dir;
    if (cached && out.directory != kUndecipherable)
      for (const std::string& dir : CachedDirectories(session))
        out.from_cache = out.from_cache || dir == out.directory;
    const int result = FetchDirListing(session, cached);
    out.raw_file = session.listing_file;
    if (result != 2) {
      out.from_cache = false;
      LogMessage("DoDirList returned %u", static_cast<unsigned>(result));
      return SessionFailure(session);
    }
  }
  const ListingContext ctx = CurrentListingContext(session);
  out.mlsd = ctx.mlsd;
  out.folders_accumulate = ctx.host_type == host::kRsx11m;
  if (!ParseListingFile(out.raw_file, ctx, out.lists)) {
    const int err = errno;
    LogMessage("couldn't open %s for read.", out.raw_file.c_str());
    return Result::LocalIo(err, out.raw_file, "read");
  }
  return Result::Ok();
}

Result FtpConnection::List(RemoteListing& out, bool fresh) {
  Begin();
  Result listed = ListRemoteFolder(session_, out, fresh);
  if (listed.kind() == ResultKind::kCancelled) settle_ = true;
  return listed;
}

Result FtpConnection::Receive(const std::string& remote_name, const std::string& local_path,
                              const TransferOptions& options) {
  Begin();
  const int r = RecvFile(session_, "RETR " + remote_name, local_path, ModeFor(options), options);
  if (r == 2) return Result::Ok();
  Result failed = Failure();
  if (failed.kind() == ResultKind::kLocalIo)
    return Result::LocalIo(failed.error_number(), local_path, failed.reply_text());
  return failed;
}

Result FtpConnection::Send(const std::string& local_path, const std::string& remote_name,
                           const TransferOptions& options) {
  Begin();
  return FromClass(
      SendFile(session_, "STOR " + remote_name, local_path, ModeFor(options), options));
}

Result FtpConnection::Rename(const std::string& from, const std::string& to) {
  Begin();
  // RNTO only once the server said RNFR's name is there and waits for the new one.
  const int first = SendCommandText(session_, "RNFR " + from);
  if (first != 3) return Failure();
  return FromClass(SendCommandText(session_, "RNTO " + to));
}

Result FtpConnection::Delete(const std::string& name) {
  Begin();
  return FromClass(DeleteRemoteFile(session_, name));
}

Result FtpConnection::MakeDir(const std::string& name) {
  Begin();
  return FromClass(MakeRemoteDir(session_, name));
}

Result FtpConnection::RemoveDir(const std::string& name) {
  Begin();
  return FromClass(RemoveRemoteDir(session_, name));
}

Result FtpConnection::RawCommand(const std::string& text) {
  Begin();
  // A typed command goes well when the server took it, or waits for the next one (3xx).
  const int cls = SendQuote(session_, text);
  return cls >= 1 && cls <= 3 ? Result::Ok() : Failure();
}

ResultOf<std::string> FtpConnection::RawListing(const std::string& command) {
  Begin();
  if (session_.listing_file.empty()) {
    session_.listing_file = plat::temp_file_name(kListingPrefix);
    if (session_.listing_file.empty()) return {Result::LocalIo(errno, {}, "create a file for"), {}};
  }
  if (ListToFile(session_, command) != 2) return {Failure(), {}};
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
  status.retries_left = session.retries_left;
  return status;
}

RemoteFsCapabilities FtpConnection::Capabilities() const { return SessionStatus(session_).caps; }

RemoteFsStatus FtpConnection::Status() const { return SessionStatus(session_); }

Result FtpConnection::KeepAlive() {
  Begin();
  if (!IsOpen()) return Result::Ok();
  IdleState state = CheckIdleConnection(session_);
  const int interval = session_.config().settings.keepalive;
  if (state == IdleState::kAlive && interval > 0 &&
      IdleMilliseconds(session_) >= static_cast<std::uint32_t>(interval) * 1000u)
    state = SendKeepAlive(session_);
  if (state == IdleState::kAlive) return Result::Ok();
  LogFailedMessage("Connection closed by the server");
  CloseSessionSockets(session_, false);
  ClearRemoteCapabilities(session_.caps);
  FreeListingCache(session_);
  return Result::Network("Connection closed by the server");
}
