// The program's arguments read as a Unix tool's: help, version, unknown options and the long
// forms, with every classic line left exactly as it was written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/program_arguments.h"

namespace {

using Words = std::vector<std::string>;
using Action = ProgramArguments::Action;

std::string Joined(const Words& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

TEST(ProgramArguments, ClassicLinesPassUnchanged) {
  const Words lines[] = {
      {"host:/pub/a.txt"},
      {"host:/pub/a.txt", "local:/tmp/a.txt", "-ascii"},
      {"local:/tmp/a.txt", "host:/in/a.txt", "-ascii"},
      {"-i", "my.ini", "-p", "home", "host:/a"},
      {"-I", "my.ini", "-P", "home", "host:/a"},
      {"-ifoo", "my.ini", "host:/a"},  // the option word runs to the blank
      {"-P", "home", "host:/a"},       // -P written first is the profile option
      {"-p", "-weird", "host:/a"},     // a profile's name is never an option
      {"-i", "-h"},                    // nor a settings file's
      {"-r", "host:/dir", "local:/tmp/d", "-P", "3", "-exists", "skip"},
      {"-r", "host:/dir", "-exists", "-r"},  // a value is never an option
      {"-ask"},
      {"-ASK", "-anything", "after"},  // the typed line replaces the rest
      {"-n", "-n", "work"},
      {"-p", "home", "-N"},
      {"ftp://joe:pw@host:2121/a", "local:/tmp/a"},
      {"host:/my", "file", "-", "-1"},  // a dash alone or before a digit is a name
      {"host:/a", "-asciiX"},           // read as -ascii, as before
      {"host:/a-ascii.txt"},
      {"-i"},
      {},
  };
  for (const Words& line : lines) {
    SCOPED_TRACE(Joined(line));
    const ProgramArguments o = ReadProgramArguments(line);
    EXPECT_EQ(o.action, Action::kRun) << o.error;
    EXPECT_EQ(o.words, line);
    EXPECT_FALSE(o.no_window);
  }
}

TEST(ProgramArguments, LongFormsBecomeTheShortOnesInTheirPlaces) {
  const struct {
    Words args;
    Words words;
    bool no_window;
  } cases[] = {
      {{"host:/a", "--ini", "k.ini"}, {"-i", "k.ini", "host:/a"}, false},
      {{"host:/a", "--ini=k.ini"}, {"-i", "k.ini", "host:/a"}, false},
      {{"host:/a", "--profile", "home"}, {"-p", "home", "host:/a"}, false},
      {{"--profile=home", "host:/a", "--ini", "k"}, {"-i", "k", "-p", "home", "host:/a"}, false},
      // A long form fills the place its short one leaves free.
      {{"-i", "k", "host:/a", "--profile", "home"}, {"-i", "k", "-p", "home", "host:/a"}, false},
      {{"-p", "home", "host:/a", "--ini", "k"}, {"-i", "k", "-p", "home", "host:/a"}, false},
      // The tree options go last, so that "-P" never stands first.
      {{"--parallel", "3", "--recursive", "host:/d"}, {"host:/d", "-r", "-P", "3"}, false},
      {{"--exists=newer", "-r", "host:/d"}, {"-r", "host:/d", "-exists", "newer"}, false},
      {{"--no-window", "host:/a"}, {"host:/a"}, true},
      {{"host:/a", "--no-window", "-ascii"}, {"host:/a", "-ascii"}, true},
      // --ask-password is a word of the transfer, last.
      {{"--ask-password", "host:/a"}, {"host:/a", "--ask-password"}, false},
      {{"-r", "--ask-password", "host:/d", "--parallel=2"},
       {"-r", "host:/d", "-P", "2", "--ask-password"},
       false},
      // After "--" every word is a name.
      {{"--", "host:/a", "--help", "-x"}, {"host:/a", "--help", "-x"}, false},
      {{"--no-window", "host:/my", "--", "-file"}, {"host:/my", "-file"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const ProgramArguments o = ReadProgramArguments(c.args);
    EXPECT_EQ(o.action, Action::kRun) << o.error;
    EXPECT_EQ(o.words, c.words);
    EXPECT_EQ(o.no_window, c.no_window);
  }
}

TEST(ProgramArguments, HelpVersionAndErrors) {
  const struct {
    Words args;
    Action action;
    const char* error;  // for kUsageError
  } cases[] = {
      {{"--help"}, Action::kHelp, ""},
      {{"-h"}, Action::kHelp, ""},
      {{"host:/a", "-h"}, Action::kHelp, ""},
      {{"-p", "home", "--help"}, Action::kHelp, ""},
      {{"--version"}, Action::kVersion, ""},
      {{"-V"}, Action::kVersion, ""},
      {{"-i", "k.ini", "-V"}, Action::kVersion, ""},
      {{"--bogus"}, Action::kUsageError, "unknown option --bogus"},
      {{"--bogus=1", "--help"}, Action::kUsageError, "unknown option --bogus"},
      {{"--help", "--bogus"}, Action::kHelp, ""},
      {{"-x"}, Action::kUsageError, "unknown option -x"},
      {{"host:/a", "local:/b", "-q"}, Action::kUsageError, "unknown option -q"},
      {{"host:/a", "-i", "k"}, Action::kUsageError, "option -i is not in its place"},
      {{"host:/a", "-n"}, Action::kUsageError, "option -n is not in its place"},
      {{"host:/a", "-ask"}, Action::kUsageError, "option -ask is not in its place"},
      {{"host:/a", "--ini"}, Action::kUsageError, "option --ini needs a file name"},
      {{"host:/a", "--profile="}, Action::kUsageError, "option --profile needs a name"},
      {{"host:/a", "--parallel"}, Action::kUsageError, "option --parallel needs a number"},
      {{"host:/a", "--exists"}, Action::kUsageError, "option --exists needs a word"},
      {{"--recursive=yes", "host:/a"}, Action::kUsageError, "option --recursive takes no value"},
      {{"--ask-password=x", "h:/a"}, Action::kUsageError, "option --ask-password takes no value"},
      {{"--ask-password"}, Action::kUsageError, "option --ask-password needs a transfer"},
      {{"-p", "home", "--ask-password"},
       Action::kUsageError,
       "option --ask-password needs a transfer"},
      {{"--ask-password", "-n", "work"},
       Action::kUsageError,
       "option --ask-password needs a transfer"},
      {{"-i", "a", "--ini", "b", "h:/x"},
       Action::kUsageError,
       "the settings file is given twice (-i and --ini)"},
      {{"-p", "a", "--profile", "b", "h:/x"},
       Action::kUsageError,
       "the profile is given twice (-p and --profile)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const ProgramArguments o = ReadProgramArguments(c.args);
    EXPECT_EQ(o.action, c.action);
    EXPECT_EQ(o.error, c.error);
  }
}

TEST(ProgramArguments, HelpNamesTheCommandAndEveryOption) {
  const std::string usage = ProgramUsageText();
  EXPECT_TRUE(usage.starts_with("Usage: korvel ")) << usage;
  for (const char* option : {"--ini", "--profile", "--parallel", "--exists", "--recursive",
                             "--no-window", "--help", "--version", "-ascii", "-ask", "-n"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
