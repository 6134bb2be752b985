// Command-line transfer mode: one receive or send named on the command line, then the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/result.h"
#include "engine/session/connection_config.h"
#include "engine/transfer/target_exists.h"

constexpr const char* kCommandLineSyntax =
    "Syntax: KORVEL host:full_path [local:full_path] [-ascii]\n"
    "        KORVEL local:full_path host:full_path [-ascii]\n"
    "        KORVEL -r host:/dir local:/dir [-P N] [-exists overwrite|newer|resume|rename|skip]";
constexpr int kCommandLineHelpTopic = 145;
constexpr std::size_t kAskedLineMax = 69;

constexpr int kDefaultParallel = 4;
constexpr int kMaxParallel = 10;
constexpr const char* kBadParallelText = "-P needs a number of connections from 1 to 10.";
constexpr const char* kBadExistsText =
    "-exists needs one of: overwrite, newer, resume, rename, skip.";

// The parsed command line (pure; no settings or files are touched).
struct CommandLineRequest {
  enum class Error {
    kNone,
    kSendWithoutName,
    kNoHostSeparator,
    kUserInfoNeedsUrl,
    kBadAddress,
    kLineBreakInAddress,  // a %-escape decoded to NUL, CR or LF
    kBadParallel,         // -P without a number from 1 to 10
    kBadExists,           // -exists without one of its words
  };
  Error error = Error::kNone;
  bool send = false;
  char mode = 'I';
  std::string host_part;    // a profile name or a host
  std::string remote_path;  // as given (ftp:// %-escapes decoded), relative to the login
                            // directory for the address forms
  std::string remote_name;  // what follows the last "/" of the remote path
  std::string local_name;   // given with "local:"; empty: made from the remote name
  // From the user information and port of an ftp:// address; used for this logon only.
  bool has_user = false;
  std::string user;
  bool has_password = false;
  std::string password;
  std::uint16_t port = 0;  // 0 = none given
  // ftps:// (implicit TLS) and ftpes:// (explicit TLS required) say how to encrypt; -1: the
  // profile's way (plain for a host that is not a profile).
  int tls_mode = -1;
  // -r: the remote path and the local name are folders, copied with everything in them.
  bool recursive = false;
  // -P N: connections for a tree (1 = the logged-on one only).
  int parallel = kDefaultParallel;
  // -exists WORD: what to do with a target that exists (overwrite, as a single transfer does).
  ExistsChoice exists = ExistsChoice::kOverwrite;
  // --ask-password: the password is typed (on the terminal without echo) before the logon.
  bool ask_password = false;
};
// The word --ask-password stands as in the transfer's text (a single-dash "-ask" is the prompt
// for the whole command line).
constexpr const char* kAskPasswordWord = "--ask-password";
constexpr const char* kNoPasswordTypedText =
    "No password was typed (--ask-password needs a terminal); nothing was sent.";
constexpr const char* kUserInfoNeedsUrlText =
    "A user name or password in an address needs the URL form:\n"
    "ftp://user:password@host/path";
constexpr const char* kBadAddressText = "The address has no host or a bad port number.";
constexpr const char* kLineBreakInAddressText =
    "The address holds %00, %0D or %0A (a NUL, CR or LF byte) in its user name, password or\n"
    "path; nothing was sent.";
// After the remote path: a receive of a folder with no screen to stay open on.
constexpr const char* kFolderWithoutWindowText =
    " is a folder, and there is no window to show it in.\n"
    "To receive the folder and everything in it, add -r.";
CommandLineRequest ParseCommandLine(std::string text);

// The exit statuses of a run, small integers a calling script can act on, as curl's are.
// kUsageExitStatus (2) is a line that cannot be read; 130 and 143 follow SIGINT and SIGTERM.
constexpr int kExitFailed = 1;          // any other failure
constexpr int kExitLogonRefused = 3;    // the server refused the user, password or account
constexpr int kExitHostNotReached = 4;  // no connection, a name not resolved, or a time-out
constexpr int kExitTlsFailed = 5;       // the certificate was not trusted, or TLS failed
constexpr int kExitRemoteRefused = 6;   // the remote file is missing or was refused
constexpr int kExitLocalFile = 7;       // a local file or folder could not be read or written
constexpr int kExitTransferBroken = 8;  // the transfer began and then failed
constexpr int kExitTreeIncomplete = 9;  // some files of a tree failed
// Where in a run a failure came: the logon, or the transfer after it.
enum class RunStage { kLogon, kTransfer };
// The exit status for a run that ended with `result` (ok: 0) at `stage`.
int ExitStatusFor(const Result& result, RunStage stage);

// The results of a run.
constexpr int kRunFailed = 0;
constexpr int kRunSucceeded = 1;
constexpr int kRunStayOpen = 2;

class RemoteFileSystem;
class FtpConnection;
class Connection;
class ManualFrontEndQueue;

// One command-line run, in three steps on two threads. Made on the front end's thread: the -ask
// prompt, the line read, the profile and the forced settings (a line that cannot run ends there,
// with its box). Its transfer runs on a connection made from config(), on that connection's
// thread (Transfer): the logon, the receive, the send or the tree, the questions and the boxes
// of the engine going to the front end as requests. It ends back on the front end's thread
// (End): the cue, the box of a failure, g_command_line_exit_status, the result. Everything is
// asked of the installed front end (ProgramHost(): its boxes, cues, progress, and whether a
// window can stay open on a folder), so any host can drive it, the GUI's or one with no window.
class CommandLineRun {
 public:
  explicit CommandLineRun(const std::string& command_text);
  ~CommandLineRun();
  CommandLineRun(const CommandLineRun&) = delete;
  CommandLineRun& operator=(const CommandLineRun&) = delete;

  // The line could not run (a bad line, the prompt cancelled): End() gives the failure at once.
  bool ended() const { return ended_; }
  // What the run's connection is to be made with (a fresh one: nothing of an earlier logon).
  const ConnectionConfigPtr& config() const { return config_; }
  // On the connection's thread. A Cancel of the connection, or SIGINT or SIGTERM, stops it.
  Result Transfer(RemoteFileSystem& fs);
  // On the front end's thread, once, after Transfer returned (or instead of it, when the
  // connection never ran it): kRunFailed, kRunSucceeded or kRunStayOpen (the connection is left
  // logged on in the folder). A run cut short anywhere, or never ended, exits with 1.
  int End();

 private:
  struct Outcome;
  class Interrupts;
  bool ended_ = false;
  CommandLineRequest req_;
  ConnectionConfigPtr config_;
  std::string host_;  // as the boxes name it
  std::unique_ptr<Outcome> outcome_;
  std::unique_ptr<Interrupts> interrupts_;
};

// A run on a connection of its own, the calling thread answering the run's host calls meanwhile
// and until it ended: for a program without a window, and tests.
class CommandLineAlone {
 public:
  CommandLineAlone();
  ~CommandLineAlone();  // the connection goes (its sockets closed)
  CommandLineAlone(const CommandLineAlone&) = delete;
  CommandLineAlone& operator=(const CommandLineAlone&) = delete;
  int Run(const std::string& command_text);
  // The last run's connection, as the run left it: closed, or logged on in the folder the run
  // stays open on; nullptr when its line never got as far as a connection.
  FtpConnection* connection() const { return ftp_; }

 private:
  std::unique_ptr<ManualFrontEndQueue> front_;
  std::unique_ptr<Connection> connection_;
  FtpConnection* ftp_ = nullptr;  // owned by connection_
};

// CommandLineAlone().Run(command_text).
int RunCommandLine(const std::string& command_text);

// Logon attempts left to a command-line run; a successful logon sets it to 0.
extern int g_command_line_retries;
inline void ResetCommandLineRetries() { g_command_line_retries = 0; }

// The process exit status after a command-line run: 0 after success (or a directory left open),
// else one of the kExit codes (or kUsageExitStatus, or 128 + the signal), so a calling script
// can tell. The entry point returns it.
extern int g_command_line_exit_status;
