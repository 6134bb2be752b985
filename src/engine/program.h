// The program's state, one of each, reachable by name: the settings file's store, the front end's
// settings and current profile, the message log and the active session. Tests reset it in one
// place (tests/support). The engine reads none of it for a connection's work: a session carries
// its own configuration (FtpSession::config()).
#pragma once

#include "engine/ftp/ftp_session.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/settings/config_store.h"
#include "engine/settings/settings.h"

class EngineHost;

struct Program {
  EngineHost* host = nullptr;  // the front end that answers the engine

  ConfigStore store;         // KORVEL.INI: every read and write of it
  ProgramSettings settings;  // the front end's `_config_` settings and the paths found at start
  SessionProfile profile;    // the front end's current profile
  MessageLog log;            // the last 60 lines reported
  char shown_mode = 'I';     // the transfer mode the main window shows ('A', 'I', 'L')

  // The active session: the main window's connection (the command line's, in its mode). It
  // answers through `host`.
  FtpSession& session() { return active_session; }

  // The settings file in use: the store and the settings' record of its path.
  void UseIniFile(std::string path);

  // A fresh state: store, settings, profile, log, shown mode and session back to their start
  // values (for tests; the session's listing files are deleted). The installed host stays.
  void Reset();

  FtpSession active_session;
};

extern Program g_program;
