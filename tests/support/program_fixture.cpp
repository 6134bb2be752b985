/*
 * Resets the program or just its session, and hands out sessions in a known state.
 */
#include "support/program_fixture.h"

#include "engine/listing/listing_cache.h"
#include "engine/session/connection_config.h"

void ResetProgram() { g_program.Reset(); }

void ResetSession() {
  // Runs while the old session still exists, because the assignment below overwrites it.
  FreeListingCache(g_program.session());
  g_program.session() = FtpSession();
}

FtpSession& UnconnectedSession() {
  // One shared object: each call also resets what earlier callers refer to.
  static FtpSession none;
  none = FtpSession();
  return none;
}

FtpSession& WithProgramConfig(FtpSession& session) {
  session.SetConfig(MakeConnectionConfig(g_program.profile, g_program.settings));
  return session;
}
