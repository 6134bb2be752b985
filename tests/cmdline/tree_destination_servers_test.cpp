// korvel -r, the real program, receiving from vsftpd (and a scripted server) into destinations
// that fight back: symbolic links of another user (the account "nobody") as the destination, as
// a folder on the way or as the file itself, in folders of other users and in shared ones; the
// same with the program run as "nobody" itself, so "the user" is the effective user whoever it
// is; and a destination on a small full file system (a tmpfs in a mount namespace of the run's
// own), where the run stops at the first full write instead of trying every file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "engine/session/session_profile.h"
#include "support/korvel_run.h"
#include "support/real_ftp_servers.h"
#include "support/scripted_tree_server.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups", "--"};

std::string Ini(unsigned port, const std::string& user, const std::string& password) {
  return "[_config_]\nAUTOSTART=0\n\n[srv]\nHOST=127.0.0.1\nPORT=" + std::to_string(port) +
         "\nTIMEOUT=10\nUID=" + user + "\nPWD=" + EncodePassword(user, password) + "\n";
}

void Own(const fs::path& p, uid_t uid, gid_t gid) {
  ASSERT_EQ(::lchown(p.c_str(), uid, gid), 0) << p;
}

void Mode(const fs::path& p, unsigned mode) { fs::permissions(p, static_cast<fs::perms>(mode)); }

// Files under `root` with their contents, by relative path (links are not followed).
std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> m;
  if (!fs::is_directory(fs::symlink_status(root))) return m;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (fs::is_regular_file(e.symlink_status()))
      m[fs::relative(e.path(), root).native()] = testfiles::ReadBytes(e.path());
  return m;
}

class TreeDestinations : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    std::string why;
    if (!server_->Available(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_->Start(why)) << why;
    dir_ = testdirs::NewDir("destinations");
    Mode(dir_, 0755);  // the runs as "nobody" pass through
    ini_ = Ini(server_->port(), ftptest::kLocalUser, ftptest::kLocalPassword);
    remote_ = server_->local_root();
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }
  void MakeSite() {
    const fs::path site = remote_ / "site";
    fs::create_directories(site / "sub");
    fs::create_directories(site / "sh");
    testfiles::WriteBytes(site / "top.txt", "top from the server");
    testfiles::WriteBytes(site / "sub" / "f.txt", "sub from the server");
    testfiles::WriteBytes(site / "sh" / "f.txt", "sh from the server");
    for (const auto& e : fs::recursive_directory_iterator(site)) Mode(e.path(), 0777);
    Mode(site, 0777);
  }
  // A folder of the run's own for its KORVEL.INI (which the program rewrites, private to its
  // user), its config and temporary files, all of them the user's (root's, or nobody's).
  fs::path Scratch(const fs::path& base, bool as_nobody) {
    const fs::path s = base / "scratch";
    fs::create_directories(s);
    std::ofstream(s / "KORVEL.INI") << ini_;
    Mode(s, 0700);  // it is the run's XDG_RUNTIME_DIR too
    if (as_nobody) {
      Own(s, kNobody, kNogroup);
      Own(s / "KORVEL.INI", kNobody, kNogroup);
    }
    return s;
  }
  ftptest::KorvelRun Run(const std::vector<std::string>& args, const fs::path& scratch,
                         const std::vector<std::string>& wrapper = {}) {
    return ftptest::RunKorvel(
        (scratch / "KORVEL.INI").native(), scratch.native(), args, wrapper,
        {"TMPDIR=" + scratch.native(), "XDG_RUNTIME_DIR=" + scratch.native()});
  }

  std::unique_ptr<RealFtpServer> server_;
  fs::path dir_, remote_;
  std::string ini_;
};

// What a case finds before the run: the destination (which the case may make a link of) and a
// folder outside it holding top.txt and f.txt, writable by everyone, where a followed link
// would write.
struct LinkCase {
  const char* what;
  bool as_nobody;
  std::function<void(const fs::path& dest, const fs::path& outside)> plant;
  bool outside_written;              // the link is followed: top.txt there gets the data
  std::vector<std::string> arrives;  // files that arrive under the destination
  std::string reason;                // in the failure line ("" = the run succeeds)
};

TEST_F(TreeDestinations, AnotherUsersLinksAreNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user can only be made as root";
  MakeSite();
  const bool can_switch = ftptest::Runs({"setpriv", "--reuid=65534", "--", "true"});
  const std::vector<LinkCase> cases = {
      {"another user's link as the destination, in that user's folder",
       false,
       [](const fs::path& dest, const fs::path& outside) {
         Own(dest.parent_path(), kNobody, kNogroup);
         fs::create_directory_symlink(outside, dest);
         Own(dest, kNobody, kNogroup);
       },
       false,
       {},
       "not following another user's symbolic link in a folder of another user"},
      {"another user's link as a folder on the way",
       false,
       [](const fs::path& dest, const fs::path& outside) {
         fs::create_directories(dest);
         Own(dest, kNobody, kNogroup);
         fs::create_directory_symlink(outside, dest / "sub");
         Own(dest / "sub", kNobody, kNogroup);
       },
       false,
       {"top.txt", "sh/f.txt"},
       "symbolic link not followed"},
      {"the user's own link as a folder on the way",
       false,
       [](const fs::path& dest, const fs::path& outside) {
         fs::create_directories(dest);
         fs::create_directory_symlink(outside, dest / "sub");
       },
       false,
       {"top.txt", "sh/f.txt"},
       "symbolic link not followed"},
      {"another user's link as the file, in that user's folder",
       false,
       [](const fs::path& dest, const fs::path& outside) {
         fs::create_directories(dest / "sub");
         Own(dest / "sub", kNobody, kNogroup);
         fs::create_symlink(outside / "f.txt", dest / "sub" / "f.txt");
         Own(dest / "sub" / "f.txt", kNobody, kNogroup);
       },
       false,
       {"top.txt", "sh/f.txt"},
       "not following another user's symbolic link in a folder of another user"},
      {"another user's link as the file, in a shared folder",
       false,
       [](const fs::path& dest, const fs::path& outside) {
         fs::create_directories(dest / "sh");
         Mode(dest / "sh", 01777);
         fs::create_symlink(outside / "f.txt", dest / "sh" / "f.txt");
         Own(dest / "sh" / "f.txt", kNobody, kNogroup);
       },
       false,
       {"top.txt", "sub/f.txt"},
       "not following another user's symbolic link in a shared folder"},
      {"the user's own link as the file, in the user's folder",
       false,
       [](const fs::path& dest, const fs::path& outside) {
         fs::create_directories(dest);
         fs::create_symlink(outside / "top.txt", dest / "top.txt");
       },
       true,
       {"sub/f.txt", "sh/f.txt"},
       ""},
      {"run as nobody: root's link as the file, in a shared folder",
       true,
       [](const fs::path& dest, const fs::path& outside) {
         fs::create_directories(dest / "sh");
         Mode(dest / "sh", 01777);
         fs::create_symlink(outside / "f.txt", dest / "sh" / "f.txt");
       },
       false,
       {"top.txt", "sub/f.txt"},
       "not following another user's symbolic link in a shared folder"},
      {"run as nobody: nobody's own link as the file",
       true,
       [](const fs::path& dest, const fs::path& outside) {
         fs::create_directories(dest);
         fs::create_symlink(outside / "top.txt", dest / "top.txt");
         Own(dest / "top.txt", kNobody, kNogroup);
       },
       true,
       {"sub/f.txt", "sh/f.txt"},
       ""},
  };
  int n = 0;
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.as_nobody && !can_switch) continue;
    const fs::path base = dir_ / ("case" + std::to_string(n++));
    const fs::path dest = base / "in" / "dest", outside = base / "outside";
    fs::create_directories(dest.parent_path());
    fs::create_directories(outside);
    testfiles::WriteBytes(outside / "top.txt", "outside top");
    testfiles::WriteBytes(outside / "f.txt", "outside f");
    Mode(base, 0755);
    Mode(outside, 0777);
    Mode(outside / "top.txt", 0666);
    Mode(outside / "f.txt", 0666);
    c.plant(dest, outside);
    if (c.as_nobody) {
      // Its folders belong to nobody, as a user's own tree would; a shared one stays root's.
      Own(dest, kNobody, kNogroup);
      for (const auto& e : fs::recursive_directory_iterator(dest))
        if (!e.is_symlink() && e.path().filename() != "sh") Own(e.path(), kNobody, kNogroup);
    }
    const fs::path scratch = Scratch(base, c.as_nobody);

    const ftptest::KorvelRun run =
        Run({"-r", "srv:site", "local:" + dest.native(), "-P", "1"}, scratch,
            c.as_nobody ? kAsNobody : std::vector<std::string>{});
    EXPECT_EQ(run.status, c.reason.empty() ? 0 : 9) << run.output;
    std::map<std::string, std::string> outside_now = Files(outside);
    EXPECT_EQ(outside_now["f.txt"], "outside f");
    EXPECT_EQ(outside_now["top.txt"], c.outside_written ? "top from the server" : "outside top");
    EXPECT_EQ(outside_now.size(), 2u) << run.output;
    const std::map<std::string, std::string> got = Files(dest);
    for (const std::string& f : c.arrives) EXPECT_EQ(got.count(f), 1u) << f << "\n" << run.output;
    if (!c.reason.empty()) {
      EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    }
  }
}

// A folder made by the run is swapped for another user's link while the run goes on (here
// when the server is asked for the first file): the files after that fail, and nothing behind
// the link is touched by name either: a hidden file a killed run left there, the user's own, is
// neither taken as NAME.part nor removed.
TEST_F(TreeDestinations, AFolderSwappedForALinkDuringTheRunIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user can only be made as root";
  const fs::path base = dir_ / "swapped";
  const fs::path dest = base / "dest", outside = base / "outside";
  fs::create_directories(outside);
  testfiles::WriteBytes(outside / ".korvel-f.txt-0123abcd.part", "left by a killed run");
  testfiles::WriteBytes(outside / "f.txt.part", "sub");
  for (const auto& e : fs::directory_iterator(outside)) Mode(e.path(), 0600);
  const auto before = Files(outside);
  ftptest::ScriptedTree tree;
  tree.listing = [](const std::string& path) -> std::optional<std::vector<std::string>> {
    if (path == "/site")
      return std::vector<std::string>{ftptest::TreeLine(false, true, "sub"),
                                      ftptest::TreeLine(false, false, "top.txt", 3)};
    if (path == "/site/sub")
      return std::vector<std::string>{ftptest::TreeLine(false, false, "f.txt", 3)};
    return std::nullopt;
  };
  tree.file = [dest, outside](const std::string& path) -> std::optional<std::string> {
    if (path == "/site/top.txt" && !fs::is_symlink(dest / "sub")) {
      fs::rename(dest / "sub", dest / "sub-made");
      fs::create_directory_symlink(outside, dest / "sub");
      Own(dest / "sub", kNobody, kNogroup);
    }
    return "new";
  };
  ftptest::ScriptedFtpServer server;
  ftptest::ServeTree(server, tree);
  server.Start();
  ini_ = Ini(server.port(), "u", "p");

  const ftptest::KorvelRun run =
      Run({"-r", "srv:/site", "local:" + dest.native(), "-P", "1"}, Scratch(base, false));
  server.Stop();
  EXPECT_EQ(run.status, 9) << run.output;  // some files of the tree failed
  EXPECT_EQ(Files(outside), before) << run.output;
  EXPECT_NE(run.output.find("failed /site/sub/f.txt: symbolic link not followed: " +
                            (dest / "sub").native()),
            std::string::npos)
      << run.output;
  EXPECT_EQ(testfiles::ReadBytes(dest / "top.txt"), "new");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dest / "sub-made")));
}

// The destination is a tmpfs of 200 KiB in a mount namespace of the run, so the disk really
// fills (ENOSPC): the run stops at the first file that does not fit, says so once and exits 1,
// instead of trying (and timing out on) every other file.
class FullDisk : public TreeDestinations {
 protected:
  bool CanMount() {
    return ftptest::Runs({"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$1\"",
                          "sh", dir_.native()});
  }
  // Runs korvel -r into `dest` on a fresh 200 KiB tmpfs; what the tmpfs held at the end is
  // written to dest.list as "path size" lines.
  ftptest::KorvelRun RunOnSmallDisk(const std::string& remote, const fs::path& dest,
                                    int parallel = 1) {
    fs::create_directories(dest);
    const std::vector<std::string> wrapper = {
        "unshare",
        "-m",
        "sh",
        "-c",
        "d=$1; shift; mount -t tmpfs -o size=200k tmpfs \"$d\" || exit 99; \"$@\"; rc=$?; "
        "(cd \"$d\" && find . -type f -printf '%P %s\\n') > \"$d.list\"; exit $rc",
        "sh",
        dest.native()};
    return Run({"-r", remote, "local:" + dest.native(), "-P", std::to_string(parallel)},
               Scratch(dest.parent_path(), false), wrapper);
  }
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  }
};

TEST_F(FullDisk, AFullDiskStopsATreeFromVsftpd) {
  if (!CanMount()) GTEST_SKIP() << "no mount namespace with a tmpfs here";
  const fs::path many = remote_ / "many";
  fs::create_directories(many);
  for (int i = 0; i < 20; ++i)
    testfiles::WriteBytes(many / ("f" + std::to_string(100 + i)), std::string(64 * 1024, 'a' + i));
  for (const auto& e : fs::recursive_directory_iterator(many)) Mode(e.path(), 0777);
  Mode(many, 0777);
  // One connection, and three side by side: each file under way when the disk fills fails by
  // itself, and none is started after it.
  for (const int parallel : {1, 3}) {
    SCOPED_TRACE(parallel);
    const fs::path dest = dir_ / ("full" + std::to_string(parallel)) / "dest";
    const auto start = std::chrono::steady_clock::now();
    const ftptest::KorvelRun run = RunOnSmallDisk("srv:many", dest, parallel);
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(run.status, 9) << run.output;  // some files of the tree failed
    // One time-out (10 s) at most, not one per file.
    EXPECT_LT(secs, 15) << run.output;
    EXPECT_EQ(Count(run.output, "the local disk is full"), 1u) << run.output;
    const std::size_t full_writes = Count(run.output, "No space left on device");
    EXPECT_GE(full_writes, 1u) << run.output;
    EXPECT_LE(full_writes, static_cast<std::size_t>(parallel)) << run.output;
    // What fitted arrived whole; the rest was not tried.
    const std::string list = testfiles::ReadBytes(dest.native() + ".list");
    EXPECT_GE(Count(list, " 65536\n"), 1u) << list;
    EXPECT_LE(Count(list, " 65536\n"), 3u) << list;
  }
}

TEST_F(FullDisk, AFullDiskStopsATreeFromAScriptedServer) {
  if (!CanMount()) GTEST_SKIP() << "no mount namespace with a tmpfs here";
  for (const bool mlsd : {true, false}) {
    SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
    ftptest::ScriptedTree tree;
    tree.mlsd = mlsd;
    tree.listing = [mlsd](const std::string& path) -> std::optional<std::vector<std::string>> {
      if (path != "/many") return std::nullopt;
      std::vector<std::string> lines;
      for (int i = 0; i < 20; ++i)
        lines.push_back(ftptest::TreeLine(mlsd, false, "f" + std::to_string(100 + i), 64 * 1024));
      return lines;
    };
    tree.file = [](const std::string&) -> std::optional<std::string> {
      return std::string(64 * 1024, 'x');
    };
    ftptest::ScriptedFtpServer server;
    ftptest::ServeTree(server, tree);
    server.Start();
    const fs::path base = dir_ / (mlsd ? "mlsd" : "list");
    fs::create_directories(base);
    ini_ = Ini(server.port(), "u", "p");
    const ftptest::KorvelRun run = RunOnSmallDisk("srv:/many", base / "dest");
    server.Stop();
    EXPECT_EQ(run.status, 9) << run.output;  // some files of the tree failed
    EXPECT_EQ(Count(run.output, "the local disk is full"), 1u) << run.output;
    std::size_t retr = 0;
    for (const std::string& c : server.received()) retr += c.rfind("RETR ", 0) == 0 ? 1 : 0;
    const std::string list = testfiles::ReadBytes((base / "dest").native() + ".list");
    // Every file that fitted, and the one that did not: no RETR after it.
    EXPECT_EQ(retr, Count(list, " 65536\n") + 1) << list << run.output;
  }
}

}  // namespace
