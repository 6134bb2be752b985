// The listing cache and DoDirList: PWD path rules, slots and their files, the cached and fresh
// forms against the scripted server.
#include "engine/listing/listing_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/panes/remote_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/engine_lists.h"
#include "gui/ui/main_window.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/scripted_connection.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;
using ftptest::ScriptedFtpServer;

namespace {

// Checks how a directory is taken from a PWD reply, how a session's cache slots and their files
// are made, found, evicted and freed, and how DoDirList behaves with and without the cache. The
// first two tests call the cache functions directly. The DirList tests queue a server script,
// connect, call DoDirList on a real main window and read the outcome from its lists, the active
// session and the log. Program and session state is global, so the fixture resets it before and
// after each test, and a script must match the client's commands in order.
TEST(ListingCache, PwdPathRules) {
  // An apostrophe inside double quotes belongs to the path, a reply without quotes gives the
  // marker "undecipherable", and a 300-character path is cut to 250.
  const std::pair<std::string, std::string> cases[] = {
      {"257 \"/pub/dir\" is current directory.", "/pub/dir"},
      {"257 '/usr/x' is current", "/usr/x"},
      {"257 \"/it's/here\" ok", "/it's/here"},
      {"257 no quotes here", "undecipherable"},
      {"257 \"" + std::string(300, 'a') + "\"", std::string(250, 'a')},
  };
  for (auto& [line, dir] : cases) EXPECT_EQ(DirectoryFromPwdReply(line), dir) << line;
}

// Slots go in the order they were made, not by last use: "/a" is looked up again after "/b" was
// added, yet it is the first to be evicted.
TEST(ListingCache, SlotsAreFoundEvictedAndFreed) {
  ResetProgram();
  EXPECT_EQ(FindOrAddListingFile(ActiveSession(), "/a"), kCacheNewSlot);
  const std::string first_file = ActiveSession().listing_file;
  EXPECT_TRUE(fs::exists(first_file));
  EXPECT_EQ(FindOrAddListingFile(ActiveSession(), "/b"), kCacheNewSlot);
  EXPECT_EQ(FindOrAddListingFile(ActiveSession(), "/a"), 0);
  EXPECT_EQ(ActiveSession().listing_file, first_file);
  EXPECT_EQ(FindOrAddListingFile(ActiveSession(), "/A"), kCacheNewSlot);  // case counts
  EXPECT_EQ(FindOrAddListingFile(ActiveSession(), "undecipherable"), kCacheNewSlot);
  EXPECT_EQ(FindOrAddListingFile(ActiveSession(), "undecipherable"),
            kCacheNewSlot);  // never found again
  // Five slots exist by now: "/a", "/b", "/A" and two "undecipherable" ones. Fourteen more make
  // 19, still without an eviction.
  for (int i = 0; i < 14; ++i) FindOrAddListingFile(ActiveSession(), "/d" + std::to_string(i));
  EXPECT_EQ(ActiveSession().listing_cache.slots.size(), 19u);
  EXPECT_TRUE(fs::exists(first_file));
  // The next new directory keeps the count at 19 by dropping the oldest slot together with its
  // file on disk.
  FindOrAddListingFile(ActiveSession(), "/twentieth");
  EXPECT_EQ(ActiveSession().listing_cache.slots.size(), 19u);
  EXPECT_FALSE(fs::exists(first_file));
  EXPECT_EQ(ActiveSession().listing_cache.slots.front().directory, "/b");

  plat::WindowSpec desc;
  desc.proc = [](plat::Hwnd, const plat::Message&) { return false; };
  plat::Hwnd w = plat::create_window(desc);
  plat::ControlSpec combo;
  combo.kind = plat::ControlKind::Combo;
  combo.id = 1;
  plat::Hwnd list = plat::create_control(w, combo);
  // Every slot gives one list entry, the two "undecipherable" ones included.
  EXPECT_EQ(FillCachedDirList(list), 19);
  EXPECT_EQ(plat::list_count(list), 19);
  EXPECT_EQ(plat::list_text(list, 0), "/b");
  for (int i = 0; i < plat::list_count(list); ++i) EXPECT_NE(plat::list_text(list, i), "/a");

  // The file names are copied first, because freeing the cache empties the slots that hold them.
  std::vector<std::string> files;
  for (auto& slot : ActiveSession().listing_cache.slots) files.push_back(slot.file);
  FreeListingCache(ActiveSession());
  EXPECT_TRUE(ActiveSession().listing_cache.slots.empty());
  for (auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
  plat::destroy_window(w);
}

class DirList : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    g_program.settings.verbose = 1;
    g_program.log.verbose = true;
    g_program.profile = SessionProfile{};
    g_program.profile.host_type = host::kUnix;
    g_program.profile.passive = 1;
    dir_ = testdirs::NewDir("dir-list");
    fs::create_directories(dir_);
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());  // the profile the logon uses
    g_program.settings.autosave = 0;
    window_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(window_, plat::kNoWindow);
    handling_.emplace(window_);
    guitest::ScriptLogOn(server_);
  }
  void TearDown() override {
    EXPECT_TRUE(guitest::WaitForConnection(window_));
    server_.Stop();
    plat::destroy_window(window_);
    handling_.reset();
    ResetProgram();
    fs::remove_all(dir_);
  }
  // The window's connection logged on to the scripted server; the host type known already.
  void Connect() {
    ASSERT_TRUE(guitest::LogOnToScriptedServer(window_, server_)) << server_.failure();
    Session().caps.probed = 1;
  }
  // The remote pane listed on the window's connection, until it is idle again.
  void List(int cached) {
    DoDirList(window_, cached);
    EXPECT_TRUE(guitest::WaitForConnection(window_));
  }
  FtpSession& Session() const { return guitest::WindowSession(window_); }
  void ServeListing(const char* pwd_reply, const std::string& listing) {
    server_.Expect("PWD").Reply(pwd_reply).Expect("PASV").ReplyPassive().Expect("LIST");
    server_.Reply("150 listing").DataAccept().DataSend(listing).DataClose().Reply("226 done");
  }
  int Count(int id) { return plat::list_count(plat::item(window_, id)); }

  ScriptedFtpServer server_;
  fs::path dir_;
  plat::Hwnd window_ = plat::kNoWindow;
  std::optional<guitest::HandlingMainWindow> handling_;
};

// One directory and two files, so the file list must count 2.
const std::string kListingA =
    "drwxr-xr-x   2 u g  4096 Jan  1 12:00 sub\r\n"
    "-rw-r--r--   1 u g   100 Jan  1 12:00 one.txt\r\n"
    "-rw-r--r--   1 u g   200 Jan  1 12:00 two.txt\r\n";

TEST_F(DirList, CachedFormListsEachDirectoryOnce) {
  ServeListing("257 \"/a\"", kListingA);
  ServeListing("257 \"/b\"", "-rw-r--r--   1 u g   5 Jan  1 12:00 b.txt\r\n");
  server_.Expect("PWD").Reply("257 \"/a\"");  // third visit: no LIST
  ServeListing("257 \"/a\"", kListingA);      // fresh form lists again
  Connect();
  List(1);
  EXPECT_EQ(Session().remote_current_dir, "/a");
  EXPECT_EQ(Count(ids::kRemoteFileList), 2);
  const std::string file_a = Session().listing_file;
  List(1);
  EXPECT_EQ(Count(ids::kRemoteFileList), 1);
  List(1);
  EXPECT_EQ(Count(ids::kRemoteFileList), 2);
  EXPECT_EQ(Session().listing_file, file_a);
  bool used_cache = false;
  for (auto& l : g_program.log.lines)
    if (l.rfind("[0] using cache ", 0) == 0) used_cache = true;
  EXPECT_TRUE(used_cache);
  List(0);
  EXPECT_EQ(Session().listing_file, file_a);
  EXPECT_EQ(Session().listing_cache.slots.size(), 2u);
  EXPECT_TRUE(server_.WaitDone(5000));
  EXPECT_EQ(server_.failure(), "");
}

TEST_F(DirList, FailedListLeavesOnlyTheParent) {
  server_.Expect("PWD")
      .Reply("257 \"/x\"")
      .Expect("PASV")
      .ReplyPassive()
      .Expect("LIST")
      .Reply("550 no");
  Connect();
  List(1);
  EXPECT_EQ(Count(ids::kRemoteDirList), 1);
  EXPECT_EQ(plat::list_text(plat::item(window_, ids::kRemoteDirList), 0), "..");
  EXPECT_EQ(Count(ids::kRemoteFileList), 0);
  // The class of LIST's refusal (550).
  bool logged = false;
  for (auto& l : g_program.log.lines)
    if (l == "DoDirList returned 5") logged = true;
  EXPECT_TRUE(logged) << ::testing::PrintToString(g_program.log.lines);
}

TEST_F(DirList, CdcCyberSkipsPwdInTheCachedForm) {
  g_program.profile.host_type = host::kCdcCyber;
  server_.Expect("PASV").ReplyPassive().Expect("LIST").Reply("150 listing").DataAccept();
  server_.DataSend(kListingA).DataClose().Reply("226 done");
  server_.Expect("PASV").ReplyPassive().Expect("LIST").Reply("150 listing").DataAccept();
  server_.DataSend(kListingA).DataClose().Reply("226 done");  // nothing is reused
  ServeListing("257 \"/c\"", kListingA);                      // the fresh form asks
  Connect();
  List(1);
  EXPECT_EQ(Session().remote_current_dir, "undecipherable");
  List(1);
  List(0);
  EXPECT_EQ(Session().remote_current_dir, "/c");
  EXPECT_EQ(Session().listing_cache.slots.size(), 3u);
  EXPECT_TRUE(server_.WaitDone(5000));
  EXPECT_EQ(server_.failure(), "");
}

TEST_F(DirList, NotConnectedClearsTheLists) {
  plat::list_add(plat::item(window_, ids::kRemoteDirList), "old");
  List(1);
  EXPECT_EQ(Count(ids::kRemoteDirList), 0);
  EXPECT_EQ(Count(ids::kRemoteFileList), 0);
}

}  // namespace
