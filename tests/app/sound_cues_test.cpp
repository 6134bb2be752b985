// Sound settings: "usewave" and the three wave paths, beside the program unless set.
#include "gui/app/sound_cues.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "platform/qt/system.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

TEST(SoundCues, WavePathsBesideTheProgramUnlessSet) {
  fs::path dir = testdirs::NewDir("sound");
  fs::create_directories(dir);
  g_program.settings = ProgramSettings{};
  g_program.UseIniFile((dir / "KORVEL.INI").string());
  std::ofstream(g_program.settings.ini_path)
      << "[_config_]\nusewave=0\nwav_connect=/opt/sounds/hello.wav\n";

  ASSERT_EQ(LoadSoundSettings(), 1);
  EXPECT_EQ(g_program.settings.usewave, 0);
  std::string beside = fs::path(plat::program_path()).parent_path().string() + "/";
  EXPECT_EQ(g_wave_paths[kCueConnect], "/opt/sounds/hello.wav");
  EXPECT_EQ(g_wave_paths[kCueComplete], beside + "complete.wav");
  EXPECT_EQ(g_wave_paths[kCueError], beside + "error.wav");

  fs::remove(g_program.settings.ini_path);
  ASSERT_EQ(LoadSoundSettings(), 1);
  EXPECT_EQ(g_program.settings.usewave, 1);
  EXPECT_EQ(g_wave_paths[kCueConnect], beside + "connect.wav");
  // No wave file beside the test program: every cue falls back to its beep without failing.
  for (int cue : {0, 1, 2, 7}) PlayCue(cue);
  fs::remove_all(dir);
}

}  // namespace
