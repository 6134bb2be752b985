// Local names for received files: the long default, the 8.3 reduction and the RECU counters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/received_names.h"
#include "platform/net/files.h"
#include "support/program_fixture.h"
#include "support/test_dirs.h"

namespace {

std::string Name(std::string remote) {
  std::string out;
  recvuniq(WithProgramConfig(), out, remote);
  return out;
}

class ReceivedNames : public ::testing::Test {
 protected:
  void SetUp() override {
    g_program.settings = ProgramSettings{};
    g_program.profile = SessionProfile{};
    old_ = std::filesystem::current_path();
    dir_ = testdirs::NewDir("names");
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  std::filesystem::path old_, dir_;
};

TEST_F(ReceivedNames, ShortNamesReduction) {
  g_program.settings.shortnames = 1;
  const std::pair<const char*, const char*> cases[] = {
      {"readme.txt", "readme.txt"},
      {"/pub/dir/Archive.tar.gz", "Archive.tar"},
      {"VeryLongFileName.html", "VeryLong.htm"},
      {".profile", "profile"},
      {"...", "aaremote"},
      {"ABCDEFGHIJKL", "ABCDEFGH.IJK"},
      {"FILE.TXT;3", "FILE.TXT"},
      {"my file.txt", "my.txt"},
      {"a:b", "a_b"},
      {"dir\\sub\\x.c", "x.c"},
      {"pub/", "aaremote"},
  };
  for (auto& [remote, local] : cases) EXPECT_EQ(Name(remote), local) << remote;
}

TEST_F(ReceivedNames, LongNamesByDefault) {
  const std::pair<const char*, const char*> cases[] = {
      {"readme.txt", "readme.txt"},
      {"/pub/dir/Archive.tar.gz", "Archive.tar.gz"},
      {"VeryLongFileName.html", "VeryLongFileName.html"},
      {"..profile", "profile"},
      {"...", "aaremote"},
      {"pub/", "aaremote"},
      {"my file.txt", "my file.txt"},
  };
  for (auto& [remote, local] : cases) EXPECT_EQ(Name(remote), local) << remote;
}

// Names a hostile or broken server may list: whatever they hold, the result is one plain name
// in the current folder.
TEST_F(ReceivedNames, HostileNamesStayInTheFolder) {
  using namespace std::string_literals;
  struct Case {
    std::string remote;
    const char* long_name;
    const char* short_name;
  };
  const Case cases[] = {
      {"report.pdf\\/home/user/.bashrc", "bashrc", "bashrc"},
      {"z\\../../../../tmp/x", "x", "x"},
      {"a/b\\c/d", "d", "d"},
      {"../../etc/passwd", "passwd", "passwd"},
      {"..", "aaremote", "aaremote"},
      {".", "aaremote", "aaremote"},
      {"", "aaremote", "aaremote"},
      {"dir/", "aaremote", "aaremote"},
      {"dir\\", "aaremote", "aaremote"},
      {"x/..", "aaremote", "aaremote"},
      {"-rf", "_rf", "_rf"},
      {"--help.txt", "_-help.txt", "_-help.txt"},
      {".-x", "_x", "_x"},
      {"a\0b.txt"s, "a_b.txt", "a_b.txt"},
      {"line\nbreak\r", "line_break_", "line_bre.ak_"},
      {"tab\tbell\a\x7f", "tab_bell__", "tab_bell.__"},
      {" leading blank", " leading blank", "aaremote.lea"},
      {std::string(300, 'n') + ".txt", "", ""},  // checked below: cut, still plain
  };
  for (const Case& c : cases) {
    for (int shortnames : {0, 1}) {
      g_program.settings.shortnames = shortnames;
      const std::string got = Name(c.remote);
      SCOPED_TRACE(testing::PrintToString(c.remote) + " short=" + std::to_string(shortnames));
      const char* want = shortnames ? c.short_name : c.long_name;
      if (*want) EXPECT_EQ(got, want);
      ASSERT_FALSE(got.empty());
      EXPECT_NE(got, ".");
      EXPECT_NE(got, "..");
      EXPECT_LE(got.size(), kLocalNameMax);
      EXPECT_EQ(got.find_first_of("/\\"s + '\0'), std::string::npos);
      EXPECT_NE(got[0], '-');
      EXPECT_EQ(std::filesystem::weakly_canonical(dir_ / got).parent_path(),
                std::filesystem::weakly_canonical(dir_));
    }
  }
}

// A name that had to be changed is not the server's: it never silently replaces an existing
// file, even with RECU off, so "a\nb" and "a\tb" (both "a_b") become two files.
TEST_F(ReceivedNames, ChangedNamesDoNotReplaceExistingFiles) {
  EXPECT_EQ(Name("a\nb"), "a_b");
  Touch("a_b");
  EXPECT_EQ(Name("a\tb"), "a_b.000");
  Touch("a_b.000");
  EXPECT_EQ(Name("a\x01"
                 "b"),
            "a_b.001");
  Touch("aaremote");
  EXPECT_EQ(Name("dir/"), "aaremote.000");
  Touch("_x.txt");
  EXPECT_EQ(Name("-x.txt"), "_x000.txt");
  // The server's own name replaces as before; the choice is the user's.
  EXPECT_EQ(Name("a_b"), "a_b");
}

// A name that named another folder ("/" or "..") is cut to its last part and marked as changed,
// so "a/x" and "b/x" do not become one file; the plain "\\" cut of DOS and VMS names is not.
TEST_F(ReceivedNames, PathNamesDoNotReplaceExistingFiles) {
  Touch("x");
  Touch("x.000");
  Touch("y.c");
  const std::pair<const char*, const char*> cases[] = {
      {"a/x", "x.001"},
      {"b/x", "x.001"},
      {"/x", "x.001"},
      {"report.pdf\\/x", "x.001"},
      {"z\\..\\x", "x.001"},
      {"..\\x", "x.001"},
      {"/pub/y.c", "y000.c"},
      {"dir\\sub\\x", "x"},
      {"DKA0:[USER]\\y.c", "y.c"},
      {"..x", "x"},
  };
  for (auto& [remote, local] : cases) EXPECT_EQ(Name(remote), local) << remote;
}

TEST_F(ReceivedNames, KnetNamesLoseExtraBlanks) {
  g_program.profile.host_type = 6029;
  std::string remote = "  MY   DATA.SET \t\r\n";
  std::string out;
  recvuniq(WithProgramConfig(), out, remote);
  EXPECT_EQ(remote, "MY DATA.SET");
  EXPECT_EQ(out, "MY DATA.SET");
}

TEST_F(ReceivedNames, CountersWithRecu) {
  g_program.settings.recu = 1;
  g_program.settings.shortnames = 1;
  Touch("readme.txt");
  EXPECT_EQ(Name("readme.txt"), "readm000.txt");
  Touch("readm000.txt");
  EXPECT_EQ(Name("readme.txt"), "readm001.txt");
  Touch("a.txt");
  EXPECT_EQ(Name("a.txt"), "a000.txt");
  Touch("makefile");
  EXPECT_EQ(Name("makefile"), "makefile.000");

  g_program.settings.shortnames = 0;
  Touch("Archive.tar.gz");
  EXPECT_EQ(Name("Archive.tar.gz"), "Archive.tar000.gz");
  EXPECT_EQ(Name("readme.txt"), "readme000.txt");
}

TEST_F(ReceivedNames, EveryAlternativeTakenRefuses) {
  g_program.settings.recu = 1;
  Touch("x.dat");
  for (int n = 0; n < 99; ++n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "x%03d.dat", n);
    Touch(buf);
  }
  std::string remote = "x.dat", out = "junk";
  EXPECT_EQ(recvuniq(WithProgramConfig(), out, remote), 0);
  EXPECT_EQ(out, "");
  // Without RECU the bare name is given (the caller asked for it).
  g_program.settings.recu = 0;
  EXPECT_EQ(recvuniq(WithProgramConfig(), out, remote), 1);
  EXPECT_EQ(out, "x.dat");
}

}  // namespace

namespace {

// A window's local folder is not the current directory: the names that are taken are those of
// the folder given.
TEST_F(ReceivedNames, TakenNamesAreThoseOfTheFolderGiven) {
  g_program.settings.recu = 1;
  const std::filesystem::path folder = dir_ / "pane";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "taken.txt") << "x";
  Touch("free.txt");  // in the current directory only
  const FtpSession& session = WithProgramConfig();
  std::string remote = "taken.txt", out;
  EXPECT_EQ(recvuniq(session, out, remote, folder.string()), 1);
  EXPECT_EQ(out, "taken000.txt");
  remote = "free.txt";
  EXPECT_EQ(recvuniq(session, out, remote, folder.string()), 1);
  EXPECT_EQ(out, "free.txt");
  EXPECT_EQ(recvuniq(session, "free.txt"), "free000.txt") << "without a folder: the current one";
}

}  // namespace
