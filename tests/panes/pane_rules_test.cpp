// Pure rules of the panes and the dispatcher: the DOS mask, entry texts, association values,
// the argument lists of started programs, the button rules, the busy rule and the Tab order.
#include <gtest/gtest.h>

#include <ctime>

#include "gui/panes/associations.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/pane_operations.h"
#include "gui/panes/program_start.h"
#include "gui/ui/button_rules.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"

namespace {

// Checks the rules behind the panes without opening a window: input goes in as plain arguments and
// the result is compared directly, often row by row from a table. For starting programs the pieces
// build on each other: ExtensionForms gives the keys worth looking up, AssociationValue the text
// to store under a key, and AssociatedCommand turns such a text and a path into an argument list.
// The later tests cover which buttons are on, which commands act during a transfer, and where Tab
// moves the focus.
TEST(DosMask, Table) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"README.TXT", "*.*", true},
      {"readme", "*.*", true},
      {"Makefile", "*.*", true},
      {"a.b.c", "*.*", true},
      {"notes.txt", "*.TXT", true},
      {"notes.TXT", "*.txt", true},
      {"notes.txt1", "*.txt", false},
      {"notes", "*.txt", false},
      {"data1.bin", "data?.bin", true},
      {"data12.bin", "data?.bin", false},
      {"readme", "read*.*", true},
      {"readme", "*.", true},
      {"read.me", "*.", false},
      {"x", "", true},
      {"abc", "a*c", true},
      {"abcd", "a*c", false},
      {"archive.tar.gz", "*.gz", true},
      {"AB", "ab", true},
      {"report", "rep*", true},
      {"xreport", "rep*", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesDosMask(c.name, c.mask), c.match) << c.name << " vs " << c.mask;
}

TEST(PaneEntries, LongFormAndTrim) {
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 7;
  tm.tm_min = 9;
  // A value of -1 lets mktime work out daylight saving itself, so 07:09 local time comes back as
  // 07:09 in whatever zone the test runs.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // The date is the raw tm_year, then month and day: 126, 03, 05. The name is padded to 12
  // characters and the size set right in 10 after a blank.
  EXPECT_EQ(LongFileEntry("readme.txt", true, t, 1234), "readme.txt  \t| 1260305 07:09       1234");
  // With the flag false, the time and size passed in are ignored and zeros are printed. A name
  // longer than 12 is kept whole and pushes the tab to the right.
  EXPECT_EQ(LongFileEntry("averyveryverylongname", false, t, 99),
            "averyveryverylongname\t| 000000 00:00          0");
  std::string text = "name with blanks  \t\r\n";
  TrimTrailing(text);
  EXPECT_EQ(text, "name with blanks");
  EXPECT_EQ(LocalMaskFromEdit(""), "*.*");
  // A local mask keeps its first 12 characters, a remote one its first 19. Empty input becomes
  // "*.*" only on the local side and stays empty on the remote one.
  EXPECT_EQ(LocalMaskFromEdit("abcdefghijklmnop"), "abcdefghijkl");
  EXPECT_EQ(RemoteMaskFromEdit(""), "");
  EXPECT_EQ(RemoteMaskFromEdit(std::string(30, 'x')), std::string(19, 'x'));
}

TEST(PaneEntries, DirInfoTwelveHourClock) {
  std::tm tm{};
  tm.tm_year = 95;
  tm.tm_mon = 11;
  tm.tm_mday = 24;
  // Midnight keeps hour 0 and prints "0:30a", while noon stays 12 with "p" and 23 becomes 11.
  tm.tm_hour = 0;
  tm.tm_min = 30;
  EXPECT_EQ(DirInfoLine("readme.txt", false, 42, tm),
            "readme.txt                   42 12-24-95   0:30a\n");
  tm.tm_hour = 12;
  tm.tm_min = 15;
  EXPECT_EQ(DirInfoLine("src", true, 0, tm), "src                  <DIR>      12-24-95  12:15p\n");
  tm.tm_hour = 23;
  tm.tm_min = 5;
  // The name is cut to 20 characters here, so the columns behind it stay in line.
  EXPECT_EQ(DirInfoLine("a-name-longer-than-twenty", false, 1, tm),
            "a-name-longer-than-t          1 12-24-95  11:05p\n");
}

TEST(Associations, ValueRuleAndExtension) {
  // Three cases: without "^" the value gets " ^.log" added, a "^" with another extension is
  // rewritten from there on, and one that already fits stays as it is, even glued to an option.
  EXPECT_EQ(AssociationValue("log", "/usr/bin/less"), "/usr/bin/less ^.log");
  EXPECT_EQ(AssociationValue("txt", "gedit ^.doc"), "gedit ^.txt");
  EXPECT_EQ(AssociationValue("txt", "gedit --file=^.txt"), "gedit --file=^.txt");
  // The result is the longest form, counted from the first dot of the name itself. The dot in
  // "my.dir" belongs to a folder and does not count.
  EXPECT_EQ(FileExtension("/home/u/my.dir/notes.tar.gz"), "tar.gz");
  EXPECT_EQ(FileExtension("/tmp/noext"), "");
  EXPECT_EQ(FileExtension("trailing."), "");
  struct Case {
    const char* path;
    std::vector<std::string> forms;  // longest first; the last from the name's last "."
  };
  // A leading dot marks a hidden name and starts no extension, so ".bashrc" has none and
  // ".config.yaml" only "yaml". Empty pieces give no form: "odd..name" leaves just "name", and a
  // name ending in a dot leaves nothing.
  const Case cases[] = {
      {"/srv/www/index.html", {"html"}},
      {"data.json", {"json"}},
      {"/home/u/my.dir/notes.tar.gz", {"tar.gz", "gz"}},
      {"report.final.v2.pdf", {"final.v2.pdf", "v2.pdf", "pdf"}},
      {"/home/u/.bashrc", {}},
      {".config.yaml", {"yaml"}},
      {"odd..name", {"name"}},
      {"backup.tar.", {}},
      {"/tmp/noext", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionForms(c.path), c.forms) << c.path;
}

// A name from a server must reach the program as one argument, never as shell text.
TEST(ProgramStart, HostileFileNamesStayOneArgument) {
  const std::string hostile[] = {
      "a b.txt", "x\"; rm -rf ~; \".txt", "$(touch /tmp/pwned).txt", "`id`.txt", "semi;colon.txt",
      "-rf.txt", "quote'single.txt"};
  for (const std::string& name : hostile) {
    const std::string path = "/tmp/dir with blank/" + name;
    // The quotes hold the program path together across its blank. The file path is never split,
    // although its folder contains blanks too.
    const auto viewer = CommandWithFile("\"/opt/my viewer/bin\" --readonly", path);
    ASSERT_EQ(viewer.size(), 3u) << name;
    EXPECT_EQ(viewer[0], "/opt/my viewer/bin");
    EXPECT_EQ(viewer[1], "--readonly");
    EXPECT_EQ(viewer[2], path);
    const auto assoc = AssociatedCommand("gedit ^.txt", path);
    ASSERT_EQ(assoc.size(), 2u) << name;
    EXPECT_EQ(assoc[1], path);
    // The placeholder may sit inside a word: the path then replaces it there and the option and
    // path stay one argument.
    const auto glued = AssociatedCommand("prog --file=^.txt", path);
    ASSERT_EQ(glued.size(), 2u) << name;
    EXPECT_EQ(glued[1], "--file=" + path);
    // With no "^" in the value, the path goes to the end as an argument of its own.
    const auto appended = AssociatedCommand("less -R", path);
    ASSERT_EQ(appended.size(), 3u) << name;
    EXPECT_EQ(appended[2], path);
  }
  EXPECT_EQ(AbsoluteLocalPath("/home/user", "/abs/x"), "/abs/x");
  // With the folder in front, the argument starts with "/", so a program cannot take a file called
  // "-rf" for an option. For the root folder no second slash is added.
  EXPECT_EQ(AbsoluteLocalPath("/home/user", "-rf"), "/home/user/-rf");
  EXPECT_EQ(AbsoluteLocalPath("/", "-rf"), "/-rf");
}

TEST(ButtonRules, Table) {
  ConnectionFacts none;
  ConnectionFacts all{true, true, true, true, true};
  ConnectionFacts no_dele{true, true, true, false, true};
  // Gives 1 for on, 0 for off and -1 when the rule does not mention the button. A forgotten button
  // therefore fails a check against 0 and does not pass as off.
  auto state = [](const ButtonStates& states, int id) {
    for (const auto& [i, on] : states)
      if (i == id) return on ? 1 : 0;
    return -1;
  };
  EXPECT_EQ(state(LocalDirRule(true), ids::kLocalRmDir), 1);
  EXPECT_EQ(state(LocalDirRule(false), ids::kLocalRmDir), 0);
  EXPECT_EQ(state(RemoteDirRule(true, none), ids::kRemoteRmDir), 0);
  EXPECT_EQ(state(RemoteDirRule(true, all), ids::kRemoteRmDir), 1);
  EXPECT_EQ(state(RemoteDirRule(false, all), ids::kRemoteRmDir), 0);
  EXPECT_EQ(state(RemoteDirRule(false, all), ids::kRemoteChgDir), 1);
  EXPECT_EQ(state(RemoteDirRule(false, none), ids::kRemoteChgDir), 0);
  EXPECT_EQ(state(RemoteDirRule(false, ConnectionFacts{true, false, false, false, false}),
                  ids::kRemoteMkDir),
            0);
  // None, one and several: the single-file buttons are on only for exactly one, Delete for one or
  // more.
  for (int n : {0, 1, 2}) {
    const ButtonStates local = LocalFileRule(n);
    EXPECT_EQ(state(local, ids::kLocalView), n == 1);
    EXPECT_EQ(state(local, ids::kLocalExec), n == 1);
    EXPECT_EQ(state(local, ids::kLocalRename), n == 1);
    EXPECT_EQ(state(local, ids::kLocalDelete), n > 0);
  }
  // Two remote files: View, Exec, Rename off; Delete only when the server accepts DELE.
  EXPECT_EQ(state(RemoteFileRule(2, all), ids::kRemoteView), 0);
  EXPECT_EQ(state(RemoteFileRule(2, all), ids::kRemoteExec), 0);
  EXPECT_EQ(state(RemoteFileRule(2, all), ids::kRemoteRename), 0);
  EXPECT_EQ(state(RemoteFileRule(2, all), ids::kRemoteDelete), 1);
  EXPECT_EQ(state(RemoteFileRule(2, no_dele), ids::kRemoteDelete), 0);
  EXPECT_EQ(state(RemoteFileRule(1, all), ids::kRemoteRename), 1);
  // These are checked with no file selected, so the connection facts alone switch them and not the
  // selection.
  for (int id : {ids::kSendFiles, ids::kRecvFiles, ids::kRemoteRefresh, ids::kRemoteDirInfo}) {
    EXPECT_EQ(state(RemoteFileRule(0, none), id), 0);
    EXPECT_EQ(state(RemoteFileRule(0, all), id), 1);
  }
}

TEST(BusyRule, OnlyCancelExitAndCloseActWhileBusy) {
  const int every[] = {924,  927,  929,  931,  933,  934,  935,  936,  937,  938,  939,
                       940,  941,  942,  9045, 9046, 943,  944,  945,  946,  947,  948,
                       949,  950,  1851, 1852, 1853, 8100, 9000, 1320, 1321, 9033, 9047,
                       5557, 9041, 5130, 9036, 9037, 1500, 9042, 1601, 1301, 1309, 1303,
                       1304, 1305, 1310, 1306, 1308, 1311, 1314, 7654};
  for (int command : every) {
    EXPECT_TRUE(IsMainCommand(command)) << command;
    const CommandRoute busy = RouteCommand(command, true);
    const CommandRoute idle = RouteCommand(command, false);
    // Cancel takes the same route in both states, so it must be told apart before the busy rule
    // can ignore anything.
    if (command == ids::kCancel) {
      EXPECT_EQ(busy, CommandRoute::Cancel);
      EXPECT_EQ(idle, CommandRoute::Cancel);
    } else if (command == ids::kExit || command == ids::kMenuClose) {
      // Exit and the menu's Close still act while busy, but by a different route: a forced close
      // in place of the normal dispatch.
      EXPECT_EQ(busy, CommandRoute::ForcedClose) << command;
      EXPECT_EQ(idle, CommandRoute::Dispatch) << command;
    } else {
      EXPECT_EQ(busy, CommandRoute::Ignore) << command;
      EXPECT_EQ(idle, CommandRoute::Dispatch) << command;
    }
  }
  // An id outside the table has to be refused, or the check in the loop would also pass for a
  // function that accepts everything.
  EXPECT_FALSE(IsMainCommand(4242));
}

TEST(TabOrder, WrapsAndSkipsUnusable) {
  // Stops 0, 2 and 3 can take the focus. Going forward from 3 passes the unusable 4 and wraps to
  // 0, and going back from 0 wraps to 4, skips it and lands on 3.
  const std::vector<bool> usable = {true, false, true, true, false};
  EXPECT_EQ(NextTabStop(usable, 0, false), 2);
  EXPECT_EQ(NextTabStop(usable, 3, false), 0);  // last usable wraps to the first
  EXPECT_EQ(NextTabStop(usable, 0, true), 3);   // Shift+Tab from the first goes to the last
  EXPECT_EQ(NextTabStop(usable, 2, true), 0);   // the disabled one is skipped
  EXPECT_EQ(NextTabStop({true, false, false}, 0, false), 0);  // nothing else: focus stays
}

}  // namespace
