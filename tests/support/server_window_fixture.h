// A fixture for tests that drive the main window against a real vsftpd (or the pure-ftpd a
// derived fixture names) on 127.0.0.1 as the test user: the server started (the test is skipped
// when it is not installed), fresh program state with a profile for that server, the main window,
// and a logon through the session dialog. A derived SetUp() calls ServerWindowTest::SetUp() first
// and returns when it skipped or failed; a derived TearDown() calls ServerWindowTest::TearDown()
// where the window is to close.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/ftp/ftp_session.h"
#include "gui/ui/main_window_state.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"

namespace ftptest {

class ServerWindowTest : public ProgramTest {
 protected:
  explicit ServerWindowTest(RealFtpServer::Kind kind = RealFtpServer::Kind::Vsftpd)
      : server_(kind) {}
  void SetUp() override;     // starts the server; remote_ is the test user's root
  void TearDown() override;  // closes the control connection and the main window

  // Fresh program state: settings (KORVEL.INI in ini_dir, no autosave), connection, log,
  // capabilities, pane lists and scripted answers; g_program.profile is "local vsftpd" for the test
  // user (passive, 20 s timeout) with no password and no directories yet.
  void ResetProgramState(const std::filesystem::path& ini_dir) const;
  // The main window at 10,10, 800 x 560, in main_.
  void OpenMainWindow();
  // Its state (the test fails when there is none).
  MainWindow& Window() const;
  // Queues the answer to the session dialog: the profile's host and user, this password, OK.
  static void AnswerSessionDialog(const std::string& password);
  // Answers the session dialog and presses Connect; the logon may fail.
  void PressConnect(const std::string& password);
  // Answers the session dialog, presses Connect and asserts that the logon succeeded.
  void LogOn(const std::string& password);
  // The command sent to the main window (a click on the control of that id), the event loop
  // run until the window's connection is idle again.
  ::testing::AssertionResult RunCommand(int id, int code = 0) const;
  ::testing::AssertionResult ClickAndWait(int id) const;
  // The FTP session behind the window's connection (look while it is idle).
  FtpSession& Session() const;

  RealFtpServer server_;  // vsftpd unless the derived fixture names another
  std::filesystem::path remote_;
  plat::Hwnd main_ = plat::kNoWindow;
};

}  // namespace ftptest
