// ListToFile: a listing command received into the listing cache's current file in ASCII.
#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/listing/listing_cache.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"

Result ListToFile(FtpSession& s, std::string_view command) {
  // A listing is not a user's transfer: no sounds, no progress dialog, no automatic mode, and
  // a scratch file keeps no .part beside it after a failure.
  TransferOptions options;
  options.cues = false;
  options.progress_dialog = false;
  options.auto_mode = false;
  options.keep_partial = false;
  Result result = RecvFile(s, command, s.listing_file, 'A', options);
  MarkListingFile(s, command == "MLSD");
  return result;
}
