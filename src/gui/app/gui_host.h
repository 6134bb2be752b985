// The GUI's answers to the engine and the command line: the input dialogs, message boxes, the
// progress dialog, sound cues, the main window's title, mode, status lines, remote buttons and
// remote folder, the log window and Qt's event loop (turned inside the waits of code on loan).
// What it shows goes to the window whose event is being handled (CurrentWindow()); with none,
// nothing is shown and dialogs have no owner.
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
  void ShowTransferMode(char mode) override;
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
  void WaitEvents(int ms) override;
};

// The program's one GUI host, installed in g_program.host, with the message log's store chosen
// by the window whose event is being handled (the program's start and the tests' main call
// this).
GuiHost& UseGuiHost();

// The controls a main window's message log is shown in (MainWindow::log_controls): set by the
// main window and its log window.
struct LogControls {
  plat::Hwnd log_window_text = plat::kNoWindow;  // text control of the open log window
  plat::Hwnd upper_status = plat::kNoWindow;
  plat::Hwnd lower_status = plat::kNoWindow;
};

// The main window's remote buttons that depend on what the server can do (MKD, RMD, rename,
// delete), enabled from the capabilities given.
void UpdateRemoteCapabilityButtons(plat::Hwnd main, const RemoteCapabilities& caps);
