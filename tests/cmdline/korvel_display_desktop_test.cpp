// The real korvel program on a live X display (the private test desktop) with no Qt platform
// named: the display answers, so the run keeps its window: "-ask" opens the dialog on that
// screen (without a display it would ask the terminal), and a receive exits 0 with no
// sound-library line on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/session/session_profile.h"
#include "support/child_process.h"
#include "support/desktop_session.h"
#include "support/korvel_run.h"
#include "support/real_ftp_servers.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

testproc::Spawn KorvelOnTheDesktop(const fs::path& dir, const std::vector<std::string>& args) {
  testproc::Spawn spawn;
  spawn.argv = {"env", "-u", "QT_QPA_PLATFORM", "-u", "WAYLAND_DISPLAY", ftptest::KorvelProgram()};
  spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
  spawn.env = desktoptest::Desktop().Env();
  spawn.env.push_back("XDG_CONFIG_HOME=" + dir.string());
  spawn.log_path = (dir / "stderr.txt").string();
  return spawn;
}

TEST(KorvelOnADisplay, TheAskPromptOpensOnTheScreen) {
  const fs::path dir = testdirs::NewDir("display-ask");
  std::ofstream(dir / "KORVEL.INI") << "[_config_]\nAUTOSTART=0\n";
  const pid_t pid =
      testproc::Start(KorvelOnTheDesktop(dir, {"-i", (dir / "KORVEL.INI").string(), "-ask"}));
  ASSERT_GT(pid, 0);
  const bool shown = desktoptest::WaitUntil([&] {
    std::string out;
    return desktoptest::Desktop().RunClient(
               {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &out) == 0 &&
           !out.empty();
  });
  testproc::Stop(pid);
  EXPECT_TRUE(shown) << testfiles::ReadBytes(dir / "stderr.txt")
                     << desktoptest::Desktop().log_text();
}

TEST(KorvelOnADisplay, AReceiveExitsZeroWithoutSoundLibraryNoise) {
  ftptest::RealFtpServer server(ftptest::RealFtpServer::Kind::Vsftpd);
  std::string why;
  if (!server.Available(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(server.Start(why)) << why;
  const fs::path dir = testdirs::NewDir("display-receive");
  std::ofstream(dir / "KORVEL.INI")
      << "[_config_]\nAUTOSTART=0\n\n[srv]\nHOST=127.0.0.1\nPORT=" << server.port()
      << "\nTIMEOUT=10\nUID=" << ftptest::kLocalUser
      << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword) << "\n";
  const fs::path src = fs::path(server.local_root()) / "data.bin";
  testfiles::WriteBytes(src, std::string(50000, 'k'));
  fs::permissions(src, fs::perms::all);
  const fs::path got = dir / "got.bin";
  const int status = testproc::Run(KorvelOnTheDesktop(
      dir, {"-i", (dir / "KORVEL.INI").string(), "srv:data.bin", "local:" + got.string()}));
  const std::string err = testfiles::ReadBytes(dir / "stderr.txt");
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(testfiles::ReadBytes(got), std::string(50000, 'k'));
  EXPECT_EQ(err.find("ALSA"), std::string::npos) << err;
}

}  // namespace
