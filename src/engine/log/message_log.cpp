// The message log: a shift store of the last 60 lines, shown through the host.
#include "engine/log/message_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/host.h"
#include "engine/program.h"
#include "platform/net/utf8.h"

namespace {

thread_local ThreadLogSink* t_thread_log_sink = nullptr;
LogStoreChooser g_log_store_chooser = nullptr;
constexpr std::size_t kFormatBufferSize = 256;

// The stored part of a line: at most 99 bytes. A UTF-8 text is cut at a character boundary so
// the status line does not end in half a character; other bytes (a server's Big5) are cut as is.
std::string StoredPart(std::string_view text) {
  if (text.size() <= static_cast<std::size_t>(kLogLineChars)) return std::string(text);
  const std::size_t cut = plat::valid_utf8(text) ? plat::utf8_cut(text, kLogLineChars)
                                                 : static_cast<std::size_t>(kLogLineChars);
  return std::string(text.substr(0, cut));
}

void ShowEntry(const MessageLog& log, StatusLine which, int entry) {
  ProgramHost().ShowStatusLine(which, log.lines[entry], log.failed[entry]);
}
// A result longer than the 255 characters of the old format buffer is formatted again in full
// and logged whole: the store and the status lines cut it at 99 like any line, the log window
// receives all of it. Only a failed conversion drops the line.
bool FormatLine(std::string& out, const char* format, va_list args) {
  char buf[kFormatBufferSize];
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  if (n < 0) {
    va_end(again);
    return false;
  }
  if (static_cast<std::size_t>(n) < sizeof buf) {
    va_end(again);
    out.assign(buf, static_cast<std::size_t>(n));
    return true;
  }
  out.assign(static_cast<std::size_t>(n) + 1, '\0');
  int m = std::vsnprintf(out.data(), out.size(), format, again);
  va_end(again);
  if (m < 0) return false;
  out.resize(static_cast<std::size_t>(m));
  return true;
}

void AddLine(std::string_view text, bool failed) {
  if (t_thread_log_sink != nullptr) {
    (*t_thread_log_sink)(text, failed);
    return;
  }
  MessageLog& log = ChosenLogStore();
  if (log.holding) {
    log.held.push_back({std::string(text), failed});  // VERBOSE decides when they are released
    return;
  }
  if (!log.verbose && !text.empty() && text.front() == '[') return;
  // Shift only once the last entry holds a line, so the store keeps 60 lines, not 59 and a gap.
  if (log.full) {
    for (int i = 1; i < kLogLines; ++i) {
      log.lines[i - 1] = std::move(log.lines[i]);
      log.failed[i - 1] = log.failed[i];
    }
  }
  log.lines[log.next] = StoredPart(text);
  log.failed[log.next] = failed;
  ProgramHost().AppendLogWindowLine(text, failed);
  ShowEntry(log, StatusLine::kLower, log.next);
  if (log.next > 0) ShowEntry(log, StatusLine::kUpper, log.next - 1);
  log.view = log.next;
  if (log.next < kLogLines - 1) {
    ++log.next;
  } else {
    log.full = true;
  }
}

}  // namespace

void SetLogStoreChooser(LogStoreChooser chooser) { g_log_store_chooser = chooser; }

MessageLog& ChosenLogStore() {
  return g_log_store_chooser != nullptr ? g_log_store_chooser() : g_program.log;
}

void HoldLogLines() { ChosenLogStore().holding = true; }

void ReleaseHeldLogLines(std::initializer_list<std::string_view> first) {
  ChosenLogStore().holding = false;
  for (std::string_view line : first) AddLine(line, false);
  std::vector<HeldLine> held;
  held.swap(ChosenLogStore().held);
  for (const HeldLine& line : held) AddLine(line.text, line.failed);
}

void LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line;
  const bool ok = FormatLine(line, format, args);
  va_end(args);
  if (ok) AddLine(line, false);
}

void LogFailedMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line;
  const bool ok = FormatLine(line, format, args);
  va_end(args);
  if (ok) AddLine(line, true);
}

void LogLine(std::string_view text) { AddLine(text, false); }

void SetThreadLogSink(ThreadLogSink* sink) { t_thread_log_sink = sink; }

ScopedThreadLogSink::ScopedThreadLogSink(ThreadLogSink* sink) : previous_(t_thread_log_sink) {
  t_thread_log_sink = sink;
}

ScopedThreadLogSink::~ScopedThreadLogSink() { t_thread_log_sink = previous_; }

void MarkNewestLineFailed() {
  if (t_thread_log_sink != nullptr) return;
  MessageLog& log = ChosenLogStore();
  const int newest = log.full ? kLogLines - 1 : log.next - 1;
  if (newest < 0 || log.failed[newest]) return;
  log.failed[newest] = true;
  ProgramHost().MarkLogWindowLastLine();
  if (log.view == newest) ShowEntry(log, StatusLine::kLower, newest);
  if (log.view == newest + 1) ShowEntry(log, StatusLine::kUpper, newest);
}

void ScrollStatusLines(int delta) {
  MessageLog& log = ChosenLogStore();
  log.view += delta;
  if (log.view < 1) {
    log.view = 1;
    return;
  }
  if (log.view > log.next) {
    log.view = log.next;
    return;
  }
  ShowEntry(log, StatusLine::kLower, log.view);
  ShowEntry(log, StatusLine::kUpper, log.view - 1);
}
