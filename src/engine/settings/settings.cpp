// Program settings: the check a settings file must pass before it is read.
#include "engine/settings/settings.h"

#include "engine/log/message_log.h"
#include "platform/net/files.h"

bool IsOwnSettingsFile(const std::string& path) {
  if (plat::file_is_users_own(path)) return true;
  LogMessage("Not using %s: it is not yours, or others may write to it", path.c_str());
  return false;
}
