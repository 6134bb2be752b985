/*
 * Puts g_program or its active session back to a fresh state and lends out an unconnected session.
 */
#include "support/program_fixture.h"

#include "engine/listing/listing_cache.h"

void ResetProgram() { g_program.Reset(); }

void ResetSession() {
  // Goes first, while the session still knows its listing files.
  FreeListingCache(g_program.session());
  g_program.session() = FtpSession();
}

FtpSession& UnconnectedSession() {
  static FtpSession none;
  none = FtpSession();
  return none;
}
