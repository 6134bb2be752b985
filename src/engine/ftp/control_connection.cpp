// The command and reply channel: one command line out, one whole reply back, logged as it goes.
#include "engine/ftp/control_connection.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/ftp/ftp_session.h"
#include "engine/host.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/text/text_case.h"
#include "platform/net/clock.h"
#include "platform/net/interrupts.h"
#include "platform/net/socket.h"
#include "platform/net/stop.h"

namespace {

constexpr std::size_t kCommandBufferSize = 290;
constexpr int kLostConnectionCode = 421;
constexpr int kMinReplyCode = 100;
constexpr int kMaxReplyCode = 599;
constexpr int kYieldSliceMs = 10;
constexpr int kNoopDoneCode = 200;
constexpr const char* kMaskedPass = "PASS xxxxxx";
constexpr const char* kMaskedAcct = "ACCT xxxxxx";

// One reply, or one whole operation holding a ReplyDeadline, may not take longer than the
// time-out: the timer restarts with every receive, so a server trickling bytes, sending endless
// continuation lines or one 1xx reply after another would otherwise hold it for ever.
bool DeadlinePassed(FtpSession& session) {
  if (plat::steady_now() < session.reply_deadline) return false;
  if (!session.deadline_logged) {
    LogLine("Reply not complete within the time-out");
    session.deadline_logged = true;
  }
  session.conn.aborted = 1;
  session.timer_cancelled = true;
  return true;
}

bool IsBlankOrEol(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void TrimLineRight(std::string& s) {
  while (!s.empty() && IsBlankOrEol(s.back())) s.pop_back();
}

// The number formed by the first three characters: leading blanks and a sign allowed, digits up
// to the first other character, 0 without digits.
int CodeOf(const std::string& line) {
  std::string head = line.substr(0, 3);
  std::size_t i = 0;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
  bool negative = false;
  if (i < head.size() && (head[i] == '+' || head[i] == '-')) negative = head[i++] == '-';
  int n = 0;
  while (i < head.size() && head[i] >= '0' && head[i] <= '9') n = n * 10 + (head[i++] - '0');
  return negative ? -n : n;
}

bool ValidCode(int code) { return code >= kMinReplyCode && code <= kMaxReplyCode; }

// Log form of a command: secrets are never written in clear.
std::string LoggedForm(std::string_view command) {
  if (StartsWithNoCase(command, "PASS ")) return kMaskedPass;
  // ACCT carries the answer to a hidden-text prompt as well ("Password required:").
  if (StartsWithNoCase(command, "ACCT ")) return kMaskedAcct;
  return std::string(command);
}

std::string_view WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (IsBlankOrEol(text.back()) || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

Result RefusedCommand() {
  LogLine("Command not sent: it holds a line break or NUL character");
  return Result::NotStarted("command not sent: it holds a line break or NUL character");
}

// A command cut to the buffer could name another file (DELE, RMD, STOR of a shorter name), so
// one that does not fit is not sent at all.
Result OverlongCommand() {
  LogMessage("Command not sent: longer than %u characters",
             static_cast<unsigned>(kCommandBufferSize - 1));
  return Result::NotStarted("command not sent: longer than " +
                            std::to_string(kCommandBufferSize - 1) + " characters");
}

Result NotConnected() { return Result::NotStarted("not connected"); }

FtpReply NoReply(Result why) {
  FtpReply reply;
  reply.failure = std::move(why);
  return reply;
}

}  // namespace

bool ControlConnectionLost(const FtpSession& session) {
  return session.conn.ctrl_skt == kNoSocket || session.conn.reply_code == kLostConnectionCode;
}

Result AbortedResult(const FtpSession& session) {
  return session.timer_cancelled ? Result::TimedOut() : Result::Cancelled();
}

Result NetFailure(const FtpSession& session, plat::NetError error, std::string_view doing) {
  if (error == plat::NetError::kCancelled) return AbortedResult(session);
  if (error == plat::NetError::kTimedOut) return Result::TimedOut();
  const std::string text = NetErrorText(error);
  return Result::Network(doing.empty() ? text : std::string(doing) + ": " + text);
}

Result FromReply(const FtpReply& reply, int expected_class) {
  if (!reply.failure.ok()) return reply.failure;
  if (reply.reply_class == expected_class) return Result::OkReply(reply.code, reply.text);
  return Result::ServerReply(reply.code, reply.text);
}

ReplyDeadline::ReplyDeadline(FtpSession& session) : session_(session) {
  if (session_.reader_depth++ == 0) {
    // In whole ticks of the blocking-call timer, as the timer itself counts (at least one).
    const unsigned per_tick = kBlockingTimerPeriodMs / 1000;
    const int configured = session_.config().profile.timeout;
    const int timeout = configured < 0 ? kDefaultTimeoutSeconds : configured;
    unsigned ticks = static_cast<unsigned>(timeout) / per_tick;
    if (ticks == 0) ticks = 1;
    session_.reply_deadline = plat::steady_now() + std::chrono::seconds(ticks * per_tick);
    session_.deadline_logged = false;
  }
}

ReplyDeadline::~ReplyDeadline() { --session_.reader_depth; }

bool IsSafeCommandText(std::string_view text) {
  std::string_view body = WithoutLineEnd(text);
  for (char c : body)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

FtpReply SendCommandTextReply(FtpSession& session, std::string_view command) {
  Result sent = SendCommandOnly(session, command);
  if (!sent) return NoReply(std::move(sent));
  return ReadWholeReply(session);
}

Result SendCommandOnly(FtpSession& session, std::string_view command) {
  session.conn.reply_code = 0;
  std::string text(WithoutLineEnd(command));
  if (text.size() > kCommandBufferSize - 1) return OverlongCommand();
  if (!IsSafeCommandText(command)) return RefusedCommand();
  LogLine(LoggedForm(text));
  if (session.conn.ctrl_skt == kNoSocket) {
    LogLine("Not connected");
    return NotConnected();
  }
  return SendCommandLine(session, text);
}

namespace {

FtpReply SendFormatted(FtpSession& session, const char* format, va_list ap) {
  char buf[kCommandBufferSize];
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  if (n >= static_cast<int>(sizeof buf)) {
    session.conn.reply_code = 0;
    return NoReply(OverlongCommand());
  }
  return SendCommandTextReply(session, buf);
}

}  // namespace

FtpReply SendCommandReply(FtpSession& session, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  FtpReply reply = SendFormatted(session, format, ap);
  va_end(ap);
  return reply;
}

Result SendCommandLine(FtpSession& session, std::string text) {
  ControlConnection& conn = session.conn;
  if (conn.ctrl_skt == kNoSocket) return NotConnected();
  if (conn.busy != 0) {
    LogLine("[x] cmd in progress, yielding");
    // The operation holding the channel is further down this stack, so events must keep
    // flowing: Cancel, the blocking-call timer or a disconnect is what ends this wait.
    while (conn.busy != 0 && !conn.aborted && !OperationStopped(session))
      session.host().WaitEvents(kYieldSliceMs);
    if (conn.aborted) return AbortedResult(session);
  }
  TrimLineRight(text);
  if (!IsSafeCommandText(text)) return RefusedCommand();
  BusyScope busy(conn);
  std::string line = text + "\r\n";
  conn.last_sent_ms = plat::tick_ms();
  const int len = static_cast<int>(line.size());
  if (SendAll(conn.ctrl_skt, line.data(), len) == len) return Result::Ok();
  return NetFailure(session, plat::sock_last_error(), "sending the command");
}

int SendAll(Socket s, const char* buf, int len) {
  int sent = 0;
  while (sent < len) {
    int n = plat::sock_send(s, buf + sent, len - sent);
    if (n < 0) {
      LogNetError("send", plat::sock_last_error());
      break;
    }
    sent += n;
  }
  return sent;
}

namespace {

// Reads one line into conn.reply_line: its number (421 when the connection was lost), and in
// `why` what ended the read early.
int ReadOneLine(FtpSession& session, Result& why) {
  ControlConnection& conn = session.conn;
  const Socket s = conn.ctrl_skt;
  if (s == kNoSocket) {
    why = NotConnected();
    return 0;
  }
  ReplyDeadline deadline(session);
  BusyScope busy(conn);
  StopBlockingCallTimer(session);
  std::string& line = conn.reply_line;
  line.clear();
  conn.aborted = 0;
  session.timer_cancelled = false;

  bool complete = false;
  if (conn.has_pending) {
    // The same line ends as in a fresh chunk below: at a LF, or at a NUL that is dropped.
    std::size_t end = conn.pending.find_first_of(std::string_view("\n\0", 2));
    if (end != std::string::npos) {
      line.assign(conn.pending, 0, conn.pending[end] == '\0' ? end : end + 1);
      conn.pending.erase(0, end + 1);
      if (conn.pending.empty()) conn.has_pending = false;
      complete = true;
    } else {
      line = conn.pending;
      conn.pending.clear();
      conn.has_pending = false;
    }
  }

  if (!complete) {
    StartBlockingCallTimer(session);
    char buf[kReplyRecvChunk];
    while (static_cast<int>(line.size()) < kReplyLineCut) {
      if (conn.aborted || DeadlinePassed(session)) break;
      int n = plat::sock_recv(s, buf, kReplyRecvChunk);
      if (n <= 0) {
        plat::NetError err = plat::sock_last_error();
        StopBlockingCallTimer(session);
        if (n < 0) LogNetError("rl-recv", err);
        why = n < 0 ? NetFailure(session, err, "the control connection")
                    : Result::Network("the server closed the connection");
        conn.aborted = 1;
        OperationStopped(session);  // a stop is the user's Cancel: `cancelled` too
        TrimLineRight(line);        // what came of the line before the loss
        return kLostConnectionCode;
      }
      StopBlockingCallTimer(session);
      int end = -1;
      bool nul = false;
      for (int i = 0; i < n; ++i) {
        if (buf[i] == '\n' || buf[i] == '\0') {
          end = i;
          nul = buf[i] == '\0';
          break;
        }
      }
      if (end >= 0) {
        // A NUL ends the line as it ended the old C string: it is not part of the text.
        line.append(buf, static_cast<std::size_t>(nul ? end : end + 1));
        if (end < n - 1) {
          conn.pending.assign(buf + end + 1, static_cast<std::size_t>(n - end - 1));
          conn.has_pending = true;
        }
        break;
      }
      line.append(buf, static_cast<std::size_t>(n));
      StartBlockingCallTimer(session);
    }
    StopBlockingCallTimer(session);
  }

  int code = CodeOf(line);
  if (conn.aborted) {
    code = kLostConnectionCode;
    if (why.ok()) why = AbortedResult(session);
  }
  TrimLineRight(line);
  return code;
}

}  // namespace

FtpReply ReadReplyLine(FtpSession& session) {
  FtpReply reply;
  reply.code = ReadOneLine(session, reply.failure);
  reply.reply_class = ValidCode(reply.code) ? reply.code / 100 : 0;
  reply.text = session.conn.reply_line;
  return reply;
}

FtpReply ReadWholeReply(FtpSession& session) {
  ControlConnection& conn = session.conn;
  if (conn.ctrl_skt == kNoSocket) return NoReply(NotConnected());
  ReplyDeadline deadline(session);
  BusyScope busy(conn);
  conn.reply_depth = 0;
  Result why;
  for (;;) {
    ++conn.reply_depth;
    int code = ReadOneLine(session, why);
    const std::string& line = conn.reply_line;
    bool continues =
        code < kMinReplyCode || code > kMaxReplyCode || (line.size() > 3 && line[3] == '-');
    LogLine(line);
    if (conn.aborted) {
      code = kLostConnectionCode;
      conn.reply_code = kLostConnectionCode;
      continues = false;
    }
    if ((conn.reply_depth == 1 || conn.reply_code == 0) && ValidCode(code))
      conn.reply_code = static_cast<std::int16_t>(code);
    if (conn.detecting && HostTypeInForce(session) == host::kAuto)
      DetectHostTypeFromGreeting(session, line);
    bool more = continues || (conn.reply_code > 0 && conn.reply_depth > 1 &&
                              code != conn.reply_code && !conn.aborted);
    if (more && DeadlinePassed(session)) {
      conn.reply_code = kLostConnectionCode;
      why = Result::TimedOut();
      more = false;
    }
    if (!more) break;
  }
  FtpReply reply;
  reply.failure = std::move(why);
  reply.code = conn.reply_code;
  reply.reply_class = ValidCode(conn.reply_code) ? conn.reply_code / 100 : 0;
  reply.text = conn.reply_line;
  return reply;
}

void FlushControlConnection(FtpSession& session) {
  ControlConnection& conn = session.conn;
  conn.pending.clear();
  conn.has_pending = false;
  if (conn.ctrl_skt != kNoSocket && plat::sock_readable(conn.ctrl_skt, 0)) {
    char buf[kReplyRecvChunk];
    plat::sock_recv(conn.ctrl_skt, buf, kReplyRecvChunk);
  }
}

void CancelCurrentOperation(FtpSession& session) {
  session.conn.aborted = 1;
  session.conn.cancelled = 1;
  if (plat::is_blocking()) plat::cancel_blocking_call();
  FlushControlConnection(session);
}

bool OperationStopped(FtpSession& session) {
  if (!plat::stop_requested() && plat::interrupted() == 0) return false;
  session.conn.aborted = 1;
  session.conn.cancelled = 1;
  return true;
}

bool SessionWaiting(const FtpSession& session) { return session.conn.busy != 0; }

bool ForceCloseSession(FtpSession& session) {
  session.conn.aborted = 1;
  if (session.close_running) return false;
  session.close_running = true;
  CloseSessionSockets(session);
  session.close_running = false;
  return true;
}

bool SettleControlConnection(FtpSession& session) {
  ControlConnection& conn = session.conn;
  if (conn.ctrl_skt == kNoSocket) return false;
  conn.aborted = 0;
  conn.cancelled = 0;
  if (!SendCommandOnly(session, "NOOP").ok()) return false;
  ReplyDeadline deadline(session);
  for (;;) {
    const FtpReply reply = ReadWholeReply(session);
    // Lost, closing (421), or the deadline passed: nothing more will come in order.
    if (reply.reply_class == 0 || reply.code == kLostConnectionCode || conn.aborted) return false;
    if (reply.code == kNoopDoneCode) return true;
  }
}
