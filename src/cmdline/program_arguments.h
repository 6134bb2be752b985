// The program's arguments as a Unix tool reads them, before anything else starts: --help,
// --version, --no-window, the long forms of the start and tree options, and unknown options.
// What is left is the classic command line, unchanged: "-i FILE" first, "-p NAME" first or
// right after it (compared on two characters, so "-P" written first is "-p"), "-n [NAME]"
// groups, then the transfer ("host:path", "local:path", "-ascii", "-ask", "-r", "-P N",
// "-exists WORD").
#pragma once

#include <string>
#include <vector>

constexpr const char* kProgramCommandName = "korvel";
// The exit status of a command line that cannot be read (an unknown option, a missing value).
constexpr int kUsageExitStatus = 2;

struct ProgramArguments {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string error;       // kUsageError: what is wrong, one line without the command name
  bool no_window = false;  // --no-window: a transfer runs without a window even on a display
  // The words for the start options and the transfer: the long forms written as their short
  // ones ("-i FILE" and "-p NAME" at the front, the tree options at the end), the rest as given.
  std::vector<std::string> words;
};

// Reads the arguments (without the program's name). Nothing is touched.
ProgramArguments ReadProgramArguments(const std::vector<std::string>& args);

// What --help prints.
std::string ProgramUsageText();
