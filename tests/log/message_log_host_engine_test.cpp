// The message log shown through the host: the two status lines, the failed colour, scrolling,
// and the log window's whole lines.
#include <gtest/gtest.h>

#include <string>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "support/program_fixture.h"
#include "support/scripted_host.h"

namespace ftptest {
namespace {

class MessageLogHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
  }
  ScriptedHostScope host_;
};

TEST_F(MessageLogHost, TheNewestTwoLinesAreTheStatusLinesAndTheWindowGetsThemWhole) {
  const std::string long_line(150, 'w');
  LogLine("first");
  LogFailedMessage("second %d", 2);
  LogLine(long_line);
  EXPECT_EQ(host_->status_lines[0], "second 2");
  EXPECT_TRUE(host_->status_failed[0]);
  EXPECT_EQ(host_->status_lines[1], long_line.substr(0, kLogLineChars));
  EXPECT_FALSE(host_->status_failed[1]);
  ASSERT_EQ(host_->log_window.size(), 3u);
  EXPECT_EQ(host_->log_window[2], long_line);

  MarkNewestLineFailed();
  EXPECT_EQ(host_->log_window_marks, 1);
  EXPECT_TRUE(host_->status_failed[1]);

  ScrollStatusLines(-1);
  EXPECT_EQ(host_->status_lines[0], "first");
  EXPECT_EQ(host_->status_lines[1], "second 2");
}

TEST_F(MessageLogHost, QuietLinesReachNoStatusLineWhenVerboseIsOff) {
  g_program.settings.verbose = 0;
  g_program.log.verbose = false;
  LogLine("[1] detail");
  LogLine("shown");
  EXPECT_EQ(host_->status_lines[1], "shown");
  EXPECT_EQ(host_->log_window.size(), 1u);
}

}  // namespace
}  // namespace ftptest
