/*
 * Builds one argument list and environment for a child process and returns its status and output,
 * while Runs() reduces such a run to whether it exited with 0.
 */
#include "support/korvel_run.h"

#include "support/child_process.h"

namespace ftptest {

std::string KorvelProgram() { return std::string(KORVEL_BINARY_DIR) + "/bin/korvel"; }

KorvelRun RunKorvel(const std::string& ini_path, const std::string& config_dir,
                    const std::vector<std::string>& args, const std::vector<std::string>& wrapper,
                    const std::vector<std::string>& env) {
  testproc::Spawn spawn;
  // The wrapper leads, so {"unshare", "-m"} with args {"x"} becomes unshare -m <korvel> -i <ini>
  // x; an empty wrapper starts the program directly.
  spawn.argv = wrapper;
  spawn.argv.push_back(KorvelProgram());
  spawn.argv.push_back("-i");
  spawn.argv.push_back(ini_path);
  spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
  spawn.env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config_dir};
  spawn.env.insert(spawn.env.end(), env.begin(), env.end());
  KorvelRun run;
  run.status = testproc::Run(spawn, "", &run.output);
  return run;
}

bool Runs(const std::vector<std::string>& argv) {
  testproc::Spawn spawn;
  spawn.argv = argv;
  return testproc::Run(spawn) == 0;
}

}  // namespace ftptest
