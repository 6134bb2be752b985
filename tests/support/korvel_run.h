// The real korvel program started from a test as a calling script starts it: -i with the
// test's own KORVEL.INI, offscreen, its config folder in the test's folder, no shell. Words of
// `wrapper` come before the program (unshare, setpriv), so a test can run it in a mount
// namespace of its own or as another user.
#pragma once

#include <string>
#include <vector>

namespace ftptest {

struct KorvelRun {
  int status = -1;     // the exit status; -1 when it did not end normally
  std::string output;  // standard output and standard error together
};

// The built program: KORVEL_BINARY_DIR/bin/korvel.
std::string KorvelProgram();

KorvelRun RunKorvel(const std::string& ini_path, const std::string& config_dir,
                    const std::vector<std::string>& args,
                    const std::vector<std::string>& wrapper = {},
                    const std::vector<std::string>& env = {});

// Whether `program` with these words runs and exits 0 (to skip tests that need a privilege
// this machine does not give, such as a mount namespace).
bool Runs(const std::vector<std::string>& argv);

}  // namespace ftptest
