// Command-line mode's answers to the engine. Every question, box, cue and progress goes to the
// front end the run was started from (the program's windows, where the main window stays hidden
// unless the run leaves a directory open, or a host with no window at all); what the run adds is
// its own: a logon ends the run's retries, an unverified certificate ends the run, and SIGINT or
// SIGTERM ends the operation under way. The host of the run's engine calls on its connection's
// thread, in front of that thread's host, for the length of CommandLineRun::Transfer.
#pragma once

#include "engine/host.h"

class RemoteFileSystem;

class CommandLineHost : public EngineHost {
 public:
  // `fs`: the run's connection, whose operation an interrupt ends.
  CommandLineHost(EngineHost& front, RemoteFileSystem& fs) : front_(front), fs_(fs) {}

  std::optional<std::string> AskText(const TextRequest& r) override { return front_.AskText(r); }
  BoxAnswer ShowMessageBox(const MessageBoxRequest& r) override { return front_.ShowMessageBox(r); }
  void OpenProgress(int direction, const std::string& status, bool dialog) override {
    front_.OpenProgress(direction, status, dialog);
  }
  void UpdateProgress(const ProgressFigures& f) override { front_.UpdateProgress(f); }
  void CloseProgress() override { front_.CloseProgress(); }
  void BeginProgressRun() override { front_.BeginProgressRun(); }
  void EndProgressRun() override { front_.EndProgressRun(); }
  void PlayCue(SoundCue cue) override { front_.PlayCue(cue); }
  void ShowTransferMode(char mode) override { front_.ShowTransferMode(mode); }
  void SetTitle(const std::string& title) override { front_.SetTitle(title); }
  void ShowRemoteCapabilities(const RemoteCapabilities& caps) override {
    front_.ShowRemoteCapabilities(caps);
  }
  void LoggedOn() override;
  bool ShowRemoteFolder() override { return front_.ShowRemoteFolder(); }
  void StayOpen() override { front_.StayOpen(); }
  // A run accepts only certificates that verify or were trusted always before: anything else
  // ends it, with the fingerprint in the message so the user can check and trust it.
  TrustAnswer AskTrustCertificate(const CertificateQuestion& question) override;
  void ShowStatusLine(StatusLine which, std::string_view text, bool failed) override {
    front_.ShowStatusLine(which, text, failed);
  }
  void AppendLogWindowLine(std::string_view text, bool failed) override {
    front_.AppendLogWindowLine(text, failed);
  }
  void MarkLogWindowLastLine() override { front_.MarkLogWindowLastLine(); }
  // A wait also ends the operation under way once SIGINT or SIGTERM came (every socket wait
  // fails then as well).
  void WaitEvents(int ms) override;

  // Forces the settings a run always has (and the session after it, if it stays open): quiet
  // log, STOR and RETR names as given, the progress dialog, the standard port, three logon
  // attempts, no firewall, no stored user or commands.
  static void ForceRunSettings();

 private:
  void InterruptIfSignalled();
  EngineHost& front_;
  RemoteFileSystem& fs_;
};
