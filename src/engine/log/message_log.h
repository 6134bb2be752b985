// The message log: every reported line goes through LogLine into a store of the last 60 lines;
// the newest two are shown in the host's status lines, the host's log window gets every line whole.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

constexpr int kLogLines = 60;
constexpr int kLogLineChars = 99;

// A line that reports a failed action is drawn in this colour (and bold in the log window).
constexpr std::uint32_t kFailedLineColor = 0xA00000;

// A line kept back while the log is held.
struct HeldLine {
  std::string text;
  bool failed = false;
};

struct MessageLog {
  std::array<std::string, kLogLines> lines;  // entry 0 is the oldest; each at most 99 chars
  std::array<bool, kLogLines> failed{};      // the entry reports a failed action
  int next = 0;                              // entry the next line goes to; stays 59 when full
  int view = 1;                              // entry shown in the lower status line
  bool full = false;                         // entry 59 is in use: the next line shifts
  bool holding = false;                      // lines are kept back in `held`
  bool verbose = false;  // "VERBOSE": the debug lines (those that begin with '[') are kept
  std::vector<HeldLine> held;
};

// The store the lines go to: the one the front end chooses for each line (the GUI: the log of the
// window whose event is being handled), g_program.log when it chooses none. The lines of a thread
// with a log sink (below) go to the sink instead.
using LogStoreChooser = MessageLog& (*)();
void SetLogStoreChooser(LogStoreChooser chooser);  // nullptr: g_program.log
MessageLog& ChosenLogStore();
// printf-style; the program's format strings use %s, %u, %d, %lu and similar.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLine(std::string_view text);
// Where the lines logged on the calling thread go instead of the store (a queue worker's thread
// hands them to the program's thread); nullptr goes back to the store.
using ThreadLogSink = std::function<void(std::string_view text, bool failed)>;
void SetThreadLogSink(ThreadLogSink* sink);
// The same for a scope: the sink in use before comes back at its end (a queue item's own
// collection of lines on a connection's thread, whose lines otherwise go to the front end).
class ScopedThreadLogSink {
 public:
  explicit ScopedThreadLogSink(ThreadLogSink* sink);
  ~ScopedThreadLogSink();
  ScopedThreadLogSink(const ScopedThreadLogSink&) = delete;
  ScopedThreadLogSink& operator=(const ScopedThreadLogSink&) = delete;

 private:
  ThreadLogSink* previous_;
};
// A line that reports a failed action: shown in the error colour in the status lines and
// marked in the log window. MarkNewestLineFailed marks the line logged last in the same way.
void LogFailedMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MarkNewestLineFailed();
void ScrollStatusLines(int delta);
// While held, lines are kept back (start-up notices about the settings file come before the
// banner can be written). Releasing logs `first`, then the held lines in order, and ends the
// hold. A fresh MessageLog has none held.
void HoldLogLines();
void ReleaseHeldLogLines(std::initializer_list<std::string_view> first = {});
