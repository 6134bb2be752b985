// Receives that must not lose a local file, against the scripted server: every way a receive
// can fail, with and without an old file (the old bytes stay, the data that came stays as
// NAME.part); the kinds of target (hard links, FIFOs, devices, kept modes); symbolic links under
// the rule for links; and a target swapped for a link while the data comes in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/receive_target.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/sound_cues.h"
#include "gui/dialogs/progress.h"
#include "support/program_fixture.h"
#include "support/scripted_connection.h"
#include "support/scripted_ftp_server.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::ScriptedFtpServer;

namespace {

// Runs RecvFile against a scripted server and then compares the result with what is on disk and in
// the log. The fixture's Receive closes the previous connection, starts a new server with the
// case's script, connects and receives in one call. The tests then check the target's bytes and
// mode, the .part file and stray temporary files. The log is global and outlives a single receive,
// so tests that rely on a line being absent clear it first. The last test works on ReceiveTarget
// directly, because it has to act between opening and writing.
constexpr const char* kOld = "old bytes that must survive";
constexpr unsigned kOldMode = 0640;

// Finds the text anywhere within a single line; a text split over two log lines is not found.
bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask keeps the
// set-ID and sticky bits along with the permissions. If the call fails, the zeroed structure gives
// 0.
unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Counts names that begin with the temporary prefix, in this folder alone and not in those below
// it. A finished receive, good or bad, must leave 0.
std::size_t Leftovers(const fs::path& dir) {
  std::size_t n = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".korvel-", 0) == 0) ++n;
  return n;
}

// Ends the data connection with a reset instead of an orderly close.
bool ResetData(ScriptedFtpServer::Session& s) {
  // Lingering switched on with a time of 0 makes close() drop the connection with a TCP reset, so
  // the reader gets an error and not an end of file.
  linger hard{1, 0};
  ::setsockopt(s.data_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(s.data_fd);
  // The descriptor number may be reused once closed, so the session must not keep it.
  s.data_fd = -1;
  return true;
}

class ReceiveSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    ftptest::ResetTransferTestState();
    g_program.settings.bell = 1;
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.profile.timeout = 10;
    // Connect puts PASV at the head of the scripts, so the client has to use passive mode.
    g_program.profile.passive = 1;
    dir_ = testdirs::NewDir("receive");
  }
  void TearDown() override { Disconnect(); }

  // A new server for each receive; `script` runs after PASV. Without a script the server only
  // greets: the receive is to be refused before anything is asked of it.
  Socket Connect(const std::function<void(ScriptedFtpServer&)>& script) {
    // The client side closes and the old server stops before the assignment below destroys that
    // server.
    Disconnect();
    server_ = std::make_unique<ScriptedFtpServer>();
    server_->Reply("220 scripted");
    if (script) {
      // The scripts passed in therefore start at RETR.
      server_->Expect("PASV").ReplyPassive();
      script(*server_);
    }
    return ftptest::ConnectControl(*server_);
  }
  // Also runs before the first Connect, when there is no server yet, hence the check.
  void Disconnect() {
    ftptest::CloseControl();
    if (server_) server_->Stop();
  }
  // A receive in TYPE A (the connection's own type: no TYPE command in the scripts).
  Result Receive(const std::function<void(ScriptedFtpServer&)>& script, const fs::path& target,
                 std::uint64_t listed = 0, bool keep_partial = true) {
    Socket s = Connect(script);
    TransferOptions options;
    // 0 stands for a size the listing did not give; the checks on missing bytes then rest on the
    // 150 reply alone.
    options.listing_size = listed;
    options.keep_partial = keep_partial;
    return RecvFile(ActiveSession(), "RETR x", target.string(), 'A', options);
  }
  // The mode is set after the file is created, so the umask has no say in it and ModeOf can be
  // compared with kOldMode exactly.
  void WriteOld(const fs::path& p) {
    testfiles::WriteBytes(p, kOld);
    fs::permissions(p, static_cast<fs::perms>(kOldMode));
  }

  std::unique_ptr<ScriptedFtpServer> server_;
  fs::path dir_;
};

TEST_F(ReceiveSafety, FailedReceivesKeepTheOldFileAndThePart) {
  const std::string sent(1000, 'x');
  struct Case {
    const char* what;
    std::function<void(ScriptedFtpServer&)> script;
    std::uint64_t listed;
    ResultKind kind;  // a failure on this side or the network's is never the server's reply
    const char* logged;
    bool exact_part;  // after a reset the kernel may drop what was not yet read
  };
  // The two short receives differ in where the size comes from: 5000 from the 150 reply, 4000 from
  // the listing. Both end with 226, so a good final reply alone must not count as success.
  const Case cases[] = {
      {"fewer bytes than the 150 reply announced, then 226",
       [&](ScriptedFtpServer& s) {
         s.Expect("RETR x").Reply("150 Opening data connection for x (5000 bytes)");
         s.DataAccept().DataSend(sent).DataClose().Reply("226 done");
       },
       0, ResultKind::kNetwork, "only 1000 of 5000 bytes arrived", true},
      {"fewer bytes than the listing gave, then 226",
       [&](ScriptedFtpServer& s) {
         s.Expect("RETR x").Reply("150 go").DataAccept().DataSend(sent).DataClose();
         s.Reply("226 done");
       },
       4000, ResultKind::kNetwork, "only 1000 of 4000 bytes arrived", true},
      {"data connection closed early, 426",
       [&](ScriptedFtpServer& s) {
         s.Expect("RETR x").Reply("150 go").DataAccept().DataSend(sent).DataClose();
         s.Reply("426 Connection closed; transfer aborted.");
       },
       0, ResultKind::kServerReply, "transfer failed", true},
      {"data connection reset, then 226",
       [&](ScriptedFtpServer& s) {
         s.Expect("RETR x").Reply("150 go").DataAccept().DataSend(sent).Then(ResetData);
         s.Reply("226 done");
       },
       0, ResultKind::kNetwork, "recv", false},
      {"control connection lost after the data",
       [&](ScriptedFtpServer& s) {
         s.Expect("RETR x").Reply("150 go").DataAccept().DataSend(sent).DataClose().Close();
       },
       0, ResultKind::kNetwork, "transfer failed", true},
  };
  for (const Case& c : cases) {
    for (bool old : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (old ? ", old file present" : ", no old file"));
      // Without a fresh log, a line from the previous round could satisfy the checks below.
      g_program.log = MessageLog{};
      const fs::path target = dir_ / (old ? "old.dat" : "new.dat");
      const fs::path part = target.string() + ".part";
      // The same two names serve all the cases, so a .part from an earlier case would hide that
      // this one kept nothing.
      fs::remove(part);
      if (old) WriteOld(target);
      // The count runs on through the whole program, so just the increase says something.
      const unsigned cues = ErrorCuesPlayed();
      const Result result = Receive(c.script, target, c.listed);
      EXPECT_EQ(result.kind(), c.kind) << result.Message();
      if (c.kind == ResultKind::kServerReply) EXPECT_EQ(result.reply_code(), 426);
      if (old) {
        EXPECT_EQ(testfiles::ReadBytes(target), kOld);
        EXPECT_EQ(ModeOf(target), kOldMode);
      } else {
        EXPECT_FALSE(fs::exists(target));
      }
      EXPECT_TRUE(LogHas(c.logged));
      EXPECT_GT(ErrorCuesPlayed(), cues);
      if (c.exact_part) {
        EXPECT_EQ(testfiles::ReadBytes(part), sent);
        // Looks for the first 40 characters of the path, so the check does not depend on how the
        // log shows the rest of a long one.
        EXPECT_TRUE(LogHas("partial file kept as " + part.string().substr(0, 40)));
        EXPECT_TRUE(LogHas("transfer failed"));
        // The line about the existing file must appear when there was one, and must be absent when
        // there was none.
        EXPECT_EQ(LogHas("the existing " + target.string().substr(0, 40)), old);
      } else if (fs::exists(part)) {
        // After a reset the part may be shorter than what was sent, or missing, but what is there
        // must be the beginning of the sent bytes.
        const std::string kept = testfiles::ReadBytes(part);
        EXPECT_EQ(sent.compare(0, kept.size(), kept), 0);
      }
      EXPECT_FALSE(LogHas("transfer succeeded"));
      EXPECT_EQ(Leftovers(dir_), 0u);
      EXPECT_EQ(ActiveSession().conn.busy, 0);
    }
  }
}

TEST_F(ReceiveSafety, SuccessfulReceivesReplaceTheTargetAndKeepItsMode) {
  struct Case {
    const char* what;
    const char* reply150;
    std::string sent;
    std::uint64_t listed;
  };
  // A listed size is a lower limit: 13 bytes against a listing of 5 succeed here, while 1000
  // against 4000 fail in the test above.
  const Case cases[] = {
      {"the size the 150 reply announced", "150 Opening (11 bytes)", "new content", 0},
      {"no size anywhere", "150 go", "new content", 0},
      {"more than the listing gave (a file still growing)", "150 go", "grown content", 5},
      {"an empty file", "150 go (0 bytes)", "", 0},
  };
  for (const Case& c : cases) {
    for (bool old : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (old ? ", old file present" : ", no old file"));
      const fs::path target = dir_ / (old ? "old.dat" : "new.dat");
      // The previous case left its received file under this name, so the round without an old file
      // needs it removed.
      fs::remove(target);
      if (old) WriteOld(target);
      const Result result = Receive(
          [&](ScriptedFtpServer& s) {
            s.Expect("RETR x").Reply(c.reply150).DataAccept().DataSend(c.sent).DataClose();
            s.Reply("226 done");
          },
          target, c.listed);
      EXPECT_TRUE(result.ok()) << result.Message();
      EXPECT_EQ(result.reply_code(), 226);
      EXPECT_EQ(testfiles::ReadBytes(target), c.sent);
      if (old) {
        EXPECT_EQ(ModeOf(target), kOldMode);
      }
      EXPECT_FALSE(fs::exists(target.string() + ".part"));
      EXPECT_EQ(Leftovers(dir_), 0u);
    }
  }
}

// The program's own scratch files (listings, view copies) keep no .part after a failure, and
// the flag applies to one receive only.
TEST_F(ReceiveSafety, ScratchFilesKeepNoPart) {
  const fs::path scratch = dir_ / "DIR0001";
  WriteOld(scratch);
  // Sends 10 of the 100 bytes announced, so the receive fails in spite of the 226.
  auto cut_short = [](ScriptedFtpServer& s) {
    s.Expect("RETR x").Reply("150 go (100 bytes)").DataAccept().DataSend("ten bytes!");
    s.DataClose().Reply("226 done");
  };
  EXPECT_EQ(Receive(cut_short, scratch, 0, false).kind(), ResultKind::kNetwork);
  EXPECT_EQ(testfiles::ReadBytes(scratch), kOld);
  EXPECT_FALSE(fs::exists(scratch.string() + ".part"));
  EXPECT_EQ(Leftovers(dir_), 0u);
  // The same failure with the default option does leave a part, so the earlier false did not
  // stick.
  EXPECT_EQ(Receive(cut_short, scratch).kind(), ResultKind::kNetwork);
  EXPECT_EQ(testfiles::ReadBytes(scratch.string() + ".part"), "ten bytes!");
}

// The permission bits are kept, the set-user-ID and set-group-ID bits are not.
TEST_F(ReceiveSafety, NewContentNeverInheritsSetUserId) {
  const fs::path target = dir_ / "tool";
  testfiles::WriteBytes(target, "old program");
  // Set after the content is written, because writing to a file can clear its set-ID bits.
  fs::permissions(target, static_cast<fs::perms>(06755));
  EXPECT_TRUE(Receive(
                  [](ScriptedFtpServer& s) {
                    s.Expect("RETR x").Reply("150 go").DataAccept().DataSend("new").DataClose();
                    s.Reply("226 done");
                  },
                  target)
                  .ok());
  EXPECT_EQ(testfiles::ReadBytes(target), "new");
  // From 06755 the permissions 0755 remain.
  EXPECT_EQ(ModeOf(target), 0755u);
}

TEST_F(ReceiveSafety, TargetKindsAreRespected) {
  const std::string sent = "received through the target's own kind\n";
  auto serve = [&](ScriptedFtpServer& s) {
    s.Expect("RETR x").Reply("150 go").DataAccept().DataSend(sent).DataClose().Reply("226 ok");
  };

  // A file with two names: both show the new content, still one file.
  const fs::path file = dir_ / "linked.txt", other = dir_ / "other-name.txt";
  WriteOld(file);
  fs::create_hard_link(file, other);
  EXPECT_TRUE(Receive(serve, file).ok());
  EXPECT_EQ(testfiles::ReadBytes(file), sent);
  EXPECT_EQ(testfiles::ReadBytes(other), sent);
  // Putting a new file in place of one name would leave the other with the old bytes and a count
  // of 1, so this target has to be written in place.
  EXPECT_EQ(fs::hard_link_count(file), 2u);
  EXPECT_TRUE(fs::equivalent(file, other));

  // A FIFO with a reader is written in place and stays a FIFO.
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader opens first and without blocking: a plain read-only open would wait for a writer,
  // and the receive needs a reader to be there.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(Receive(serve, fifo).ok());
  std::string got(4096, '\0');
  // The data waits in the pipe because this end stayed open during the receive. The text is far
  // shorter than the buffer, so one read is enough.
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  // A failed or empty read counts as no data, and the comparison then fails.
  EXPECT_EQ(got.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), sent);
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A FIFO nobody reads is refused at once instead of hanging; the server is not asked.
  g_program.log = MessageLog{};
  Socket s = Connect(nullptr);
  EXPECT_EQ(RecvFile(ActiveSession(), "RETR x", fifo.string(), 'A').kind(), ResultKind::kLocalIo);
  EXPECT_TRUE(LogHas("no program reads from the FIFO"));
  EXPECT_FALSE(LogHas("RETR x"));
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A character device is written in place, never replaced by a regular file.
  EXPECT_TRUE(Receive(serve, "/dev/null").ok());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Leftovers(dir_), 0u);
  // Looks in /dev as well, where a temporary file made beside the target would have landed.
  EXPECT_EQ(Leftovers("/dev"), 0u);
}

TEST_F(ReceiveSafety, SymbolicLinksFollowTheRuleForLinks) {
  const std::string sent = "through the link\n";
  const bool root = ::geteuid() == 0;  // only root can make a link that belongs to someone else
  // Differs from root's own id 0, and the cases that use it run as root alone.
  constexpr uid_t kOtherUser = 65534;
  struct Case {
    const char* what;
    bool shared_folder;
    bool others_folder;
    bool others_link;
    bool dangling;
    const char* refusal;  // nullptr: followed
  };
  const char* shared = "not following another user's symbolic link in a shared folder: ";
  const char* others = "not following another user's symbolic link in a folder of another user: ";
  // A refusal needs two things together: the link belongs to another user, and the folder is
  // shared or belongs to another user. Either one alone lets the link be followed.
  const Case cases[] = {
      {"own link, private folder", false, false, false, false, nullptr},
      {"own link, shared folder", true, false, false, false, nullptr},
      {"own dangling link, shared folder", true, false, false, true, nullptr},
      {"own link, another user's folder", false, true, false, false, nullptr},
      {"another user's link, private folder", false, false, true, false, nullptr},
      {"another user's link, shared folder", true, false, true, false, shared},
      {"another user's dangling link, shared folder", true, false, true, true, shared},
      {"another user's link, that user's folder", false, true, true, false, others},
      {"another user's dangling link, that user's folder", false, true, true, true, others},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Changing the owner needs root, so an ordinary user runs just the first three cases.
    if ((c.others_link || c.others_folder) && !root) continue;
    SCOPED_TRACE(c.what);
    g_program.log = MessageLog{};
    const fs::path folder = dir_ / ("links" + std::to_string(n++));
    // The counter has already moved on, so links0 goes with target1; the names merely have to be
    // new for each case.
    const fs::path elsewhere = dir_ / ("target" + std::to_string(n));
    fs::create_directories(folder);
    // 01777 is a folder all may write to, with the sticky bit, like /tmp; 0700 is open to its
    // owner alone.
    fs::permissions(folder, static_cast<fs::perms>(c.shared_folder ? 01777 : 0700));
    if (c.others_folder) {
      ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    }
    if (!c.dangling) WriteOld(elsewhere);
    const fs::path link = folder / "link.txt";
    fs::create_symlink(elsewhere, link);
    if (c.others_link) {
      // lchown changes the link itself. chown would go through to the target, and fail where the
      // link is dangling.
      ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
    }
    const bool followed = c.refusal == nullptr;
    // A refused receive asks nothing of the server.
    std::function<void(ScriptedFtpServer&)> serve;
    // Left empty for a refusal, the function makes Connect set up a server that just greets.
    if (followed) {
      serve = [&](ScriptedFtpServer& s) {
        s.Expect("RETR x").Reply("150 go").DataAccept().DataSend(sent).DataClose();
        s.Reply("226 done");
      };
    }
    const Result result = Receive(serve, link);
    // Followed or refused, the link itself must survive; new content goes to the file it names.
    EXPECT_TRUE(fs::is_symlink(link));
    if (followed) {
      EXPECT_TRUE(result.ok()) << result.Message();
      // For a dangling link this also shows that the missing target was created.
      EXPECT_EQ(testfiles::ReadBytes(elsewhere), sent);
      if (!c.dangling) {
        EXPECT_EQ(ModeOf(elsewhere), kOldMode);
      }
    } else {
      EXPECT_EQ(result.kind(), ResultKind::kLocalIo);
      EXPECT_NE(result.Message().find(c.refusal), std::string::npos) << result.Message();
      EXPECT_TRUE(LogHas(c.refusal));
      EXPECT_TRUE(LogHas("FAILED TO OPEN"));
      EXPECT_FALSE(LogHas("RETR x"));
      // A refused dangling link must not bring its target into being.
      EXPECT_EQ(fs::exists(elsewhere), !c.dangling);
      if (!c.dangling) {
        EXPECT_EQ(testfiles::ReadBytes(elsewhere), kOld);
      }
    }
    EXPECT_EQ(Leftovers(folder), 0u);
  }
}

// The target is replaced by a link after the receive began: neither the success nor the failure
// writes through that link.
TEST_F(ReceiveSafety, ATargetSwappedForALinkIsNotWrittenThrough) {
  const fs::path victim = dir_ / "victim";
  for (bool success : {true, false}) {
    SCOPED_TRACE(success ? "success" : "failure");
    testfiles::WriteBytes(victim, "victim's bytes");
    const fs::path target = dir_ / (success ? "t1" : "t2");
    testfiles::WriteBytes(target, "old");
    // Used without a server, so that the swap can be placed exactly between Open and Write.
    ReceiveTarget t;
    ASSERT_TRUE(t.Open(target.string()));
    // The old name must go first, since a symbolic link cannot be created over an existing file.
    fs::remove(target);
    fs::create_symlink(victim, target);
    ASSERT_TRUE(t.Write("new data", 8));
    if (success) {
      EXPECT_TRUE(t.Commit());
      // Commit replaces the link by a regular file under the target's name, and the file the link
      // pointed to is left alone.
      EXPECT_FALSE(fs::is_symlink(target));
      EXPECT_EQ(testfiles::ReadBytes(target), "new data");
    } else {
      // Giving up moves the data to the .part name, and the swapped link plays no role in where it
      // goes.
      t.Abandon();
      EXPECT_EQ(testfiles::ReadBytes(target.string() + ".part"), "new data");
    }
    EXPECT_EQ(testfiles::ReadBytes(victim), "victim's bytes");
  }
}

}  // namespace
