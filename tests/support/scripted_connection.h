// The program's control connection to a scripted server, for tests that run transfers without a
// window: a fresh transfer state, the logged-on connection and its close.
#pragma once

#include "engine/ftp/control_connection.h"
#include "support/scripted_ftp_server.h"

namespace ftptest {

// Fresh settings, connection, transfer state and message log; no hash marks; an empty
// g_program.profile (the test sets its time-out and mode).
void ResetTransferTestState();
// Starts `server`, connects to it and reads its greeting (expected to succeed); the socket is
// then the program's logged-on control connection.
Socket ConnectControl(ScriptedFtpServer& server);
// The same, stopping at the first failed step: call it inside ASSERT_NO_FATAL_FAILURE to end
// the test there.
void AssertConnectControl(ScriptedFtpServer& server);
// Closes the control connection, if there is one, as a cancel does.
void CloseControl();

}  // namespace ftptest
