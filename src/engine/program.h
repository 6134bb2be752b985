// The program's state, one of each, reachable by name: settings, the current profile, the
// message log and the active session. Tests reset it in one place (tests/support).
#pragma once

#include "engine/ftp/ftp_session.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"

class EngineHost;

struct Program {
  EngineHost* host = nullptr;  // the front end that answers the engine

  ProgramSettings settings;  // the `_config_` settings and the paths found at start
  SessionProfile profile;    // the current profile
  MessageLog log;            // the last 60 lines reported
  char shown_mode = 'I';     // the transfer mode the main window shows ('A', 'I', 'L')

  // The active session: the main window's connection (the command line's, in its mode). It
  // answers through `host`.
  FtpSession& session() { return active_session; }

  // A fresh state: settings, profile, log, shown mode and session back to their start values (for
  // tests; the session's listing files are deleted). The installed host stays.
  void Reset();

  FtpSession active_session;
};

extern Program g_program;
