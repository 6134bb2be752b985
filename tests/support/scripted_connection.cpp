/*
 * Ties the active session of the program to a scripted server: ResetTransferTestState gives a
 * fresh start, either connect function starts the server and hands the socket to the session after
 * the greeting, and CloseControl cancels it.
 */
#include "support/scripted_connection.h"

#include <gtest/gtest.h>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "support/program_fixture.h"

namespace ftptest {

void ResetTransferTestState() {
  ResetProgram();
  g_program.settings.hash = 0;
  g_program.profile = SessionProfile{};
}

Socket ConnectControl(ScriptedFtpServer& server) {
  server.Start();
  Socket s = ConnectActive(server.host(), server.port(), "tcp");
  EXPECT_NE(s, kNoSocket);
  EXPECT_EQ(ReadWholeReply(ActiveSession()).reply_class, 2);
  // A failed EXPECT does not return, so the session takes the socket even after a bad greeting.
  ActiveSession().conn.ctrl_skt = s;
  ActiveSession().conn.connected = 1;
  return s;
}

void AssertConnectControl(ScriptedFtpServer& server) {
  server.Start();
  Socket s = ConnectActive(server.host(), server.port(), "tcp");
  // ASSERT returns from the function on failure, which leaves the session without this socket.
  ASSERT_NE(s, kNoSocket);
  ASSERT_EQ(ReadWholeReply(ActiveSession()).reply_class, 2);
  ActiveSession().conn.ctrl_skt = s;
  ActiveSession().conn.connected = 1;
}

void CloseControl() {
  if (ActiveSession().conn.ctrl_skt != kNoSocket)
    CancelAndCloseSocket(ActiveSession(), ActiveSession().conn.ctrl_skt);
  ActiveSession().conn.ctrl_skt = kNoSocket;
}

}  // namespace ftptest
