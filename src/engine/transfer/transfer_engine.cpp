#include "engine/transfer/transfer_engine.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/ftps.h"
#include "engine/ftp/server_extensions.h"
#include "engine/host.h"
#include "engine/listing/host_type_numbers.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/settings/config_store.h"
#include "engine/settings/settings.h"
#include "engine/transfer/data_connection.h"
#include "engine/transfer/extension_list.h"
#include "engine/transfer/receive_target.h"
#include "engine/transfer/resume.h"
#include "engine/transfer/text_conversion.h"
#include "engine/transfer/transfer_rate.h"
#include "engine/transfer/tree_destination.h"
#include "platform/net/clock.h"
#include "platform/net/ini.h"
#include "platform/net/local_file.h"
#include "platform/net/stop.h"
#include "platform/net/tls.h"

namespace {

constexpr int kReplyFileUnavailable = 550;
constexpr int kReplySyntaxError = 500;
constexpr std::size_t kVerbIndex = 3;  // the fourth character: STO[R] / STO[U]
// ABOR as RFC 959 sends it: the Telnet "interrupt process" and "synch" (IAC IP, then IAC DM with
// the IAC marked urgent) before the command, which goes in the stream. Only that IAC is urgent,
// so a server that does not read urgent data inline loses an IAC, never a byte of the command
// (sent whole as urgent data, "ABOR\r\n" would lose its line end there: pure-ftpd then answers
// 500 and the replies fall out of step).
const char kTelnetInterrupt[] = {'\xFF', '\xF4', '\xFF'};  // IAC IP IAC
const char kSynchAndAbor[] =
    "\xF2"
    "ABOR\r\n";                       // DM, the command
const char kAborLine[] = "ABOR\r\n";  // on TLS, which has no urgent data
constexpr int kAborReplySliceMs = 10;
// How long the reply to ABOR may trail the transfer's reply before a NOOP settles the channel.
constexpr std::uint32_t kAborReplyGraceMs = 1000;
constexpr int kAborDoneCode = 225;     // no transfer in progress
constexpr int kClosingDataCode = 226;  // closing the data connection

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The progress dialog, or the main window's counters: "HASH" and what the caller asked for.
bool ProgressDialog(const FtpSession& session, const TransferOptions& options) {
  return session.config().settings.hash != 0 && options.progress_dialog;
}

void ErrorCue(FtpSession& session, const TransferOptions& options) {
  if (session.config().settings.bell && options.cues) session.host().PlayCue(kCueError);
}

// The buffers are sized once for the block in use; a transfer never allocates per block.
char* TransferBuffer(TransferState& transfer, std::size_t block, bool for_send_conversion) {
  if (transfer.buffer.size() < block) transfer.buffer.resize(block);
  if (for_send_conversion && transfer.convert_buffer.size() < 2 * block)
    transfer.convert_buffer.resize(2 * block);
  return transfer.buffer.data();
}

void ApplyAutoMode(FtpSession& session, const TransferOptions& options, std::string_view name,
                   char& mode) {
  if (!session.config().settings.amode || !options.auto_mode) return;
  mode = IsAsciiName(session.config().settings.ext_path, name) ? 'A' : 'I';
  session.host().ShowTransferMode(mode);  // the front end keeps it; a queue worker's shows none
}

void SendTypeIfChanged(FtpSession& session, char mode) {
  if (mode == session.transfer.server_type) return;
  if (mode == 'L') {
    SendCommandReply(session, "TYPE L 8");
  } else {
    SendCommandReply(session, "TYPE %c", mode);
  }
  session.transfer.server_type = mode;
}

bool IsAscii(const FtpSession& session) { return session.transfer.server_type == 'A'; }

// True when a reply is there to read within `ms`; false after that, or on Cancel.
bool ReplyArrives(FtpSession& session, std::uint32_t ms) {
  const std::uint32_t start = plat::tick_ms();
  // After a stop the operation's grace bounds this wait too.
  while (plat::tick_ms() - start < ms && !session.conn.aborted && plat::stop_grace_ms_left() != 0) {
    if (session.conn.has_pending || plat::sock_readable(session.conn.ctrl_skt, kAborReplySliceMs))
      return true;
  }
  return false;
}

// The completion reply. After an ABOR, RFC 959 has the server answer twice (426 for the
// transfer, then 226 or 225 for the ABOR), the second at once, often in the same packet; some
// servers (pure-ftpd, when ABOR caught the transfer) give only the first. Without a second reply
// within a moment a NOOP settles it: a 225 or 226 before the NOOP's reply is the ABOR's. Either
// way the next command reads its own reply, and the transfer's reply is the one returned (and
// left in reply_code and reply_line).
FtpReply ReadCompletion(FtpSession& session) {
  const FtpReply reply = ReadWholeReply(session);
  if (!session.transfer.abor_sent) return reply;
  session.transfer.abor_sent = false;
  if (reply.reply_class == 0) return reply;
  ControlConnection& conn = session.conn;
  const std::int16_t code = conn.reply_code;
  const std::string line = conn.reply_line;
  ReplyDeadline deadline(session);
  if (ReplyArrives(session, kAborReplyGraceMs)) {
    ReadWholeReply(session);
  } else if (!conn.aborted && SendCommandOnly(session, "NOOP").ok()) {
    for (;;) {
      const int late = ReadWholeReply(session).code;
      if (late != kAborDoneCode && late != kClosingDataCode) break;
    }
  }
  conn.reply_code = code;
  conn.reply_line = line;
  return reply;
}

// The transfer command was answered with 1xx, but its data connection was never accepted (the
// wait timed out, the connection came from another host, the user cancelled): the server still
// owes the transfer's final reply (425, 426, 226), which the next command would read as its own.
// It is read here, within the time-out (the listener is closed, so a server still connecting
// fails at once and says so).
void ReadUnacceptedTransferReply(FtpSession& session) {
  ReplyDeadline deadline(session);
  LogMessage("[%u] looking for completion line", static_cast<unsigned>(session.conn.ctrl_skt));
  while (ReadWholeReply(session).reply_class == 1) {
  }
}

// A receive or send loop that stopped on a failed socket call: a cancel or the time-out, TLS on
// the data connection, or the network.
Result DataFailure(const FtpSession& session, plat::Socket data, plat::NetError error) {
  if (error != plat::NetError::kCancelled && error != plat::NetError::kTimedOut &&
      plat::tls_active(data))
    return Result::Tls("data connection: " + plat::tls_last_error());
  return NetFailure(session, error, "the data connection");
}

// How a receive loop ended.
struct ReceiveOutcome {
  bool ran = false;             // data moved, or at least the connection closed without an error
  bool ended_normally = false;  // the server closed the data connection; nothing failed here
  bool aborted = false;         // by Cancel, the time-out or a local write error
  bool over_limit = false;      // stopped: more bytes came than the file may hold
  std::uint64_t total = 0;      // network bytes
  std::uint32_t start = 0, end = 0;
  Result why;  // what stopped it before the server's end: the disk, the network, a cancel
};

// The receive loop over an open target. The summary is left to the caller, which knows the
// completion reply. The file is not taken past `limit` bytes: the transfer is aborted there.
ReceiveOutcome ReceiveLoop(FtpSession& session, plat::Socket data, ReceiveTarget& target,
                           const std::string& path, const TransferOptions& options,
                           std::uint64_t limit = UINT64_MAX) {
  ReceiveOutcome out;
  ControlConnection& conn = session.conn;
  if (data == kNoSocket || !conn.connected) {
    out.why = Result::NotStarted("not connected");
    return out;
  }
  std::optional<BusyScope> busy(std::in_place, conn);
  session.transfer.direction = kDirReceiving;
  StopBlockingCallTimer(session);
  conn.aborted = 0;
  session.timer_cancelled = false;
  conn.data_skt = data;
  out.why = StartDataTls(session, data);
  if (!out.why) {
    conn.data_skt = kNoSocket;
    ErrorCue(session, options);
    return out;
  }
  EngineHost& host = session.host();
  host.OpenProgress(kProgressReceiving, session.transfer.status, ProgressDialog(session, options));
  const std::size_t block = ReceiveBlockSize(session);
  char* buf = TransferBuffer(session.transfer, block, false);
  const bool ascii = IsAscii(session);
  CrLfToLf crlf;
  out.start = plat::tick_ms();
  bool write_failed = false;
  int n = 0;
  plat::NetError recv_error = plat::NetError::kNone;
  while (!conn.aborted) {
    // Wait ourselves so the session's time-out also ends a silent data connection.
    if (!WaitReadable(session, data, session.config().profile.timeout)) {
      n = -1;
      recv_error = plat::NetError::kCancelled;
      out.why = AbortedResult(session);
      // Stopped by the connection's Cancel: ABOR ends the transfer on the server at once, so its
      // replies come while the operation still ends in order.
      if (plat::stop_requested()) SendAbortUrgently(session);
      break;
    }
    n = plat::sock_recv(data, buf, static_cast<int>(block));
    if (n <= 0) {
      if (n < 0) {
        recv_error = plat::sock_last_error();
        out.why = DataFailure(session, data, recv_error);
      }
      // Why TLS failed (a stream cut without close_notify is a failed transfer).
      if (n < 0 && plat::tls_active(data)) LogFailedMessage("%s", plat::tls_last_error().c_str());
      break;
    }
    const std::uint64_t room = limit - std::min(limit, options.restart_at + out.total);
    if (static_cast<std::uint64_t>(n) > room) {
      n = static_cast<int>(room);  // what fits is written; the rest is refused
      out.over_limit = true;
      out.why = Result::Network("the server sent more than the file holds");
    }
    std::size_t len = static_cast<std::size_t>(n);
    bool ok = true;
    if (ascii) {
      len = crlf.Convert(buf, len);
      if (crlf.emit_cr_first) ok = target.Write("\r", 1);
    }
    if (ok && len > 0) ok = target.Write(buf, len);
    if (!ok) {
      SendAbortUrgently(session);
      conn.aborted = 1;
      write_failed = true;
      LogLine("File error on WRITE! Aborted");
      LogMessage("write failed: %s", target.write_error().c_str());
      out.why = Result::LocalIo(target.error(), path, "write");
    }
    if (out.over_limit && !write_failed) {
      SendAbortUrgently(session);
      conn.aborted = 1;
    }
    out.total += static_cast<std::uint64_t>(n);
    std::uint32_t now = plat::tick_ms();
    host.UpdateProgress(
        {options.restart_at + out.total, out.start, now, session.transfer.expected_size});
  }
  out.end = plat::tick_ms();
  char cr;
  if (!write_failed && ascii && crlf.Finish(&cr) == 1 && !target.Write(&cr, 1)) {
    write_failed = true;
    out.why = Result::LocalIo(target.error(), path, "write");
  }
  conn.data_skt = kNoSocket;
  out.ran = true;
  if (n < 0) {
    LogNetError("recv", recv_error);
    if (out.total == 0) {
      ErrorCue(session, options);
      out.ran = false;
    }
  }
  out.aborted = conn.aborted != 0;
  // Stopped from outside the loop (a Cancel, the blocking-call timer, a close) between waits.
  if (out.aborted && out.why.ok()) out.why = AbortedResult(session);
  out.ended_normally = n == 0 && !write_failed && !out.aborted && !out.over_limit;
  // The server's close_notify came: ours. Should that fail (logged), the data came whole.
  if (out.ended_normally) static_cast<void>(EndDataTls(session, data));
  busy.reset();
  host.UpdateProgress({});
  host.CloseProgress();
  return out;
}

// The size a preliminary reply announces exactly, "(1234 bytes)"; 0 when none.
std::uint64_t AnnouncedSize(const std::string& reply) {
  const std::size_t open = reply.rfind('(');
  if (open == std::string::npos) return 0;
  std::uint64_t value = 0;
  std::size_t i = open + 1, digits = 0;
  for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && digits < 19; ++i, ++digits)
    value = value * 10 + static_cast<std::uint64_t>(reply[i] - '0');
  if (digits == 0) return 0;
  std::string rest = reply.substr(i, 7);
  for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return rest.rfind(" bytes", 0) == 0 ? value : 0;
}

// The size the progress expects (a front end may find its own in the status text): the whole
// file's, as the server or the listing gave it; 0 when unknown.
std::int64_t ExpectedSize(std::uint64_t whole) {
  return whole > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(whole);
}

// Ends a receive whose data phase ran: the new file takes the target's place only when the
// server's completion reply is class 2, the data connection ended normally and the byte count
// fits the sizes the server and the listing gave (ReceiveSizeLimits). Anything else keeps the
// old file and the partial data, and is a failure even after a class-2 reply; a resume that
// brought more than the file holds keeps NAME.part as it was before.
// What failed first is the result: this side or the network during the data phase, then the
// server's completion reply, then the sizes, then putting the file in place.
Result FinishReceive(FtpSession& session, const std::string& path, const TransferOptions& options,
                     const FtpReply& completion, const ReceiveOutcome& out, ReceiveTarget& target,
                     const ReceiveLimits& limits) {
  Result result = !out.why.ok() ? out.why : FromReply(completion);
  if (result.ok() && !(out.ran && out.ended_normally))
    result = Result::Network("the data connection did not end normally");
  using ull = unsigned long long;
  const std::uint64_t got = options.restart_at + out.total;
  if (out.over_limit) {
    const std::string limit =
        std::to_string(limits.hard_limit) + " bytes " + limits.hard_source + " gave";
    if (options.restart_at != 0) {
      LogMessage(
          "the server took REST %llu but sent more than the %llu bytes %s gave (the file from "
          "its start?): the receive failed",
          static_cast<ull>(options.restart_at), static_cast<ull>(limits.hard_limit),
          limits.hard_source);
      target.CutBackTo(options.restart_at);  // what came is not the rest of the file
      result = Result::Network("the server took REST but sent more than the " + limit);
    } else {
      LogMessage("more than the %llu bytes %s gave came: the receive failed",
                 static_cast<ull>(limits.hard_limit), limits.hard_source);
      result = Result::Network("the server sent more than the " + limit);
    }
  }
  if (result.ok() && got < limits.whole) {
    LogMessage("only %llu of %llu bytes arrived", static_cast<ull>(got),
               static_cast<ull>(limits.whole));
    result = Result::Network("only " + std::to_string(got) + " of " + std::to_string(limits.whole) +
                             " bytes arrived");
  }
  // In ASCII the server's sizes count its own file, not the CR LF form that came.
  if (result.ok() && got > limits.soft_limit && !IsAscii(session))
    LogMessage("%llu bytes arrived, more than the %llu %s gave: kept", static_cast<ull>(got),
               static_cast<ull>(limits.soft_limit), limits.soft_source);
  if (result.ok() && !target.Commit())
    result = Result::LocalIo(plat::file_error(), path, "put the received file in place of");
  if (out.ran) {
    LogTransferSummary(session, "Received", out.total, out.start, out.end, !result.ok());
    session.transfer.expected_size = 0;
  }
  if (out.aborted) LogLine("You MAY have to press Cancel and/or Close this connection.");
  if (result.ok()) return result;
  target.Abandon();
  if (out.ran) ErrorCue(session, options);
  return result;
}

// What an ASCII send of the file puts on the network: every LF not already after a CR gains
// one (as LfToCrLf converts), so the progress compares like with like. The file is read once
// and rewound; false when it cannot be.
bool AsciiNetworkSize(std::FILE* f, char* buf, std::size_t block, std::uintmax_t& n) {
  if (std::fseek(f, 0, SEEK_SET) != 0) return false;
  n = 0;
  bool last_cr = false;
  for (std::size_t got; (got = std::fread(buf, 1, block, f)) > 0;) {
    n += got;
    const char* end = buf + got;
    for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
      if (!(p == buf ? last_cr : p[-1] == '\r')) ++n;
    last_cr = end[-1] == '\r';
  }
  const bool ok = !std::ferror(f);
  std::clearerr(f);
  return std::fseek(f, 0, SEEK_SET) == 0 && ok;
}

// How a send loop ended: it did not run, the whole file went, or it stopped before the end
// (Cancel, the time-out, the data connection lost, a read error): then `why` says which.
struct SendOutcome {
  enum Kind { kNotRun, kWhole, kCut } kind = kNotRun;
  Result why;
};

// The send loop over an open file.
SendOutcome SendLoop(FtpSession& session, plat::Socket data, std::FILE* f, const std::string& path,
                     const TransferOptions& options) {
  ControlConnection& conn = session.conn;
  SendOutcome result;
  if (data == kNoSocket || !conn.connected) {
    result.why = Result::NotStarted("not connected");
    return result;
  }
  std::optional<BusyScope> busy(std::in_place, conn);
  session.transfer.direction = kDirSending;
  std::uint64_t total = 0;
  conn.aborted = 0;
  session.timer_cancelled = false;
  conn.data_skt = data;
  result.why = StartDataTls(session, data);
  if (!result.why) {
    conn.data_skt = kNoSocket;
    ErrorCue(session, options);
    return result;
  }
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && f != nullptr && IsAscii(session)) {
    const std::size_t block = SendBlockSize(session);
    if (!AsciiNetworkSize(f, TransferBuffer(session.transfer, block, true), block, size))
      ec = std::make_error_code(std::errc::io_error);  // unknown: no size shown
  }
  const char* word = IsAscii(session) ? "ASCII" : "BINARY";
  char status[kStatusTextMax + 64];
  if (ec) {
    std::snprintf(status, sizeof status, "Sending %s file %s", word, path.c_str());
    size = 0;
  } else {
    std::snprintf(status, sizeof status, "Sending %s file %s (%ld bytes)", word, path.c_str(),
                  static_cast<long>(size));
  }
  EngineHost& host = session.host();
  host.OpenProgress(kProgressSending, status, ProgressDialog(session, options));
  if (f == nullptr) {
    const int error = errno;
    ReportLocalOpenFailure(session, options, LocalOpen::kRead, path, error);
    result.why = Result::LocalIo(error, path, "open");
  } else {
    const std::size_t block = SendBlockSize(session);
    char* buf = TransferBuffer(session.transfer, block, IsAscii(session));
    const bool ascii = IsAscii(session);
    LfToCrLf lf;
    const std::uint32_t start = plat::tick_ms();
    std::uint32_t timer_started = start;
    StartBlockingCallTimer(session);
    while (!conn.aborted && !OperationStopped(session)) {
      std::size_t got = std::fread(buf, 1, block, f);
      if (got == 0) break;
      const char* out = buf;
      std::size_t len = got;
      if (ascii) {
        len = lf.Convert(buf, got, session.transfer.convert_buffer.data());
        out = session.transfer.convert_buffer.data();
      }
      int sent = SendAll(data, out, static_cast<int>(len));
      if (sent > 0) total += static_cast<std::uint64_t>(sent);
      if (sent != static_cast<int>(len)) {
        // The data connection is gone; later blocks could never arrive.
        result.why = DataFailure(session, data, plat::sock_last_error());
        conn.aborted = 1;
        break;
      }
      std::uint32_t now = plat::tick_ms();
      host.UpdateProgress(
          {options.restart_at + total, start, now, static_cast<std::int64_t>(size)});
      if (now - timer_started >= kTimerRestartMs) {  // data still moves
        StartBlockingCallTimer(session);
        timer_started = now;
      }
    }
    StopBlockingCallTimer(session);
    if (std::ferror(f)) {
      const int error = errno;
      LogMessage("failed to read file %s", path.c_str());
      if (result.why.ok()) result.why = Result::LocalIo(error, path, "read");
      conn.aborted = 1;
    }
    // Stopped from outside the loop: a Cancel, the blocking-call timer, a close.
    if (conn.aborted && result.why.ok()) result.why = AbortedResult(session);
    // A proper end tells the server the file is whole; a failed send leaves it cut.
    if (!conn.aborted) {
      result.why = EndDataTls(session, data);
      if (!result.why) conn.aborted = 1;
    }
    const std::uint32_t end = plat::tick_ms();
    LogTransferSummary(session, "Transmitted", total, start, end, conn.aborted != 0);
    session.transfer.expected_size = 0;
    result.kind = conn.aborted ? SendOutcome::kCut : SendOutcome::kWhole;
  }
  conn.data_skt = kNoSocket;
  busy.reset();
  host.UpdateProgress({});
  host.CloseProgress();
  return result;
}

// Ends a send over its open data connection. One that did not send the whole file tells the
// server with ABOR and resets the data connection, so the server takes the file for cut, not
// whole (a plain close would say the file ended there); both replies, to the transfer and to
// ABOR, are read, and the send is a failure whatever the first one says. What the server
// received stays there.
Result FinishSend(FtpSession& session, plat::Socket data, const SendOutcome& sent) {
  const bool cut = sent.kind != SendOutcome::kWhole;
  if (cut) {
    SendAbortUrgently(session);
    plat::sock_set_reset_on_close(data);
  }
  DataClose(session, data);
  const FtpReply completion = ReadCompletion(session);
  if (cut) return sent.why.ok() ? Result::Network("the send stopped before the end") : sent.why;
  return FromReply(completion);
}

Result Guards(FtpSession& session) {
  session.conn.reply_code = 0;
  session.transfer.abor_sent = false;
  if (session.conn.ctrl_skt == kNoSocket) {
    LogLine("no ctrl_skt, ignored");
    return Result::NotStarted("not connected");
  }
  if (session.conn.busy != 0) {
    LogLine("command in process, ignored");
    return Result::NotStarted("another command is in progress");
  }
  return Result::Ok();
}

// STOU's fallback: a server that does not know it (500) gets STOR.
FtpReply SendStoreCommand(FtpSession& session, std::string& command) {
  FtpReply reply = SendCommandTextReply(session, command);
  if (reply.reply_class == 5 && reply.code == kReplySyntaxError && command.size() > kVerbIndex &&
      command[kVerbIndex] == 'U' && session.config().settings.stou) {
    command[kVerbIndex] = 'R';
    reply = SendCommandTextReply(session, command);
  }
  return reply;
}

constexpr int kReplyCannotOpenData = 425;

using CommandSender = FtpReply (*)(FtpSession&, std::string&);
FtpReply SendPlainCommand(FtpSession& session, std::string& command) {
  return SendCommandTextReply(session, command);
}

// The passive data connection and the transfer command. The connect is started, the command sent
// at once and the connect finished after it: the server answers once both are there, which saves
// the round trip of a connect waited for first. A server that refuses the command so (425), or
// whose port could not be reached, gets the usual order from then on: PASV, connect, command.
// The replies are read in the order they were asked for.
// Returns the command's reply with `data` open; with `data` -1 the passive connection was not
// made (the caller goes on in active mode) unless `gave_up`: no usable reply came (the reply's
// failure says why).
FtpReply PassiveCommand(FtpSession& session, std::string& command, plat::Socket& data, bool overlap,
                        CommandSender send, bool& gave_up) {
  gave_up = false;
  data = kNoSocket;
  if (overlap && !session.transfer.pasv_in_sequence) {
    data = DataConnectPasvStart(session);
    if (data == kNoSocket) return FtpReply{};
    if (Result sent = SendCommandOnly(session, command); !sent) {
      FtpReply not_sent;
      not_sent.failure = std::move(sent);
      return not_sent;
    }
    const bool connected = DataConnectFinish(session, data);
    const FtpReply reply = ReadWholeReply(session);
    const int cls = reply.reply_class;
    if (connected && !(cls == 4 && reply.code == kReplyCannotOpenData)) return reply;
    session.transfer.pasv_in_sequence = true;
    LogLine("[x] passive connection is made before the transfer command from now on");
    if (data != kNoSocket) DataClose(session, data);
    data = kNoSocket;
    if (cls == 1) {
      ReadWholeReply(session);  // begun without the connection: its end is awaited
      gave_up = true;
      FtpReply lost;
      lost.failure = Result::Network("the passive data connection could not be made");
      return lost;
    }
    if (cls == 0) {
      gave_up = true;
      return reply;
    }
  }
  data = DataConnectPasv(session);
  if (data == kNoSocket) return FtpReply{};
  return send(session, command);
}

}  // namespace

void SendAbortUrgently(FtpSession& session) {
  LogLine("ABOR");
  const plat::Socket ctrl = session.conn.ctrl_skt;
  if (plat::tls_active(ctrl)) {
    plat::sock_send(ctrl, kAborLine, sizeof kAborLine - 1);
  } else {
    plat::sock_send_urgent(ctrl, kTelnetInterrupt, sizeof kTelnetInterrupt);
    plat::sock_send(ctrl, kSynchAndAbor, sizeof kSynchAndAbor - 1);
  }
  session.transfer.abor_sent = true;
}

void ReportLocalOpenFailure(FtpSession& session, const TransferOptions& options, LocalOpen how,
                            const std::string& path, int error) {
  if (how == LocalOpen::kWrite) {
    LogMessage("FAILED TO OPEN %s FOR WRITE!", path.c_str());
    return;
  }
  char msg[kStatusTextMax + 64];
  std::snprintf(msg, sizeof msg, "failed to open file %s (%u)", path.c_str(),
                static_cast<unsigned>(error));
  LogLine(msg);
  ErrorCue(session, options);
  // The box says why in the system's words: "cannot open /x/y: No such file or directory".
  if (options.box_local_open_failure)
    session.host().ShowMessageBox({Result::LocalIo(error, path, "open").Message()});
}

char TransferModeFromCode(int code) {
  if (code == 'A' || code == 'L') return static_cast<char>(code);
  return 'I';
}

void ResetServerType(FtpSession& session) {
  session.transfer.server_type = 'A';
  session.transfer.pasv_in_sequence = false;
}

std::uint32_t ClampBlockSize(std::uint64_t value) {
  if (value < kMinBlockSize) return kMinBlockSize;
  if (value > kMaxBlockSize) return kMaxBlockSize;
  return static_cast<std::uint32_t>(value);
}

std::uint32_t ReadBlockSizeKey(const ConfigStore& store, const char* key, std::uint32_t def) {
  if (store.path().empty()) return def;
  std::string text = store.ReadConfigText(key, "", 0);
  if (text.empty()) return def;
  // Unsigned 32-bit, as the key has always been read; out of range goes to the nearer limit.
  std::uint64_t v = std::strtoull(text.c_str(), nullptr, 10) & 0xFFFFFFFFull;
  return ClampBlockSize(v);
}

namespace {}  // namespace

// Read at each transfer outside a run, so a change in the options applies to the next one.
std::uint32_t ReceiveBlockSize(const FtpSession& session) {
  if (session.run_recv_block != 0) return session.run_recv_block;
  return ReadBlockSizeKey(ConfigStore(session.config().settings.ini_path), "RBP",
                          kDefaultRecvBlockSize);
}
std::uint32_t SendBlockSize(const FtpSession& session) {
  if (session.run_send_block != 0) return session.run_send_block;
  return ReadBlockSizeKey(ConfigStore(session.config().settings.ini_path), "SBP",
                          kDefaultSendBlockSize);
}

BlockSizeRun::BlockSizeRun(FtpSession& session)
    : session_(session), outer_(session.run_recv_block == 0) {
  if (!outer_) return;  // a nested run keeps the outer run's sizes
  session_.run_recv_block = ReceiveBlockSize(session_);
  session_.run_send_block = SendBlockSize(session_);
}
BlockSizeRun::~BlockSizeRun() {
  if (!outer_) return;
  session_.run_recv_block = 0;
  session_.run_send_block = 0;
  session_.transfer.hidden_part_scans.clear();
}

void QuoteArgument(std::string& command) {
  std::size_t verb_end = command.find(' ');
  if (verb_end == std::string::npos) verb_end = command.size();
  std::size_t arg = command.find_first_not_of(' ', verb_end);
  if (arg == std::string::npos) arg = command.size();
  std::string quoted = command.substr(0, arg) + "'" + command.substr(arg) + "'";
  if (quoted.size() > kQuotedCommandMax) quoted.resize(kQuotedCommandMax);
  command = quoted;
}

namespace {

// The byte a receive starts from: the one asked for, or what the resume choice finds (the
// listing's size, else SIZE, tells a smaller local file from a whole one). ASCII never resumes.
std::uint64_t ReceiveStart(FtpSession& session, std::string_view command, const std::string& path,
                           char mode, const TransferOptions& options, ReceiveSizes& sizes) {
  if (mode == 'A') return 0;
  if (options.restart_at != 0) return options.restart_at;
  const std::string_view name = TransferCommandName(command, "RETR");
  if (options.resume == ResumeChoice::kNever || name.empty()) return 0;
  std::uint64_t remote = options.listing_size;
  if (remote == 0 && FindReceiveResumePoint(path, UINT64_MAX)) {
    sizes.size_reply = RemoteFileSize(session, name);
    remote = sizes.size_reply.value_or(0);
  }
  return ChooseReceiveResume(session, path, remote, options.resume);
}

// The target, resumed at options.restart_at when that is not 0 and the partial data and the
// server's REST allow it; else (restart_at then 0) a whole new file. A resume is checked against
// the file's size (FinishReceive): SIZE is asked here when neither the listing nor an earlier
// SIZE gave one.
bool OpenReceiveTarget(FtpSession& session, ReceiveTarget& target, std::string_view command,
                       const std::string& path, TransferOptions& options, ReceiveSizes& sizes) {
  if (options.restart_at != 0) {
    const std::string_view name = TransferCommandName(command, "RETR");
    if (!sizes.size_reply && sizes.listed == 0 && !name.empty())
      sizes.size_reply = RemoteFileSize(session, name);
    const std::uint64_t known = sizes.size_reply.value_or(sizes.listed);
    if ((sizes.size_reply || sizes.listed != 0) && options.restart_at > known) {
      LogMessage(
          "%s: the %llu bytes kept are more than the server's %llu: the whole file is "
          "received",
          path.c_str(), static_cast<unsigned long long>(options.restart_at),
          static_cast<unsigned long long>(known));
    } else if (!target.OpenResume(path, options.restart_at)) {
      LogMessage("%s: nothing to resume from, the whole file is received", path.c_str());
    } else if (SendRestart(session, options.restart_at)) {
      return true;
    } else {
      target.Abandon();
    }
    options.restart_at = 0;
  }
  return target.Open(path, options.keep_partial);
}

Result TreeFolderReached(FtpSession& session, const TransferOptions& options,
                         const std::string& local_path) {
  if (options.tree_root.empty()) return Result::Ok();
  const TreeFolder folder = OpenFolderOfTreeFile(options.tree_root, local_path);
  if (folder.fd >= 0) {
    plat::close_file(folder.fd);
    return Result::Ok();
  }
  LogMessage("%s", folder.why.c_str());
  ReportLocalOpenFailure(session, options, LocalOpen::kWrite, local_path, folder.error);
  return Result::LocalIo(folder.error, local_path, {}, folder.why);
}

Result ReceiveOnce(FtpSession& session, std::string_view command_text,
                   const std::string& local_path, char mode,
                   const TransferOptions& caller_options) {
  // What the caller said about this receive applies to it alone.
  if (Result ready = Guards(session); !ready) return ready;
  session.transfer.direction = kDirReceiving;
  TransferOptions options = caller_options;
  ApplyAutoMode(session, options, command_text, mode);
  SendTypeIfChanged(session, mode);
  // In a tree, nothing is looked at or changed by path (leftovers, NAME.part, the resume
  // question) unless its folder is reached from the destination without a link.
  if (Result reached = TreeFolderReached(session, options, local_path); !reached) return reached;
  // What a killed receive of this name left becomes NAME.part, to go on from.
  if (options.keep_partial)
    RecoverHiddenParts(local_path,
                       session.run_recv_block != 0 ? &session.transfer.hidden_part_scans : nullptr);
  ReceiveSizes sizes;
  sizes.listed = options.listing_size;
  options.restart_at = ReceiveStart(session, command_text, local_path, mode, options, sizes);
  ReceiveTarget target;
  target.set_tree_root(options.tree_root);
  if (!OpenReceiveTarget(session, target, command_text, local_path, options, sizes)) {
    ReportLocalOpenFailure(session, options, LocalOpen::kWrite, local_path, plat::file_error());
    if (!target.refusal().empty())
      return Result::LocalIo(target.error(), local_path, {}, target.refusal());
    // "cannot create /x/y: No such file or directory"
    return Result::LocalIo(target.error(),
                           target.failed_path().empty() ? local_path : target.failed_path(),
                           target.failed_action().empty() ? "write" : target.failed_action());
  }
  session.transfer.expected_size = 0;
  std::string command(command_text);
  if (session.config().profile.passive) {
    plat::Socket data = kNoSocket;
    bool gave_up = false;
    const FtpReply reply = PassiveCommand(session, command, data, true, SendPlainCommand, gave_up);
    if (data != kNoSocket) {
      if (reply.reply_class == 1) {
        session.transfer.status = reply.text;
        sizes.announced = AnnouncedSize(reply.text);
        const ReceiveLimits limits = ReceiveSizeLimits(sizes, options.restart_at);
        session.transfer.expected_size = ExpectedSize(limits.whole);
        const ReceiveOutcome out =
            ReceiveLoop(session, data, target, local_path, options, limits.hard_limit);
        DataClose(session, data);
        return FinishReceive(session, local_path, options, ReadCompletion(session), out, target,
                             limits);
      }
      DataClose(session, data);
      ErrorCue(session, options);
      return FromReply(reply, 1);
    }
    if (gave_up) {
      ErrorCue(session, options);
      return FromReply(reply, 1);
    }
  }
  Result listening;
  plat::Socket listener = DataListenPort(session, listening);
  if (listener == kNoSocket) {
    ErrorCue(session, options);
    return listening;
  }
  FtpReply reply = SendCommandTextReply(session, command);
  if (reply.code == kReplyFileUnavailable && HostTypeInForce(session) == host::kIbmMvsKnet) {
    QuoteArgument(command);
    reply = SendCommandTextReply(session, command);
  }
  if (reply.reply_class != 1) {
    session.conn.listen_skt = kNoSocket;
    CancelAndCloseSocket(session, listener);
    ErrorCue(session, options);
    return FromReply(reply, 1);
  }
  session.transfer.status = reply.text;
  sizes.announced = AnnouncedSize(reply.text);
  const ReceiveLimits limits = ReceiveSizeLimits(sizes, options.restart_at);
  session.transfer.expected_size = ExpectedSize(limits.whole);
  Result accepted;
  plat::Socket data = DataAccept(session, listener, accepted);
  if (data == kNoSocket) {
    ReadUnacceptedTransferReply(session);
    return accepted;
  }
  const ReceiveOutcome out =
      ReceiveLoop(session, data, target, local_path, options, limits.hard_limit);
  DataClose(session, data);
  LogMessage("[%u] looking for completion line", static_cast<unsigned>(session.conn.ctrl_skt));
  return FinishReceive(session, local_path, options, ReadCompletion(session), out, target, limits);
}

}  // namespace

Result RecvFile(FtpSession& session, std::string_view command_text, const std::string& local_path,
                char mode, const TransferOptions& options) {
  Result result = ReceiveOnce(session, command_text, local_path, mode, options);
  if (result.ok() && options.keep_partial &&
      (options.tree_root.empty() ||
       TreeEntryStatus(options.tree_root, local_path).kind == plat::FileKind::Regular)) {
    DropStalePart(local_path);
    SetReceivedFileTime(session, command_text, local_path);
  }
  return result;
}

namespace {

// A resumed send: the file is read from options.restart_at, which the server is told with REST
// (then STOR) or, when it refuses REST, by appending (APPE). ASCII never resumes.
void PrepareSendResume(FtpSession& session, std::string_view command_text,
                       const std::string& local_path, std::FILE* file, char mode,
                       std::string& command, TransferOptions& options) {
  const std::string_view name = TransferCommandName(command_text, "STOR");
  if (mode == 'A' || name.empty()) {
    options.restart_at = 0;
    return;
  }
  if (options.restart_at == 0)
    options.restart_at = ChooseSendResume(session, name, local_path, options.resume);
  if (options.restart_at == 0) return;
  if (fseeko(file, static_cast<off_t>(options.restart_at), SEEK_SET) != 0) {
    options.restart_at = 0;
    return;
  }
  command = "STOR " + std::string(name);  // a unique name (STOU) cannot go on from a byte
  if (!SendRestart(session, options.restart_at)) {
    command = "APPE " + std::string(name);
    LogLine("the rest of the file is appended (APPE)");
  }
}

}  // namespace

Result SendFile(FtpSession& session, std::string_view command_text, const std::string& local_path,
                char mode, const TransferOptions& caller_options) {
  if (Result ready = Guards(session); !ready) return ready;
  session.transfer.direction = kDirSending;
  TransferOptions options = caller_options;
  ApplyAutoMode(session, options, local_path, mode);
  SendTypeIfChanged(session, mode);
  std::string command(command_text);
  if (session.config().settings.stou && command.size() > kVerbIndex && command[kVerbIndex] == 'R')
    command[kVerbIndex] = 'U';
  // Opened before the server hears of it: a missing file never replaces the remote one.
  FilePtr file(std::fopen(local_path.c_str(), "rb"));
  if (!file) {
    const int error = errno;
    ReportLocalOpenFailure(session, options, LocalOpen::kRead, local_path, error);
    return Result::LocalIo(error, local_path, "open");
  }
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  PrepareSendResume(session, command_text, local_path, file.get(), mode, command, options);
  if (session.config().profile.passive) {
    plat::Socket data = kNoSocket;
    bool gave_up = false;
    // STOU may be answered with 500 and sent again as STOR: that one waits for the connection.
    const bool overlap = !(command.size() > kVerbIndex && command[kVerbIndex] == 'U');
    const FtpReply reply =
        PassiveCommand(session, command, data, overlap, SendStoreCommand, gave_up);
    if (data != kNoSocket) {
      if (reply.reply_class == 1)
        return FinishSend(session, data, SendLoop(session, data, file.get(), local_path, options));
      DataClose(session, data);
      ErrorCue(session, options);
      return FromReply(reply, 1);
    }
    if (gave_up) {
      ErrorCue(session, options);
      return FromReply(reply, 1);
    }
  }
  Result listening;
  plat::Socket listener = DataListenPort(session, listening);
  if (listener == kNoSocket) {
    ErrorCue(session, options);
    return listening;
  }
  if (const FtpReply reply = SendStoreCommand(session, command); reply.reply_class != 1) {
    session.conn.listen_skt = kNoSocket;
    CancelAndCloseSocket(session, listener);
    ErrorCue(session, options);
    return FromReply(reply, 1);
  }
  Result accepted;
  plat::Socket data = DataAccept(session, listener, accepted);
  if (data == kNoSocket) {
    ReadUnacceptedTransferReply(session);
    return accepted;
  }
  return FinishSend(session, data, SendLoop(session, data, file.get(), local_path, options));
}
