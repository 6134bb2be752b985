// KORVEL.EXT: reading in 9-character pieces, the ".TXT" default, writing, and the ASCII test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/transfer/extension_list.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class ExtensionListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("ext");
    fs::create_directories(dir_);
    g_program.settings = ProgramSettings{};
    g_program.settings.ext_path = (dir_ / "KORVEL.EXT").string();
    g_extensions.clear();
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Put(const std::string& text) {
    std::ofstream(g_program.settings.ext_path, std::ios::binary) << text;
  }
  std::string FileText() {
    std::ifstream in(g_program.settings.ext_path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(ExtensionListTest, MissingFileGivesTxt) {
  LoadExtensionList(g_program.settings.ext_path);
  EXPECT_EQ(g_extensions, std::vector<std::string>{".TXT"});
  EXPECT_EQ(IsAsciiName(g_program.settings.ext_path, "readme.txt"), 1);
  EXPECT_EQ(IsAsciiName(g_program.settings.ext_path, "image.gif"), 0);
  EXPECT_FALSE(fs::exists(g_program.settings.ext_path));  // reading never creates the file
}

TEST_F(ExtensionListTest, LongLinesSplitIntoNineCharacterPieces) {
  // "ABCDEFGHIJK" gives "ABCDEFGHI" and "JK"; a 10-character line leaves a 1-character piece,
  // which is dropped like any entry shorter than 2; CR LF line ends come from DOS copies.
  Put(".C\nX\nABCDEFGHIJK\n.HTML\r\n0123456789\n");
  LoadExtensionList(g_program.settings.ext_path);
  EXPECT_EQ(g_extensions,
            (std::vector<std::string>{".C", "ABCDEFGHI", "JK", ".HTML", "012345678"}));
}

TEST_F(ExtensionListTest, AsciiTestComparesNameEndsWithoutCase) {
  Put("TXT\n.c\n");
  // VMS versions (NOTES.TXT;3) are judged without the version, from the first ";" on.
  struct Case {
    const char* name;
    int ascii;
  } cases[] = {
      {"readme.txt", 1},  {"mytxt", 1},          {"MAIN.C", 1},         {"main.cc", 0},
      {"txt.gz", 0},      {"RETR notes.TXT", 1}, {"notes.txt \r\n", 1}, {"", 0},
      {"NOTES.TXT;3", 1}, {"RETR MAIN.C;12", 1}, {"MAIN.EXE;1;TXT", 0}, {"a.c;", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsAsciiName(g_program.settings.ext_path, c.name), c.ascii) << c.name;
}

TEST_F(ExtensionListTest, EveryDecisionReadsTheFileAgain) {
  Put(".TXT\n");
  EXPECT_EQ(IsAsciiName(g_program.settings.ext_path, "a.log"), 0);
  Put(".LOG\n");
  EXPECT_EQ(IsAsciiName(g_program.settings.ext_path, "a.log"), 1);
}

// Queue workers decide on threads of their own while the options dialog may hold its list.
TEST_F(ExtensionListTest, DecisionsOnSeveralThreadsLeaveTheEditedListAlone) {
  Put(".TXT\n");
  g_extensions = {".C"};  // the dialog's list, being edited
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (IsAsciiName(g_program.settings.ext_path, "notes.txt") != 1 ||
            IsAsciiName(g_program.settings.ext_path, "main.c") != 0)
          ++wrong;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(g_extensions, std::vector<std::string>{".C"});
}

TEST_F(ExtensionListTest, SaveWritesEntriesOfTwoOrMoreCharacters) {
  g_extensions = {".C", "X", ".TXT", ""};
  ASSERT_TRUE(SaveExtensionList(g_program.settings.ext_path));
  EXPECT_EQ(FileText(), ".C\n.TXT\n");
  LoadExtensionList(g_program.settings.ext_path);
  EXPECT_EQ(g_extensions, (std::vector<std::string>{".C", ".TXT"}));
}

TEST_F(ExtensionListTest, UnwritableFileLeavesNothingBehind) {
  g_program.settings.ext_path = (dir_ / "missing-dir" / "KORVEL.EXT").string();
  g_extensions = {".TXT"};
  EXPECT_FALSE(SaveExtensionList(g_program.settings.ext_path));
  EXPECT_FALSE(fs::exists(dir_ / "missing-dir"));
}

}  // namespace
