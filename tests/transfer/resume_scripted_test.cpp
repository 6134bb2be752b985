// Resumed transfers, received times and machine-readable listings against the scripted server:
// the exact command sequences (REST accepted or refused, APPE, MDTM or MLST, MLSD with odd names
// and its fallback to LIST) and the files they leave.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/server_extensions.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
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

bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

std::int64_t MtimeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtime;
}

class ResumeScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    ftptest::ResetTransferTestState();
    g_program.profile.timeout = 10;
    g_program.profile.passive = 1;
    g_program.host = &host_;
    dir_ = testdirs::NewDir("resume");
  }
  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : g_program.log.lines) std::printf("log: %s\n", line.c_str());
    ftptest::CloseControl();
    if (server_) server_->Stop();
    g_program.host = nullptr;
  }
  // A new server for each transfer; the session knows the features given (a FEAT list).
  void Connect(const std::function<void(ScriptedFtpServer&)>& script,
               std::initializer_list<const char*> features = {}) {
    server_ = std::make_unique<ScriptedFtpServer>();
    server_->Reply("220 scripted");
    script(*server_);
    ftptest::AssertConnectControl(*server_);
    ResetServerType(ActiveSession());  // a new connection starts in TYPE A
    ActiveSession().caps = RemoteCapabilities{};
    ServerFeatures& f = ActiveSession().caps.features;
    f.asked = f.listed = true;
    for (const char* line : features) AddFeatureLine(f, line);
  }
  bool ServerDone() { return server_->WaitDone(5000); }

  ftptest::ScriptedHost host_;
  std::unique_ptr<ScriptedFtpServer> server_;
  fs::path dir_;
};

TEST_F(ResumeScripted, AReceiveGoesOnFromThePartOrGetsTheWholeFileWhenRestIsRefused) {
  const std::string whole = "0123456789abcdefghij";
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "REST refused" : "REST taken");
    g_program.log = MessageLog{};
    const fs::path target = dir_ / (refused ? "refused.dat" : "taken.dat");
    const fs::path part = target.string() + ".part";
    testfiles::WriteBytes(part, whole.substr(0, 8) + "stale");  // bytes past the offset are cut
    Connect([&](ScriptedFtpServer& s) {
      s.Expect("TYPE I").Reply("200 ok");
      s.Expect("REST 8").Reply(refused ? "502 REST not implemented" : "350 Restarting at 8");
      s.Expect("PASV").ReplyPassive();
      s.Expect("RETR x").Reply("150 go").DataAccept();
      s.DataSend(refused ? whole : whole.substr(8)).DataClose().Reply("226 done");
    });
    EXPECT_TRUE(ResumeReceive(ActiveSession(), "RETR x", target.string(), 'I', 8).ok());
    EXPECT_TRUE(ServerDone());
    EXPECT_EQ(testfiles::ReadBytes(target), whole);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(LogHas("REST refused"), refused);
    EXPECT_EQ(host_.progress_peak, whole.size());  // the percentage counts the resumed part
    ftptest::CloseControl();
    server_->Stop();
  }
}

// The user is asked about a smaller file of the same name; yes appends to it, no replaces it.
// ASCII never resumes and asks nothing.
TEST_F(ResumeScripted, ASmallerLocalFileIsOfferedAndAsciiNeverResumes) {
  const std::string whole = "the whole remote file";
  struct Case {
    const char* what;
    char mode;
    std::optional<BoxAnswer> answer;
  };
  const Case cases[] = {
      {"yes", 'I', BoxAnswer::kYes}, {"no", 'I', BoxAnswer::kNo}, {"ascii", 'A', std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_ / (std::string(c.what) + ".txt");
    testfiles::WriteBytes(target, whole.substr(0, 9));
    const bool resumes = c.answer == BoxAnswer::kYes;
    Connect([&](ScriptedFtpServer& s) {
      if (c.mode == 'I') s.Expect("TYPE I").Reply("200 ok");
      if (resumes) s.Expect("REST 9").Reply("350 ok");
      s.Expect("PASV").ReplyPassive();
      s.Expect("RETR x").Reply("150 go").DataAccept();
      s.DataSend(resumes ? whole.substr(9) : whole).DataClose().Reply("226 done");
    });
    if (c.answer) host_.QueueBox(*c.answer);
    const std::size_t boxes = host_.boxes.size();
    TransferOptions options;
    options.resume = ResumeChoice::kAsk;
    options.listing_size = whole.size();
    EXPECT_TRUE(RecvFile(ActiveSession(), "RETR x", target.string(), c.mode, options).ok());
    EXPECT_TRUE(ServerDone());
    EXPECT_EQ(testfiles::ReadBytes(target), whole);
    EXPECT_EQ(host_.boxes.size() - boxes, c.answer ? 1u : 0u);
    EXPECT_EQ(host_.PendingAnswers(), 0u);
    ftptest::CloseControl();
    server_->Stop();
  }
}

// A send goes on from the server's SIZE: REST then STOR, or APPE when REST is refused.
TEST_F(ResumeScripted, ASendGoesOnFromTheRemoteSizeWithRestOrAppe) {
  const std::string whole = "local file of some length";
  const fs::path source = dir_ / "up.dat";
  testfiles::WriteBytes(source, whole);
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "APPE" : "REST + STOR");
    Connect(
        [&](ScriptedFtpServer& s) {
          s.Expect("TYPE I").Reply("200 ok");
          s.Expect("SIZE y").Reply("213 10");
          s.Expect("REST 10").Reply(refused ? "500 unknown" : "350 ok");
          s.Expect("PASV").ReplyPassive();
          s.Expect(refused ? "APPE y" : "STOR y").Reply("150 go").DataAccept();
          s.DataReceiveAll().Reply("226 done");
        },
        {" SIZE", " REST STREAM"});
    host_.QueueBox(BoxAnswer::kYes);
    TransferOptions options;
    options.resume = ResumeChoice::kAsk;
    EXPECT_TRUE(SendFile(ActiveSession(), "STOR y", source.string(), 'I', options).ok());
    EXPECT_TRUE(ServerDone());
    EXPECT_EQ(server_->data_received(), whole.substr(10));
    ftptest::CloseControl();
    server_->Stop();
  }
}

// The received file takes the time MDTM gives, or MLST's "modify" fact without MDTM; a server
// with neither leaves the local time.
TEST_F(ResumeScripted, AReceivedFileGetsTheServersTime) {
  constexpr std::int64_t k2020 = 1577934245;  // 2020-01-02 03:04:05 UTC
  struct Case {
    const char* what;
    std::initializer_list<const char*> features;
    std::function<void(ScriptedFtpServer&)> after;
    bool timed;
  };
  const Case cases[] = {
      {"MDTM",
       {" MDTM", " MLST modify*;"},
       [](ScriptedFtpServer& s) { s.Expect("MDTM x").Reply("213 20200102030405"); },
       true},
      {"MLST",
       {" MLST modify*;size*;"},
       [](ScriptedFtpServer& s) {
         s.Expect("MLST x").Reply("250-Listing x");
         s.Reply(" modify=20200102030405;type=file; x").Reply("250 End");
       },
       true},
      {"neither", {" SIZE"}, [](ScriptedFtpServer&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_ / (std::string(c.what) + ".dat");
    Connect(
        [&](ScriptedFtpServer& s) {
          s.Expect("PASV").ReplyPassive();
          s.Expect("RETR x").Reply("150 go").DataAccept().DataSend("data").DataClose();
          s.Reply("226 done");
          c.after(s);
        },
        c.features);
    EXPECT_TRUE(RecvFile(ActiveSession(), "RETR x", target.string(), 'A').ok());
    EXPECT_TRUE(ServerDone());
    EXPECT_EQ(MtimeOf(target) == k2020, c.timed);
    ftptest::CloseControl();
    server_->Stop();
  }
}

// With MLST offered the listing is MLSD: names with leading blanks and any bytes whole, the
// folder itself and its parent not shown, the 64-bit size in the item value. A server that
// refuses MLSD gets LIST, and no MLSD again on that connection.
TEST_F(ResumeScripted, ListingsComeFromMlsdAndFallBackToList) {
  g_program.settings.longdir = 1;
  const std::string mlsd =
      "type=cdir;modify=20200102030405; /pub\r\n"
      "type=pdir;modify=20200102030405; /\r\n"
      "type=file;size=5368709120;modify=20200102030405;   two blanks first.iso\r\n"
      "type=file;size=3;modify=20200102030405; semi;colon=and\xe9\r\n"
      "type=dir;modify=20200102030405; sub dir\r\n";
  Connect(
      [&](ScriptedFtpServer& s) {
        s.Expect("PASV").ReplyPassive();
        s.Expect("MLSD").Reply("150 go").DataAccept().DataSend(mlsd).DataClose();
        s.Reply("226 done");
        // A LIST typed by the user goes into the same file: LIST text from then on.
        s.Expect("PASV").ReplyPassive();
        s.Expect("LIST").Reply("150 go").DataAccept();
        s.DataSend("-rw-r--r-- 1 ftp ftp 3 Jan 02 2020 a.txt\r\n").DataClose().Reply("226 done");
      },
      {" MLST type*;size*;modify*;"});
  FtpSession& session = ActiveSession();
  session.caps.probed = 1;
  session.remote_current_dir = "/pub";
  ASSERT_TRUE(FetchDirListing(session, 0).ok());
  RemoteLists lists;
  ListingContext ctx = CurrentListingContext(session);
  EXPECT_TRUE(ctx.mlsd);
  ASSERT_TRUE(ParseListingFile(session.listing_file, ctx, lists));
  ASSERT_EQ(lists.dirs.size(), 1u);
  EXPECT_EQ(lists.dirs[0].text, "sub dir");
  ASSERT_EQ(lists.files.size(), 2u);
  EXPECT_EQ(lists.files[0].text.rfind("  two blanks first.iso\t| ", 0), 0u) << lists.files[0].text;
  EXPECT_NE(lists.files[0].text.find(" 5368709120"), std::string::npos);
  EXPECT_EQ(lists.files[0].value, 5368709120L);
  EXPECT_EQ(lists.files[1].text.rfind("semi;colon=and\xe9", 0), 0u);
  ASSERT_TRUE(ListToFile(session, "LIST").ok());
  EXPECT_TRUE(ServerDone());
  EXPECT_FALSE(CurrentListingContext(session).mlsd);
  ftptest::CloseControl();
  server_->Stop();

  Connect(
      [&](ScriptedFtpServer& s) {
        s.Expect("PASV").ReplyPassive();
        s.Expect("MLSD").Reply("500 Unknown command");
        s.Expect("PASV").ReplyPassive();
        s.Expect("LIST").Reply("150 go").DataAccept();
        s.DataSend("-rw-r--r-- 1 ftp ftp 5368709120 Jan 02 2020 big.iso\r\n").DataClose();
        s.Reply("226 done");
      },
      {" MLST type*;size*;modify*;"});
  FtpSession& again = ActiveSession();
  again.caps.probed = 1;
  again.remote_current_dir = "/other";
  ASSERT_TRUE(FetchDirListing(again, 0).ok());
  EXPECT_TRUE(ServerDone());
  EXPECT_TRUE(LogHas("MLSD refused"));
  EXPECT_FALSE(UseMachineListings(again));
  lists.Clear();
  ctx = CurrentListingContext(again);
  EXPECT_FALSE(ctx.mlsd);
  ASSERT_TRUE(ParseListingFile(again.listing_file, ctx, lists));
  ASSERT_EQ(lists.files.size(), 1u);
  EXPECT_EQ(lists.files[0].value, 5368709120L) << lists.files[0].text;
}

// The profile's setting turns MLSD off: LIST and the host type's rules, as without MLST.
TEST_F(ResumeScripted, TheProfileSettingKeepsToList) {
  g_program.profile.use_mlsd = 0;
  Connect(
      [&](ScriptedFtpServer& s) {
        s.Expect("PASV").ReplyPassive();
        s.Expect("LIST").Reply("150 go").DataAccept();
        s.DataSend("-rw-r--r-- 1 ftp ftp 3 Jan 02 2020 a.txt\r\n").DataClose().Reply("226 done");
      },
      {" MLST type*;size*;modify*;"});
  ActiveSession().caps.probed = 1;
  ASSERT_TRUE(FetchDirListing(ActiveSession(), 0).ok());
  EXPECT_TRUE(ServerDone());
  EXPECT_FALSE(CurrentListingContext(ActiveSession()).mlsd);
}

}  // namespace
