// The small FTP operations called by name: directories, delete, passive mode, typed commands.
// Each returns what its last reply came to (or why none came).
#include <optional>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/host.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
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

Result ChangeRemoteDir(FtpSession& s, std::string_view dir) {
  if (dir.empty()) return Result::Ok();
  std::string text(dir);
  if (s.caps.use_cdup && text == "..") {
    const FtpReply cdup = SendCommandReply(s, "CDUP");
    if (cdup.reply_class == 2 || !cdup.failure.ok()) return FromReply(cdup);
  } else if (HostTypeInForce(s) == host::kVmsUcx && text[0] != '[') {
    // VMS syntax for a subdirectory first; plain CWD only when that is refused outright. Its
    // answer, whatever it is, is the result: no account prompt follows it.
    const FtpReply vms = SendCommandReply(s, "CWD [.%s]", text.c_str());
    if (vms.reply_class != 5) return FromReply(vms);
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
    if (!confirmed) return Result::Cancelled();
    s.typed_account = account;
    reply = SendCommandReply(s, "ACCT %s", account.c_str());
  }
  return FromReply(reply);
}

ResultOf<std::string> PrintRemoteDir(FtpSession& s) {
  FtpReply reply = SendCommandReply(s, "PWD");
  if (WantsXCommand(reply)) reply = SendCommandReply(s, "XPWD");
  ResultOf<std::string> dir{FromReply(reply)};
  if (dir.ok()) dir.value = DirectoryFromPwdReply(reply.text);
  return dir;
}

FtpReply EnterPassiveMode(FtpSession& s) {
  FtpReply reply = SendCommandReply(s, "PASV");
  if (WantsXCommand(reply)) reply = SendCommandReply(s, "XPSV");
  return reply;
}

Result MakeRemoteDir(FtpSession& s, std::string_view name) {
  return FromReply(WithXFallback(s, "MKD", "XMKD", name));
}

Result RemoveRemoteDir(FtpSession& s, std::string_view name) {
  return FromReply(WithXFallback(s, "RMD", "XRMD", name));
}

Result DeleteRemoteFile(FtpSession& s, std::string_view name) {
  const std::string n(name);
  return FromReply(SendCommandReply(s, "DELE %s", n.c_str()));
}

Result RenameRemoteFile(FtpSession& s, std::string_view from, std::string_view to) {
  // Texts, not formats: a "%" in a name goes out unchanged.
  const FtpReply rnfr = SendCommandTextReply(s, "RNFR " + std::string(from));
  if (rnfr.reply_class != 3) return FromReply(rnfr, 3);
  return FromReply(SendCommandTextReply(s, "RNTO " + std::string(to)));
}

Result SendQuote(FtpSession& s, std::string_view text) {
  if (text.substr(0, 4) == "LIST" || text.substr(0, 4) == "NLST") return ListToFile(s, text);
  // As typed: not a format, a "%" goes out unchanged. Any reply is the server's answer to the
  // user, so only a reply of class 4 or 5 is a failure.
  const FtpReply reply = SendCommandTextReply(s, text);
  if (reply.failure.ok() && reply.reply_class >= 1 && reply.reply_class <= 3)
    return Result::OkReply(reply.code, reply.text);
  return FromReply(reply);
}
