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
  // Three lines are stored, so view goes from 2 to 1: entry 1 is now the lower line and entry 0
  // the upper.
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

// The front end chooses the store each line goes to (the GUI: the log of the window whose event is
// handled): the lines, their marks, the scrolling and the hold all act on the store chosen, the
// program's stays as it was, and the status lines show the chosen store's entries.
MessageLog g_chosen;
bool g_choose = true;
MessageLog& TestStore() { return g_choose ? g_chosen : g_program.log; }

TEST_F(MessageLogHost, LinesGoToTheStoreTheFrontEndChooses) {
  struct Chooser {
    Chooser() { SetLogStoreChooser(&TestStore); }
    ~Chooser() { SetLogStoreChooser(nullptr); }
  } chooser;
  g_chosen = MessageLog{};
  g_chosen.verbose = true;
  g_choose = true;
  LogLine("one");
  LogFailedMessage("two");
  LogLine("three");
  MarkNewestLineFailed();
  EXPECT_EQ(&ChosenLogStore(), &g_chosen);
  EXPECT_EQ(g_chosen.next, 3);
  EXPECT_EQ(g_chosen.lines[2], "three");
  EXPECT_TRUE(g_chosen.failed[1]);
  EXPECT_TRUE(g_chosen.failed[2]);
  EXPECT_EQ(g_program.log.next, 0);
  ScrollStatusLines(-1);
  EXPECT_EQ(g_chosen.view, 1);
  EXPECT_EQ(host_->status_lines[0], "one");
  EXPECT_EQ(host_->status_lines[1], "two");

  HoldLogLines();
  LogLine("held");
  EXPECT_EQ(g_chosen.next, 3);
  ReleaseHeldLogLines({"first"});
  EXPECT_EQ(g_chosen.lines[3], "first");
  EXPECT_EQ(g_chosen.lines[4], "held");

  g_choose = false;  // a line the front end leaves to the program
  LogLine("program's");
  EXPECT_EQ(g_program.log.lines[0], "program's");
  EXPECT_EQ(g_chosen.next, 5);
}

}  // namespace
}  // namespace ftptest
