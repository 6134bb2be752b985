// The command and reply channel: one command line out, one whole reply back, logged as it goes.
#include "engine/ftp/control_connection.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/text/text_case.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "platform/net/socket.h"
#include "platform/qt/window.h"
#include "engine/session/session_profile.h"

ControlConnection g_conn;
plat::Hwnd g_timer_window = plat::kNoWindow;

namespace {

constexpr std::size_t kCommandBufferSize = 290;
constexpr int kLostConnectionCode = 421;
constexpr int kMinReplyCode = 100;
constexpr int kMaxReplyCode = 599;
constexpr int kYieldSliceMs = 10;
constexpr const char* kMaskedPass = "PASS xxxxxx";
constexpr const char* kMaskedAcct = "ACCT xxxxxx";

using Clock = std::chrono::steady_clock;

// One reply, or one whole operation holding a ReplyDeadline, may not take longer than the
// time-out: the timer restarts with every receive, so a server trickling bytes, sending endless
// continuation lines or one 1xx reply after another would otherwise hold it for ever. Set by the
// outermost holder, cleared when it ends.
int g_reader_depth = 0;
Clock::time_point g_reply_deadline;
bool g_deadline_logged = false;

bool DeadlinePassed() {
  if (Clock::now() < g_reply_deadline) return false;
  if (!g_deadline_logged) {
    LogLine("Reply not complete within the time-out");
    g_deadline_logged = true;
  }
  g_conn.aborted = 1;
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

void LogRefusedCommand() { LogLine("Command not sent: it holds a line break or NUL character"); }

// A command cut to the buffer could name another file (DELE, RMD, STOR of a shorter name), so
// one that does not fit is not sent at all.
void LogOverlongCommand() {
  LogMessage("Command not sent: longer than %u characters",
             static_cast<unsigned>(kCommandBufferSize - 1));
}

}  // namespace

ReplyDeadline::ReplyDeadline() {
  if (g_reader_depth++ == 0) {
    // In whole ticks of the blocking-call timer, as the timer itself counts (at least one).
    const unsigned per_tick = kBlockingTimerPeriodMs / 1000;
    const int timeout = g_profile.timeout < 0 ? kDefaultTimeoutSeconds : g_profile.timeout;
    unsigned ticks = static_cast<unsigned>(timeout) / per_tick;
    if (ticks == 0) ticks = 1;
    g_reply_deadline = Clock::now() + std::chrono::seconds(ticks * per_tick);
    g_deadline_logged = false;
  }
}

ReplyDeadline::~ReplyDeadline() { --g_reader_depth; }

void ResetControlConnection() {
  g_conn = ControlConnection{};
  g_last_connect_address = ConnectAddress{};
  g_control_local_address = ConnectAddress{};
  ClearFirewallLogonTexts();
  g_reader_depth = 0;
}

bool IsSafeCommandText(std::string_view text) {
  std::string_view body = WithoutLineEnd(text);
  for (char c : body)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

int SendCommandText(Socket s, std::string_view command) {
  if (SendCommandOnly(s, command) != 1) return 0;
  return ReadReply(s);
}

int SendCommandOnly(Socket s, std::string_view command) {
  g_conn.reply_code = 0;
  std::string text(WithoutLineEnd(command));
  if (text.size() > kCommandBufferSize - 1) {
    LogOverlongCommand();
    return 0;
  }
  if (!IsSafeCommandText(command)) {
    LogRefusedCommand();
    return 0;
  }
  LogLine(LoggedForm(text));
  if (s == kNoSocket) {
    LogLine("Not connected");
    return 0;
  }
  return SendCommandLine(s, text) == -1 ? 0 : 1;
}

int SendCommand(Socket s, const char* format, ...) {
  char buf[kCommandBufferSize];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n >= static_cast<int>(sizeof buf)) {
    g_conn.reply_code = 0;
    LogOverlongCommand();
    return 0;
  }
  return SendCommandText(s, buf);
}

int SendCommandLine(Socket s, std::string text) {
  if (s == kNoSocket) return -1;
  if (g_conn.busy != 0) {
    LogLine("[x] cmd in progress, yielding");
    // The operation holding the channel is further down this stack, so events must keep
    // flowing: Cancel, the blocking-call timer or a disconnect is what ends this wait.
    while (g_conn.busy != 0 && !g_conn.aborted) plat::wait_events(kYieldSliceMs);
    if (g_conn.aborted) return -1;
  }
  TrimLineRight(text);
  if (!IsSafeCommandText(text)) {
    LogRefusedCommand();
    return -1;
  }
  ++g_conn.busy;
  std::string line = text + "\r\n";
  int sent = SendAll(s, line.data(), static_cast<int>(line.size()));
  --g_conn.busy;
  return sent;
}

int SendAll(Socket s, const char* buf, int len) {
  int sent = 0;
  while (sent < len) {
    int n = plat::sock_send(s, buf + sent, len - sent);
    if (n < 0) {
      LogWinsockError("send", plat::sock_last_error());
      break;
    }
    sent += n;
  }
  return sent;
}

int ReadReplyLine(Socket s) {
  if (s == kNoSocket) return 0;
  ReplyDeadline deadline;
  ++g_conn.busy;
  StopBlockingCallTimer();
  std::string& line = g_conn.reply_line;
  line.clear();
  g_conn.aborted = 0;

  bool complete = false;
  if (g_conn.has_pending) {
    std::size_t lf = g_conn.pending.find('\n');
    if (lf != std::string::npos) {
      line.assign(g_conn.pending, 0, lf + 1);
      g_conn.pending.erase(0, lf + 1);
      if (g_conn.pending.empty()) g_conn.has_pending = false;
      complete = true;
    } else {
      line = g_conn.pending;
      g_conn.pending.clear();
      g_conn.has_pending = false;
    }
  }

  if (!complete) {
    StartBlockingCallTimer(g_timer_window, kBlockingTimerId);
    char buf[kReplyRecvChunk];
    while (static_cast<int>(line.size()) < kReplyLineCut) {
      if (g_conn.aborted || DeadlinePassed()) break;
      int n = plat::sock_recv(s, buf, kReplyRecvChunk);
      if (n <= 0) {
        int err = plat::sock_last_error();
        StopBlockingCallTimer();
        if (n < 0) LogWinsockError("rl-recv", err);
        --g_conn.busy;
        g_conn.aborted = 1;
        return kLostConnectionCode;
      }
      StopBlockingCallTimer();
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
          g_conn.pending.assign(buf + end + 1, static_cast<std::size_t>(n - end - 1));
          g_conn.has_pending = true;
        }
        break;
      }
      line.append(buf, static_cast<std::size_t>(n));
      StartBlockingCallTimer(g_timer_window, kBlockingTimerId);
    }
    StopBlockingCallTimer();
  }

  int code = CodeOf(line);
  if (g_conn.aborted) code = kLostConnectionCode;
  TrimLineRight(line);
  --g_conn.busy;
  return code;
}

int ReadReply(Socket s) {
  if (s == kNoSocket) return 0;
  ReplyDeadline deadline;
  ++g_conn.busy;
  g_conn.reply_depth = 0;
  for (;;) {
    ++g_conn.reply_depth;
    int code = ReadReplyLine(s);
    const std::string& line = g_conn.reply_line;
    bool continues =
        code < kMinReplyCode || code > kMaxReplyCode || (line.size() > 3 && line[3] == '-');
    LogLine(line);
    if (g_conn.aborted) {
      code = kLostConnectionCode;
      g_conn.reply_code = kLostConnectionCode;
      continues = false;
    }
    if ((g_conn.reply_depth == 1 || g_conn.reply_code == 0) && ValidCode(code))
      g_conn.reply_code = static_cast<std::int16_t>(code);
    if (g_conn.detecting && g_profile.host_type == kHostTypeAuto) DetectHostTypeFromGreeting(line);
    bool more = continues || (g_conn.reply_code > 0 && g_conn.reply_depth > 1 &&
                              code != g_conn.reply_code && !g_conn.aborted);
    if (more && DeadlinePassed()) {
      g_conn.reply_code = kLostConnectionCode;
      more = false;
    }
    if (!more) break;
  }
  --g_conn.busy;
  return ValidCode(g_conn.reply_code) ? g_conn.reply_code / 100 : 0;
}

int FlushControlConnection(Socket s) {
  g_conn.pending.clear();
  g_conn.has_pending = false;
  if (s != kNoSocket && plat::sock_readable(s, 0)) {
    char buf[kReplyRecvChunk];
    plat::sock_recv(s, buf, kReplyRecvChunk);
  }
  return 0;
}

void CancelCurrentOperation() {
  g_conn.aborted = 1;
  g_conn.cancelled = 1;
  if (plat::is_blocking()) plat::cancel_blocking_call();
  FlushControlConnection(g_conn.ctrl_skt);
}
