// The program's state, one of each, reachable by name: settings, the current profile, the
// message log and the active session. Tests reset it in one place (tests/support).
#pragma once

class EngineHost;
class FtpSession;

struct Program {
  EngineHost* host = nullptr;       // the front end that answers the engine
  FtpSession* session = nullptr;    // the active session, when there is one
};

extern Program g_program;
