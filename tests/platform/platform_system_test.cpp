// Paths, temporary files, command lines, program start and system figures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/system.h"
#include "support/test_dirs.h"

namespace {

// Checks the system helpers against the real system: splitting command lines, creating private
// temporary files and folders, finding the configuration folder, starting programs and reading
// figures. Several tests change state that belongs to the whole process, such as environment
// variables, the umask or the current folder, so the order of saving, changing and restoring
// matters within them. Failures are expected to show in the return value, as an empty string,
// false or zero.
TEST(PlatformSystem, SplitCommandLine) {
  using V = std::vector<std::string>;
  const struct {
    const char* line;
    V words;
  } cases[] = {
      {"notepad", V{"notepad"}},
      {"  xdg-open   file.txt ", V{"xdg-open", "file.txt"}},
      {"\"/opt/My Viewer/view\" -r \"a b\"", V{"/opt/My Viewer/view", "-r", "a b"}},
      {"say\"hello world\"x", V{"sayhello worldx"}},
      {"empty \"\" arg", V{"empty", "", "arg"}},
      {"", V{}},
      {"tab\tsep", V{"tab", "sep"}},
  };
  for (auto& c : cases) EXPECT_EQ(plat::split_command_line(c.line), c.words) << c.line;
}

TEST(PlatformSystem, TempFilesAreNewPrivateAndUnique) {
  std::string a = plat::temp_file_name("DIR");
  std::string b = plat::temp_file_name("DIR");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  // Searching backwards from position 0 can match only at the start, so this means "begins with
  // DIR".
  EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("DIR", 0), 0u);
  struct stat st;
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  std::remove(a.c_str());
  std::remove(b.c_str());
  // A folder that does not exist gives "".
  const std::string tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", "/nonexistent-korvel-dir", 1);
  EXPECT_EQ(plat::temp_file_name("x"), "");
  EXPECT_EQ(plat::temp_dir_name("x"), "");
  if (tmpdir.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", tmpdir.c_str(), 1);
}

// Folders for downloaded copies are the user's alone from the moment they exist, whatever the
// umask: no other user can put a name into one first.
TEST(PlatformSystem, TempFoldersAreNewPrivateAndUnique) {
  // With no bits masked out, the 0700 checked below can come only from the call itself.
  const mode_t old_mask = umask(0);
  const std::string a = plat::temp_dir_name("DRG");
  const std::string b = plat::temp_dir_name("DRG");
  // Restored before the first ASSERT, since a failed one would leave the test with the open umask
  // still in force.
  umask(old_mask);
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("DRG", 0), 0u);
  struct stat st;
  // lstat doesn't follow links, so a symbolic link to a folder would fail the next check.
  ASSERT_EQ(lstat(a.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(a));
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

TEST(PlatformSystem, ConfigDirFollowsXdg) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Keeps a copy of the text; after setenv, old serves only as a flag that the variable was set.
  std::string saved = old ? old : "";
  std::string base = testdirs::NewDir("cfg").string();
  setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  EXPECT_EQ(plat::config_dir(), base + "/korvel");
  // config_dir just works out the path; the folder appears only when ensure_config_dir is called.
  EXPECT_FALSE(plat::file_exists(plat::config_dir()));
  EXPECT_TRUE(plat::ensure_config_dir());
  EXPECT_TRUE(plat::file_exists(plat::config_dir()));
  std::filesystem::remove_all(base);
  setenv("HOME", "/home/someone", 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(plat::config_dir(), "/home/someone/.config/korvel");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST(PlatformSystem, StartProgramPassesArgumentsWithoutAShell) {
  std::string out = plat::temp_file_name("txt");
  ASSERT_FALSE(out.empty());
  // Blanks, quotes and shell characters arrive as one argument each.
  std::string tricky = "a b \"c\" $(touch /tmp/korvel-pwned); d";
  // With sh -c, the first word after the script becomes $0, here the output file, and the rest
  // become $@. printf repeats its format for each argument, so two intact arguments give the
  // tricky text, a bar, "x" and a bar.
  ASSERT_TRUE(plat::start_program({"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, tricky, "x"}));
  std::string got;
  // start_program doesn't wait for the program to finish. The file already exists but is empty, so
  // the loop waits for content, up to 200 times 10 ms, or about two seconds.
  for (int i = 0; i < 200 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::getline(in, got);
  }
  EXPECT_EQ(got, tricky + "|x|");
  // This file would exist if a shell had expanded the $(...) part.
  EXPECT_FALSE(plat::file_exists("/tmp/korvel-pwned"));
  EXPECT_FALSE(plat::start_program({"korvel-no-such-program-here"}));
  EXPECT_FALSE(plat::start_program({}));
  std::remove(out.c_str());
}

TEST(PlatformSystem, FilesAndFigures) {
  EXPECT_TRUE(plat::is_executable_file(plat::program_path()));
  std::string plain = plat::temp_file_name("txt");
  // A new temporary file has mode 0600, so it lacks the execute bit until chmod adds it.
  EXPECT_FALSE(plat::is_executable_file(plain));
  chmod(plain.c_str(), 0700);
  EXPECT_TRUE(plat::is_executable_file(plain));
  std::remove(plain.c_str());
  // A folder usually has execute bits too, so the mode alone isn't enough; it must be a file.
  EXPECT_FALSE(plat::is_executable_file("/tmp"));
  EXPECT_GT(plat::memory_available_kb(), 0u);
  EXPECT_GT(plat::disk_free_kb(plat::current_dir()), 0u);
  EXPECT_EQ(plat::disk_free_kb("/nonexistent-korvel"), 0u);
  EXPECT_FALSE(plat::play_wave_file("/nonexistent-korvel.wav"));
  // The current folder is shared by the whole process, so it is remembered here and set back at
  // the end.
  std::string here = plat::current_dir();
  EXPECT_TRUE(plat::set_current_dir("/tmp"));
  EXPECT_EQ(plat::current_dir(), "/tmp");
  EXPECT_FALSE(plat::set_current_dir("/nonexistent-korvel"));
  EXPECT_TRUE(plat::set_current_dir(here));
}

}  // namespace
