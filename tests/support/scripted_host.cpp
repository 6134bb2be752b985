/*
 * Answers the engine's questions from queues filled by the test and keeps a record of what it was
 * shown. Both question methods record the request before looking at their queue, so an unanswered
 * question can still be read back. Waiting is a sleep followed by Tick, which gives on_pump its
 * turn.
 */
#include "support/scripted_host.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/program.h"
#include "platform/net/socket.h"

namespace ftptest {

std::optional<std::string> ScriptedHost::AskText(const TextRequest& request) {
  asked.push_back(request);
  if (texts_.empty()) {
    ++unexpected;
    return std::nullopt;
  }
  std::optional<std::string> answer = std::move(texts_.front());
  texts_.pop_front();
  return answer;
}

BoxAnswer ScriptedHost::ShowMessageBox(const MessageBoxRequest& request) {
  boxes.push_back(request);
  if (boxes_.empty()) {
    // A box with just an OK button offers no choice, so with no answer queued it gets kOk and is
    // not counted as unexpected.
    if (request.buttons != BoxButtons::kOk) ++unexpected;
    return request.buttons == BoxButtons::kOk ? BoxAnswer::kOk : BoxAnswer::kCancel;
  }
  const BoxAnswer answer = boxes_.front();
  boxes_.pop_front();
  return answer;
}

void ScriptedHost::OpenProgress(int direction, const std::string& status, bool dialog) {
  progress_directions.push_back(direction);
  progress_dialogs.push_back(dialog);
  progress_status.push_back(status);
}

void ScriptedHost::UpdateProgress(const ProgressFigures& figures) {
  last_progress = figures;
  // last_progress is overwritten each time, so the peaks are kept apart: totals 10, 50, 20 leave
  // last 20, peak 50.
  progress_peak = std::max(progress_peak, figures.total);
  expected_peak = std::max(expected_peak, figures.expected);
}

void ScriptedHost::ShowStatusLine(StatusLine which, std::string_view text, bool failed) {
  const int i = which == StatusLine::kUpper ? 0 : 1;
  status_lines[i] = std::string(text);
  status_failed[i] = failed;
  if (on_status_line) on_status_line(text);
}

void ScriptedHost::AppendLogWindowLine(std::string_view text, bool) {
  log_window.emplace_back(text);
}

void ScriptedHost::Tick() {
  ++pumps;
  if (on_pump) on_pump();
}

void ScriptedHost::WaitEvents(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  Tick();
}

// previous_ is saved before the body replaces the pointer, so nested scopes unwind correctly when
// destroyed in reverse order.
ScriptedHostScope::ScriptedHostScope() : previous_(g_program.host) { g_program.host = &host_; }

ScriptedHostScope::~ScriptedHostScope() { g_program.host = previous_; }

}  // namespace ftptest
