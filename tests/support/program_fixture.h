// The program's state for tests: one reset of everything g_program holds, the active session
// and the calls that reach it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/program.h"

// The engine back to a fresh state: g_program (settings, profile, message log, shown mode, the
// active session with its transfer state and listing parser state).
void ResetProgram();

// The active session alone back to a fresh one (its listing files deleted), as between two
// connections; settings, profile and log stay.
void ResetSession();

// The active session, the one the program's commands work on.
inline FtpSession& ActiveSession() { return g_program.session(); }

// A session without a connection, for calls that must refuse for want of one.
FtpSession& UnconnectedSession();

// The session (the active one by default) given a snapshot of g_program.profile and
// g_program.settings, as a front end hands its connection one before a command; returns it.
// A test that changes the profile or settings later hands a new snapshot the same way.
FtpSession& WithProgramConfig(FtpSession& session = ActiveSession());

// ConnectTcp on the active session, given a snapshot of the program's profile and settings as a
// front end's connection is; the socket (or -1) becomes its control connection.
inline Socket ConnectActive(std::string_view host, std::uint16_t port, std::string_view protocol) {
  FtpSession& session = WithProgramConfig();
  session.conn.ctrl_skt = ConnectTcp(session, host, port, protocol);
  return session.conn.ctrl_skt;
}

// Logon for the tests that go on with its socket: the control socket when it succeeded, else -1.
inline Socket LogonSocket(FtpSession& session) {
  return Logon(session) ? session.conn.ctrl_skt : kNoSocket;
}

// A test that starts from a fresh program state and leaves one behind.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgram(); }
  void TearDown() override { ResetProgram(); }
};
