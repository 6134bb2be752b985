// Local names for received files: the long default, the 8.3 reduction and the RECU counters.
#include "transfer/received_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/settings.h"
#include "platform/system.h"
#include "session/session_profile.h"
#include "support/test_dirs.h"

namespace {

// Takes the name by value because recvuniq may rewrite the string it is given. The result code is
// dropped, so tests that care about a refusal call recvuniq directly.
std::string Name(std::string remote) {
  std::string out;
  recvuniq(out, remote);
  return out;
}

class ReceivedNames : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramSettings();
    g_profile = SessionProfile{};
    // Saved before the directory changes. The tests pass bare names, so the current directory must
    // be the one Touch fills for a clash to be seen.
    old_ = std::filesystem::current_path();
    dir_ = testdirs::NewDir("names");
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before deleting it, as some systems refuse to remove the current one.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // The temporary stream closes at the end of the statement, so the file exists before the next
  // call.
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  std::filesystem::path old_, dir_;
};

TEST_F(ReceivedNames, ShortNamesReduction) {
  g_settings.shortnames = 1;
  // Base and extension are cut to 8 and 3 characters. Without a dot the overflow becomes the
  // extension: "ABCDEFGHIJKL" gives "ABCDEFGH" and "IJK", and the "L" is lost.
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

TEST_F(ReceivedNames, KnetNamesLoseExtraBlanks) {
  g_profile.host_type = 6029;
  std::string remote = "  MY   DATA.SET \t\r\n";
  std::string out;
  recvuniq(out, remote);
  EXPECT_EQ(remote, "MY DATA.SET");
  EXPECT_EQ(out, "MY DATA.SET");
}

TEST_F(ReceivedNames, CountersWithRecu) {
  g_settings.recu = 1;
  g_settings.shortnames = 1;
  Touch("readme.txt");
  // Three digits must fit in the 8 characters, so "readme" is cut to "readm". A name without an
  // extension takes the counter as its extension.
  EXPECT_EQ(Name("readme.txt"), "readm000.txt");
  Touch("readm000.txt");
  EXPECT_EQ(Name("readme.txt"), "readm001.txt");
  Touch("a.txt");
  EXPECT_EQ(Name("a.txt"), "a000.txt");
  Touch("makefile");
  EXPECT_EQ(Name("makefile"), "makefile.000");

  // Long names keep the whole base, and the counter goes before the last dot.
  g_settings.shortnames = 0;
  Touch("Archive.tar.gz");
  EXPECT_EQ(Name("Archive.tar.gz"), "Archive.tar000.gz");
  EXPECT_EQ(Name("readme.txt"), "readme000.txt");
}

TEST_F(ReceivedNames, EveryAlternativeTakenRefuses) {
  g_settings.recu = 1;
  Touch("x.dat");
  // Takes x000 to x098. The refusal below shows that x099 is not tried, although it is free.
  for (int n = 0; n < 99; ++n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "x%03d.dat", n);
    Touch(buf);
  }
  std::string remote = "x.dat", out = "junk";
  EXPECT_EQ(recvuniq(out, remote), 0);
  EXPECT_EQ(out, "");
  // Without RECU the bare name is given (the caller asked for it).
  g_settings.recu = 0;
  EXPECT_EQ(recvuniq(out, remote), 1);
  EXPECT_EQ(out, "x.dat");
}

}  // namespace
