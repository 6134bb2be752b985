// Program settings: the check a settings file must pass before it is read.
#include "engine/settings/settings.h"

#include "engine/log/message_log.h"
#include "platform/net/files.h"

// Has a side effect: each refusal writes a log line, so repeated checks of one path repeat it.
bool IsOwnSettingsFile(const std::string& path) {
  if (plat::file_is_users_own(path)) return true;
  LogMessage("Not using %s: it is not yours, or others may write to it", path.c_str());
  return false;
}

// Copies field by field, so a new profile-level setting must be added here or `to` silently keeps
// its own value.
void CopyProfileLevelSettings(const ProgramSettings& from, ProgramSettings& to) {
  to.hash = from.hash;
  to.usewave = from.usewave;
  to.recu = from.recu;
  to.stou = from.stou;
  to.bell = from.bell;
  to.prompt = from.prompt;
  to.doupdate = from.doupdate;
  to.sortlbx = from.sortlbx;
  to.mode = from.mode;
  to.amode = from.amode;
  to.vlink = from.vlink;
  to.firewall = from.firewall;
  to.pasvmode = from.pasvmode;
}

// Neither argument changes. With bell 1 in the program and 0 in the window, the result has 0.
ProgramSettings WithProfileLevelOf(const ProgramSettings& program, const ProgramSettings& window) {
  ProgramSettings out = program;
  CopyProfileLevelSettings(window, out);
  return out;
}
