// The message log's shift store, the "[" filter, the 99-character cut and status-line scrolling.
#include <gtest/gtest.h>

#include <string>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "support/program_fixture.h"

namespace {

// Checks the log's store without any window: where lines land, what is filtered or cut, and how
// far the view scrolls. Lines go in through LogLine or LogMessage, and the tests read lines, next
// and view from the global log, which is reset before each test.
class MessageLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgram(); }
};

TEST_F(MessageLogTest, FirstLineAndShiftStore) {
  LogLine("line 1");
  EXPECT_EQ(g_program.log.lines[0], "line 1");
  EXPECT_EQ(g_program.log.next, 1);
  EXPECT_EQ(g_program.log.view, 0);
  for (int i = 2; i <= 60; ++i) LogMessage("line %d", i);
  EXPECT_EQ(g_program.log.next, 59);
  EXPECT_EQ(g_program.log.lines[59], "line 60");
  LogLine("line 61");
  EXPECT_EQ(g_program.log.next, 59);
  EXPECT_EQ(g_program.log.view, 59);
  for (int i = 0; i < 59; ++i) EXPECT_EQ(g_program.log.lines[i], "line " + std::to_string(i + 2));
  EXPECT_EQ(g_program.log.lines[59], "line 61");
}

TEST_F(MessageLogTest, DebugLinesOnlyWhenVerbose) {
  LogMessage("[%u] Socket closed.", 5u);
  EXPECT_EQ(g_program.log.next, 0);
  EXPECT_EQ(g_program.log.lines[0], "");
  g_program.settings.verbose = 1;
  // The log keeps a flag of its own beside the setting, so both are set.
  g_program.log.verbose = true;
  LogMessage("[%u] Socket closed.", 5u);
  EXPECT_EQ(g_program.log.lines[0], "[5] Socket closed.");
  EXPECT_EQ(g_program.log.next, 1);
}

TEST_F(MessageLogTest, LongLinesAreCutInTheStoreOnly) {
  std::string reply = "226 " + std::string(296, 'x');
  LogLine(reply);
  EXPECT_EQ(g_program.log.lines[0], reply.substr(0, 99));
  // A formatted result longer than the 255-character buffer is still logged, then cut at 99.
  std::string arg(400, 'y');
  LogMessage("%s!", arg.c_str());
  EXPECT_EQ(g_program.log.lines[1], arg.substr(0, 99));
  // UTF-8 text is cut at a character boundary.
  std::string chinese;
  for (int i = 0; i < 40; ++i) chinese += "傳";  // 3 bytes each
  LogLine(chinese);
  EXPECT_EQ(g_program.log.lines[2].size(), 99u);
  // One byte plus 32 characters makes 97; another three would exceed 99.
  LogLine("a" + chinese);
  EXPECT_EQ(g_program.log.lines[3], "a" + chinese.substr(0, 96));
}

TEST_F(MessageLogTest, ScrollStopsAtBothEnds) {
  for (int i = 0; i < 5; ++i) LogMessage("l%d", i);
  EXPECT_EQ(g_program.log.view, 4);
  EXPECT_EQ(g_program.log.next, 5);
  ScrollStatusLines(+1);
  EXPECT_EQ(g_program.log.view, 5);
  ScrollStatusLines(+1);
  EXPECT_EQ(g_program.log.view, 5);
  for (int i = 0; i < 10; ++i) ScrollStatusLines(-1);
  // The upper status line shows the entry before view, so view stops at 1.
  EXPECT_EQ(g_program.log.view, 1);
}

}  // namespace
