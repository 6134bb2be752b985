// A new user's first start writes the default options into the config folder's KORVEL.INI;
// an INI found elsewhere, or one that already exists, is left as it is.
#include "gui/app/first_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/app/config_loader.h"
#include "platform/net/ini.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Runs LoadConfiguration from a scratch work folder whose sibling stands in for the user's config
// folder, then checks which ini file was taken and what lies on disk. The inputs are process-wide:
// the current folder, XDG_CONFIG_HOME and g_program. SetUp therefore points all three at the
// scratch area before a load, and TearDown leaves the folder again. FONT serves as the marker that
// tells the written defaults from a file that was already there.
class FirstStart : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("first-start");
    fs::create_directories(dir_ / "work");
    // Must be taken before the move below, since TearDown has no other record of where to return.
    old_cwd_ = fs::current_path();
    fs::current_path(dir_ / "work");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    config_ini_ = dir_ / "xdg" / "korvel" / "KORVEL.INI";
    g_program.settings = ProgramSettings{};
    g_program.profile = SessionProfile{};
  }
  void TearDown() override { fs::current_path(old_cwd_); }
  fs::path dir_, old_cwd_, config_ini_;
};

TEST_F(FirstStart, WritesTheDefaultsIntoANewConfigFile) {
  LoadConfiguration({});
  ASSERT_EQ(g_program.settings.ini_path, config_ini_.string());
  ASSERT_TRUE(fs::exists(config_ini_));
  struct stat st {};
  ASSERT_EQ(::stat(config_ini_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "it will hold passwords";
  struct Key {
    const char* name;
    const char* value;
  };
  // The "<absent>" fallback keeps a key that was never written apart from one with an empty value.
  for (const Key& k :
       {Key{"AUTOSTART", "1"}, Key{"HASH", "1"}, Key{"VRFYDEL", "1"}, Key{"FONT", "1"},
        Key{"VERBOSE", "0"}, Key{"dolog", "1"}, Key{"logfile", "KORVEL.LOG"}})
    EXPECT_EQ(plat::ini_read_string(config_ini_.string(), kConfigSection, k.name, "<absent>"),
              k.value)
        << k.name;
  // Block sizes stay unwritten, so a later default reaches the user.
  EXPECT_EQ(plat::ini_read_string(config_ini_.string(), kConfigSection, "RBP", "<absent>"),
            "<absent>");

  // The second start reads the file as written and changes nothing.
  const std::string first = testfiles::ReadBytes(config_ini_);
  // Clears what the first load put in memory, so nothing checked below is left over from it.
  g_program.settings = ProgramSettings{};
  LoadConfiguration({});
  EXPECT_EQ(g_program.settings.autostart, 1);
  EXPECT_EQ(g_program.settings.font, 1);
  EXPECT_EQ(testfiles::ReadBytes(config_ini_), first);
}

TEST_F(FirstStart, OnlyWhenNoSettingsFileIsInUse) {
  struct Case {
    const char* name;
    std::optional<std::string> here;    // KORVEL.INI in the current folder
    std::optional<std::string> config;  // the config folder's KORVEL.INI before the start
    std::vector<std::string> words;
  };
  // Each FONT value here (3, 2 and 0) differs from the 1 that a fresh default file gets, which is
  // what the last check in the loop relies on.
  const Case cases[] = {
      {"one in the current folder", "[_config_]\nFONT=3\n", std::nullopt, {}},
      {"an existing config file", std::nullopt, "[_config_]\nFONT=2\n; mine\n", {}},
      {"-i names another file", std::nullopt, std::nullopt, {"-i", "../other.ini"}},
  };
  for (const Case& c : cases) {
    // The cases share one folder, so files from the case before must go first; a leftover
    // KORVEL.INI in work would be picked up by the next case.
    fs::remove_all(dir_ / "xdg");
    fs::remove(dir_ / "work" / "KORVEL.INI");
    // Present in every case but named only by the third, whose "../other.ini" resolves from the
    // work folder to this path.
    testfiles::WriteBytes(dir_ / "other.ini", "[_config_]\nFONT=0\n");
    if (c.here) testfiles::WriteBytes(dir_ / "work" / "KORVEL.INI", *c.here);
    if (c.config) {
      fs::create_directories(config_ini_.parent_path());
      testfiles::WriteBytes(config_ini_, *c.config);
    }
    g_program.settings = ProgramSettings{};
    LoadConfiguration(c.words);
    if (c.config)
      EXPECT_EQ(testfiles::ReadBytes(config_ini_), *c.config) << c.name;
    else
      EXPECT_FALSE(fs::exists(config_ini_)) << c.name;
    EXPECT_NE(g_program.settings.font, 1) << c.name << ": the file in use was read";
  }
}

}  // namespace
