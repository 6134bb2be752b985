// ListToFile: a listing command received into the listing cache's current file in ASCII.
#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/listing/listing_cache.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"

int ListToFile(FtpSession& s, std::string_view command) {
  // A listing is not a user's transfer: no sounds, no progress dialog, no automatic mode.
  const auto bell = g_program.settings.bell, hash = g_program.settings.hash,
             amode = g_program.settings.amode;
  g_program.settings.bell = 0;
  g_program.settings.hash = 0;
  g_program.settings.amode = 0;
  g_transfer.keep_partial = false;  // a scratch file: no .part beside it after a failure
  int result = RecvFile(s, command, s.listing_file, 'A');
  g_program.settings.bell = bell;
  g_program.settings.hash = hash;
  g_program.settings.amode = amode;
  return result;
}
