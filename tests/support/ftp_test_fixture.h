// A fixture for FTP tests: fresh program state, a temporary KORVEL.INI, and a window standing in
// for the main window that can post a Cancel from a timer of its own.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/stand_in_window.h"

namespace ftptest {

constexpr int kCancelTimerId = 77;

class FtpTest : public ProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Every stored log line, oldest first.
  static std::vector<std::string> LogLines();
  static bool LogHas(std::string_view line);           // an exact line
  static bool LogContains(std::string_view fragment);  // a line holding the fragment
  static std::string LogText();                        // all lines, for failure messages
  // The user presses Cancel after ms (from a timer, while a call waits).
  static void CancelAfter(int ms);
  // Queues the answer to the next input dialog ("DLG_INPUT", "DLG_INPUT_PASSWORD"): the entry
  // typed and OK, or Cancel for nullopt.
  static void AnswerPrompt(const std::string& dialog, const std::optional<std::string>& entry);

  // The window standing in for the main window, and its state.
  MainWindow& Window() { return window_->state(); }

  std::string dir_;       // temporary folder of this test
  std::string ini_path_;  // KORVEL.INI in it
  std::optional<guitest::StandInMainWindow> window_;
};

}  // namespace ftptest
