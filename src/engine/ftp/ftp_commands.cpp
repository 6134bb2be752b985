// The small FTP operations called by name: directories, delete, passive mode, typed commands.
// Each returns the class of the last reply (reply_code / 100, 0 when no valid reply came).
#include <optional>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/host.h"
#include "engine/listing/host_types.h"
#include "engine/session/session_profile.h"
#include "engine/text/strings.h"

namespace {

constexpr int kCodeNotUnderstood = 500;  // the X-command fallbacks answer to exactly this
constexpr int kHelpPassword = 80;

bool WantsXCommand(const FtpReply& reply) {
  return reply.reply_class == 5 && reply.code == kCodeNotUnderstood;
}

// Sends "<verb> <arg>" and, when the server does not know the verb, "X<verb> <arg>".
FtpReply WithXFallback(FtpSession& s, const char* verb, const char* x_verb, std::string_view arg) {
  const std::string a(arg);
  FtpReply reply = SendCommandReply(s, "%s %s", verb, a.c_str());
  if (WantsXCommand(reply)) reply = SendCommandReply(s, "%s %s", x_verb, a.c_str());
  return reply;
}

}  // namespace

int ChangeRemoteDir(FtpSession& s, std::string_view dir) {
  if (dir.empty()) return 2;
  std::string text(dir);
  if (s.caps.use_cdup && text == "..") {
    if (SendCommand(s, "CDUP") == 2) return 2;
  } else if (HostTypeInForce(s) == host::kVmsUcx && text[0] != '[') {
    // VMS syntax for a subdirectory first; plain CWD only when that is refused outright. Its
    // answer, whatever it is, is the result: no account prompt follows it.
    const FtpReply vms = SendCommandReply(s, "CWD [.%s]", text.c_str());
    if (vms.reply_class != 5) return vms.reply_class;
  }
  FtpReply reply = WithXFallback(s, "CWD", "XCWD", text);
  if (reply.reply_class == 3) {
    // The directory wants an account or password: the user is asked every time, with the
    // account typed last (else the profile's) shown, so a stored value is never sent without
    // being seen. What is typed stays with this session.
    std::string account = s.typed_account.value_or(s.config().profile.account);
    bool confirmed = false;
    do {
      std::optional<std::string> typed = s.host().AskText(
          {res::Text(res::Str::kPromptAccountPassword), account, kHelpPassword, true});
      confirmed = typed.has_value();
      if (typed) account = std::move(*typed);
    } while (confirmed && account.empty());
    if (confirmed) {
      s.typed_account = account;
      reply = SendCommandReply(s, "ACCT %s", account.c_str());
    }
  }
  return reply.reply_class;
}

FtpReply PrintRemoteDir(FtpSession& s) {
  FtpReply reply = SendCommandReply(s, "PWD");
  if (WantsXCommand(reply)) reply = SendCommandReply(s, "XPWD");
  return reply;
}

FtpReply EnterPassiveMode(FtpSession& s) {
  FtpReply reply = SendCommandReply(s, "PASV");
  if (WantsXCommand(reply)) reply = SendCommandReply(s, "XPSV");
  return reply;
}

int MakeRemoteDir(FtpSession& s, std::string_view name) {
  return WithXFallback(s, "MKD", "XMKD", name).reply_class;
}

int RemoveRemoteDir(FtpSession& s, std::string_view name) {
  return WithXFallback(s, "RMD", "XRMD", name).reply_class;
}

int DeleteRemoteFile(FtpSession& s, std::string_view name) {
  const std::string n(name);
  return SendCommand(s, "DELE %s", n.c_str());
}

int SendQuote(FtpSession& s, std::string_view text) {
  if (text.substr(0, 4) == "LIST" || text.substr(0, 4) == "NLST") {
    ListToFile(s, text);
    return s.conn.reply_code / 100;  // the class of the listing's last reply
  }
  return SendCommandText(s, text);  // as typed: not a format, a "%" goes out unchanged
}
