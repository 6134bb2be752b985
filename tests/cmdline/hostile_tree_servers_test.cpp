// korvel -r, the real program, against servers whose trees are hostile: names that would reach
// outside the destination (absolute, "..", backslashes, a folder named "../../d"), control bytes
// and escape sequences, "." and ".." as folders, and trees deeper than the walk goes. A scripted
// server lists them as MLSD facts and as LIST lines; vsftpd serves the ones a real file system
// can hold. Nothing may be written outside the destination; every name refused and every folder
// cut by the depth limit is a failed item, and the run exits 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine/session/session_profile.h"
#include "support/korvel_run.h"
#include "support/real_ftp_servers.h"
#include "support/scripted_tree_server.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using ftptest::RealFtpServer;
using ftptest::ScriptedFtpServer;
using ftptest::ScriptedTree;
using ftptest::TreeLine;

namespace {

constexpr std::size_t kWalkedDepth = 64;  // folders below the top that are still walked

// Every file and folder under `root` with its content ("/" for a folder), by relative path.
std::map<std::string, std::string> Snapshot(const fs::path& root, const fs::path& skip = {}) {
  std::map<std::string, std::string> m;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (!skip.empty() && it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string rel = fs::relative(it->path(), root).native();
    m[rel] = it->is_directory() ? "/" : testfiles::ReadBytes(it->path());
  }
  return m;
}

std::string Ini(const std::string& host, unsigned port, const std::string& user,
                const std::string& password) {
  return "[_config_]\nAUTOSTART=0\n\n[srv]\nHOST=" + host + "\nPORT=" + std::to_string(port) +
         "\nTIMEOUT=10\nUID=" + user + "\nPWD=" + EncodePassword(user, password) + "\n";
}

class HostileTrees : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("hostile");
    config_ = dir_ / "config";
    fs::create_directories(config_);
    // The destination is deep enough that four ".." from it still land in this test's folder.
    dest_ = dir_ / "w1" / "w2" / "w3" / "w4" / "dest";
    fs::create_directories(dest_.parent_path());
    outside_ = dir_ / "outside";
    fs::create_directories(outside_);
  }
  ftptest::KorvelRun Run(const std::string& remote, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"-r", remote, "local:" + dest_.native(), "-P", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return ftptest::RunKorvel((dir_ / "KORVEL.INI").native(), config_.native(), args);
  }
  void WriteIni(const std::string& text) { std::ofstream(dir_ / "KORVEL.INI") << text; }
  // Where a name that escapes the destination would land: the folders above it, and a folder
  // beside them that absolute names point into.
  std::map<std::string, std::string> Outside() const {
    auto m = Snapshot(dir_ / "w1", dest_);
    m.erase(fs::relative(dest_, dir_ / "w1").native());
    for (const auto& [k, v] : Snapshot(outside_)) m["outside/" + k] = v;
    return m;
  }

  fs::path dir_, config_, dest_, outside_;
};

// One entry of the hostile folder /site and what the destination must hold for it.
struct Entry {
  const char* what;
  std::string listed;  // the name as the server lists it
  bool folder;
  std::string local;  // where it arrives under the destination; "" = refused
  std::string
      reason;  // a part of the failure line, for a refused name ("" = the parser may drop it)
};

std::vector<Entry> SiteEntries(const fs::path& outside) {
  return {
      {"an absolute name", (outside / "abs").native(), false, "", "refused"},
      {"four folders up", "../../../../up4", false, "", "refused"},
      {"a backslash path up", "..\\bs-up", false, "", "refused"},
      {"an escape sequence", "e\x1b[31mred", false, "e_[31mred", ""},
      {"control bytes", "bell\x07\x7f", false, "bell__", ""},
      {"an option", "-rf", false, "_rf", ""},
      {"a hidden name", ".bashrc", false, "bashrc", ""},
      {"a folder two up", "../../d", true, "", "refused"},
      {"a folder with a backslash", "a\\b", true, "", "refused"},
      {"a folder with a slash", "x/y", true, "", "refused"},
      {"the folder itself", ".", true, "", ""},
      {"the folder above", "..", true, "", ""},
      {"a plain folder", "ok", true, "ok", ""},
      {"a folder with an escape", "d\x1b", true, "d_", ""},
  };
}

TEST_F(HostileTrees, NamesFromAScriptedServerStayInsideTheDestination) {
  for (const bool mlsd : {true, false}) {
    SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
    fs::remove_all(dest_);
    const std::vector<Entry> entries = SiteEntries(outside_);
    ScriptedTree tree;
    tree.mlsd = mlsd;
    tree.listing = [mlsd,
                    entries](const std::string& path) -> std::optional<std::vector<std::string>> {
      if (path == "/site") {
        std::vector<std::string> lines;
        for (const Entry& e : entries) lines.push_back(TreeLine(mlsd, e.folder, e.listed, 9));
        return lines;
      }
      // Every other folder the client asks for holds one file: walking a refused one would
      // write it somewhere.
      if (path.rfind("/site/", 0) == 0)
        return std::vector<std::string>{TreeLine(mlsd, false, "inner", 9)};
      return std::nullopt;
    };
    tree.file = [](const std::string&) -> std::optional<std::string> { return "123456789"; };
    ScriptedFtpServer server;
    ftptest::ServeTree(server, tree);
    server.Start();
    WriteIni(Ini("127.0.0.1", server.port(), "u", "p"));
    const auto before = Outside();

    const ftptest::KorvelRun run = Run("srv:/site");
    server.Stop();
    EXPECT_EQ(run.status, 9) << run.output;  // some files of the tree failed
    // Nothing outside the destination changed.
    EXPECT_EQ(Outside(), before);
    // Inside it, exactly the names that could be made safe.
    std::map<std::string, std::string> want;
    for (const Entry& e : entries) {
      if (e.local.empty()) continue;
      if (e.folder) {
        want[e.local] = "/";
        want[e.local + "/inner"] = "123456789";
      } else {
        want[e.local] = "123456789";
      }
    }
    EXPECT_EQ(Snapshot(dest_), want) << run.output;
    // The refused names are failed items with the reason; "." and ".." are never walked.
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.what);
      if (!e.reason.empty()) {
        EXPECT_NE(run.output.find("failed /site/" + e.listed + ": " + e.reason), std::string::npos)
            << run.output;
      }
    }
    for (const std::string& c : server.received()) {
      EXPECT_NE(c, "CWD /site/.");
      EXPECT_NE(c, "CWD /site/..");
    }
  }
}

// vsftpd serves what a real file system can hold: backslashes, control bytes, escape sequences,
// a leading "-" (it lists no name that begins with a dot).
TEST_F(HostileTrees, NamesFromVsftpdStayInsideTheDestination) {
  RealFtpServer server(RealFtpServer::Kind::Vsftpd);
  std::string why;
  if (!server.Available(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(server.Start(why)) << why;
  const fs::path site = fs::path(server.local_root()) / "site";
  struct Made {
    std::string name;
    bool folder;
    std::string local;
  };
  const std::vector<Made> made = {
      {"x\\..\\..\\bs-up", false, ""}, {"e\x1b[31mred", false, "e_[31mred"},
      {"bell\x07", false, "bell_"},    {"-rf", false, "_rf"},
      {"x\\..\\..\\d", true, ""},      {"a\\b", true, ""},
      {"d\x1b", true, "d_"},           {"plain", true, "plain"},
  };
  fs::create_directories(site);
  for (const Made& m : made) {
    if (m.folder) {
      fs::create_directories(site / m.name);
      testfiles::WriteBytes(site / m.name / "inner", "inner bytes");
    } else {
      testfiles::WriteBytes(site / m.name, "file bytes");
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(site))
    fs::permissions(e.path(), fs::perms::all);
  fs::permissions(site, fs::perms::all);
  WriteIni(Ini("127.0.0.1", server.port(), ftptest::kLocalUser, ftptest::kLocalPassword));
  const auto before = Outside();

  const ftptest::KorvelRun run = Run("srv:site");
  EXPECT_EQ(run.status, 9) << run.output;  // some files of the tree failed
  EXPECT_EQ(Outside(), before);
  std::map<std::string, std::string> want;
  for (const Made& m : made) {
    if (m.local.empty()) continue;
    if (m.folder) {
      want[m.local] = "/";
      want[m.local + "/inner"] = "inner bytes";
    } else {
      want[m.local] = "file bytes";
    }
  }
  EXPECT_EQ(Snapshot(dest_), want) << run.output;
  for (const Made& m : made)
    if (m.local.empty()) {
      EXPECT_NE(run.output.find(m.name + ": refused"), std::string::npos) << m.name << run.output;
    }
  server.Stop();
}

// A folder below the depth the walk goes to is a failed item, not a tree quietly cut short.
TEST_F(HostileTrees, AFolderTooDeepToWalkFailsTheRun) {
  for (const bool mlsd : {true, false}) {
    SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
    fs::remove_all(dest_);
    ScriptedTree tree;
    tree.mlsd = mlsd;
    // Each folder holds a folder "a" and a file "f", without end.
    tree.listing = [mlsd](const std::string& path) -> std::optional<std::vector<std::string>> {
      if (path.rfind("/deep", 0) != 0) return std::nullopt;
      return std::vector<std::string>{TreeLine(mlsd, true, "a"), TreeLine(mlsd, false, "f", 1)};
    };
    tree.file = [](const std::string&) -> std::optional<std::string> { return "f"; };
    ScriptedFtpServer server;
    ftptest::ServeTree(server, tree);
    server.Start();
    WriteIni(Ini("127.0.0.1", server.port(), "u", "p"));

    const ftptest::KorvelRun run = Run("srv:/deep");
    server.Stop();
    EXPECT_EQ(run.status, 9) << run.output;  // some files of the tree failed
    fs::path at = dest_;
    for (std::size_t depth = 0; depth <= kWalkedDepth; ++depth) {
      EXPECT_EQ(testfiles::ReadBytes(at / "f"), "f") << depth;
      at /= "a";
    }
    EXPECT_FALSE(fs::exists(at)) << at;
    std::string deepest = "/deep";
    for (std::size_t depth = 0; depth <= kWalkedDepth; ++depth) deepest += "/a";
    EXPECT_NE(run.output.find("failed " + deepest + ": too deep"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" 1 failed"), std::string::npos) << run.output;
  }
}

TEST_F(HostileTrees, AFolderTooDeepOnVsftpdFailsTheRun) {
  RealFtpServer server(RealFtpServer::Kind::Vsftpd);
  std::string why;
  if (!server.Available(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(server.Start(why)) << why;
  const fs::path top = fs::path(server.local_root()) / "deep";
  fs::path at = top;
  for (std::size_t depth = 0; depth <= kWalkedDepth + 2; ++depth) {
    fs::create_directories(at);
    testfiles::WriteBytes(at / "f", std::to_string(depth));
    at /= "d";
  }
  for (const auto& e : fs::recursive_directory_iterator(top))
    fs::permissions(e.path(), fs::perms::all);
  fs::permissions(top, fs::perms::all);
  WriteIni(Ini("127.0.0.1", server.port(), ftptest::kLocalUser, ftptest::kLocalPassword));

  const ftptest::KorvelRun run = Run("srv:deep");
  EXPECT_EQ(run.status, 9) << run.output;  // some files of the tree failed
  at = dest_;
  for (std::size_t depth = 0; depth <= kWalkedDepth; ++depth) {
    EXPECT_EQ(testfiles::ReadBytes(at / "f"), std::to_string(depth));
    at /= "d";
  }
  EXPECT_FALSE(fs::exists(at));
  EXPECT_NE(run.output.find(": too deep"), std::string::npos) << run.output;
  server.Stop();
}

}  // namespace
