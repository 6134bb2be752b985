// The small FTP operations called by name: directories, delete, passive mode, typed commands.
// Each returns the class of the last reply (reply_code / 100, 0 when no valid reply came).
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/text/strings.h"
#include "engine/session/session_profile.h"
#include "gui/ui/input_dialogs.h"

namespace {

constexpr int kCodeNotUnderstood = 500;  // the X-command fallbacks answer to exactly this
constexpr int kHostTypeVmsUcx = 6012;
constexpr int kHelpPassword = 80;

int ReplyClass() { return g_conn.reply_code / 100; }

bool WantsXCommand(int cls) { return cls == 5 && g_conn.reply_code == kCodeNotUnderstood; }

// Sends "<verb> <arg>" and, when the server does not know the verb, "X<verb> <arg>".
int WithXFallback(Socket s, const char* verb, const char* x_verb, std::string_view arg) {
  const std::string a(arg);
  int cls = SendCommand(s, "%s %s", verb, a.c_str());
  if (WantsXCommand(cls)) SendCommand(s, "%s %s", x_verb, a.c_str());
  return ReplyClass();
}

}  // namespace

int ChangeRemoteDir(Socket s, std::string_view dir) {
  if (dir.empty()) return 2;
  std::string text(dir);
  if (g_caps.use_cdup && text == "..") {
    if (SendCommand(s, "CDUP") == 2) return 2;
  } else if (g_profile.host_type == kHostTypeVmsUcx && text[0] != '[') {
    // VMS syntax for a subdirectory first; plain CWD only when that is refused outright. Its
    // answer, whatever it is, is the result: no account prompt follows it.
    if (SendCommand(s, "CWD [.%s]", text.c_str()) != 5) return ReplyClass();
  }
  int cls = SendCommand(s, "CWD %s", text.c_str());
  if (WantsXCommand(cls)) SendCommand(s, "XCWD %s", text.c_str());
  if (ReplyClass() == 3) {
    // The directory wants an account or password: the user is asked every time, with the
    // stored account shown, so a stored value is never sent without being seen.
    bool confirmed = false;
    do {
      input_help_topic = kHelpPassword;
      confirmed =
          InputPassword(&g_profile.account, res::Text(res::Str::kPromptAccountPassword)) != 0;
    } while (confirmed && g_profile.account.empty());
    input_text.clear();
    if (confirmed) SendCommand(s, "ACCT %s", g_profile.account.c_str());
  }
  return ReplyClass();
}

int PrintRemoteDir(Socket s) {
  if (WantsXCommand(SendCommand(s, "PWD"))) SendCommand(s, "XPWD");
  return ReplyClass();
}

int EnterPassiveMode(Socket s) {
  if (WantsXCommand(SendCommand(s, "PASV"))) SendCommand(s, "XPSV");
  return ReplyClass();
}

int MakeRemoteDir(Socket s, std::string_view name) { return WithXFallback(s, "MKD", "XMKD", name); }

int RemoveRemoteDir(Socket s, std::string_view name) {
  return WithXFallback(s, "RMD", "XRMD", name);
}

int DeleteRemoteFile(Socket s, std::string_view name) {
  const std::string n(name);
  SendCommand(s, "DELE %s", n.c_str());
  return ReplyClass();
}

int SendQuote(Socket s, std::string_view text) {
  if (text.substr(0, 4) == "LIST" || text.substr(0, 4) == "NLST") {
    ListToFile(s, text);
  } else {
    SendCommandText(s, text);  // as typed: not a format, a "%" goes out unchanged
  }
  return ReplyClass();
}
