// The front end of a program with no window (no display, or --no-window): what would have been a
// message box is written on standard error, a text to type is asked on the terminal (nothing when
// there is none), every question is answered with its refusal (nobody is there to confirm), and
// nothing is shown or sounded: no window stays open on a folder.
#pragma once

#include "engine/host.h"

class TerminalHost : public EngineHost {
 public:
  std::optional<std::string> AskText(const TextRequest& request) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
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
  void WaitEvents(int ms) override;
};

// A box's text as one line or more on standard error: "korvel: " before each line.
std::string TerminalBoxText(std::string_view text);
