// The real korvel program where there is no display (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM unset, or a DISPLAY whose server is gone), as over ssh or from cron: --help and
// --version print on standard output and exit 0, a line it cannot read exits 2, a receive and a
// send against vsftpd on 127.0.0.1 exit 0 with nothing at all on standard error (no toolkit or
// sound-library line), and a folder that would have stayed open in a window is an exit 1 with a
// message. --no-window runs the same way where a display is available.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/session/session_profile.h"
#include "support/child_process.h"
#include "support/korvel_run.h"
#include "support/real_ftp_servers.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Where korvel runs: no display variable at all; a DISPLAY left behind (its socket gone); a
// display (the offscreen platform).
enum class Screen { kNone, kGone, kOffscreen };

// korvel with `args` in `dir` (its config folder too), on `screen`.
Outcome RunIn(const fs::path& dir, const std::vector<std::string>& args, Screen screen) {
  testproc::Spawn spawn;
  if (screen != Screen::kOffscreen)
    spawn.argv = {"env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
  if (screen == Screen::kNone) spawn.argv.insert(spawn.argv.end(), {"-u", "DISPLAY"});
  spawn.argv.push_back(ftptest::KorvelProgram());
  spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
  spawn.env = {"XDG_CONFIG_HOME=" + dir.string(), "HOME=" + dir.string()};
  if (screen == Screen::kOffscreen) spawn.env.push_back("QT_QPA_PLATFORM=offscreen");
  if (screen == Screen::kGone)
    spawn.env.push_back("DISPLAY=" + (dir / "no-x-server").string() + ":0");
  const fs::path err = dir / "stderr.txt";
  fs::remove(err);  // each run's own
  spawn.log_path = err.string();
  Outcome o;
  o.status = testproc::Run(spawn, "", &o.out);
  o.err = testfiles::ReadBytes(err);
  return o;
}

const char* ScreenName(Screen s) {
  return s == Screen::kNone ? "no display" : s == Screen::kGone ? "display gone" : "offscreen";
}

// What needs no server: nothing is read or written, and no window is ever made.
TEST(KorvelWithoutDisplay, OptionsPrintOrFailWithoutAWindow) {
  const struct {
    std::vector<std::string> args;
    Screen screen;
    int status;
    const char* out;  // what standard output starts with ("" = nothing)
    const char* err;  // what standard error starts with ("" = nothing)
  } cases[] = {
      {{"--help"}, Screen::kNone, 0, "Usage: korvel ", ""},
      {{"-h"}, Screen::kNone, 0, "Usage: korvel ", ""},
      {{"--help"}, Screen::kOffscreen, 0, "Usage: korvel ", ""},
      {{"-p", "home", "--help"}, Screen::kNone, 0, "Usage: korvel ", ""},
      {{"--version"}, Screen::kNone, 0, "korvel 0.1.0\n", ""},
      {{"-V"}, Screen::kOffscreen, 0, "korvel 0.1.0\n", ""},
      {{"--bogus"}, Screen::kNone, 2, "", "korvel: unknown option --bogus\n"},
      {{"--bogus"}, Screen::kOffscreen, 2, "", "korvel: unknown option --bogus\n"},
      {{"host:/a", "-x"}, Screen::kNone, 2, "", "korvel: unknown option -x\n"},
      {{"--ini"}, Screen::kNone, 2, "", "korvel: option --ini needs a file name\n"},
      {{}, Screen::kNone, 1, "", "korvel: no display to open the window on"},
      {{"-n", "work"}, Screen::kNone, 1, "", "korvel: no display to open the window on"},
      {{"--help"}, Screen::kGone, 0, "Usage: korvel ", ""},
      {{}, Screen::kGone, 1, "", "korvel: no display to open the window on (the display "},
      {{"--no-window"}, Screen::kOffscreen, 2, "", "korvel: --no-window needs a transfer to run\n"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line + ScreenName(c.screen));
    const fs::path dir = testdirs::NewDir("no-display-options");
    const Outcome o = RunIn(dir, c.args, c.screen);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_TRUE(std::string_view(c.out).empty() ? o.out.empty() : o.out.starts_with(c.out))
        << o.out;
    EXPECT_TRUE(std::string_view(c.err).empty() ? o.err.empty() : o.err.starts_with(c.err))
        << o.err;
    // Not even a first start's settings file.
    EXPECT_FALSE(fs::exists(dir / "KORVEL.INI"));
    EXPECT_FALSE(fs::exists(dir / "korvel"));
  }
}

class KorvelWithoutDisplayServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
    dir_ = testdirs::NewDir("no-display");
    ini_ = dir_ / "KORVEL.INI";
    std::ofstream(ini_) << "[_config_]\nAUTOSTART=0\n\n[srv]\nHOST=127.0.0.1\nPORT="
                        << server_->port() << "\nTIMEOUT=10\nUID=" << ftptest::kLocalUser
                        << "\nPWD=" << EncodePassword(ftptest::kLocalUser, ftptest::kLocalPassword)
                        << "\n";
    remote_ = server_->local_root();
    data_.resize(200000);
    std::mt19937 rng(24);
    for (char& c : data_) c = static_cast<char>(rng());
    testfiles::WriteBytes(remote_ / "data.bin", data_);
    fs::permissions(remote_ / "data.bin", fs::perms::all);
    fs::create_directories(remote_ / "sub");
    fs::permissions(remote_ / "sub", fs::perms::all);
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }
  Outcome Run(std::vector<std::string> args, Screen screen) {
    args.insert(args.begin(), {"-i", ini_.string()});
    return RunIn(dir_, args, screen);
  }

  std::unique_ptr<RealFtpServer> server_;
  fs::path dir_, ini_, remote_;
  std::string data_;
};

// Without a display, with one that is gone, and with one under --no-window: the same runs, the
// same results.
TEST_F(KorvelWithoutDisplayServer, ReceiveAndSendExitZeroWithNothingOnStandardError) {
  for (const Screen screen : {Screen::kNone, Screen::kGone, Screen::kOffscreen}) {
    SCOPED_TRACE(ScreenName(screen));
    const std::string tag = std::to_string(static_cast<int>(screen));
    std::vector<std::string> extra;
    if (screen == Screen::kOffscreen) extra = {"--no-window"};
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.end(), extra.begin(), extra.end());
      return args;
    };
    const fs::path got = dir_ / ("got-" + tag + ".bin");
    Outcome o = Run(with({"srv:data.bin", "local:" + got.string()}), screen);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(testfiles::ReadBytes(got), data_);

    const std::string sent = "back-" + tag + ".bin";
    o = Run(with({"local:" + got.string(), "srv:" + sent}), screen);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(testfiles::ReadBytes(remote_ / sent), data_);

    // What would have been a message box is on standard error.
    o = Run(with({"srv:no-such.bin", "local:" + (dir_ / "none").string()}), screen);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("korvel: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Transfer failed for no-such.bin from 127.0.0.1"), std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "none"));

    // A folder has no window to stay open in: exit 1, and why.
    o = Run(with({"srv:sub"}), screen);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("korvel: sub is a folder, and there is no window to show it in."),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("korvel: To receive the folder and everything in it, add -r."),
              std::string::npos)
        << o.err;
  }
}

// With a display the run keeps its window (minimised) and its cue; on a machine without a sound
// device the cue is silent, and nothing of the sound library reaches standard error.
TEST_F(KorvelWithoutDisplayServer, WithADisplayAMissingSoundDeviceIsSilent) {
  const fs::path got = dir_ / "got.bin";
  const Outcome o = Run({"srv:data.bin", "local:" + got.string()}, Screen::kOffscreen);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(testfiles::ReadBytes(got), data_);
  EXPECT_EQ(o.err.find("ALSA"), std::string::npos) << o.err;
  EXPECT_EQ(o.err, "");
}

// The long forms anywhere on the line, without a display: a tree with one connection, its
// existing file skipped.
TEST_F(KorvelWithoutDisplayServer, LongFormsRunATree) {
  testfiles::WriteBytes(remote_ / "sub" / "a.txt", "alpha");
  testfiles::WriteBytes(remote_ / "sub" / "b.txt", "beta");
  fs::permissions(remote_ / "sub" / "a.txt", fs::perms::all);
  fs::permissions(remote_ / "sub" / "b.txt", fs::perms::all);
  const fs::path tree = dir_ / "tree";
  fs::create_directories(tree);
  testfiles::WriteBytes(tree / "a.txt", "kept");
  const Outcome o = RunIn(dir_,
                          {"--parallel", "1", "srv:sub", "--exists=skip", "local:" + tree.string(),
                           "--recursive", "--ini", ini_.string()},
                          Screen::kNone);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(testfiles::ReadBytes(tree / "a.txt"), "kept");
  EXPECT_EQ(testfiles::ReadBytes(tree / "b.txt"), "beta");
}

}  // namespace
