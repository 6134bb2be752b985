// The program's state, one of each, reachable by name: settings, the current profile, the
// message log and the active session. Tests reset it in one place (tests/support).
#pragma once

#include "engine/ftp/ftp_session.h"
#include "engine/host.h"

struct Program {
  EngineHost* host = nullptr;  // the front end that answers the engine

  // The active session: the main window's connection (the command line's, in its mode).
  FtpSession& session() { return active_session; }

  // A fresh state: the session's records back to their start values (for tests).
  void Reset();

  EngineHost no_host;  // answers for the session until a front end installs its own
  FtpSession active_session{no_host};
};

extern Program g_program;
