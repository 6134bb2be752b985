/*
 * Chooses the host that answers the engine's calls: the calling thread's own if set, else the
 * program's, else a quiet one that shows nothing.
 */
#include "engine/host.h"

#include <chrono>
#include <thread>

#include "engine/program.h"

namespace {

// Answers as a program without windows would: every question cancelled, nothing shown.
class QuietHost : public EngineHost {
 public:
  std::optional<std::string> AskText(const TextRequest&) override { return std::nullopt; }
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override {
    // A box with only an OK button has nothing to cancel. Confirm asks with yes and no, so here it
    // gets kCancel and returns false.
    return request.buttons == BoxButtons::kOk ? BoxAnswer::kOk : BoxAnswer::kCancel;
  }
  void OpenProgress(int, const std::string&, bool) override {}
  void UpdateProgress(const ProgressFigures&) override {}
  void CloseProgress() override {}
  void PlayCue(SoundCue) override {}
  void ShowTransferMode(char) override {}
  void SetTitle(const std::string&) override {}
  void ShowRemoteCapabilities(const RemoteCapabilities&) override {}
  void ShowStatusLine(StatusLine, std::string_view, bool) override {}
  void AppendLogWindowLine(std::string_view, bool) override {}
  void MarkLogWindowLastLine() override {}
  // Really sleeps, so a caller that waits between tries does not spin.
  void WaitEvents(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

// Each thread has its own pointer, and it does not own the host.
thread_local EngineHost* t_thread_host = nullptr;

void SetThreadHost(EngineHost* host) { t_thread_host = host; }

EngineHost& ProgramHost() {
  static QuietHost quiet;
  if (t_thread_host != nullptr) return *t_thread_host;
  return g_program.host != nullptr ? *g_program.host : quiet;
}
