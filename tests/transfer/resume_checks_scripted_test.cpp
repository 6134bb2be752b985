// Resumed receives that must not make a wrong file, against the scripted server: a server that
// takes REST but sends the file from its start, more bytes than SIZE, the listing or the 150
// reply gave; only a NAME.part that is the user's private file is resumed from (another owner,
// a hard link, one others may write are not), and the finished file gets a new file's mode; the
// hidden file a killed receive left becomes NAME.part at the next receive of that name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/server_extensions.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/transfer/resume.h"
#include "engine/transfer/transfer_engine.h"
#include "support/program_fixture.h"
#include "support/scripted_connection.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::ScriptedFtpServer;

namespace {

const std::string kWhole = "0123456789abcdefghij";  // the remote file, 20 bytes
constexpr std::size_t kKept = 8;                    // what an earlier receive left

bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// The mode a new file gets in this process.
unsigned NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::vector<std::string> HiddenFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".korvel-", 0) == 0)
      names.push_back(e.path().filename().string());
  return names;
}

class ResumeChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    ftptest::ResetTransferTestState();
    g_program.profile.timeout = 10;
    g_program.profile.passive = 1;
    g_program.host = &host_;
    dir_ = testdirs::NewDir("resume-checks");
  }
  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : g_program.log.lines) std::printf("log: %s\n", line.c_str());
    Disconnect();
    g_program.host = nullptr;
  }
  // A new server for each receive, offering these features (FEAT lines).
  void Connect(const std::function<void(ScriptedFtpServer&)>& script,
               std::initializer_list<const char*> features = {}) {
    Disconnect();
    g_program.log = MessageLog{};
    server_ = std::make_unique<ScriptedFtpServer>();
    server_->Reply("220 scripted");
    script(*server_);
    ftptest::AssertConnectControl(*server_);
    ResetServerType(ActiveSession());
    ActiveSession().caps = RemoteCapabilities{};
    ServerFeatures& f = ActiveSession().caps.features;
    f.asked = f.listed = true;
    for (const char* line : features) AddFeatureLine(f, line);
  }
  void Disconnect() {
    ftptest::CloseControl();
    if (server_) server_->Stop();
  }
  bool ServerDone() { return server_->WaitDone(5000); }

  ftptest::ScriptedHost host_;
  std::unique_ptr<ScriptedFtpServer> server_;
  fs::path dir_;
};

// REST is taken (350) and then more comes than the file holds: the server sent it from its start
// (or it changed). The receive fails, the old file stays and NAME.part keeps the bytes it had.
// A server that counts the 150 reply's size from the offset, or from the start, and sends the
// rest, is a good resume.
TEST_F(ResumeChecks, AResumeThatBringsMoreThanTheFileHoldsFailsAndKeepsThePart) {
  struct Case {
    const char* what;
    const char* opening;   // the 150 reply
    std::uint64_t listed;  // the listing's size (0: none)
    const char* size;      // the SIZE reply (nullptr: SIZE not offered)
    std::string sent;      // what the data connection brings
    bool ok;
  };
  const std::string rest = kWhole.substr(kKept);
  const Case cases[] = {
      {"whole file, 150 counts from the start", "150 go (20 bytes)", 0, nullptr, kWhole, false},
      {"whole file, SIZE", "150 go", 0, "213 20", kWhole, false},
      {"whole file, listing", "150 go", 20, nullptr, kWhole, false},
      {"whole file, 150 counts from the offset", "150 go (12 bytes)", 0, "213 20", kWhole, false},
      {"too many, SIZE", "150 go", 0, "213 20", rest + "xyz", false},
      {"rest, 150 counts from the start", "150 go (20 bytes)", 0, nullptr, rest, true},
      {"rest, 150 counts from the offset", "150 go (12 bytes)", 0, "213 20", rest, true},
      {"rest, SIZE and listing", "150 go (20 bytes)", 20, "213 20", rest, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_ / ("file" + std::to_string(++n));
    const fs::path part = target.string() + ".part";
    testfiles::WriteBytes(target, "old");
    testfiles::WriteBytes(part, kWhole.substr(0, kKept));
    fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write);
    Connect(
        [&](ScriptedFtpServer& s) {
          s.Expect("TYPE I").Reply("200 ok");
          if (c.size != nullptr && c.listed == 0) s.Expect("SIZE x").Reply(c.size);
          s.Expect("REST 8").Reply("350 Restarting at 8");
          s.Expect("PASV").ReplyPassive();
          s.Expect("RETR x").Reply(c.opening).DataAccept();
          s.DataSend(c.sent).DataClose().Reply("226 done");
          if (!c.ok) s.ExpectAbort().Reply("225 ABOR done");  // what the client will not take
        },
        c.size != nullptr ? std::initializer_list<const char*>{" SIZE", " REST STREAM"}
                          : std::initializer_list<const char*>{});
    TransferOptions options;
    options.listing_size = c.listed;
    const Result result =
        ResumeReceive(ActiveSession(), "RETR x", target.string(), 'I', kKept, options);
    EXPECT_TRUE(ServerDone()) << server_->failure();
    if (c.ok) {
      EXPECT_TRUE(result.ok()) << result.Message();
      EXPECT_EQ(testfiles::ReadBytes(target), kWhole);
      EXPECT_FALSE(fs::exists(part));
    } else {
      EXPECT_FALSE(result.ok());
      EXPECT_EQ(testfiles::ReadBytes(target), "old");
      EXPECT_EQ(testfiles::ReadBytes(part), kWhole.substr(0, kKept));
      EXPECT_TRUE(LogHas("took REST 8 but sent more than the 20 bytes"));
    }
    EXPECT_TRUE(HiddenFiles(dir_).empty());
  }
}

// The same check when the smaller NAME itself is resumed in place: it goes back to what it held.
TEST_F(ResumeChecks, AResumeInPlaceThatBringsTheWholeFileLeavesTheFileAsItWas) {
  const fs::path target = dir_ / "in-place.dat";
  testfiles::WriteBytes(target, kWhole.substr(0, kKept));
  Connect([&](ScriptedFtpServer& s) {
    s.Expect("TYPE I").Reply("200 ok");
    s.Expect("REST 8").Reply("350 Restarting at 8");
    s.Expect("PASV").ReplyPassive();
    s.Expect("RETR x").Reply("150 go (20 bytes)").DataAccept();
    s.DataSend(kWhole).DataClose().Reply("226 done").ExpectAbort().Reply("225 ABOR done");
  });
  TransferOptions options;
  options.listing_size = kWhole.size();
  EXPECT_FALSE(ResumeReceive(ActiveSession(), "RETR x", target.string(), 'I', kKept, options).ok());
  EXPECT_TRUE(ServerDone()) << server_->failure();
  EXPECT_EQ(testfiles::ReadBytes(target), kWhole.substr(0, kKept));
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
}

// A receive from the start: more than SIZE gave is a failure (the data kept as NAME.part); more
// than the listing gave (it may be stale) or the 150 reply (the file may be growing) is logged
// and the file kept.
TEST_F(ResumeChecks, MoreThanSizeGaveFailsAFreshReceiveMoreThanTheListingIsKept) {
  const std::string sent = kWhole + "more";
  struct Case {
    const char* what;
    bool size;  // SIZE asked (a NAME.part larger than SIZE's answer is not resumed from)
    std::uint64_t listed;
    const char* opening;
    bool ok;
    const char* logged;
  };
  const Case cases[] = {
      {"SIZE", true, 0, "150 go", false, "more than the 20 bytes SIZE gave came"},
      {"listing", false, 20, "150 go", true, "24 bytes arrived, more than the 20 the listing gave"},
      {"150 reply", false, 0, "150 go (20 bytes)", true,
       "24 bytes arrived, more than the 20 the 150 reply gave"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_ / ("fresh" + std::to_string(++n));
    const fs::path part = target.string() + ".part";
    if (c.size) testfiles::WriteBytes(part, std::string(30, 'p'));
    Connect(
        [&](ScriptedFtpServer& s) {
          s.Expect("TYPE I").Reply("200 ok");
          if (c.size) s.Expect("SIZE x").Reply("213 20");
          s.Expect("PASV").ReplyPassive();
          s.Expect("RETR x").Reply(c.opening).DataAccept();
          s.DataSend(sent).DataClose().Reply("226 done");
          if (!c.ok) s.ExpectAbort().Reply("225 ABOR done");
        },
        {" SIZE"});
    TransferOptions options;
    options.listing_size = c.listed;
    options.resume = ResumeChoice::kPartOnly;
    const Result result = RecvFile(ActiveSession(), "RETR x", target.string(), 'I', options);
    EXPECT_TRUE(ServerDone()) << server_->failure();
    EXPECT_TRUE(LogHas(c.logged));
    if (c.ok) {
      EXPECT_TRUE(result.ok()) << result.Message();
      EXPECT_EQ(testfiles::ReadBytes(target), sent);
    } else {
      EXPECT_FALSE(result.ok());
      EXPECT_FALSE(fs::exists(target));
      EXPECT_EQ(testfiles::ReadBytes(part), kWhole);  // what fitted, kept
    }
  }
}

// A NAME.part that another user could have put there or may change is not resumed from: the
// whole file is received, with a log line. The user's own private part is, and the finished
// file then has the mode a new file (or the old target) has, not the part's.
TEST_F(ResumeChecks, OnlyThePrivatePartOfTheUserIsResumedFrom) {
  const passwd* nobody = ::getpwnam("nobody");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // makes NAME.part (and the old target)
    bool resumed;
    unsigned mode;  // of the finished file
  };
  const Case cases[] = {
      {"another user's",
       [&](const fs::path& part) { ASSERT_EQ(::chown(part.c_str(), nobody->pw_uid, -1), 0); },
       false, NewFileMode()},
      {"others may write it",
       [](const fs::path& part) { fs::permissions(part, static_cast<fs::perms>(0606)); }, false,
       NewFileMode()},
      {"a hard link of another file",
       [](const fs::path& part) { fs::create_hard_link(part, part.string() + ".other"); }, false,
       NewFileMode()},
      {"a symbolic link",
       [](const fs::path& part) {
         fs::rename(part, part.string() + ".real");
         fs::create_symlink(part.filename().string() + ".real", part);
       },
       false, NewFileMode()},
      {"private", [](const fs::path&) {}, true, NewFileMode()},
      {"private, old target 0640",
       [](const fs::path& part) {
         const std::string target = part.string().substr(0, part.string().size() - 5);
         testfiles::WriteBytes(target, "older and longer than the part");
         fs::permissions(target, static_cast<fs::perms>(0640));
       },
       true, 0640},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's" && (nobody == nullptr || ::geteuid() != 0)) {
      std::printf("skipped \"%s\": needs root and the account nobody\n", c.what);
      continue;
    }
    const fs::path target = dir_ / ("own" + std::to_string(++n));
    const fs::path part = target.string() + ".part";
    testfiles::WriteBytes(part, kWhole.substr(0, kKept));
    fs::permissions(part, static_cast<fs::perms>(0600));
    c.make(part);
    Connect(
        [&](ScriptedFtpServer& s) {
          s.Expect("TYPE I").Reply("200 ok");
          if (c.resumed) s.Expect("REST 8").Reply("350 Restarting at 8");
          s.Expect("PASV").ReplyPassive();
          s.Expect("RETR x").Reply("150 go").DataAccept();
          s.DataSend(c.resumed ? kWhole.substr(kKept) : kWhole).DataClose().Reply("226 done");
        },
        {" REST STREAM"});
    TransferOptions options;
    options.listing_size = kWhole.size();
    options.resume = ResumeChoice::kPartOnly;  // a command-line receive's choice
    EXPECT_TRUE(RecvFile(ActiveSession(), "RETR x", target.string(), 'I', options).ok());
    EXPECT_TRUE(ServerDone()) << server_->failure();
    EXPECT_EQ(testfiles::ReadBytes(target), kWhole);
    EXPECT_EQ(ModeOf(target), c.mode);
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_nlink, 1u);
    if (!c.resumed) {
      EXPECT_TRUE(LogHas("is not a private file of this user"));
      // Not the user's to take: another user's part, a link, stays where it was.
      EXPECT_TRUE(fs::exists(fs::symlink_status(part)));
    }
  }
}

// A hidden file left by a receive that was killed becomes NAME.part at the next receive of that
// name, which goes on from it; with a NAME.part there already it is removed. One in use (its
// lock held), another user's or one of another name is left alone.
TEST_F(ResumeChecks, AHiddenFileAKilledReceiveLeftIsResumedFromOrRemoved) {
  struct Case {
    const char* what;
    std::string part;  // NAME.part before ("" none)
    std::string leftover;
    bool locked;
    bool other_owner;
    std::uint64_t resumed_from;  // 0: not resumed
    bool leftover_stays;
  };
  const Case cases[] = {
      {"leftover alone", "", kWhole.substr(0, kKept), false, false, kKept, false},
      {"with a NAME.part", kWhole.substr(0, 5), "stale bytes", false, false, 5, false},
      {"in use", "", kWhole.substr(0, kKept), true, false, 0, true},
      {"another user's", "", kWhole.substr(0, kKept), false, true, 0, true},
  };
  const passwd* nobody = ::getpwnam("nobody");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.other_owner && (nobody == nullptr || ::geteuid() != 0)) {
      std::printf("skipped \"%s\": needs root and the account nobody\n", c.what);
      continue;
    }
    const fs::path target = dir_ / ("killed" + std::to_string(++n) + ".dat");
    const std::string name = target.filename().string();
    const fs::path leftover = dir_ / (".korvel-" + name + "-0badf00d.part");
    testfiles::WriteBytes(leftover, c.leftover);
    fs::permissions(leftover, static_cast<fs::perms>(0600));
    // A leftover of another name is never touched.
    const fs::path other = dir_ / (".korvel-x" + name + "-0badf00d.part");
    testfiles::WriteBytes(other, "another name's");
    if (!c.part.empty()) {
      testfiles::WriteBytes(target.string() + ".part", c.part);
      fs::permissions(target.string() + ".part", static_cast<fs::perms>(0600));
    }
    if (c.other_owner) {
      ASSERT_EQ(::chown(leftover.c_str(), nobody->pw_uid, -1), 0);
    }
    int lock_fd = -1;
    if (c.locked) {
      lock_fd = ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(lock_fd, LOCK_EX), 0);
    }
    Connect(
        [&](ScriptedFtpServer& s) {
          s.Expect("TYPE I").Reply("200 ok");
          if (c.resumed_from != 0)
            s.Expect("REST " + std::to_string(c.resumed_from)).Reply("350 Restarting");
          s.Expect("PASV").ReplyPassive();
          s.Expect("RETR x").Reply("150 go").DataAccept();
          s.DataSend(kWhole.substr(c.resumed_from)).DataClose().Reply("226 done");
        },
        {" REST STREAM"});
    TransferOptions options;
    options.listing_size = kWhole.size();
    options.resume = ResumeChoice::kPartOnly;
    EXPECT_TRUE(RecvFile(ActiveSession(), "RETR x", target.string(), 'I', options).ok());
    EXPECT_TRUE(ServerDone()) << server_->failure();
    if (lock_fd >= 0) ::close(lock_fd);
    EXPECT_EQ(testfiles::ReadBytes(target), kWhole);
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    EXPECT_EQ(fs::exists(leftover), c.leftover_stays);
    EXPECT_EQ(testfiles::ReadBytes(other), "another name's");
    fs::remove(other);
    fs::remove(leftover);
  }
}

// In a run of receives (a selection, a tree) the folder is read once: every file of it that a
// killed run left a hidden file for still goes on from there.
TEST_F(ResumeChecks, EveryFileOfARunGoesOnFromItsHiddenFile) {
  const char* names[] = {"first.dat", "second.dat"};
  for (const char* name : names) {
    const fs::path leftover = dir_ / (std::string(".korvel-") + name + "-12345678.part");
    testfiles::WriteBytes(leftover, kWhole.substr(0, kKept));
  }
  BlockSizeRun run(ActiveSession());
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Connect(
        [&](ScriptedFtpServer& s) {
          s.Expect("TYPE I").Reply("200 ok");
          s.Expect("REST 8").Reply("350 Restarting at 8");
          s.Expect("PASV").ReplyPassive();
          s.Expect(std::string("RETR ") + name).Reply("150 go").DataAccept();
          s.DataSend(kWhole.substr(kKept)).DataClose().Reply("226 done");
        },
        {" REST STREAM"});
    TransferOptions options;
    options.listing_size = kWhole.size();
    options.resume = ResumeChoice::kPartOnly;
    EXPECT_TRUE(
        RecvFile(ActiveSession(), std::string("RETR ") + name, (dir_ / name).string(), 'I', options)
            .ok());
    EXPECT_TRUE(ServerDone()) << server_->failure();
    EXPECT_EQ(testfiles::ReadBytes(dir_ / name), kWhole);
  }
  EXPECT_TRUE(HiddenFiles(dir_).empty());
}

}  // namespace
