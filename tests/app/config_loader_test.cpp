// Start options, locating KORVEL.INI and the settings read at start.
#include "gui/app/config_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/listing/host_type_numbers.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "platform/net/ini.h"
#include "platform/qt/system.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Splits at blanks the way a command line reaches the program as separate words. Runs of blanks
// give no empty words, so "Site  host:/pub/x" is two words and "" is none. Only the blank
// separates; a tab stays inside its word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::string w;
  // The added blank ends the last word, so it is stored inside the loop like the others.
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

// The has_ flags tell an option given without a name from one not given: "-i" alone sets has_ini
// and leaves ini_name empty. The options count only at the front and in the order "-i", "-p"; from
// the first word that does not fit, everything goes to rest, joined with single blanks.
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

// "-n [NAME]" opens one more window for each group, but only when the groups are all that is
// left: a word of a transfer (an address, a "local:" name, an option of its own) is never taken.
TEST(StartOptions, NewWindowsOnlyWhenNothingElseFollows) {
  // Either all the groups become windows or none does: on any other word the list stays empty and
  // rest keeps the words from the first "-n" on. In "-N home -n -n work" the second "-n" is
  // followed by another option word, so its name is empty and the result is "home", "", "work".
  struct Case {
    const char* line;
    std::vector<std::string> windows;
    const char* rest;
  } cases[] = {
      {"-n", {""}, ""},
      {"-n home", {"home"}, ""},
      {"-N home -n -n work", {"home", "", "work"}, ""},
      {"-i my.ini -p site -n other", {"other"}, ""},
      {"-p site -n", {""}, ""},
      // A transfer's words stay the transfer's, "-n" with them.
      {"-n host:/pub/x", {}, "-n host:/pub/x"},
      {"-n home:/pub/x local:/tmp/x", {}, "-n home:/pub/x local:/tmp/x"},
      {"-n local:/tmp/x home:/pub/x", {}, "-n local:/tmp/x home:/pub/x"},
      {"-n ftp://u:p@h/x", {}, "-n ftp://u:p@h/x"},
      {"-n -r home:/pub/dir local:/tmp/dir -P 4", {}, "-n -r home:/pub/dir local:/tmp/dir -P 4"},
      {"-n home home:/pub/x", {}, "-n home home:/pub/x"},
      {"-n -ascii", {}, "-n -ascii"},
      {"-n dir/file", {}, "-n dir/file"},
      {"-n dir\\file", {}, "-n dir\\file"},
      {"home:/pub/x -n", {}, "home:/pub/x -n"},
      {"-r home:/pub/dir -n", {}, "-r home:/pub/dir -n"},
      {"-nhome", {}, "-nhome"},  // not the option word
      {"-n home -p site", {}, "-n home -p site"},
  };
  for (const Case& c : cases) {
    StartOptions o = ParseStartOptions(Words(c.line));
    EXPECT_EQ(o.new_windows, c.windows) << c.line;
    EXPECT_EQ(o.rest, c.rest) << c.line;
  }
  std::string name(100, 'n');
  // The window's profile name has the same limit as the one after "-p": 100 characters become 79.
  EXPECT_EQ(ParseStartOptions({"-n", name}).new_windows,
            std::vector<std::string>{name.substr(0, 79)});
}

TEST(StartOptions, LongProfileNameIsCutTo79) {
  std::string name(100, 'n');
  StartOptions o = ParseStartOptions({"-p", name});
  EXPECT_EQ(o.profile, name.substr(0, 79));
  EXPECT_TRUE(o.profile_cut);
  // Exactly 79 characters fit, so nothing is cut and the flag stays false.
  EXPECT_FALSE(ParseStartOptions({"-p", name.substr(0, 79)}).profile_cut);
}

// Gives each test a current folder (dir_/work) and a configuration home (dir_/xdg) of its own, and
// resets the global settings and profile. The message log is not reset here, so a test that looks
// for a message, or for its absence, clears the log itself first.
class ConfigLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = testdirs::NewDir("config");
    // Clears what an interrupted run may have left, since a stray KORVEL.INI would change which
    // file is found.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
    fs::create_directories(dir_ / "xdg");
    fs::current_path(dir_ / "work");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    g_program.settings = ProgramSettings{};
    g_program.profile = SessionProfile{};
  }
  void TearDown() override {
    // The current folder is left before it is deleted; otherwise the process would stand in a
    // folder that no longer exists, and fs::current_path() in the next SetUp would throw.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next line runs. Existing content is replaced. A failed open goes unreported, so the folder
  // must exist.
  static void Put(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  fs::path old_cwd_, dir_;
};

TEST_F(ConfigLoaderTest, LocatesInCurrentDirThenConfigFolder) {
  std::string config = plat::config_dir();
  ASSERT_FALSE(config.empty());
  // The configuration folder is the answer even though the test has put no file there; the path
  // does not promise that the file exists.
  EXPECT_EQ(LocateProgramFile("KORVEL.INI"), config + "/KORVEL.INI");
  Put(dir_ / "work" / "KORVEL.INI", "");
  EXPECT_EQ(LocateProgramFile("KORVEL.INI"), (dir_ / "work" / "KORVEL.INI").string());
}

// The start has to read `_config_` first, because its SESSION names the profile whose section is
// then laid over it: BELL is 1 in `_config_`, but [home] turns it to 0, while RECU, which [home]
// lacks, stays 1. Keys in neither section, such as the viewer, keep their defaults.
TEST_F(ConfigLoaderTest, ReadsSettingsAndSessionInOrder) {
  Put(dir_ / "work" / "KORVEL.INI",
      "[_config_]\nSESSION=home\nMAILADDR=me@example.org\nVERBOSE=1\nRECU=1\nBELL=1\n"
      "AUTOSTART=0\nRBP=2048\nFONT=4\n[home]\nBELL=0\n");
  std::string rest = LoadConfiguration({"ftp.example.org:/pub/x"});
  EXPECT_EQ(rest, "ftp.example.org:/pub/x");
  EXPECT_EQ(g_program.profile.name, "home");
  EXPECT_EQ(g_program.profile.host_type, host::kAuto);
  EXPECT_EQ(g_program.settings.mail_addr, "me@example.org");
  EXPECT_EQ(g_program.settings.viewer, "notepad");
  EXPECT_EQ(g_program.settings.verbose, 1);
  EXPECT_EQ(g_program.settings.recu, 1);
  EXPECT_EQ(g_program.settings.bell, 0);  // the profile's value wins
  EXPECT_EQ(g_program.settings.autostart, 0);
  EXPECT_EQ(g_program.settings.rbp, 2048u);
  EXPECT_EQ(g_program.settings.sbp, 65536u);  // the measured default
  EXPECT_EQ(g_program.settings.font, 4);
  // There is no KORVEL.HLP in the current folder, so the help file's path falls to the
  // configuration folder, although the INI file came from the current one.
  EXPECT_EQ(g_program.settings.hlp_path, plat::config_dir() + "/KORVEL.HLP");
}

TEST_F(ConfigLoaderTest, IniOptionRelativeAbsoluteAndMissing) {
  Put(dir_ / "work" / "other.ini", "[_config_]\nSESSION=from other\n");
  LoadConfiguration({"-i", "other.ini", "-p", "given"});
  // A relative name is completed with the current folder, so the stored path is absolute.
  EXPECT_EQ(g_program.settings.ini_path, (dir_ / "work" / "other.ini").string());
  EXPECT_EQ(g_program.profile.name, "given");  // "-p" wins over SESSION

  std::string absolute = (dir_ / "work" / "other.ini").string();
  LoadConfiguration({"-I", absolute});
  EXPECT_EQ(g_program.settings.ini_path, absolute);
  EXPECT_EQ(g_program.profile.name, "from other");

  LoadConfiguration({"-i", "missing.ini"});  // message box, then the located file
  // The fallback is the configuration folder because the current one holds only other.ini, which
  // is not a name the search looks for.
  EXPECT_EQ(g_program.settings.ini_path, plat::config_dir() + "/KORVEL.INI");
  LoadConfiguration({"-i", "x"});  // shorter than 2 characters
  EXPECT_EQ(g_program.settings.ini_path, plat::config_dir() + "/KORVEL.INI");
}

// Searches each log line on its own, so a fragment must lie within one line. It sees everything
// since the log was last cleared.
bool LogContains(const std::string& fragment) {
  for (const std::string& l : g_program.log.lines)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

// A file that the group or others may write, or that belongs to another user, is passed over with
// a message, and the configuration folder's path is returned instead. Being readable by others is
// no obstacle: 0644 is used, 0664 and 0646 are not.
TEST_F(ConfigLoaderTest, AFileInTheCurrentFolderIsUsedOnlyWhenItIsTheUsersOwn) {
  const fs::path here = dir_ / "work";
  const fs::path mine = dir_ / "mine.ini";
  Put(mine, "");
  struct Row {
    const char* name;
    const char* file;
    mode_t mode;
    uid_t owner;  // 0 = this user
    bool link;    // a symbolic link of this user's to `mine`
    bool used;
    bool folder = false;  // a folder of that name, not a file
  } rows[] = {
      {"private", "KORVEL.INI", 0600, 0, false, true},
      {"readable by all", "KORVEL.INI", 0644, 0, false, true},
      {"group may write", "KORVEL.INI", 0664, 0, false, false},
      {"others may write", "KORVEL.EXT", 0646, 0, false, false},
      {"another user's", "KORVEL.EXT", 0600, 4242, false, false},
      {"own link to own file", "KORVEL.INI", 0600, 0, true, true},
      {"a folder", "KORVEL.INI", 0700, 0, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Without a fresh log, the messages of the refused rows would still be there when "own link to
    // own file" expects none.
    g_program.log = MessageLog{};
    const fs::path file = here / r.file;
    // Removing a symbolic link deletes the link and not its target, so `mine` survives its row.
    fs::remove(file);
    if (r.folder) {
      // The folder gets the private mode 0700 and belongs to this user, so only its not being a
      // file can be the reason for refusing it.
      fs::create_directory(file);
    } else if (r.link) {
      fs::create_symlink(mine, file);
    } else {
      Put(file, "");
    }
    ::chmod(fs::canonical(file).c_str(), r.mode);
    if (r.owner != 0 && ::chown(file.c_str(), r.owner, r.owner) != 0) {
      fs::remove(file);
      continue;  // only root can give a file away; the other rows still run
    }
    const std::string found = LocateProgramFile(r.file);
    if (r.used) {
      EXPECT_EQ(found, file.string());
      EXPECT_FALSE(LogContains("Not using"));
    } else {
      EXPECT_EQ(found, plat::config_dir() + "/" + r.file);
      // Only the first 40 characters of the path are compared, so the check does not depend on how
      // the log shows the rest of a long path.
      EXPECT_TRUE(LogContains("Not using " + file.string().substr(0, 40)));
    }
    fs::remove(file);
  }
  // The start uses the next place for the extension list as well.
  Put(here / "KORVEL.EXT", ".C\n");
  ::chmod((here / "KORVEL.EXT").c_str(), 0666);
  LoadConfiguration({});
  EXPECT_EQ(g_program.settings.ext_path, plat::config_dir() + "/KORVEL.EXT");
}

TEST_F(ConfigLoaderTest, StartRemovesCopiesAKilledWriteLeftAndLogsTightenedModes) {
  const fs::path ini = dir_ / "work" / "KORVEL.INI";
  Put(ini, "[_config_]\nVERBOSE=0\n");
  ::chmod(ini.c_str(), 0644);
  // The name has the form of a temporary copy of this INI file: a dot, the file's name, a dot and
  // a six-character suffix.
  const fs::path stale = dir_ / "work" / ".KORVEL.INI.Ab12Cd";
  Put(stale, "[p]\nPWD=616365\n");
  g_program.log = MessageLog{};
  LoadConfiguration({});
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(LogContains("Removed 1 temporary copies"));
  // The first write of a file others can read makes it private, and the log says so.
  plat::ini_write_string(g_program.settings.ini_path, "_config_", "SESSION", std::string_view("x"));
  struct stat st {};
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(LogContains("Written with mode 0600 (was 0644"));
}

// Both ways of naming a start profile are tried, SESSION and "-p", each with a name whose case
// differs from the section's. "FireWall" still counts as FIREWALL and "_CONFIG_" as `_config_`;
// the profile name ends up empty and the log says why.
TEST_F(ConfigLoaderTest, AStartProfileNamedLikeTheProgramsOwnSectionsIsNotUsed) {
  Put(dir_ / "work" / "KORVEL.INI", "[_config_]\nSESSION=FireWall\nRECU=1\n[FIREWALL]\nHOST=fw\n");
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, std::vector<std::string>{"-p", "_CONFIG_"}}) {
    // The second pass must produce its own message and not find the one from the first.
    g_program.log = MessageLog{};
    LoadConfiguration(words);
    EXPECT_EQ(g_program.profile.name, "");
    EXPECT_TRUE(LogContains("not used: \""));
  }
}

// The words are passed directly because Words() would already split off the leading blank. Blanks
// and tabs go at both ends.
TEST(StartOptions, ProfileNameIsTrimmed) {
  EXPECT_EQ(ParseStartOptions({"-p", " work\t"}).profile, "work");
}

}  // namespace
