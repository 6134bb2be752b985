// What the engine and the command line ask of a person or a window: texts and passwords to type,
// questions to confirm, progress, sound cues, notices and message boxes, the transfer mode shown,
// the title, the status lines and the log window, the main window's remote buttons and remote
// folder, the blocking-call timer and the event loop's turns. The GUI answers with its dialogs
// (gui/app/gui_host.h), command-line mode with its forced settings (cmdline/command_line_host.h),
// tests with scripted answers (tests/support/scripted_host.h). Neither the engine nor the command
// line opens a window itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/tls.h"

struct RemoteCapabilities;

// The three sound cues: a wave file when "usewave" is on and the file exists, else a beep.
enum SoundCue { kCueConnect = 0, kCueComplete = 1, kCueError = 2 };

// Which way a transfer's progress runs.
constexpr int kProgressSending = 1;
constexpr int kProgressReceiving = 2;

// A text or password to type.
struct TextRequest {
  std::string prompt;   // the question shown above the field
  std::string initial;  // what the field starts with
  int help_topic = 0;   // what F1 and the Help button open (0: the contents)
  bool password = false;
};

enum class BoxButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class BoxIcon { kNone, kInformation, kExclamation, kStop, kQuestion };
enum class BoxAnswer { kOk, kCancel, kYes, kNo };
struct MessageBoxRequest {
  std::string text;
  std::string caption = "KORVEL";
  BoxButtons buttons = BoxButtons::kOk;
  BoxIcon icon = BoxIcon::kNone;
  bool second_is_default = false;  // Enter (and an unattended run) takes the second button
};

// A transfer's figures for the progress shown: network bytes so far, the ticks of the start and
// of now, and the size expected (0 when unknown).
struct ProgressFigures {
  std::uint64_t total = 0;
  std::uint32_t start_tick = 0;
  std::uint32_t now_tick = 0;
  std::int64_t expected = 0;
};

enum class StatusLine { kUpper, kLower };

// A server certificate that did not verify (or differs from the one trusted before), for the
// user to judge: what it says, for which host and port, and the fingerprint trusted before.
struct CertificateQuestion {
  plat::TlsCertificate certificate;
  std::string host;
  std::uint16_t port = 0;
  std::string trusted_sha256;  // not empty: this host had another certificate, now changed
};
enum class TrustAnswer { kOnce, kAlways, kCancel };

class EngineHost {
 public:
  virtual ~EngineHost() = default;

  // A text typed by the user, or nothing when the user cancelled.
  virtual std::optional<std::string> AskText(const TextRequest& request) = 0;
  virtual BoxAnswer ShowMessageBox(const MessageBoxRequest& request) = 0;
  bool Confirm(const std::string& question) {
    return ShowMessageBox({question, "KORVEL", BoxButtons::kYesNo, BoxIcon::kQuestion}) ==
           BoxAnswer::kYes;
  }

  // Transfer progress: opened once per file with the server's preliminary reply as its status
  // text, in a dialog or (dialog false: the program's own fetches, or "HASH" off) a plain byte
  // counter; updated as bytes move (total 0 empties the counter), closed at the end.
  virtual void OpenProgress(int direction, const std::string& status, bool dialog) = 0;
  virtual void UpdateProgress(const ProgressFigures& figures) = 0;
  virtual void CloseProgress() = 0;
  // A run of transfers (the files of one selection, a tree): the front end may keep one progress
  // dialog for all of them until the run ends. Paired (ProgressRunScope); nothing by default.
  virtual void BeginProgressRun() {}
  virtual void EndProgressRun() {}

  virtual void PlayCue(SoundCue cue) = 0;

  // The main window: the transfer mode the automatic mode chose for a transfer ('A', 'I'; the
  // front end keeps and shows it), its title, the remote buttons that depend on what the server
  // can do.
  virtual void ShowTransferMode(char mode) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void ShowRemoteCapabilities(const RemoteCapabilities& caps) = 0;
  // A logon succeeded (a command-line run has no retries left to make).
  virtual void LoggedOn() {}
  // Whether to go on with a server whose certificate did not verify: once, always (for this
  // host and port), or not at all. A host that cannot ask refuses.
  virtual TrustAnswer AskTrustCertificate(const CertificateQuestion&) {
    return TrustAnswer::kCancel;
  }
  // A command-line receive whose remote path is a folder: whether a main window will stay open on
  // it (listing it once the run has ended, on the connection the run logged on). False, with
  // nothing shown, where there is no window on a screen to show it in (nobody could use or close
  // it): the default.
  virtual bool ShowRemoteFolder() { return false; }
  // The command-line run ends with its session open on the folder shown: the main window comes up
  // and the program goes on as an ordinary session.
  virtual void StayOpen() {}

  // The message log's newest lines: a status line shows one entry (the failed ones in the error
  // colour); the log window, when open, gets every line whole and marks failed ones.
  virtual void ShowStatusLine(StatusLine which, std::string_view text, bool failed) = 0;
  virtual void AppendLogWindowLine(std::string_view text, bool failed) = 0;
  virtual void MarkLogWindowLastLine() = 0;

  // A wait of up to `ms` for an event (between two tries of a logon, say).
  virtual void WaitEvents(int ms) = 0;
};

// Holds a run of transfers open on a host for its lifetime.
class ProgressRunScope {
 public:
  explicit ProgressRunScope(EngineHost& host) : host_(host) { host_.BeginProgressRun(); }
  ~ProgressRunScope() { host_.EndProgressRun(); }
  ProgressRunScope(const ProgressRunScope&) = delete;
  ProgressRunScope& operator=(const ProgressRunScope&) = delete;

 private:
  EngineHost& host_;
};

// The front end installed in g_program.host, or a quiet one (no windows, every question
// cancelled) when none is.
EngineHost& ProgramHost();
// The host that ProgramHost() gives on the calling thread instead (a queue worker's thread,
// which must not reach the windows); nullptr goes back to the program's.
void SetThreadHost(EngineHost* host);
