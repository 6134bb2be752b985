#include "support/program_fixture.h"

#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
#include "engine/transfer/transfer_engine.h"

void ResetProgram() {
  g_program.Reset();
  ResetTransferState();
  ResetListingParserState();
}

void ResetSession() {
  FreeListingCache(g_program.session());
  g_program.session() = FtpSession();
}

FtpSession& UnconnectedSession() {
  static FtpSession none;
  none = FtpSession();
  return none;
}
