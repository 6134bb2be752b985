// The program's state, one of each, reachable by name: settings, the current profile, the
// message log and the active session. Tests reset it in one place (tests/support).
#pragma once

#include "engine/ftp/ftp_session.h"

class EngineHost;

struct Program {
  EngineHost* host = nullptr;  // the front end that answers the engine

  // The active session: the main window's connection (the command line's, in its mode). It
  // answers through `host`.
  FtpSession& session() { return active_session; }

  // A fresh state: the session's records back to their start values (for tests).
  void Reset();

  FtpSession active_session;
};

extern Program g_program;
