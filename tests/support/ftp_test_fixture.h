// A fixture for FTP tests: fresh program state, a temporary KORVEL.INI, a window standing in for
// the main window, and a Cancel from another thread (as a connection's Cancel comes).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/stop.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"

namespace ftptest {

class FtpTest : public ProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Every stored log line, oldest first.
  static std::vector<std::string> LogLines();
  static bool LogHas(std::string_view line);           // an exact line
  static bool LogContains(std::string_view fragment);  // a line holding the fragment
  static std::string LogText();                        // all lines, for failure messages
  // The user presses Cancel after ms, from another thread while a call of the test's waits: the
  // test's thread runs under a stop token from then on, which the other thread stops.
  void CancelAfter(int ms);
  // Queues the answer to the next input dialog ("DLG_INPUT", "DLG_INPUT_PASSWORD"): the entry
  // typed and OK, or Cancel for nullopt.
  static void AnswerPrompt(const std::string& dialog, const std::optional<std::string>& entry);

  // The window standing in for the main window, and its state.
  MainWindow& Window() { return window_->state(); }

  std::string dir_;       // temporary folder of this test
  std::string ini_path_;  // KORVEL.INI in it
  std::optional<guitest::StandInMainWindow> window_;

 private:
  std::stop_source stop_;
  std::optional<plat::ScopedStopToken> stop_scope_;
  std::thread canceller_;
};

}  // namespace ftptest
