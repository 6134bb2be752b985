#include "cmdline/command_line.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cmdline/command_line_host.h"
#include "cmdline/ftp_address.h"
#include "cmdline/netrc_logon.h"
#include "cmdline/program_arguments.h"
#include "cmdline/tree_transfer.h"
#include "engine/connection/connection.h"
#include "engine/connection/front_end_queue.h"
#include "engine/connection/ftp_connection.h"
#include "engine/connection/remote_file_system.h"
#include "engine/host.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/connection_config.h"
#include "engine/session/session_profile.h"
#include "engine/settings/config_store.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/files.h"
#include "platform/net/ini.h"
#include "platform/net/interrupts.h"
#include "platform/net/stop.h"
#include "platform/net/terminal.h"

int g_command_line_exit_status = 0;
int g_command_line_retries = 0;

namespace {

constexpr const char* kCaption = "KORVEL";
constexpr const char* kAsciiOption = "-ascii";
constexpr std::size_t kAsciiRemoval = 7;  // "-ascii" and the character after it
constexpr std::size_t kAsciiMinTail = 8;
constexpr const char* kLocalPrefix = "local:";
constexpr std::size_t kLocalPrefixLength = 6;
constexpr std::size_t kLocDirMax = 149;
constexpr std::size_t kProfileFieldSize = 80;
constexpr const char* kFallbackSection = "KORVEL";
constexpr std::uint16_t kFtpPort = 21;
constexpr int kAloneSliceMs = 50;  // a wait of the calling thread for the run's next call

void TrimBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

void FirstSlashToColon(std::string& s) {
  std::size_t slash = s.find('/');
  if (slash != std::string::npos) s[slash] = ':';
}

bool StartsWithAsk(const std::string& s) {
  static const char kAsk[] = "-ask";
  if (s.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != kAsk[i]) return false;
  return true;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Every box of a run has an OK button and the program's name as its caption.
void Box(const std::string& text) {
  ProgramHost().ShowMessageBox({text, kCaption, BoxButtons::kOk, BoxIcon::kNone});
}

// The sound cues of a run are played whatever "BELL" says.
void Cue(SoundCue cue) { ProgramHost().PlayCue(cue); }

// 128 + the signal after SIGINT (130) or SIGTERM (143), as a shell reports a program they ended.
constexpr int kSignalExitBase = 128;

int Finish(int result, int failed_status) {
  g_command_line_exit_status = result == kRunFailed ? failed_status : 0;
  if (const int sig = plat::interrupted(); sig != 0) {
    g_command_line_exit_status = kSignalExitBase + sig;
    result = kRunFailed;  // an interrupted run never stays open
  }
  return result;
}

// A failure of the run in a message box; after SIGINT or SIGTERM one line on standard error
// instead: nobody is there to close a box, and the run is to end now.
void FailureBox(const std::string& text) {
  if (const int sig = plat::interrupted(); sig != 0) {
    std::fprintf(stderr, "KORVEL: interrupted by %s\n", sig == SIGINT ? "SIGINT" : "SIGTERM");
    return;
  }
  Box(text);
}

// What --ask-password asks: on the terminal when there is one (a password without echo), else
// in the front end's input dialog.
std::optional<std::string> AskTyped(const std::string& prompt, bool password) {
  if (plat::terminal_available()) return plat::read_terminal_line(prompt + " ", !password);
  TextRequest ask{prompt, "", kCommandLineHelpTopic};
  ask.password = password;
  return ProgramHost().AskText(ask);
}

// The login ~/.netrc (or NETRC's file) has for the host, for a user given without a password
// or for no user at all; true when it gave the password. A file others may read is not used,
// and standard error says so.
bool TakeNetrcLogin(const CommandLineRequest& req) {
  std::string warning;
  const std::optional<NetrcLogin> login =
      NetrcLoginFor(NetrcPath(), req.host_part, req.has_user ? req.user : std::string(), warning);
  if (!warning.empty()) {
    LogLine(warning);
    std::fprintf(stderr, "%s: %s\n", kProgramCommandName, warning.c_str());
  }
  if (!login) return false;
  if (!req.has_user) {
    if (login->user.empty()) return false;  // a password without a login is for no one
    g_program.profile.user = login->user;
  }
  if (!login->account.empty()) g_program.profile.account = login->account;
  if (!login->has_password) return false;
  g_program.profile.password = login->password;
  return true;
}

void SetRemoteName(CommandLineRequest& req) {
  std::size_t slash = req.remote_path.rfind('/');
  req.remote_name =
      slash == std::string::npos ? req.remote_path : req.remote_path.substr(slash + 1);
}

// Backslashes are accepted for slashes (DOS paths and "\\\\host\\path"), except in the user
// information of an address, where a backslash is part of a password.
void BackslashesToSlashes(std::string& text, TextSpan keep = {}) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\\' && (i < keep.begin || i >= keep.end)) text[i] = '/';
}

// "[user[:password]@]host[:port]/path": the path, relative to the login directory, follows the
// first "/". The path of an ftp:// (ftps://, ftpes://) URL has %-escapes, decoded as curl does:
// "%20" is a blank, "%2F" a slash (so "/%2Fetc/x" names /etc/x from the root).
CommandLineRequest ParseUrlRemote(CommandLineRequest req, const std::string& rest,
                                  bool escaped_path = false) {
  std::size_t slash = rest.find('/');
  if (slash == std::string::npos) {
    req.error = CommandLineRequest::Error::kNoHostSeparator;
    return req;
  }
  std::optional<FtpAuthority> a = ParseFtpAuthority(std::string_view(rest).substr(0, slash));
  if (!a) {
    req.error = CommandLineRequest::Error::kBadAddress;
    return req;
  }
  req.host_part = a->host;
  req.has_user = a->has_user;
  req.user = a->user;
  req.has_password = a->has_password;
  req.password = a->password;
  req.port = a->port;
  req.remote_path = rest.substr(slash + 1);
  if (escaped_path) req.remote_path = PercentDecode(req.remote_path);
  // "ftp://host/", as a desktop hands a link over: the login folder.
  if (escaped_path && req.remote_path.empty()) req.remote_path = ".";
  // A decoded line break or NUL would end the command sent with it and start another one.
  if (HoldsLineBreakOrNul(req.user) || HoldsLineBreakOrNul(req.password) ||
      HoldsLineBreakOrNul(req.remote_path)) {
    req.error = CommandLineRequest::Error::kLineBreakInAddress;
    return req;
  }
  SetRemoteName(req);
  return req;
}

// Takes the tree options off the text: "-r", "-P N" and "-exists WORD", each a word of its
// own (a file name that merely contains them keeps them). The rest stays as written.
CommandLineRequest::Error TakeTreeOptions(std::string& text, CommandLineRequest& req) {
  struct Span {
    std::size_t from, to;
  };
  std::vector<Span> taken;
  std::size_t at = 0;
  auto next_word = [&](std::size_t& from, std::size_t& to) {
    from = text.find_first_not_of(' ', at);
    if (from == std::string::npos) return false;
    to = text.find(' ', from);
    if (to == std::string::npos) to = text.size();
    at = to;
    return true;
  };
  std::size_t from = 0, to = 0;
  while (next_word(from, to)) {
    const std::string word = text.substr(from, to - from);
    if (word == "-r" || word == kAskPasswordWord) {
      (word == "-r" ? req.recursive : req.ask_password) = true;
      taken.push_back({from, to});
      continue;
    }
    if (word != "-P" && word != "-exists") continue;
    std::size_t vfrom = 0, vto = 0;
    const std::string value = next_word(vfrom, vto) ? text.substr(vfrom, vto - vfrom) : "";
    taken.push_back({from, value.empty() ? to : vto});
    if (word == "-exists") {
      std::optional<ExistsChoice> c = ExistsChoiceFromWord(value);
      if (!c) return CommandLineRequest::Error::kBadExists;
      req.exists = *c;
      continue;
    }
    if (value.empty() || value.size() > 2 ||
        value.find_first_not_of("0123456789") != std::string::npos)
      return CommandLineRequest::Error::kBadParallel;
    req.parallel = std::stoi(value);
    if (req.parallel < 1 || req.parallel > kMaxParallel)
      return CommandLineRequest::Error::kBadParallel;
  }
  // Back to front, each with the blanks after it (or before it, at the end of the text).
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    std::size_t end = text.find_first_not_of(' ', it->to);
    std::size_t begin = it->from;
    if (end == std::string::npos) {
      end = text.size();
      while (begin > 0 && text[begin - 1] == ' ') --begin;
    }
    text.erase(begin, end - begin);
  }
  return CommandLineRequest::Error::kNone;
}

}  // namespace

CommandLineRequest ParseCommandLine(std::string text) {
  CommandLineRequest req;
  if (CommandLineRequest::Error e = TakeTreeOptions(text, req);
      e != CommandLineRequest::Error::kNone) {
    req.error = e;
    return req;
  }
  std::size_t ascii = text.find(kAsciiOption);
  if (ascii != std::string::npos) {
    req.mode = 'A';
    if (text.size() - ascii >= kAsciiMinTail) {
      text.erase(ascii, kAsciiRemoval);
    } else {
      text.resize(ascii);
    }
  }
  std::string remote;
  std::size_t local = text.find(kLocalPrefix);
  if (local == 0) {
    req.send = true;
    std::size_t blank = text.find(' ');
    if (blank == std::string::npos) {
      req.local_name = text.substr(kLocalPrefixLength);
    } else {
      req.local_name = text.substr(kLocalPrefixLength, blank - kLocalPrefixLength);
      std::size_t next = text.find_first_not_of(' ', blank);
      remote = next == std::string::npos ? std::string() : text.substr(next);
    }
  } else if (local != std::string::npos) {
    remote = text.substr(0, local - 1);
    req.local_name = text.substr(local + kLocalPrefixLength);
  } else {
    remote = text;
  }
  BackslashesToSlashes(req.local_name);
  BackslashesToSlashes(remote, AddressUserInfoSpan(remote));
  TrimBlanks(req.local_name);
  TrimBlanks(remote);
  if (req.send && req.local_name.empty()) {
    req.error = CommandLineRequest::Error::kSendWithoutName;
    return req;
  }
  // ftp:// and file:// addresses (and // ones with user information) are read as URLs.
  if (StartsWith(remote, "file://")) {
    remote.erase(0, 7);
    return ParseUrlRemote(std::move(req), remote);
  }
  if (StartsWith(remote, "ftp://")) {
    remote.erase(0, 6);
    return ParseUrlRemote(std::move(req), remote, true);
  }
  // The schemes users know from other clients: ftps:// is TLS from the first byte, ftpes://
  // the explicit kind, required.
  if (StartsWith(remote, "ftps://")) {
    remote.erase(0, 7);
    req.tls_mode = kTlsImplicit;
    return ParseUrlRemote(std::move(req), remote, true);
  }
  if (StartsWith(remote, "ftpes://")) {
    remote.erase(0, 8);
    req.tls_mode = kTlsExplicitRequired;
    return ParseUrlRemote(std::move(req), remote, true);
  }
  if (StartsWith(remote, "//") &&
      remote.substr(2, remote.find('/', 2) - 2).find('@') != std::string::npos) {
    remote.erase(0, 2);
    return ParseUrlRemote(std::move(req), remote);
  }
  if (StartsWith(remote, "//")) {
    remote.erase(0, 2);
    if (remote.find(':') == std::string::npos) FirstSlashToColon(remote);
  }
  std::size_t colon = remote.find(':');
  std::size_t host_begin = 0, host_end = colon;
  if (StartsWith(remote, "[")) {
    // An IPv6 address in brackets holds colons of its own: "[::1]:path".
    const std::size_t close = remote.find(']');
    colon = close != std::string::npos && close + 1 < remote.size() && remote[close + 1] == ':'
                ? close + 1
                : std::string::npos;
    host_begin = 1;
    host_end = close;
  }
  if (colon == std::string::npos) {
    req.error = CommandLineRequest::Error::kNoHostSeparator;
    return req;
  }
  req.host_part = remote.substr(host_begin, host_end - host_begin);
  req.remote_path = remote.substr(colon + 1);
  // user@host:path would log on as nobody asked and send the password as part of the path.
  if (HostPathHoldsUserInfo(req.host_part, req.remote_path)) {
    req.error = CommandLineRequest::Error::kUserInfoNeedsUrl;
    return req;
  }
  SetRemoteName(req);
  return req;
}

int ExitStatusFor(const Result& result, RunStage stage) {
  const bool logon = stage == RunStage::kLogon;
  switch (result.kind()) {
    case ResultKind::kOk:
      return 0;
    case ResultKind::kServerReply: {
      if (logon) return kExitLogonRefused;
      // A data connection closed or a transfer aborted: refusals that come after the data began.
      const int code = result.reply_code();
      const bool broken = code == 426 || code == 451 || code == 552;
      return broken ? kExitTransferBroken : kExitRemoteRefused;
    }
    case ResultKind::kLocalIo:
      return kExitLocalFile;
    case ResultKind::kNetwork:
    case ResultKind::kTimedOut:
      return logon ? kExitHostNotReached : kExitTransferBroken;
    case ResultKind::kTls:
      return logon ? kExitTlsFailed : kExitTransferBroken;
    default:
      return kExitFailed;
  }
}

struct CommandLineRun::Outcome {
  bool ran = false;  // Transfer got as far as the end
  int result = kRunFailed;
  int failed_status = kExitFailed;  // the exit status when the run failed
  std::optional<SoundCue> cue;
  std::string box;          // "" for none
  bool failure_box = true;  // on standard error instead after SIGINT or SIGTERM
};

// SIGINT and SIGTERM end the run through its cancel path for as long as it runs.
class CommandLineRun::Interrupts {
 public:
  Interrupts() { plat::catch_interrupts(); }
  ~Interrupts() { plat::release_interrupts(); }
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;
};

CommandLineRun::CommandLineRun(const std::string& command_text)
    : outcome_(std::make_unique<Outcome>()) {
  // A run cut short before its end (a window closed meanwhile) is a failure.
  g_command_line_exit_status = 1;
  // Forced for the run (and the session after it, if it stays open).
  CommandLineHost::ForceRunSettings();
  ended_ = true;
  std::string text = command_text;

  if (StartsWithAsk(text)) {
    // The typed line may hold an address's password: the host keeps no copy of it.
    std::optional<std::string> typed =
        ProgramHost().AskText({res::Text(res::Str::kPromptCommandLine), "", kCommandLineHelpTopic});
    if (!typed) return;
    text = typed->substr(0, kAskedLineMax);
  }
  req_ = ParseCommandLine(text);
  const CommandLineRequest& req = req_;
  if (req.error == CommandLineRequest::Error::kSendWithoutName) {
    Box(std::string("Can't send file with no name\n") + kCommandLineSyntax);
    outcome_->failed_status = kUsageExitStatus;  // a line that cannot be read
    return;
  }
  if (req.error == CommandLineRequest::Error::kNoHostSeparator) {
    Box(kCommandLineSyntax);
    outcome_->failed_status = kUsageExitStatus;  // a line that cannot be read
    return;
  }
  if (req.error == CommandLineRequest::Error::kUserInfoNeedsUrl) {
    Box(kUserInfoNeedsUrlText);
    outcome_->failed_status = kUsageExitStatus;  // a line that cannot be read
    return;
  }
  if (req.error == CommandLineRequest::Error::kLineBreakInAddress) {
    Box(kLineBreakInAddressText);
    outcome_->failed_status = kUsageExitStatus;  // a line that cannot be read
    return;
  }
  if (req.error == CommandLineRequest::Error::kBadAddress) {
    Box(std::string(kBadAddressText) + "\n" + kCommandLineSyntax);
    outcome_->failed_status = kUsageExitStatus;  // a line that cannot be read
    return;
  }
  if (req.error == CommandLineRequest::Error::kBadParallel ||
      req.error == CommandLineRequest::Error::kBadExists) {
    const bool parallel = req.error == CommandLineRequest::Error::kBadParallel;
    Box(std::string(parallel ? kBadParallelText : kBadExistsText) + "\n" + kCommandLineSyntax);
    outcome_->failed_status = kUsageExitStatus;  // a line that cannot be read
    return;
  }
  g_program.shown_mode = req.mode;

  const ConfigStore& store = g_program.store;
  // A saved profile, also one whose section has no "HOST" (its host is its name).
  const std::optional<std::string> section = SavedProfileName(store, req.host_part);
  if (section) {
    auto text = [&](const char* key, std::size_t size = kProfileFieldSize) {
      return store.ReadText(*section, key, "", size);
    };
    const std::string host = text("HOST");
    g_program.profile.host = host.empty() ? section->substr(0, kProfileTextMax) : host;
    g_program.profile.user = text("UID");
    const std::string pwd = text("PWD");
    g_program.profile.account = text("ACT");
    g_program.profile.use_firewall = store.ReadUnsigned(*section, "FIREWALL", 0) != 0;
    g_program.profile.port =
        static_cast<std::uint16_t>(store.ReadUnsigned(*section, "PORT", kFtpPort));
    const std::string locdir = text("LOCDIR", kLocDirMax + 1);
    if (!locdir.empty()) plat::set_current_dir(locdir);
    g_program.profile.init_cmd = text("INITCMD");
    // The password where the profile keeps it: the keyring, or "PWD" in the stored form.
    SessionProfile saved;
    saved.name = *section;
    saved.host = g_program.profile.host;
    saved.user = g_program.profile.user;
    if (std::optional<std::string> password = SavedPassword(saved, pwd))
      g_program.profile.password = *password;
    g_program.profile.tls_mode =
        static_cast<std::int16_t>(store.ReadUnsigned(*section, "TLS", kTlsPlain));
  } else {
    g_program.profile.host = req.host_part;
    g_program.profile.use_firewall = store.ReadUnsigned(kFallbackSection, "FIREWALL", 0) != 0;
    g_program.profile.tls_mode = kTlsPlain;
  }
  if (g_program.profile.tls_mode < kTlsPlain || g_program.profile.tls_mode > kTlsImplicit)
    g_program.profile.tls_mode =
        kTlsExplicitRequired;  // a value this program does not know: the safe one
  if (req.tls_mode >= 0) g_program.profile.tls_mode = static_cast<std::int16_t>(req.tls_mode);
  if (req.has_user) {
    // The address's user and password are for this logon only: never stored or logged.
    g_program.profile.user = req.user;
    g_program.profile.password = req.password;
  }
  bool has_password = req.has_password;
  // A host given by name or URL, with no password of its own: its login in ~/.netrc.
  if (!section && !req.has_password) has_password = TakeNetrcLogin(req);
  if (req.ask_password) {
    if (g_program.profile.user.empty()) {
      std::optional<std::string> user = AskTyped("User for " + req.host_part + ":", false);
      if (!user) {
        Box(kNoPasswordTypedText);
        return;
      }
      g_program.profile.user = *user;
    }
    std::optional<std::string> typed =
        AskTyped("Password for " + g_program.profile.user + " on " + req.host_part + ":", true);
    if (!typed) {
      Box(kNoPasswordTypedText);
      return;
    }
    g_program.profile.password = *typed;
    has_password = true;
  }
  // A password from the address, .netrc or the terminal is for this logon only: a session left
  // open on a folder never writes it into the settings file.
  if (has_password && (req.has_password || !section || req.ask_password))
    g_program.profile.password_stored = 0;
  if (req.port != 0) g_program.profile.port = req.port;
  if (g_program.profile.user.empty()) g_program.profile.user = "anonymous";
  if (g_program.profile.user == "anonymous" && !has_password)
    g_program.profile.password = g_program.settings.mail_addr;

  // The run's connection works with the profile just made and the forced settings. Its logon is
  // tried once: a run that failed to log on ends.
  ConnectionConfig config{g_program.profile, g_program.settings};
  config.profile.retries = 0;
  config_ = std::make_shared<const ConnectionConfig>(std::move(config));
  host_ = g_program.profile.host;
  ended_ = false;
}

CommandLineRun::~CommandLineRun() = default;

namespace {

// While it lives, the calling thread's engine calls answer through `host`.
class ThreadHostScope {
 public:
  explicit ThreadHostScope(EngineHost& host) : outer_(ProgramHost()) { SetThreadHost(&host); }
  ~ThreadHostScope() { SetThreadHost(&outer_); }
  ThreadHostScope(const ThreadHostScope&) = delete;
  ThreadHostScope& operator=(const ThreadHostScope&) = delete;

 private:
  EngineHost& outer_;
};

}  // namespace

Result CommandLineRun::Transfer(RemoteFileSystem& fs) {
  const CommandLineRequest& req = req_;
  Outcome& out = *outcome_;
  // The connection's Cancel stops the run through the thread's stop token; SIGINT and SIGTERM
  // make every wait fail as a cancelled one, and the host's pumps end the operation.
  CommandLineHost host(ProgramHost(), fs);
  const ThreadHostScope as_host(host);

  std::string local = req.local_name;
  if (local.empty() && !req.send && req.recursive) {
    // A tree goes into a folder named after the remote one.
    std::string top = req.remote_path;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    local = fs.LocalNameFor(top, {});
  }
  if (local.empty() && !req.send) local = fs.LocalNameFor(req.remote_name, {});
  if (req.send) {
    LogMessage("sending %s to %s as %s", local.c_str(), host_.c_str(), req.remote_path.c_str());
  } else {
    LogMessage("receiving %s from %s as %s", req.remote_path.c_str(), host_.c_str(), local.c_str());
  }

  interrupts_ = std::make_unique<Interrupts>();
  out.ran = true;
  // The server's refusal heads the message of a failed logon; any other reason follows it.
  if (const Result logon = fs.Open(); !logon) {
    out.cue = kCueError;
    const bool refused = logon.kind() == ResultKind::kServerReply;
    out.failed_status = ExitStatusFor(logon, RunStage::kLogon);
    out.box = (refused ? logon.reply_text() : std::string()) + "Connect failed to " + host_ +
              (refused ? std::string() : "\n" + logon.Message());
    return logon;
  }

  if (req.recursive) {
    const int status = RunTreeTransfer(req, fs, local);
    fs.Abandon();
    out.cue = status == 0 ? kCueComplete : kCueError;
    if (status == 0) {
      out.result = kRunSucceeded;
      return Result::Ok();
    }
    out.failed_status = status;
    out.box = "Transfer failed for some files of " + req.remote_path + " from " + host_;
    return Result::NotStarted("some files failed");
  }

  TransferOptions options;
  options.mode = req.mode;
  options.box_local_open_failure = true;  // nobody reads the log of a run
  Result result;
  if (!req.send) {
    if (fs.EnterFolder(req.remote_path).ok()) {
      // A directory: stay open on it as an ordinary session, where there is a screen to show
      // it on; without one nobody could ever use or close the window.
      if (!ProgramHost().ShowRemoteFolder()) {
        fs.Abandon();
        out.cue = kCueError;
        out.box = req.remote_path + kFolderWithoutWindowText;
        out.failure_box = false;
        return Result::NotStarted("no window");
      }
      if (plat::interrupted() != 0) {
        fs.Abandon();
        return Result::Cancelled();
      }
      out.result = kRunStayOpen;
      return Result::Ok();
    }
    // What a cancelled or broken earlier run left as NAME.part goes on from where it stopped.
    // A run cancelled meanwhile asks nothing more.
    options.resume = ResumeChoice::kPartOnly;
    result =
        plat::stop_requested() ? Result::Cancelled() : fs.Receive(req.remote_path, local, options);
  } else {
    result = fs.Send(local, req.remote_path, options);
  }
  fs.Abandon();
  if (result) {
    out.cue = kCueComplete;
    out.result = kRunSucceeded;
    return result;
  }
  out.cue = kCueError;
  out.failed_status = ExitStatusFor(result, RunStage::kTransfer);
  // Why it failed (the server's reply, or this side's or the network's reason) heads it, unless
  // the engine's own box said it already (a file to send that could not be opened).
  const bool said = req.send && result.kind() == ResultKind::kLocalIo &&
                    result.action() == "open" && options.box_local_open_failure;
  out.box = (said ? std::string() : result.Message() + "\n") + "Transfer failed for " +
            req.remote_path + " from " + host_;
  return result;
}

int CommandLineRun::End() {
  int result = kRunFailed;
  int failed_status = kExitFailed;  // a run cut short, or never ended
  if (outcome_ != nullptr) failed_status = outcome_->failed_status;
  if (outcome_ != nullptr && outcome_->ran) {
    const Outcome& out = *outcome_;
    if (out.cue) Cue(*out.cue);
    if (!out.box.empty()) out.failure_box ? FailureBox(out.box) : Box(out.box);
    result = out.result;
  }
  outcome_.reset();  // ends once
  result = Finish(result, failed_status);
  if (result == kRunStayOpen) ProgramHost().StayOpen();
  interrupts_.reset();
  return result;
}

CommandLineAlone::CommandLineAlone() : front_(std::make_unique<ManualFrontEndQueue>()) {}

// What the connection posts while it goes (the QUIT of one left open) is not shown: the host it
// would go to may be gone by now.
CommandLineAlone::~CommandLineAlone() { connection_.reset(); }

int CommandLineAlone::Run(const std::string& command_text) {
  connection_.reset();
  front_->RunPending();
  ftp_ = nullptr;
  CommandLineRun run(command_text);
  if (run.ended()) return run.End();
  auto ftp = std::make_unique<FtpConnection>(run.config());
  ftp_ = ftp.get();
  connection_ = std::make_unique<Connection>(std::move(ftp), *front_, ProgramHost());
  bool finished = false;
  connection_->Run([&run](RemoteFileSystem& fs) { return run.Transfer(fs); },
                   [&finished](const Result&) { finished = true; });
  // The run's questions, boxes, progress and log lines are answered and shown here meanwhile.
  while (!finished) front_->WaitAndRun(kAloneSliceMs);
  return run.End();
}

int RunCommandLine(const std::string& command_text) {
  CommandLineAlone alone;
  return alone.Run(command_text);
}
