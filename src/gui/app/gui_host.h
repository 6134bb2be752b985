// The GUI's answers to the engine and the command line: the input dialogs, message boxes, the
// progress dialog, sound cues, the main window's title, mode, status lines, remote buttons and
// remote folder, the log window, the blocking-call timer on the main window and Qt's event loop.
#pragma once

#include "engine/host.h"
#include "platform/qt/window.h"

class GuiHost : public EngineHost {
 public:
  std::optional<std::string> AskText(const TextRequest& request) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
  void OpenProgress(int direction, const std::string& status, bool dialog) override;
  void UpdateProgress(const ProgressFigures& figures) override;
  void CloseProgress() override;
  void BeginProgressRun() override;
  void EndProgressRun() override;
  void PlayCue(SoundCue cue) override;
  void ShowTransferMode() override;
  void SetTitle(const std::string& title) override;
  void ShowRemoteCapabilities(const RemoteCapabilities& caps) override;
  TrustAnswer AskTrustCertificate(const CertificateQuestion& question) override;
  // The main window's remote lists refilled from the session's folder, where the window is on a
  // screen (not offscreen, not closed).
  bool ShowRemoteFolder() override;
  void StayOpen() override;  // shows the main window normally
  void ShowStatusLine(StatusLine which, std::string_view text, bool failed) override;
  void AppendLogWindowLine(std::string_view text, bool failed) override;
  void MarkLogWindowLastLine() override;
  void StartBlockingCallTimer(int period_ms) override;
  void StopBlockingCallTimer() override;
  void PumpEvents() override;
  void PumpEventsIfDue() override;
  void WaitEvents(int ms) override;
};

// The program's one GUI host, installed in g_program.host (the program's start and the tests'
// main call this).
GuiHost& UseGuiHost();

// The controls the message log is shown in: set by the main window and the log window.
struct LogControls {
  plat::Hwnd log_window_text = plat::kNoWindow;  // text control of the open log window
  plat::Hwnd upper_status = plat::kNoWindow;
  plat::Hwnd lower_status = plat::kNoWindow;
};
extern LogControls g_log_controls;

// The window that owns timer 20 (the main window); set by the main window at creation.
extern plat::Hwnd g_timer_window;

// The main window's remote buttons that depend on what the server can do (MKD, RMD, rename,
// delete), enabled from the capabilities given.
void UpdateRemoteCapabilityButtons(const RemoteCapabilities& caps);
