// Starting helper programs from tests (X servers, window managers, xdotool, pure-pw): argv
// straight to execve, no shell, so no word of a path or name is ever read as shell syntax.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testproc {

struct Spawn {
  std::vector<std::string> argv;  // argv[0] is the program's path (or a name found in PATH)
  std::vector<std::string> env;   // "NAME=value" entries added to (or replacing) the environment
  std::string log_path;           // standard output and error go here ("" = /dev/null)
  std::string stdin_path;         // Start(): standard input comes from here ("" = /dev/null)
  int pass_fd = -1;               // kept open in the child under the same number
  bool own_group = false;         // the child leads a process group of its own
};

// Starts the program; the child is ended by SIGTERM if this process dies first. -1 on failure.
pid_t Start(const Spawn& spawn);
// Ends a started child: SIGTERM (to its group when it leads one), then SIGKILL after a grace
// time; reaps it.
void Stop(pid_t pid, bool group = false);
// Runs the program to its end with `input` on standard input; returns the exit status (-1 when
// it could not run or was killed) and its standard output in *output (standard error goes to
// log_path, or with the output when log_path is empty).
int Run(const Spawn& spawn, const std::string& input = "", std::string* output = nullptr);

}  // namespace testproc
