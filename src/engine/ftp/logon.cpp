// Logon: connect (directly or to a firewall), read the greeting, run the firewall's command
// sequence, USER / PASS / ACCT with prompts for what is missing, and the initial command.
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/ftps.h"
#include "engine/ftp/host_field.h"
#include "engine/ftp/server_features.h"
#include "engine/host.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/session/firewall_settings.h"
#include "engine/session/session_profile.h"
#include "engine/settings/config_store.h"
#include "engine/text/strings.h"
#include "engine/transfer/transfer_engine.h"
#include "platform/net/ini.h"
#include "platform/net/socket.h"

namespace {

constexpr int kNoFirewall = -1;
constexpr int kFirewallSite = 0;       // SITE hostname
constexpr int kFirewallUserAfter = 1;  // USER after logon
constexpr int kFirewallUserOnly = 2;   // USER with no logon
constexpr int kFirewallOpen = 3;       // Proxy OPEN
constexpr int kDefaultPort = 21;
constexpr int kHelpFirewallPassword = 82;
constexpr int kHelpPassword = 80;
constexpr int kHelpAccount = 85;
constexpr const char* kTitleClass = "KORVEL";

constexpr const char* kFirewallLogonFailure = "Firewall logon failure, so quitting";
constexpr const char* kDestinationFailure = "Connect to final destination failed, so quitting";
constexpr const char* kLogonFailure = "logon failure, so quitting";

// Drops the connection being logged on; `text`, when given, is logged. Returns `why`.
Result Fail(FtpSession& session, const char* text, Result why) {
  if (text != nullptr) LogLine(text);
  CloseSessionSockets(session, false);
  session.conn.ctrl_skt = kNoSocket;
  session.conn.connected = 0;
  return why;
}

// Prompts while the destination is empty and the user confirms; false when it stays empty.
bool PromptWhileEmpty(FtpSession& s, std::string& dest, bool hidden, int help_topic,
                      const char* prompt) {
  while (dest.empty()) {
    std::optional<std::string> typed = s.host().AskText({prompt, dest, help_topic, hidden});
    if (!typed) break;
    dest = std::move(*typed);
  }
  return !dest.empty();
}

// A text the profile holds, or else the one typed at an earlier prompt of this session; a text
// typed at the prompt is kept in the session (the profile is the connection's configuration,
// never written).
bool AskUnlessKnown(FtpSession& s, const std::string& configured, std::optional<std::string>& typed,
                    bool hidden, int help_topic, const char* prompt, std::string& out) {
  out = !configured.empty() ? configured : typed.value_or(std::string());
  if (!out.empty()) return true;
  const bool got = PromptWhileEmpty(s, out, hidden, help_topic, prompt);
  if (got) typed = out;
  return got;
}

bool AskAccount(FtpSession& s, std::string& account) {
  return AskUnlessKnown(s, s.config().profile.account, s.typed_account, false, kHelpAccount,
                        res::Text(res::Str::kPromptNeedAccount), account);
}

// Password step: ok when logged on.
Result PasswordStep(FtpSession& s) {
  std::string password;
  if (!AskUnlessKnown(s, s.config().profile.password, s.typed_password, true, kHelpPassword,
                      res::Text(res::Str::kPromptNeedPassword), password))
    return Result::Cancelled();
  const FtpReply reply = SendCommandReply(s, "PASS %s", password.c_str());
  std::string account;
  if (reply.reply_class == 3) {
    if (!AskAccount(s, account)) return Result::Cancelled();
    return FromReply(SendCommandReply(s, "ACCT %s", account.c_str()));
  }
  if (reply.reply_class == 2 && reply.text.find("ACCOUNT") != std::string::npos) {
    if (AskAccount(s, account)) SendCommandReply(s, "ACCT %s", account.c_str());
    return Result::OkReply(reply.code, reply.text);
  }
  return FromReply(reply);
}

Result UserStep(FtpSession& s) {
  const FtpReply reply = SendCommandReply(s, "USER %s", s.config().profile.user.c_str());
  return reply.reply_class == 3 ? PasswordStep(s) : FromReply(reply);
}

bool UseDetection(const FtpSession& session, int firewall_type) {
  return firewall_type == kNoFirewall && HostTypeInForce(session) == host::kAuto;
}

// Reads the shared firewall settings; the port replaces the profile's.
int ReadFirewall(FtpSession& session, std::uint16_t& port, std::string& host) {
  const FirewallSettings fw = ReadFirewallSettings(ConfigStore(session.config().settings.ini_path));
  host = fw.host;
  session.firewall_user = fw.user;
  if (fw.saved_password) session.firewall_password = *fw.saved_password;
  port = fw.port;
  return fw.type;
}

// Firewall types 0 and 1: log on to the firewall, then reach the host. Ok when logged on;
// `failed` when the failure was already handled (the connection dropped).
Result FirewallLogon(FtpSession& s, int type, bool& failed) {
  const SessionProfile& p = s.config().profile;
  FtpReply reply = SendCommandReply(s, "USER %s", s.firewall_user.c_str());
  if (reply.reply_class == 3) {
    PromptWhileEmpty(s, s.firewall_password, true, kHelpFirewallPassword,
                     res::Text(res::Str::kPromptNeedFirewallPassword));
    reply = SendCommandReply(s, "PASS %s", s.firewall_password.c_str());
  }
  if (reply.reply_class != 2) {
    failed = true;
    return Fail(s, kFirewallLogonFailure, FromReply(reply));
  }
  if (type == kFirewallUserAfter) {
    const FtpReply user = SendCommandReply(s, "USER %s@%s", p.user.c_str(), p.host.c_str());
    if (user.reply_class == 3) return PasswordStep(s);
    failed = true;
    return Fail(s, kDestinationFailure, FromReply(user, 3));
  }
  const FtpReply site = SendCommandReply(s, "SITE %s", p.host.c_str());
  if (site.reply_class == 5) {
    failed = true;
    return Fail(s, kDestinationFailure, FromReply(site));
  }
  s.conn.connected = 1;
  return UserStep(s);
}

// Marks the session as logging on for the length of a Logon call.
class LogonScope {
 public:
  explicit LogonScope(FtpSession& session) : session_(session) { session_.logging_on = true; }
  ~LogonScope() { session_.logging_on = false; }
  LogonScope(const LogonScope&) = delete;
  LogonScope& operator=(const LogonScope&) = delete;

 private:
  FtpSession& session_;
};

// Connects and reads the greeting, holding `busy` meanwhile; a failure (nothing left open) when
// either fails.
Result ConnectAndGreet(FtpSession& session, const std::string& target, std::uint16_t port,
                       int firewall_type, bool implicit_tls) {
  ControlConnection& conn = session.conn;
  BusyScope busy(conn);
  Result connected;
  Socket s = ConnectTcp(session, target, port, "tcp", &connected);
  if (s == kNoSocket) {
    LogMessage("Connection to %s failed", target.c_str());
    return connected;
  }
  conn.ctrl_skt = s;

  ConnectAddress local;
  if (!plat::sock_local_address(s, local)) {
    const plat::NetError err = plat::sock_last_error();
    LogNetError("getsockname", err);
    return Fail(session, nullptr, NetFailure(session, err, "the control connection"));
  }
  session.control_local_address = local;
  LogMessage("[%u] from %s port %u", static_cast<unsigned>(s), local.host_text().c_str(),
             static_cast<unsigned>(local.port));
  if (implicit_tls) {
    Result tls = StartControlTls(session, target, port);
    if (!tls) return Fail(session, nullptr, std::move(tls));
  }

  // Greeting: class-1 lines first, each offered to the host-type detection; all of them together
  // within the time-out.
  conn.detecting = 1;
  FtpReply greeting;
  {
    ReplyDeadline deadline(session);
    greeting = ReadWholeReply(session);
    while (greeting.reply_class == 1 && !conn.aborted) {
      if (UseDetection(session, firewall_type)) DetectHostTypeFromGreeting(session, greeting.text);
      greeting = ReadWholeReply(session);
    }
  }
  conn.detecting = 0;
  if (greeting.reply_class != 2) {
    if (greeting.reply_class == 4)
      LogLine("connection failed");
    else
      LogMessage("unk open msg \"%s\" %u", greeting.text.c_str(),
                 static_cast<unsigned>(greeting.code));
    return Fail(session, nullptr, FromReply(greeting));
  }
  if (UseDetection(session, firewall_type)) DetectHostTypeFromGreeting(session, greeting.text);
  if (!plat::sock_set_oob_inline(s, true)) LogNetError("setsockopt", plat::sock_last_error());
  return Result::OkReply(greeting.code, greeting.text);
}

}  // namespace

void ClearFirewallLogonTexts(FtpSession& session) {
  session.firewall_user.clear();
  session.firewall_password.clear();
}

Result Logon(FtpSession& session) {
  // The snapshot this logon works from, kept alive for all of it.
  const ConnectionConfigPtr config = session.shared_config();
  const SessionProfile& profile = session.config().profile;
  ControlConnection& conn = session.conn;
  if (conn.connected) {
    LogLine("Already connected!");
    return Result::NotStarted("already connected");
  }
  LogonScope logging_on(session);
  conn.aborted = 0;
  conn.cancelled = 0;
  session.tls_control = false;
  session.tls_data = false;
  // A new logon asks the server for its features again.
  session.caps.features = ServerFeatures{};
  session.caps.mlsd_refused = session.caps.rest_refused = 0;
  // What the last connection recognised says nothing about this one.
  session.detected_host_type = host::kAuto;

  std::string target = profile.host;
  std::uint16_t port = profile.port;
  int firewall_type = kNoFirewall;
  if (profile.use_firewall) firewall_type = ReadFirewall(session, port, target);
  // "host:2121" or "[::1]:2121" names its own port; the name alone is what TLS checks.
  const HostField field = ParseHostField(target);
  target = field.host;
  if (field.port != 0) port = field.port;
  const bool implicit_tls = profile.tls_mode == kTlsImplicit;
  // Implicit TLS has its own well-known port.
  if (implicit_tls && port == kDefaultPort && field.port == 0) port = kImplicitTlsPort;
  Result connected = ConnectAndGreet(session, target, port, firewall_type, implicit_tls);
  if (!connected) return connected;
  if (profile.tls_mode == kTlsExplicitIfOffered || profile.tls_mode == kTlsExplicitRequired) {
    Result tls = NegotiateExplicitTls(session, profile.tls_mode, target, port);
    if (!tls) return Fail(session, kLogonFailure, std::move(tls));
  }
  Result logged_on;
  bool failed = false;
  switch (firewall_type) {
    case kFirewallSite:
    case kFirewallUserAfter:
      logged_on = FirewallLogon(session, firewall_type, failed);
      break;
    case kFirewallUserOnly: {
      const FtpReply reply =
          SendCommandReply(session, "USER %s@%s", profile.user.c_str(), profile.host.c_str());
      if (reply.reply_class == 2) {
        DetectHostTypeFromGreeting(session, reply.text);
        logged_on = Result::OkReply(reply.code, reply.text);
      } else if (reply.reply_class == 3) {
        logged_on = PasswordStep(session);
      } else {
        return Fail(session, kDestinationFailure, FromReply(reply));
      }
      break;
    }
    case kFirewallOpen: {
      const FtpReply reply = SendCommandReply(session, "OPEN %s", profile.host.c_str());
      if (reply.reply_class != 2 && reply.reply_class != 3)
        return Fail(session, kDestinationFailure, FromReply(reply));
      DetectHostTypeFromGreeting(session, reply.text);
      conn.connected = 1;
      logged_on = UserStep(session);
      break;
    }
    default:
      logged_on = UserStep(session);
      break;
  }
  if (failed) return logged_on;
  if (!logged_on) {
    // A refused password that was typed is asked for again, never sent again.
    if (logged_on.kind() == ResultKind::kServerReply) session.typed_password.reset();
    return Fail(session, kLogonFailure, std::move(logged_on));
  }
  if (session.tls_control) {
    Result protect = ProtectDataConnections(session);
    if (!protect) return Fail(session, kLogonFailure, std::move(protect));
  }

  if (!profile.init_cmd.empty()) SendCommandTextReply(session, profile.init_cmd);
  conn.connected = 1;
  AskServerFeatures(session);
  if (HostTypeInForce(session) == host::kRsx11m) {
    session.caps.probed = 1;
    session.caps.can_delete = 1;
  } else {
    session.caps.probed = 0;
  }
  session.host().SetTitle(std::string(kTitleClass) + " " + profile.host);
  ResetServerType(session);
  session.host().LoggedOn();
  return logged_on;
}

Result LogonWithRetries(FtpSession& session) {
  session.retries_left = session.config().profile.retries;
  Result result = Logon(session);
  // Only the user's Cancel ends the retries: a time-out or a lost greeting also sets `aborted`,
  // and those are what the retries are for.
  while (!result) {
    const int left = session.retries_left--;
    // A count below 0 is none left, never one that counts down through 65,536 tries.
    // A prompt the user cancelled ends them too: the same question would only come again.
    if (left <= 0 || session.conn.cancelled || result.kind() == ResultKind::kCancelled ||
        OperationStopped(session))
      break;
    result = Logon(session);
  }
  return result;
}
