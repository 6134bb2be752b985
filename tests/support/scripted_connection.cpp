#include "support/scripted_connection.h"

#include <gtest/gtest.h>

#include "engine/settings/settings.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "gui/dialogs/progress.h"
#include "engine/transfer/transfer_engine.h"

namespace ftptest {

void ResetTransferTestState() {
  ResetProgramSettings();
  ResetControlConnection();
  ResetTransferState();
  ResetMessageLog();
  ResetProgress();
  g_settings.hash = 0;
  g_profile = SessionProfile{};
}

Socket ConnectControl(ScriptedFtpServer& server) {
  server.Start();
  Socket s = ConnectTcp(server.host(), server.port(), "tcp");
  EXPECT_NE(s, kNoSocket);
  EXPECT_EQ(ReadReply(s), 2);
  g_conn.ctrl_skt = s;
  g_conn.connected = 1;
  return s;
}

void AssertConnectControl(ScriptedFtpServer& server) {
  server.Start();
  Socket s = ConnectTcp(server.host(), server.port(), "tcp");
  ASSERT_NE(s, kNoSocket);
  ASSERT_EQ(ReadReply(s), 2);
  g_conn.ctrl_skt = s;
  g_conn.connected = 1;
}

void CloseControl() {
  if (g_conn.ctrl_skt != kNoSocket) CancelAndCloseSocket(g_conn.ctrl_skt);
  g_conn.ctrl_skt = kNoSocket;
}

}  // namespace ftptest
