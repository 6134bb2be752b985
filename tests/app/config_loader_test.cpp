// Start options, locating KORVEL.INI and the settings read at start.
#include "app/config_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/settings.h"
#include "platform/system.h"
#include "session/session_profile.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::string w;
  for (char c : line + " ") {
    if (c == ' ') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  return out;
}

TEST(StartOptions, Table) {
  struct Case {
    const char* line;
    bool has_ini;
    const char* ini;
    bool has_profile;
    const char* profile;
    const char* rest;
  } cases[] = {
      {"", false, "", false, "", ""},
      {"-i my.ini", true, "my.ini", false, "", ""},
      {"-I my.ini -P Site  host:/pub/x", true, "my.ini", true, "Site", "host:/pub/x"},
      {"-imy.ini other.ini -p s", true, "other.ini", true, "s", ""},  // option word runs to a blank
      {"-p site host:/a local:/b -ascii", false, "", true, "site", "host:/a local:/b -ascii"},
      {"-p site -i my.ini", false, "", true, "site", "-i my.ini"},  // "-i" after "-p" stays
      {"host:/pub/file", false, "", false, "", "host:/pub/file"},
      {"-i", true, "", false, "", ""},
      {"-p", false, "", true, "", ""},
      {"x -p site", false, "", false, "", "x -p site"},
  };
  for (const Case& c : cases) {
    StartOptions o = ParseStartOptions(Words(c.line));
    EXPECT_EQ(o.has_ini, c.has_ini) << c.line;
    EXPECT_EQ(o.ini_name, c.ini) << c.line;
    EXPECT_EQ(o.has_profile, c.has_profile) << c.line;
    EXPECT_EQ(o.profile, c.profile) << c.line;
    EXPECT_EQ(o.rest, c.rest) << c.line;
  }
}

TEST(StartOptions, LongProfileNameIsCutTo79) {
  std::string name(100, 'n');
  StartOptions o = ParseStartOptions({"-p", name});
  EXPECT_EQ(o.profile, name.substr(0, 79));
  EXPECT_TRUE(o.profile_cut);
  EXPECT_FALSE(ParseStartOptions({"-p", name.substr(0, 79)}).profile_cut);
}

class ConfigLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = testdirs::NewDir("config");
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
    fs::create_directories(dir_ / "xdg");
    fs::current_path(dir_ / "work");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    ResetProgramSettings();
    g_profile = SessionProfile{};
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  static void Put(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  fs::path old_cwd_, dir_;
};

TEST_F(ConfigLoaderTest, LocatesInCurrentDirThenConfigFolder) {
  std::string config = plat::config_dir();
  ASSERT_FALSE(config.empty());
  EXPECT_EQ(LocateProgramFile("KORVEL.INI"), config + "/KORVEL.INI");
  Put(dir_ / "work" / "KORVEL.INI", "");
  EXPECT_EQ(LocateProgramFile("KORVEL.INI"), (dir_ / "work" / "KORVEL.INI").string());
}

TEST_F(ConfigLoaderTest, ReadsSettingsAndSessionInOrder) {
  Put(dir_ / "work" / "KORVEL.INI",
      "[_config_]\nSESSION=home\nMAILADDR=me@example.org\nVERBOSE=1\nRECU=1\nBELL=1\n"
      "AUTOSTART=0\nRBP=2048\nFONT=4\n[home]\nBELL=0\n");
  std::string rest = LoadConfiguration({"ftp.example.org:/pub/x"});
  EXPECT_EQ(rest, "ftp.example.org:/pub/x");
  EXPECT_EQ(g_profile.name, "home");
  EXPECT_EQ(g_profile.host_type, kHostTypeAuto);
  EXPECT_EQ(g_settings.mail_addr, "me@example.org");
  EXPECT_EQ(g_settings.viewer, "notepad");
  EXPECT_EQ(g_settings.verbose, 1);
  EXPECT_EQ(g_settings.recu, 1);
  EXPECT_EQ(g_settings.bell, 0);  // the profile's value wins
  EXPECT_EQ(g_settings.autostart, 0);
  EXPECT_EQ(g_settings.rbp, 2048u);
  EXPECT_EQ(g_settings.sbp, 65536u);  // the measured default
  EXPECT_EQ(g_settings.font, 4);
  EXPECT_EQ(g_settings.hlp_path, plat::config_dir() + "/KORVEL.HLP");
}

TEST_F(ConfigLoaderTest, IniOptionRelativeAbsoluteAndMissing) {
  Put(dir_ / "work" / "other.ini", "[_config_]\nSESSION=from other\n");
  LoadConfiguration({"-i", "other.ini", "-p", "given"});
  EXPECT_EQ(g_settings.ini_path, (dir_ / "work" / "other.ini").string());
  EXPECT_EQ(g_profile.name, "given");  // "-p" wins over SESSION

  std::string absolute = (dir_ / "work" / "other.ini").string();
  LoadConfiguration({"-I", absolute});
  EXPECT_EQ(g_settings.ini_path, absolute);
  EXPECT_EQ(g_profile.name, "from other");

  LoadConfiguration({"-i", "missing.ini"});  // message box, then the located file
  EXPECT_EQ(g_settings.ini_path, plat::config_dir() + "/KORVEL.INI");
  LoadConfiguration({"-i", "x"});  // shorter than 2 characters
  EXPECT_EQ(g_settings.ini_path, plat::config_dir() + "/KORVEL.INI");
}

}  // namespace
