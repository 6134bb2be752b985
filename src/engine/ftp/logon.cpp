// Logon: connect (directly or to a firewall), read the greeting, run the firewall's command
// sequence, USER / PASS / ACCT with prompts for what is missing, and the initial command.
#include <string>

#include "engine/settings/settings.h"
#include "cmdline/command_line.h"
#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "platform/net/ini.h"
#include "platform/net/socket.h"
#include "platform/qt/window.h"
#include "engine/text/strings.h"
#include "engine/session/session_profile.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window.h"

ConnectAddress g_control_local_address;
std::string g_firewall_password;

namespace {

constexpr int kNoFirewall = -1;
constexpr int kFirewallSite = 0;       // SITE hostname
constexpr int kFirewallUserAfter = 1;  // USER after logon
constexpr int kFirewallUserOnly = 2;   // USER with no logon
constexpr int kFirewallOpen = 3;       // Proxy OPEN
constexpr int kDefaultFirewallType = 1;
constexpr int kDefaultPort = 21;
constexpr int kHostTypeRsx11m = 6019;
constexpr int kHelpFirewallPassword = 82;
constexpr int kHelpPassword = 80;
constexpr int kHelpAccount = 85;
constexpr std::size_t kFirewallTextSize = 80;
constexpr const char* kTitleClass = "KORVEL";

constexpr const char* kFirewallLogonFailure = "Firewall logon failure, so quitting";
constexpr const char* kDestinationFailure = "Connect to final destination failed, so quitting";
constexpr const char* kLogonFailure = "logon failure, so quitting";

std::string g_firewall_user;

Socket Fail(Socket s, const char* text) {
  LogLine(text);
  CancelAndCloseSocket(s);
  g_conn.connected = 0;
  return kNoSocket;
}

// Prompts while the destination is empty and the user confirms; false when it stays empty.
bool PromptWhileEmpty(std::string& dest, bool hidden, int help_topic, const char* prompt) {
  while (dest.empty()) {
    input_help_topic = help_topic;
    int ok = hidden ? InputPassword(&dest, "%s", prompt) : InputText(&dest, "%s", prompt);
    if (!ok) break;
  }
  input_text.clear();  // the typed secret does not stay in the shared buffer
  return !dest.empty();
}

bool AskAccount(SessionProfile& p) {
  return PromptWhileEmpty(p.account, false, kHelpAccount, res::Text(res::Str::kPromptNeedAccount));
}

// Password step: the class that goes to the final check.
int PasswordStep(Socket s, SessionProfile& p) {
  if (!PromptWhileEmpty(p.password, true, kHelpPassword, res::Text(res::Str::kPromptNeedPassword)))
    return 3;
  int cls = SendCommand(s, "PASS %s", p.password.c_str());
  if (cls == 3) {
    if (!AskAccount(p)) return 3;
    return SendCommand(s, "ACCT %s", p.account.c_str());
  }
  if (cls == 2 && g_conn.reply_line.find("ACCOUNT") != std::string::npos) {
    if (AskAccount(p)) SendCommand(s, "ACCT %s", p.account.c_str());
    return 2;
  }
  return cls;
}

int UserStep(Socket s, SessionProfile& p) {
  int cls = SendCommand(s, "USER %s", p.user.c_str());
  return cls == 3 ? PasswordStep(s, p) : cls;
}

bool UseDetection(int firewall_type) {
  return firewall_type == kNoFirewall && g_profile.host_type == kHostTypeAuto;
}

// Reads the shared firewall settings; the port replaces the profile's.
int ReadFirewall(SessionProfile& p, std::string& host) {
  const std::string& ini = g_settings.ini_path;
  host = plat::ini_read_string(ini, kFirewallSection, "HOST", "", kFirewallTextSize);
  g_firewall_user = plat::ini_read_string(ini, kFirewallSection, "UID", "", kFirewallTextSize);
  std::string stored = plat::ini_read_string(ini, kFirewallSection, "PWD", "", kFirewallTextSize);
  if (const std::optional<std::string> saved =
          FirewallPasswordFromPwd(host, g_firewall_user, stored))
    g_firewall_password = *saved;
  p.port =
      static_cast<std::uint16_t>(plat::ini_read_int(ini, kFirewallSection, "PORT", kDefaultPort));
  return static_cast<std::int16_t>(
      plat::ini_read_int(ini, kFirewallSection, "FIRETYPE", kDefaultFirewallType));
}

// Firewall types 0 and 1: log on to the firewall, then reach the host.
// Returns the class for the final check, or -1 after a failure already handled.
int FirewallLogon(Socket s, SessionProfile& p, int type, bool& failed) {
  int cls = SendCommand(s, "USER %s", g_firewall_user.c_str());
  if (cls == 3) {
    PromptWhileEmpty(g_firewall_password, true, kHelpFirewallPassword,
                     res::Text(res::Str::kPromptNeedFirewallPassword));
    cls = SendCommand(s, "PASS %s", g_firewall_password.c_str());
  }
  if (cls != 2) {
    Fail(s, kFirewallLogonFailure);
    failed = true;
    return 0;
  }
  if (type == kFirewallUserAfter) {
    if (SendCommand(s, "USER %s@%s", p.user.c_str(), p.host.c_str()) == 3)
      return PasswordStep(s, p);
    Fail(s, kDestinationFailure);
    failed = true;
    return 0;
  }
  if (SendCommand(s, "SITE %s", p.host.c_str()) == 5) {
    Fail(s, kDestinationFailure);
    failed = true;
    return 0;
  }
  g_conn.connected = 1;
  return UserStep(s, p);
}

}  // namespace

void ClearFirewallLogonTexts() {
  g_firewall_user.clear();
  g_firewall_password.clear();
}

Socket Logon(SessionProfile& profile) {
  if (g_conn.connected) {
    LogLine("Already connected!");
    return kNoSocket;
  }
  ++g_conn.busy;
  g_conn.aborted = 0;
  g_conn.cancelled = 0;

  std::string target = profile.host;
  int firewall_type = kNoFirewall;
  if (profile.use_firewall) firewall_type = ReadFirewall(profile, target);

  Socket s = ConnectTcp(target, profile.port, "tcp");
  if (s == kNoSocket) {
    LogMessage("Connection to %s failed", target.c_str());
    --g_conn.busy;
    return kNoSocket;
  }

  ConnectAddress local;
  if (!plat::sock_local_address(s, local)) {
    LogWinsockError("getsockname", plat::sock_last_error());
    --g_conn.busy;
    g_conn.connected = 0;
    CancelAndCloseSocket(s);
    return kNoSocket;
  }
  g_control_local_address = local;
  LogMessage("[%u] from %s port %u", static_cast<unsigned>(s), local.host_text().c_str(),
             static_cast<unsigned>(local.port));

  // Greeting: class-1 lines first, each offered to the host-type detection; all of them together
  // within the time-out.
  g_conn.detecting = 1;
  int cls = 0;
  {
    ReplyDeadline deadline;
    cls = ReadReply(s);
    while (cls == 1 && !g_conn.aborted) {
      if (UseDetection(firewall_type)) DetectHostTypeFromGreeting(g_conn.reply_line);
      cls = ReadReply(s);
    }
  }
  g_conn.detecting = 0;
  if (cls != 2) {
    if (cls == 4)
      LogLine("connection failed");
    else
      LogMessage("unk open msg \"%s\" %u", g_conn.reply_line.c_str(),
                 static_cast<unsigned>(g_conn.reply_code));
    --g_conn.busy;
    g_conn.connected = 0;
    CancelAndCloseSocket(s);
    return kNoSocket;
  }
  if (UseDetection(firewall_type)) DetectHostTypeFromGreeting(g_conn.reply_line);
  if (!plat::sock_set_oob_inline(s, true)) LogWinsockError("setsockopt", plat::sock_last_error());
  --g_conn.busy;

  bool failed = false;
  switch (firewall_type) {
    case kFirewallSite:
    case kFirewallUserAfter:
      cls = FirewallLogon(s, profile, firewall_type, failed);
      break;
    case kFirewallUserOnly:
      cls = SendCommand(s, "USER %s@%s", profile.user.c_str(), profile.host.c_str());
      if (cls == 2) {
        DetectHostTypeFromGreeting(g_conn.reply_line);
      } else if (cls == 3) {
        cls = PasswordStep(s, profile);
      } else {
        return Fail(s, kDestinationFailure);
      }
      break;
    case kFirewallOpen:
      cls = SendCommand(s, "OPEN %s", profile.host.c_str());
      if (cls != 2 && cls != 3) return Fail(s, kDestinationFailure);
      DetectHostTypeFromGreeting(g_conn.reply_line);
      g_conn.connected = 1;
      cls = UserStep(s, profile);
      break;
    default:
      cls = UserStep(s, profile);
      break;
  }
  if (failed) return kNoSocket;
  if (cls != 2) return Fail(s, kLogonFailure);

  if (!profile.init_cmd.empty()) SendCommandText(s, profile.init_cmd);
  g_conn.connected = 1;
  AskServerFeatures(s, g_caps);
  if (profile.host_type == kHostTypeRsx11m) {
    g_caps.probed = 1;
    g_caps.can_delete = 1;
  } else {
    g_caps.probed = 0;
  }
  plat::set_text(g_main_window, std::string(kTitleClass) + " " + profile.host);
  ResetServerType();
  g_command_line_retries = 0;  // logged on: a command-line run has nothing left to retry
  return s;
}
