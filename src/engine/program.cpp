#include "engine/program.h"

Program g_program;

void Program::Reset() { active_session = FtpSession(); }
