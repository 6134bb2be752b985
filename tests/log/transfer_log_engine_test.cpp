// The transfer log line and when it is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log/transfer_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "support/program_fixture.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Checks the transfer log at two levels: the formatter, which gets a fixed time and literal
// strings, and the writer, which takes its settings from an INI file and adds lines to a file on
// disk. The fixture makes a scratch directory the current directory and points the program at an
// INI path inside it. A test first writes the INI body it needs, then logs, then reads the log
// back or checks where it appeared. The last test adds a TransferLogRun, whose lifetime decides
// how long one log file stays in use.
TEST(TransferLog, LineFormat) {
  std::tm when{};
  when.tm_year = 95;
  when.tm_mon = 4;
  when.tm_mday = 3;
  when.tm_hour = 14;
  when.tm_min = 7;
  EXPECT_EQ(FormatTransferLogLine(when, 'A', "/data", kTransferLogReceive, "readme.txt", "host",
                                  "/pub", "readme.txt"),
            "95.05.03 14:07 A /data/readme.txt <-- host /pub readme.txt");
  when.tm_year = 126;
  EXPECT_EQ(FormatTransferLogLine(when, 'B', "/", kTransferLogSend, "a.zip", "h", "/in", "a.zip"),
            "126.05.03 14:07 B //a.zip --> h /in a.zip");
  // A failed or cancelled transfer says so at the end of its line.
  EXPECT_EQ(FormatTransferLogLine(when, 'B', "/d", kTransferLogSend, "a", "h", "/in", "a",
                                  kTransferFailed),
            "126.05.03 14:07 B /d/a --> h /in a FAILED");
  EXPECT_EQ(FormatTransferLogLine(when, 'B', "/d", kTransferLogReceive, "a", "h", "/in", "a",
                                  kTransferCancelled),
            "126.05.03 14:07 B /d/a <-- h /in a CANCELLED");
}

class TransferLogFile : public ::testing::Test {
 protected:
  // The old current directory is remembered before the switch, because TearDown has to go back to
  // it.
  void SetUp() override {
    ResetProgram();
    dir_ = testdirs::NewDir("transfer-log");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
  }
  void TearDown() override {
    // Steps out of the scratch directory before deleting it. Otherwise the process would be left
    // in a removed directory and the next fs::current_path() query would throw.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // The stream is a temporary: it truncates the file and closes it at the end of the statement, so
  // a call replaces the whole INI and the text is on disk before the next line runs.
  void Ini(const std::string& body) { std::ofstream(g_program.settings.ini_path) << body; }
  fs::path dir_, old_;
};

TEST_F(TransferLogFile, DefaultNameLandsInTheCurrentDirectory) {
  // A section without keys leaves both dolog and logfile at their defaults, and lines are still
  // written.
  Ini("[_config_]\n");
  ActiveSession().transfer.server_type = 'I';
  // The direction argument is a number: true converts to 1 and gives "-->", while 2 gives "<--".
  // Server type 'I' comes out as "B".
  WriteTransferLogLine(g_program.store, true, ActiveSession().transfer.server_type, "x.bin", "host",
                       "/in", "x.bin");
  WriteTransferLogLine(g_program.store, 2, ActiveSession().transfer.server_type, "y.txt", "host",
                       "/out", "y.txt");
  std::ifstream in(dir_ / "KORVEL.LOG");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  const std::string dir = fs::current_path().string();
  // Only the part after the time is compared, since the writer stamps the line with the current
  // time.
  EXPECT_NE(first.find(" B " + dir + "/x.bin --> host /in x.bin"), std::string::npos) << first;
  EXPECT_NE(second.find(" B " + dir + "/y.txt <-- host /out y.txt"), std::string::npos) << second;
}

// A window's local folder is not the current directory: a local file given by its absolute path
// is logged in its own folder, once.
TEST_F(TransferLogFile, AnAbsoluteLocalPathIsLoggedInItsOwnFolder) {
  Ini("[_config_]\n");
  const fs::path pane = dir_ / "pane";
  WriteTransferLogLine(g_program.store, 2, 'A', (pane / "got.txt").string(), "host", "/out",
                       "got.txt");
  std::ifstream in(dir_ / "KORVEL.LOG");
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find(" A " + pane.string() + "/got.txt <-- host /out got.txt"), std::string::npos)
      << line;
  // This doubled prefix would appear if an absolute local path were joined onto the current
  // directory.
  EXPECT_EQ(line.find(dir_.string() + "/" + dir_.string()), std::string::npos) << line;
}

TEST_F(TransferLogFile, OnlyDologOneWritesAndAbsoluteNamesAreKept) {
  // Any log written here would go to the default name, so its absence shows that dolog=2 switches
  // logging off.
  Ini("[_config_]\ndolog=2\n");
  WriteTransferLogLine(g_program.store, 1, ActiveSession().transfer.server_type, "a", "h", "/",
                       "a");
  EXPECT_FALSE(fs::exists(dir_ / "KORVEL.LOG"));
  const fs::path other = dir_ / "elsewhere.log";
  Ini("[_config_]\ndolog=1\nlogfile=" + other.string() + "\n");
  WriteTransferLogLine(g_program.store, 1, ActiveSession().transfer.server_type, "a", "h", "/",
                       "a");
  EXPECT_TRUE(fs::exists(other));
  EXPECT_FALSE(fs::exists(dir_ / "KORVEL.LOG"));
  // An unwritable log is silent.
  Ini("[_config_]\nlogfile=/nonexistent-dir/x.log\n");
  // Failure to open the log shows only as a return value of 0.
  EXPECT_EQ(WriteTransferLogLine(g_program.store, 1, ActiveSession().transfer.server_type, "a", "h",
                                 "/", "a"),
            0);
}

// The local pane's folder is not where the log goes: a relative name sits beside KORVEL.INI.
TEST_F(TransferLogFile, RelativeNamesGoBesideTheSettingsFile) {
  const fs::path conf = dir_ / "conf", pane = dir_ / "pane";
  fs::create_directories(conf / "logs");
  fs::create_directories(pane);
  // Ini() writes to the path held in the settings, so from here on it fills the file in conf, not
  // the one set by SetUp.
  g_program.UseIniFile((conf / "KORVEL.INI").string());
  // INI folder and current directory now differ. A relative name resolved against the wrong one
  // would leave a file in pane, which the is_empty check catches.
  fs::current_path(pane);
  struct Row {
    std::string logfile;  // "" = the key absent
    fs::path lands;
  } rows[] = {
      {"", conf / "KORVEL.LOG"},
      {"logs/t.log", conf / "logs" / "t.log"},
      {(dir_ / "abs.log").string(), dir_ / "abs.log"},
  };
  for (const Row& r : rows) {
    Ini(r.logfile.empty() ? "[_config_]\n" : "[_config_]\nlogfile=" + r.logfile + "\n");
    WriteTransferLogLine(g_program.store, 2, ActiveSession().transfer.server_type, "y.txt", "host",
                         "/out", "y.txt");
    EXPECT_TRUE(fs::exists(r.lands)) << r.logfile;
    EXPECT_TRUE(fs::is_empty(pane)) << r.logfile;
  }
}

// A run keeps the file open: every line is on disk as soon as it is written, a file moved away
// during the run still gets the run's lines, and the next run opens the name afresh.
TEST_F(TransferLogFile, ARunWritesEveryLineThroughOneOpenFile) {
  Ini("[_config_]\n");
  const fs::path log = dir_ / "KORVEL.LOG", moved = dir_ / "moved.log";
  auto lines = [](const fs::path& p) {
    std::ifstream in(p);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  {
    TransferLogRun run;
    WriteTransferLogLine(g_program.store, 2, ActiveSession().transfer.server_type, "a", "h", "/",
                         "a");
    EXPECT_EQ(lines(log), 1u);
    // A POSIX rename leaves an open descriptor attached to the same file, so "b" and "c" follow it
    // to moved.log and no new KORVEL.LOG appears.
    fs::rename(log, moved);
    WriteTransferLogLine(g_program.store, 2, ActiveSession().transfer.server_type, "b", "h", "/",
                         "b");
    WriteTransferLogLine(g_program.store, 1, ActiveSession().transfer.server_type, "c", "h", "/",
                         "c");
    EXPECT_EQ(lines(moved), 3u);
    EXPECT_FALSE(fs::exists(log));
  }
  // The run ended with the block above, so this line creates KORVEL.LOG again with one line and
  // moved.log stays at three.
  WriteTransferLogLine(g_program.store, 2, ActiveSession().transfer.server_type, "d", "h", "/",
                       "d");
  EXPECT_EQ(lines(log), 1u);
  EXPECT_EQ(lines(moved), 3u);
}

}  // namespace
