#include "support/program_fixture.h"

void ResetProgram() { g_program.Reset(); }

FtpSession& UnconnectedSession() {
  static FtpSession none(g_program.no_host);
  none = FtpSession(g_program.no_host);
  return none;
}
