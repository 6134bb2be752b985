// Today's extensions against vsftpd and pure-ftpd on 127.0.0.1 and ::1: MLSD listings where FEAT
// lists MLST (pure-ftpd; vsftpd keeps to LIST), a sparse 5 GiB file listed with its true size and
// resumed above 4 GiB, resumed receives and sends that end byte-exact, received files that
// take the server's modification time, and only a private NAME.part resumed from.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/server_extensions.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/transfer/resume.h"
#include "engine/transfer/transfer_engine.h"
#include "support/ipv6_loopback.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/scripted_host.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

constexpr std::uint64_t kFiveGiB = 5ull << 30;
constexpr std::uint64_t kTail = 3u << 20;         // the part of the big file that moves
constexpr std::int64_t kServerTime = 1577934245;  // 2020-01-02 03:04:05 UTC

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string ReadRange(const fs::path& p, std::uint64_t from, std::size_t n) {
  std::ifstream in(p, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<std::size_t>(in.gcount()));
  return s;
}

// A file the server may read: `bytes` at `at` of a file of `size` bytes (the rest a hole).
void WriteServerFile(const fs::path& p, const std::string& bytes, std::uint64_t at = 0,
                     std::uint64_t size = 0) {
  { std::ofstream(p, std::ios::binary | std::ios::trunc); }
  if (size != 0) fs::resize_file(p, size);
  std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read | fs::perms::others_write);
  const utimbuf times{kServerTime, kServerTime};
  ::utime(p.c_str(), &times);
}

std::int64_t MtimeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtime;
}

struct ServerOn {
  RealFtpServer::Kind kind;
  bool ipv6;
};
void PrintTo(const ServerOn& s, std::ostream* os) {
  *os << (s.kind == RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pure-ftpd")
      << (s.ipv6 ? " on ::1" : " on 127.0.0.1");
}

class ResumeServers : public ::testing::TestWithParam<ServerOn> {
 protected:
  void SetUp() override {
    if (GetParam().ipv6) SKIP_WITHOUT_IPV6_LOOPBACK();
    server_ = std::make_unique<RealFtpServer>(GetParam().kind);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    server_->set_ipv6(GetParam().ipv6);
    ASSERT_TRUE(server_->Start(why)) << why;
    ResetProgram();
    g_program.host = &host_;
    g_program.settings.hash = 0;
    g_program.settings.bell = 0;
    g_program.settings.longdir = 1;
    g_program.profile = SessionProfile{};
    g_program.profile.host = server_->host();
    g_program.profile.port = server_->port();
    g_program.profile.user = ftptest::kLocalUser;
    g_program.profile.password = ftptest::kLocalPassword;
    g_program.profile.timeout = 20;
    g_program.profile.passive = 1;
    local_ = testdirs::NewDir("resume");
    remote_ = server_->local_root();
    ctrl_ = LogonSocket(WithProgramConfig());
    ASSERT_NE(ctrl_, kNoSocket) << server_->log_text();
    ActiveSession().conn.ctrl_skt = ctrl_;
    ResetServerType(ActiveSession());
  }
  void TearDown() override {
    if (ctrl_ != kNoSocket) CancelAndCloseSocket(ActiveSession(), ctrl_);
    ActiveSession().conn.ctrl_skt = kNoSocket;
    ActiveSession().conn.connected = 0;
    g_program.host = nullptr;
    if (server_) server_->Stop();
  }
  bool Pure() const { return GetParam().kind == RealFtpServer::Kind::PureFtpd; }
  // The remote current directory listed and parsed as the remote pane does.
  RemoteLists List(bool& mlsd) {
    FtpSession& session = ActiveSession();
    ReadRemoteCurrentDir(session, 0);
    EXPECT_TRUE(FetchDirListing(session, 0).ok()) << server_->log_text();
    const ListingContext ctx = CurrentListingContext(session);
    mlsd = ctx.mlsd;
    RemoteLists lists;
    EXPECT_TRUE(ParseListingFile(session.listing_file, ctx, lists));
    return lists;
  }
  const ListEntry* FindFile(const RemoteLists& lists, const std::string& name) {
    for (const ListEntry& e : lists.files) {
      const std::size_t cut = e.text.find(kEntryInfoSeparator);
      std::string shown = e.text.substr(0, cut);
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      if (shown == name) return &e;
    }
    return nullptr;
  }

  ftptest::ScriptedHost host_;
  std::unique_ptr<RealFtpServer> server_;
  fs::path local_, remote_;
  Socket ctrl_ = kNoSocket;
};

// pure-ftpd lists MLST in FEAT: the listing is MLSD, and a name with leading blanks and a byte
// that is not ASCII comes whole. vsftpd has no MLSD: LIST and the UNIX rules.
TEST_P(ResumeServers, ListingsComeFromMlsdWhereOffered) {
  const std::string odd = "  two blanks \xe9t\xe9.txt";
  WriteServerFile(remote_ / odd, "odd");
  WriteServerFile(remote_ / "plain.txt", "plain text");
  fs::create_directory(remote_ / "a folder");
  bool mlsd = false;
  const RemoteLists lists = List(mlsd);
  EXPECT_EQ(mlsd, Pure());
  EXPECT_EQ(ServerOffers(ActiveSession(), "MLST"), Pure());
  const ListEntry* plain = FindFile(lists, "plain.txt");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->value, 10);
  // The long form carries the same date-and-size text as for LIST: the size at its end.
  EXPECT_EQ(plain->text.substr(plain->text.size() - 11), "         10");
  bool folder = false;
  for (const ListEntry& d : lists.dirs) folder = folder || d.text == "a folder";
  EXPECT_TRUE(folder);
  for (const ListEntry& d : lists.dirs) EXPECT_NE(d.text, ".");
  if (Pure()) {
    const ListEntry* entry = FindFile(lists, odd);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value, 3);
    // The name read back from the list is what RETR gets, byte for byte.
    const fs::path got = local_ / "odd.txt";
    ASSERT_TRUE(RecvFile(ActiveSession(), "RETR " + odd, got.string(), 'I').ok());
    EXPECT_EQ(ReadRange(got, 0, 16), "odd");
  }
}

// A sparse 5 GiB file: its true size in the list, and a receive that goes on from a NAME.part
// above 4 GiB (REST 5365563392) ends as the whole file with the progress at 5 GiB.
TEST_P(ResumeServers, AFiveGibFileIsListedAndResumedAboveFourGib) {
  const std::string tail = RandomBytes(kTail, 5);
  WriteServerFile(remote_ / "big.img", tail, kFiveGiB - kTail, kFiveGiB);
  bool mlsd = false;
  const RemoteLists lists = List(mlsd);
  const ListEntry* big = FindFile(lists, "big.img");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(static_cast<std::uint64_t>(big->value), kFiveGiB);
  EXPECT_NE(big->text.find(" 5368709120"), std::string::npos) << big->text;

  const fs::path target = local_ / "big.img";
  const fs::path part = target.string() + ".part";
  { std::ofstream(part, std::ios::binary); }
  fs::resize_file(part, kFiveGiB - kTail);  // what a broken receive left: the zeros before
  TransferOptions options;
  options.listing_size = static_cast<std::uint64_t>(big->value);
  options.resume = ResumeChoice::kPartOnly;
  ASSERT_TRUE(RecvFile(ActiveSession(), "RETR big.img", target.string(), 'I', options).ok())
      << server_->log_text();
  EXPECT_EQ(fs::file_size(target), kFiveGiB);
  EXPECT_TRUE(ReadRange(target, kFiveGiB - kTail, kTail) == tail);
  EXPECT_EQ(ReadRange(target, 0, 4096), std::string(4096, '\0'));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(host_.progress_peak, kFiveGiB);
  EXPECT_EQ(static_cast<std::uint64_t>(host_.expected_peak), kFiveGiB);
  bool rest_logged = false;
  for (const std::string& line : g_program.log.lines)
    rest_logged = rest_logged || line == "REST 5365563392";
  EXPECT_TRUE(rest_logged);
  EXPECT_EQ(MtimeOf(target), kServerTime);
}

// A receive resumed from a smaller file of the same name (the user says yes) and a send
// resumed from the server's smaller copy both end byte-exact; the received file has the
// server's time.
TEST_P(ResumeServers, ResumedReceiveAndSendAreByteExact) {
  const std::string data = RandomBytes((2u << 20) + 333, 9);
  WriteServerFile(remote_ / "data.bin", data);
  const fs::path got = local_ / "data.bin";
  { std::ofstream(got, std::ios::binary) << data.substr(0, 700001); }
  host_.QueueBox(BoxAnswer::kYes);
  TransferOptions options;
  options.listing_size = data.size();
  options.resume = ResumeChoice::kAsk;
  ASSERT_TRUE(RecvFile(ActiveSession(), "RETR data.bin", got.string(), 'I', options).ok());
  EXPECT_TRUE(ReadRange(got, 0, data.size() + 1) == data);
  EXPECT_EQ(host_.PendingAnswers(), 0u);
  EXPECT_EQ(MtimeOf(got), kServerTime);

  WriteServerFile(remote_ / "up.bin", data.substr(0, 1234567));
  host_.QueueBox(BoxAnswer::kYes);
  TransferOptions send;
  send.resume = ResumeChoice::kAsk;
  ASSERT_TRUE(SendFile(ActiveSession(), "STOR up.bin", got.string(), 'I', send).ok())
      << server_->log_text();
  EXPECT_TRUE(ReadRange(remote_ / "up.bin", 0, data.size() + 1) == data);
  EXPECT_EQ(host_.PendingAnswers(), 0u);
  bool resumed = false;
  for (const std::string& line : g_program.log.lines)
    resumed = resumed || line == "REST 1234567" || line == "APPE up.bin";
  EXPECT_TRUE(resumed);
}

// A command-line receive goes on from a NAME.part only when it is the user's private file: one
// of another user (`nobody`) or one others may write is left as it was and the whole file
// comes, byte-exact; the user's own goes on with REST and the file gets a new file's mode.
TEST_P(ResumeServers, OnlyThePrivatePartOfTheUserIsResumedFrom) {
  const passwd* nobody = ::getpwnam("nobody");
  const std::string data = RandomBytes(300000, 11);
  WriteServerFile(remote_ / "data.bin", data);
  const std::string planted = "not the start of the server's file, planted by another user";
  struct Case {
    const char* what;
    uid_t owner;
    unsigned mode;
    bool resumed;
  };
  const Case cases[] = {
      {"another user's", nobody != nullptr ? nobody->pw_uid : 0, 0644, false},
      {"others may write it", ::geteuid(), 0666, false},
      {"private", ::geteuid(), 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner != ::geteuid() && (nobody == nullptr || ::geteuid() != 0)) {
      std::printf("skipped \"%s\": needs root and the account nobody\n", c.what);
      continue;
    }
    g_program.log = MessageLog{};
    const fs::path got = local_ / (std::string(c.what) + ".bin");
    const fs::path part = got.string() + ".part";
    const std::string kept = c.resumed ? data.substr(0, 100000) : planted;
    { std::ofstream(part, std::ios::binary) << kept; }
    ASSERT_EQ(::chmod(part.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(part.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    TransferOptions options;
    options.resume = ResumeChoice::kPartOnly;
    ASSERT_TRUE(RecvFile(ActiveSession(), "RETR data.bin", got.string(), 'I', options).ok())
        << server_->log_text();
    EXPECT_TRUE(ReadRange(got, 0, data.size() + 1) == data);
    bool rest = false;
    for (const std::string& line : g_program.log.lines) rest = rest || line == "REST 100000";
    EXPECT_EQ(rest, c.resumed);
    EXPECT_EQ(fs::exists(part), !c.resumed);
    if (!c.resumed) {
      EXPECT_EQ(ReadRange(part, 0, planted.size() + 1), planted);
    }
    struct stat st {};
    ASSERT_EQ(::stat(got.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ResumeServers,
                         testing::Values(ServerOn{RealFtpServer::Kind::Vsftpd, false},
                                         ServerOn{RealFtpServer::Kind::PureFtpd, false},
                                         ServerOn{RealFtpServer::Kind::Vsftpd, true},
                                         ServerOn{RealFtpServer::Kind::PureFtpd, true}),
                         [](const auto& info) {
                           const std::string name = info.param.kind == RealFtpServer::Kind::Vsftpd
                                                        ? "vsftpd"
                                                        : "pureftpd";
                           return name + (info.param.ipv6 ? "_ipv6" : "_ipv4");
                         });

}  // namespace
