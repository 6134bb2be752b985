// The engine's host for tests without windows: questions are answered from queues the test
// fills, and everything the engine shows (boxes, progress and its runs, cues, title, status lines,
// log window, mode, remote capabilities, a remote folder to stay open on) is recorded for
// the test to read. An unexpected question is cancelled (and recorded), so a test never hangs on
// one.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/host.h"
#include "engine/program.h"
#include "platform/net/socket.h"

namespace ftptest {

class ScriptedHost : public EngineHost {
 public:
  // The next AskText gets this answer (nullopt: the user cancels).
  void QueueText(std::optional<std::string> answer) { texts_.push_back(std::move(answer)); }
  void QueueBox(BoxAnswer answer) { boxes_.push_back(answer); }
  std::size_t PendingAnswers() const { return texts_.size() + boxes_.size(); }

  std::optional<std::string> AskText(const TextRequest& request) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  void OpenProgress(int direction, const std::string& status, bool dialog) override;
  void UpdateProgress(const ProgressFigures& figures) override;
  void CloseProgress() override { ++progress_closed; }
  void BeginProgressRun() override { ++progress_runs_begun; }
  void EndProgressRun() override { ++progress_runs_ended; }
  void PlayCue(SoundCue cue) override { cues.push_back(cue); }
  // As a front end does, the mode shown is kept in the program's state.
  void ShowTransferMode(char mode) override {
    ++modes_shown;
    g_program.shown_mode = mode;
  }
  void SetTitle(const std::string& text) override { title = text; }
  void ShowRemoteCapabilities(const RemoteCapabilities&) override { ++capabilities_shown; }
  void LoggedOn() override { ++logons; }
  // A folder to stay open on is shown only when the test gives the host a screen.
  bool ShowRemoteFolder() override {
    ++remote_folders_asked;
    return has_screen;
  }
  void StayOpen() override { ++stayed_open; }
  void ShowStatusLine(StatusLine which, std::string_view text, bool failed) override;
  void AppendLogWindowLine(std::string_view text, bool failed) override;
  void MarkLogWindowLastLine() override { ++log_window_marks; }
  // No event loop: a wait for events sleeps, then counts as a turn.
  void WaitEvents(int ms) override;
  // One turn (a wait for events).
  void Tick();
  // Runs at each turn: what the user does meanwhile (a Cancel, say).
  std::function<void()> on_pump;
  // Runs with each status line shown, on the thread that logged it (what the user does on
  // seeing it).
  std::function<void(std::string_view)> on_status_line;

  std::vector<TextRequest> asked;            // every text asked for, in order
  std::vector<MessageBoxRequest> boxes;      // every box shown, in order
  std::vector<std::string> progress_status;  // the status of each progress opened
  std::vector<int> progress_directions;
  std::vector<bool> progress_dialogs;  // each progress in a dialog or a counter
  int progress_closed = 0;
  int progress_runs_begun = 0;
  int progress_runs_ended = 0;
  ProgressFigures last_progress;
  std::uint64_t progress_peak = 0;  // the largest total shown
  std::int64_t expected_peak = 0;   // the largest expected size shown
  std::vector<SoundCue> cues;
  int modes_shown = 0;
  std::string title;
  int capabilities_shown = 0;
  int logons = 0;
  bool has_screen = false;       // ShowRemoteFolder's answer
  int remote_folders_asked = 0;  // ShowRemoteFolder calls
  int stayed_open = 0;
  std::array<std::string, 2> status_lines;  // upper, lower
  std::array<bool, 2> status_failed{};
  std::vector<std::string> log_window;  // every line the log window got
  int log_window_marks = 0;
  long pumps = 0;
  int unexpected = 0;  // questions asked with no answer queued

 private:
  std::deque<std::optional<std::string>> texts_;
  std::deque<BoxAnswer> boxes_;
};

// Installs a fresh ScriptedHost in g_program.host for the scope, and restores the one before.
class ScriptedHostScope {
 public:
  ScriptedHostScope();
  ~ScriptedHostScope();
  ScriptedHostScope(const ScriptedHostScope&) = delete;
  ScriptedHostScope& operator=(const ScriptedHostScope&) = delete;
  ScriptedHost& operator*() { return host_; }
  ScriptedHost* operator->() { return &host_; }

 private:
  EngineHost* previous_;
  ScriptedHost host_;
};

}  // namespace ftptest
