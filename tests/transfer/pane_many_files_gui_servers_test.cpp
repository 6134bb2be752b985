// A selection of more than 1,024 files, through the real main window against vsftpd: every
// selected file is received and sent, numbered of the whole count, none dropped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/dialogs/progress.h"
#include "gui/panes/pane_lists.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/real_ftp_servers.h"
#include "support/server_window_fixture.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Must stay above 1,024 for the test to mean anything. The log checks in the test spell the number
// out as "(1100 of 1100)", so a change here has to be made there too.
constexpr int kFiles = 1100;

// The offset keeps every number at five digits: 0 gives f10000.txt and 1099 gives f11099.txt, so
// sorting by name is also sorting by number.
std::string Name(int i) { return "f" + std::to_string(10000 + i) + ".txt"; }

// Folders the server writes into belong to whoever owns its user's root.
void GiveToServerUser(const fs::path& p, const fs::path& root) {
  struct stat st {};
  // Owner and group are copied from the root itself, so no user name has to be known here.
  if (::stat(root.c_str(), &st) == 0 && ::chown(p.c_str(), st.st_uid, st.st_gid) != 0) {
  }
}

int CountFiles(const fs::path& dir) {
  int n = 0;
  // Each file was written with its own name as content, so one that arrived cut short or with
  // another file's bytes is not counted.
  for (int i = 0; i < kFiles; ++i)
    if (testfiles::ReadBytes(dir / Name(i)) == Name(i)) ++n;
  return n;
}

class PaneManyFiles : public ftptest::ServerWindowTest {
 protected:
  void SetUp() override {
    ServerWindowTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // tested again before the server's root is used.
    if (IsSkipped() || HasFatalFailure()) return;
    remote_ = fs::path(server_.local_root()) / "many";
    fs::create_directories(remote_);
    GiveToServerUser(remote_, server_.local_root());
    local_ = testdirs::NewDir("pane-many");
    fs::create_directories(local_ / "config");
    setenv("XDG_CONFIG_HOME", (local_ / "config").c_str(), 1);
    old_dir_ = fs::current_path();
    ResetProgramState(local_);
    g_program.settings.hash = 1;
    g_program.profile.password = ftptest::kLocalPassword;
  }
  void TearDown() override {
    plat::script_clear();
    if (HasFailure())
      for (const std::string& line : g_program.log.lines)
        if (!line.empty()) std::fprintf(stderr, "log: %s\n", line.c_str());
    ServerWindowTest::TearDown();
    // Still empty when SetUp returned early, and then there is no folder to go back to.
    if (!old_dir_.empty()) fs::current_path(old_dir_);
  }
  // Connects with the pane folders given, selects every file of `list_id` and presses `button`.
  void Move(const fs::path& local_dir, const fs::path& remote_dir, int list_id, int button) {
    g_program.profile.local_dir = local_dir.string();
    g_program.profile.remote_dir = remote_dir.string();
    SaveProfile(g_program.store, g_program.profile);
    // The first call opens the window; a later one reuses it and logs on again with the folders
    // just saved.
    if (!plat::is_window(main_)) {
      ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
    }
    ASSERT_NO_FATAL_FAILURE(LogOn(g_program.profile.password));
    const plat::Hwnd list = plat::item(main_, list_id);
    plat::list_set_sel(list, -1, true);
    plat::send_command(main_, list_id, plat::kListSelChange);
    // An exact count, so the listed folder may hold nothing but the test's files.
    ASSERT_EQ(plat::list_selection(list).size(), static_cast<std::size_t>(kFiles));
    EXPECT_TRUE(ClickAndWait(button));
    // Leaves the window logged off, so that the next Move can log on.
    EXPECT_TRUE(ClickAndWait(ids::kConnect));  // disconnect
  }
  bool LogHas(const std::string& text) const {
    for (const std::string& line : g_program.log.lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  fs::path local_, old_dir_;
};

TEST_F(PaneManyFiles, EverySelectedFileIsReceivedAndSent) {
  for (int i = 0; i < kFiles; ++i) testfiles::WriteBytes(remote_ / Name(i), Name(i));
  const fs::path got = local_ / "got";
  fs::create_directories(got);
  Move(got, remote_, ids::kRemoteFileList, ids::kRecvFiles);
  EXPECT_EQ(CountFiles(got), kFiles);
  EXPECT_TRUE(LogHas("(1100 of 1100)"));

  const fs::path back = fs::path(server_.local_root()) / "back";
  fs::create_directories(back);
  GiveToServerUser(back, server_.local_root());
  // Sends the files just received, so their content is checked after both directions.
  Move(got, back, ids::kLocalFileList, ids::kSendFiles);
  EXPECT_EQ(CountFiles(back), kFiles);
  EXPECT_TRUE(LogHas("(1100 of 1100)"));
  EXPECT_EQ(Window().progress.dialog, plat::kNoWindow);
  EXPECT_EQ(Window().progress.spare, plat::kNoWindow);  // the run's dialog went with the run
}

}  // namespace
