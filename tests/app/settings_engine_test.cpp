// Program settings helpers: `_config_` reads, the two-level keys and the differing-value writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "platform/net/ini.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Runs each test on an INI file of its own, absent at first, with "site" as the current profile.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("settings");
    fs::create_directories(dir_);
    g_program.settings = ProgramSettings{};
    // Must follow the reset of the settings, which empties ini_path; Put() and the removal below
    // use that path.
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    fs::remove(g_program.settings.ini_path);
    g_program.profile = SessionProfile{};
    g_program.profile.name = "site";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Put(const std::string& text) { std::ofstream(g_program.settings.ini_path) << text; }
  fs::path dir_;
};

// The fields are changed first, so the checks show that assigning a fresh ProgramSettings really
// replaces them, the INI path included.
TEST_F(SettingsTest, ResetRestoresDefaults) {
  g_program.settings.verbose = 1;
  g_program.settings.viewer = "vi";
  g_program.UseIniFile("x");
  g_program.settings = ProgramSettings{};
  EXPECT_EQ(g_program.settings.verbose, 0);
  EXPECT_EQ(g_program.settings.viewer, "notepad");
  EXPECT_EQ(g_program.settings.rbp, 1048576u);
  EXPECT_EQ(g_program.settings.fheight, -11);
  EXPECT_TRUE(g_program.settings.ini_path.empty());
}

// A key is looked up in the profile's section, then in `_config_`, then the given default applies.
// Case does not matter: "bell" answers for BELL, and "OTHER" finds [other]. Values are read as
// signed 16-bit numbers, so 65525 becomes 65525 - 65536 = -11.
TEST_F(SettingsTest, TwoLevelReads) {
  Put("[_config_]\nRECU=1\nBELL=0\nFH=65525\n[site]\nbell=1\nPROMPT=1\n[other]\nRECU=0\n");
  struct Case {
    const char* key;
    int def;
    int want;
  } cases[] = {
      {"RECU", 0, 1},      // `_config_` only
      {"BELL", 1, 1},      // profile overrides `_config_`
      {"PROMPT", 0, 1},    // profile only
      {"DOUPDATE", 1, 1},  // neither: program default
      {"FH", 0, -11},      // signed 16-bit
  };
  for (const Case& c : cases)
    EXPECT_EQ(g_program.store.ReadTwoLevelInt(g_program.profile.name, c.key, c.def), c.want)
        << c.key;
  SessionProfile other;
  other.name = "OTHER";
  EXPECT_EQ(g_program.store.ReadTwoLevelInt(other.name, "RECU", 0), 0);
  EXPECT_EQ(g_program.store.ReadTwoLevelInt(other.name, "BELL", 1), 0);
  EXPECT_EQ(g_program.store.ReadConfigText("VIEWER", "notepad", 121), "notepad");
}

// A profile stores a value only where it differs from `_config_`. Writing STOU=1 while `_config_`
// has 1 removes the profile's STOU=0, so the profile follows `_config_` from then on. A 99 in
// `_config_`, or a missing key, which reads as 99, turns this off: even an equal value is written.
TEST_F(SettingsTest, DifferingValueWriter) {
  Put("[_config_]\nSTOU=1\nRECU=99\n[site]\nSTOU=0\nRECU=0\nX=1\n");
  g_program.store.WriteDifferingValue(g_program.profile.name, "STOU",
                                      1);  // equal to `_config_`: the profile inherits
  // The default "absent" tells a removed key from one that holds a value.
  EXPECT_EQ(g_program.store.ReadText("site", "STOU", "absent"), "absent");
  g_program.store.WriteDifferingValue(g_program.profile.name, "STOU", 0);  // differs: written
  EXPECT_EQ(g_program.store.ReadText("site", "STOU", "absent"), "0");
  g_program.store.WriteDifferingValue(g_program.profile.name, "RECU",
                                      99);  // `_config_` 99 always writes
  EXPECT_EQ(g_program.store.ReadText("site", "RECU", "absent"), "99");
  g_program.store.WriteDifferingValue("site", "BELL",
                                      1);  // absent from `_config_` reads 99: written
  EXPECT_EQ(g_program.store.ReadText("site", "BELL", "absent"), "1");
  g_program.store.WriteDifferingValue("site", "FWEIGHT", -1);
  // Negative numbers are stored as unsigned 16-bit text: -1 + 65536 = 65535.
  EXPECT_EQ(g_program.store.ReadText("site", "FWEIGHT", "absent"), "65535");
}

TEST_F(SettingsTest, ConfigTextAndIntWriters) {
  g_program.store.WriteConfigText("MAILADDR", "me@example.org");
  EXPECT_EQ(g_program.store.ReadConfigText("MAILADDR", "", 128), "me@example.org");
  // The size counts a terminator as in a character buffer: 3 leaves room for two characters, "me".
  EXPECT_EQ(g_program.store.ReadConfigText("MAILADDR", "", 3), "me");
  g_program.store.WriteConfigText("MAILADDR", "");
  // After an empty text is written, reading gives the caller's default and not "".
  EXPECT_EQ(g_program.store.ReadConfigText("MAILADDR", "gone", 128), "gone");
  g_program.store.WriteInt(kConfigSection, "FHEIGHT", -11);
  EXPECT_EQ(g_program.store.ReadConfigText("FHEIGHT", "", 10), "65525");
  EXPECT_EQ(g_program.store.ReadConfigInt("FHEIGHT", 0), -11);
}

}  // namespace
