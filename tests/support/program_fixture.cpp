#include "support/program_fixture.h"

void ResetProgram() { g_program.Reset(); }

FtpSession& UnconnectedSession() {
  static FtpSession none;
  none = FtpSession();
  return none;
}
