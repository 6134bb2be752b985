// The file of certificates trusted always counts only while it is the user's own regular file
// that neither group nor others may write to: one that someone else could have written is
// neither read (nothing is trusted from it) nor written (its entries never move into a file of
// the user's own), and the log says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/ftp/ftps.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "support/program_fixture.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlanted = "AB:CD:EF";
constexpr const char* kNew = "12:34:56";
constexpr std::uint16_t kPort = 2121;
constexpr uid_t kOtherUser = 4242;  // no account needed: only root can give a file away

bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TrustedCertificatesFile : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir_ = testdirs::NewDir("trust-file");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    old_config_ = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    fs::create_directories(dir_ / "xdg" / "korvel");
  }
  void TearDown() override {
    ::setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
    ProgramTest::TearDown();
  }
  fs::path dir_;
  std::string old_config_;
};

TEST_F(TrustedCertificatesFile, UsedOnlyWhenItIsTheUsersOwnAndOnlyTheirsToWrite) {
  const fs::path path = TrustedCertificatesPath();
  ASSERT_EQ(path.parent_path(), dir_ / "xdg" / "korvel");
  const std::string text = "[127.0.0.1:" + std::to_string(kPort) + "]\nSHA256=" + kPlanted + "\n";
  const fs::path elsewhere = dir_ / "kept-elsewhere.ini";
  struct Row {
    const char* name;
    mode_t mode;
    uid_t owner;       // 0 = this user
    bool link;         // a symbolic link to a file kept elsewhere
    uid_t link_owner;  // 0 = this user
    bool used;
  } rows[] = {
      {"private", 0600, 0, false, 0, true},
      {"readable by all", 0644, 0, false, 0, true},
      {"group may write", 0620, 0, false, 0, false},
      {"others may write", 0666, 0, false, 0, false},
      {"another user's", 0600, kOtherUser, false, 0, false},
      {"own link to own file", 0600, 0, true, 0, true},
      {"another user's link to own file", 0600, 0, true, kOtherUser, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g_program.log = MessageLog{};
    fs::remove(path);
    fs::remove(elsewhere);
    const fs::path file = r.link ? elsewhere : path;
    std::ofstream(file) << text;
    ASSERT_EQ(::chmod(file.c_str(), r.mode), 0);
    if (r.link) fs::create_symlink(elsewhere, path);
    if ((r.owner != 0 && ::chown(file.c_str(), r.owner, r.owner) != 0) ||
        (r.link_owner != 0 && ::lchown(path.c_str(), r.link_owner, r.link_owner) != 0)) {
      continue;  // not root: the other rows still run
    }
    if (r.used) {
      EXPECT_EQ(TrustedFingerprint("127.0.0.1", kPort), kPlanted);
      EXPECT_TRUE(TrustFingerprint("::1", kPort, kNew));
      EXPECT_EQ(TrustedFingerprint("::1", kPort), kNew);
      EXPECT_FALSE(LogHas("Not using"));
    } else {
      EXPECT_EQ(TrustedFingerprint("127.0.0.1", kPort), std::nullopt);
      EXPECT_TRUE(LogHas("Not using " + path.string()));
      EXPECT_FALSE(TrustFingerprint("::1", kPort, kNew));
      EXPECT_EQ(ReadAll(file), text) << "the file was written";
      EXPECT_TRUE(fs::is_symlink(path) == r.link);
    }
  }
}

// No file yet: the first certificate trusted always makes it, private to the user.
TEST_F(TrustedCertificatesFile, MadeAtTheFirstTrustWithMode0600) {
  const fs::path path = TrustedCertificatesPath();
  EXPECT_EQ(TrustedFingerprint("127.0.0.1", kPort), std::nullopt);
  EXPECT_FALSE(LogHas("Not using"));
  ASSERT_TRUE(TrustFingerprint("127.0.0.1", kPort, kNew));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TrustedFingerprint("127.0.0.1", kPort), kNew);
}

// Two connections trusting their servers' certificates at the same moment (two windows, say)
// both find theirs trusted afterwards.
TEST_F(TrustedCertificatesFile, TwoConnectionsTrustingAtOnceKeepBoth) {
  constexpr int kEach = 25;
  auto trust = [](const char* host) {
    for (int port = 1; port <= kEach; ++port)
      TrustFingerprint(host, static_cast<std::uint16_t>(port), "FP:" + std::to_string(port));
  };
  std::thread one(trust, "one.example");
  std::thread two(trust, "two.example");
  one.join();
  two.join();
  for (const char* host : {"one.example", "two.example"})
    for (int port = 1; port <= kEach; ++port)
      EXPECT_EQ(TrustedFingerprint(host, static_cast<std::uint16_t>(port)),
                "FP:" + std::to_string(port))
          << host << ":" << port;
}

}  // namespace
