// KORVEL as a user sees it in live states, against a real vsftpd on 127.0.0.1 with a realistic
// tree (long names, Chinese names in UTF-8 and Big5, a Latin-1 name, a file of a few MB): the
// session dialog with a saved profile, the connected main window in both arrangements and list
// forms at two sizes, the progress dialog in the middle of a transfer, the log window, the text
// viewer and the delete confirmation. The states are asserted; with KORVEL_SHOT_DIR set, each
// is also written there as a PNG to look at (KORVEL_SHOT_DIR=DIR ctest -R LiveLook).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/gui_host.h"
#include "gui/dialogs/progress.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/program_start.h"
#include "gui/resources/dlg_abort.h"
#include "gui/ui/connect.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "platform/net/ini.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"
#include "support/program_fixture.h"
#include "support/real_ftp_servers.h"
#include "support/server_window_fixture.h"
#include "support/test_dirs.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

constexpr int kHostField = 106, kUserField = 108, kPasswordField = 109;  // DLG_HOST
constexpr int kInputPrompt = 3010;                                       // DLG_INPUT
constexpr int kShotTimer = 77;
constexpr int kShotTimerMs = 40;

// Names as the server sends them: raw bytes.
const std::string kLongName = "a-rather-long-file-name-for-the-release-notes-of-december-2026.txt";
const std::string kChineseName = "中文檔案名稱測試.txt";  // UTF-8
const std::string kChineseDir = "文件資料夾";             // UTF-8
const std::string kBig5Name = "\xa4\xa4\xa4\xe5.txt";     // "中文.txt" in Big5
const std::string kBig5Dir = "\xb8\xea\xae\xc6";          // "資料" in Big5
const std::string kLatin1Name = "caf\xe9 menu.txt";       // "café menu.txt" in Latin-1
const std::string kIsoName = "debian-12-netinst-光碟映像檔.iso";
constexpr std::uintmax_t kTarballSize = 3 * 1024 * 1024 + 512 * 1024;
constexpr std::uintmax_t kBigSize = 1024ull * 1024 * 1024;  // sparse: cheap; cancelled early

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}
void GiveToServerUser(const fs::path& p) { ftptest::GiveToTestUser(p.string()); }

class LiveLook : public ftptest::ServerWindowTest {
 protected:
  void SetUp() override {
    ServerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (const char* d = std::getenv("KORVEL_SHOT_DIR"); d && *d) {
      shot_dir_ = d;
      fs::create_directories(shot_dir_);
    }
    local_ = testdirs::NewDir("look");
    fs::remove_all(local_);
    fs::create_directories(local_ / "work" / "projects");
    fs::create_directories(local_ / "work" / "photos 2026");
    fs::create_directories(local_ / "config");
    setenv("XDG_CONFIG_HOME", (local_ / "config").c_str(), 1);
    old_dir_ = fs::current_path();
    WriteFile(local_ / "work" / "notes.txt", "local notes\n");
    WriteFile(local_ / "work" / "budget-2026-final-version-really-final.xls",
              std::string(48000, 'x'));
    WriteFile(local_ / "work" / "會議記錄.txt", "meeting\n");

    MakeRemoteTree();

    ResetProgramState(local_);
    ResetProgramLaunchers();
    g_program.profile.password = ftptest::kLocalPassword;
    g_program.profile.password_stored = 1;
    g_program.profile.remote_dir = remote_.string();
    g_program.profile.local_dir = (local_ / "work").string();
    SaveProfile(g_program.store, g_program.profile);
    plat::script_clear_seen();
  }
  void TearDown() override {
    plat::script_clear();
    ResetProgramLaunchers();
    if (HasFailure())
      for (const std::string& line : g_program.log.lines)
        if (!line.empty()) std::fprintf(stderr, "log: %s\n", line.c_str());
    CloseLogWindow(main_);
    if (plat::is_window(ticker_)) plat::destroy_window(ticker_);
    ServerWindowTest::TearDown();
    if (!old_dir_.empty()) fs::current_path(old_dir_);
    fs::remove_all(local_);
  }

  void MakeRemoteTree() {
    for (const char* d : {"pub", "incoming", "very long directory name for the 2026 archive"})
      fs::create_directories(remote_ / d);
    fs::create_directories(remote_ / kChineseDir);
    fs::create_directories(remote_ / kBig5Dir);
    WriteFile(remote_ / kBig5Dir / kBig5Name, "big5 inside big5\n");
    WriteFile(remote_ / "README.txt",
              "Welcome to the KORVEL test server.\r\n\r\nThis tree holds:\r\n"
              "  pub/       public files\r\n  incoming/  uploads\r\n\r\n"
              "Line with Chinese text: 歡迎使用 KORVEL。\r\n");
    WriteFile(remote_ / kLongName, "notes\n");
    WriteFile(remote_ / kChineseName, "中文內容\n");
    WriteFile(remote_ / kBig5Name, "big5\n");
    WriteFile(remote_ / kLatin1Name, "latin-1\n");
    WriteFile(remote_ / "index.html", "<html></html>\n");
    {
      std::ofstream tar(remote_ / "linux-6.1.tar.gz", std::ios::binary);
      const std::string block(64 * 1024, '\x1f');
      for (std::uintmax_t n = 0; n < kTarballSize; n += block.size()) tar << block;
    }
    { std::ofstream(remote_ / kIsoName, std::ios::binary); }
    fs::resize_file(remote_ / kIsoName, kBigSize);
    for (const auto& e : fs::recursive_directory_iterator(remote_)) GiveToServerUser(e.path());
  }

  std::string Shot(const std::string& name) const {
    return shot_dir_.empty() ? std::string() : shot_dir_ + "/" + name + ".png";
  }
  void Grab(plat::Hwnd h, const std::string& name) {
    if (shot_dir_.empty()) return;
    EXPECT_TRUE(plat::grab_to_png(h, Shot(name))) << name;
  }
  plat::Hwnd Item(int id) const { return plat::item(main_, id); }
  void Click(int id) { EXPECT_TRUE(ClickAndWait(id)) << id; }
  bool Lists(int list_id, const std::string& name) const {
    const plat::Hwnd list = Item(list_id);
    for (int i = 0; i < plat::list_count(list); ++i) {
      std::string entry;
      GetListEntryName(list, entry, i);
      if (entry == name) return true;
    }
    return false;
  }
  void Select(int list_id, const std::string& name) {
    const plat::Hwnd list = Item(list_id);
    plat::list_set_sel(list, -1, false);
    for (int i = 0; i < plat::list_count(list); ++i) {
      std::string entry;
      GetListEntryName(list, entry, i);
      if (entry != name) continue;
      plat::list_set_cur_sel(list, i);
      plat::list_set_sel(list, i, true);
      EXPECT_TRUE(RunCommand(list_id, plat::kListSelChange));
      return;
    }
    ADD_FAILURE() << name << " not in list " << list_id;
  }
  // The newest log lines are the ones in the status lines.
  void ExpectStatusShowsLog() {
    const auto& log = g_program.log;
    const int newest = log.full ? kLogLines - 1 : log.next - 1;
    ASSERT_GE(newest, 1);
    EXPECT_FALSE(log.lines[newest].empty());
    EXPECT_EQ(plat::get_text(Window().log_controls.lower_status),
              plat::display_text(log.lines[newest]));
    EXPECT_EQ(plat::get_text(Window().log_controls.upper_status),
              plat::display_text(log.lines[newest - 1]));
  }
  void OpenMain(int w, int h) {
    if (plat::is_window(main_)) plat::destroy_window(main_);
    main_ = CreateMainWindow(10, 10, w, h);
    ASSERT_NE(main_, plat::kNoWindow);
    plat::show_window(main_, plat::ShowCmd::Normal);
    plat::pump_events();
  }
  void Connect(const std::string& shot = {}) {
    plat::ScriptedAnswer a;
    a.expect = "DLG_HOST";
    a.before_press = [this](plat::Hwnd dlg) {
      // The saved profile fills the dialog.
      EXPECT_EQ(plat::get_item_text(dlg, kHostField), "127.0.0.1");
      EXPECT_EQ(plat::get_item_text(dlg, kUserField), ftptest::kLocalUser);
      EXPECT_FALSE(plat::get_item_text(dlg, kPasswordField).empty());
      EXPECT_TRUE(plat::is_enabled(plat::item(dlg, plat::kIdOk)));
    };
    a.grab_png = shot.empty() ? std::string() : Shot(shot);
    plat::script_push(a);
    Click(ids::kConnect);
    ASSERT_EQ(Session().conn.connected, 1);
    plat::pump_events();
  }
  void Disconnect() {
    if (Session().conn.connected) Click(ids::kConnect);
    ASSERT_EQ(Session().conn.connected, 0);
  }

  fs::path local_, old_dir_;
  std::string shot_dir_;
  plat::Hwnd ticker_ = plat::kNoWindow;
};

TEST_F(LiveLook, SessionDialogAndMainWindow) {
  OpenMain(800, 600);
  Connect("live-DLG_HOST");
  struct Look {
    int layout, longdir, w, h;
  };
  for (const Look& look : {Look{0, 0, 800, 600}, Look{0, 1, 800, 600}, Look{1, 0, 800, 600},
                           Look{1, 1, 800, 600}, Look{0, 0, 1280, 800}, Look{0, 1, 1280, 800},
                           Look{1, 0, 1280, 800}, Look{1, 1, 1280, 800}}) {
    SCOPED_TRACE(testing::Message() << "LAYOUT " << look.layout << " LONGDIR " << look.longdir
                                    << " " << look.w << "x" << look.h);
    Disconnect();
    g_program.settings.layout = static_cast<std::int16_t>(look.layout);
    g_program.settings.longdir = static_cast<std::int16_t>(look.longdir);
    OpenMain(look.w, look.h);
    Connect();
    for (const std::string& name : {std::string("README.txt"), kLongName, kChineseName, kBig5Name,
                                    kLatin1Name, std::string("linux-6.1.tar.gz")})
      EXPECT_TRUE(Lists(ids::kRemoteFileList, name)) << name;
    EXPECT_TRUE(Lists(ids::kRemoteDirList, kChineseDir));
    EXPECT_TRUE(Lists(ids::kRemoteDirList, "pub"));
    EXPECT_TRUE(Lists(ids::kLocalFileList, "notes.txt"));
    EXPECT_TRUE(Lists(ids::kLocalDirList, "projects"));
    // Connected, nothing selected: the session buttons are on, the per-file ones wait.
    EXPECT_EQ(plat::get_item_text(main_, ids::kConnect), kCloseText);
    EXPECT_EQ(plat::get_text(main_), "KORVEL 127.0.0.1");
    EXPECT_TRUE(plat::is_enabled(Item(ids::kRemoteMkDir)));
    EXPECT_TRUE(plat::is_enabled(Item(ids::kRemoteRefresh)));
    EXPECT_TRUE(plat::is_enabled(Item(ids::kRemoteDirInfo)));
    ExpectStatusShowsLog();
    Select(ids::kRemoteFileList, kChineseName);
    EXPECT_TRUE(plat::is_enabled(Item(ids::kRecvFiles)));
    EXPECT_TRUE(plat::is_enabled(Item(ids::kRemoteView)));
    EXPECT_TRUE(plat::is_enabled(Item(ids::kRemoteDelete)));
    plat::pump_events();
    Grab(main_, "live-main-" + std::to_string(look.layout) + "-long" +
                    std::to_string(look.longdir) + "-" + std::to_string(look.w) + "x" +
                    std::to_string(look.h));
  }
  // Not connected any more: the remote side is empty and its buttons are off.
  Disconnect();
  EXPECT_EQ(plat::get_text(main_), "KORVEL");
  EXPECT_EQ(plat::list_count(Item(ids::kRemoteFileList)), 0);
  EXPECT_FALSE(plat::is_enabled(Item(ids::kRecvFiles)));
  EXPECT_FALSE(plat::is_enabled(Item(ids::kRemoteMkDir)));
  ExpectStatusShowsLog();
  Grab(main_, "live-main-disconnected");
}

// The progress dialog in the middle of a multi-MB receive, grabbed from a timer while the loop
// runs; the grab then cancels the transfer.
TEST_F(LiveLook, ProgressLogViewerAndConfirmation) {
  OpenMain(800, 600);
  Connect();
  plat::ini_write_string(g_program.settings.ini_path, "_config_", "RBP", "4096");
  g_program.settings.hash = 1;
  g_program.shown_mode = 'I';
  std::string progress_text;
  bool grabbed = false, cancel_enabled = false;
  plat::WindowSpec desc;
  desc.class_name = "LiveLookTicker";
  desc.proc = [&](plat::Hwnd, const plat::Message& m) {
    if (m.type != plat::Msg::Timer || grabbed) return false;
    if (Window().progress.dialog == plat::kNoWindow || !plat::is_window(Window().progress.dialog))
      return true;
    progress_text = plat::get_item_text(Window().progress.dialog, dlg_abort::kCounter);
    if (progress_text.empty() || Window().progress.percentage == 0) return true;
    grabbed = true;
    cancel_enabled = plat::is_enabled(plat::item(Window().progress.dialog, dlg_abort::kCancel));
    Grab(Window().progress.dialog, "live-DLG_ABORT");
    plat::post_command(main_, ids::kCancel);
    return true;
  };
  ticker_ = plat::create_window(desc);
  ASSERT_NE(ticker_, plat::kNoWindow);
  plat::set_timer(ticker_, kShotTimer, kShotTimerMs);
  Select(ids::kRemoteFileList, kIsoName);
  Click(ids::kRecvFiles);
  plat::kill_timer(ticker_, kShotTimer);
  EXPECT_TRUE(grabbed) << "the transfer ended before the progress showed";
  EXPECT_TRUE(cancel_enabled);
  // "bytes : rate unit[ : elapsed[ : left]]"
  EXPECT_NE(progress_text.find(" : "), std::string::npos) << progress_text;
  EXPECT_EQ(Session().conn.busy, 0);
  std::error_code ec;
  // The cancelled receive leaves its data beside the name it would have had.
  const fs::path part = local_ / "work" / (std::string(kIsoName) + ".part");
  EXPECT_FALSE(fs::exists(local_ / "work" / kIsoName));
  EXPECT_LT(fs::file_size(part, ec), kBigSize);
  fs::remove(part, ec);
  ExpectStatusShowsLog();
  Grab(main_, "live-main-after-cancel");

  // Without HASH the main window's counter beside the remote path counts the bytes.
  g_program.settings.hash = 0;
  std::string counter;
  grabbed = false;
  plat::Hwnd old_ticker = ticker_;
  desc.proc = [&](plat::Hwnd, const plat::Message& m) {
    if (m.type != plat::Msg::Timer || grabbed) return false;
    counter = plat::get_text(Window().Control(rows::kProgressRight));
    if (counter.empty()) return true;
    grabbed = true;
    Grab(main_, "live-main-counter");
    plat::post_command(main_, ids::kCancel);
    return true;
  };
  ticker_ = plat::create_window(desc);
  plat::destroy_window(old_ticker);
  plat::set_timer(ticker_, kShotTimer, kShotTimerMs);
  Select(ids::kRemoteFileList, kIsoName);
  Click(ids::kRecvFiles);
  plat::kill_timer(ticker_, kShotTimer);
  EXPECT_TRUE(grabbed) << "the transfer ended before the counter showed";
  EXPECT_GT(std::strtoull(counter.c_str(), nullptr, 10), 0u) << counter;
  fs::remove(local_ / "work" / kIsoName, ec);
  g_program.settings.hash = 1;

  // A whole receive.
  Select(ids::kRemoteFileList, "linux-6.1.tar.gz");
  Click(ids::kRecvFiles);
  EXPECT_EQ(fs::file_size(local_ / "work" / "linux-6.1.tar.gz", ec), kTarballSize);

  // View a remote text file in the built-in viewer.
  Select(ids::kRemoteFileList, "README.txt");
  Click(ids::kRemoteView);
  // The viewer shows a temporary copy but is titled with the remote name.
  EXPECT_EQ(plat::text_viewer_title(), "README.txt");
  if (!shot_dir_.empty()) {
    EXPECT_TRUE(plat::grab_text_viewer_to_png(Shot("live-viewer")));
  }

  // Delete asks first, naming the file as the list shows it; "No" keeps the file.
  Select(ids::kRemoteFileList, kBig5Name);
  plat::ScriptedAnswer no;
  no.expect = "MessageBox";
  no.press = plat::kIdNo;
  no.grab_png = Shot("live-ConfirmDelete");
  plat::script_push(no);
  Click(ids::kRemoteDelete);
  EXPECT_EQ(plat::script_pending(), 0u);
  EXPECT_TRUE(fs::exists(remote_ / kBig5Name));
  ASSERT_FALSE(plat::script_seen().empty());
  EXPECT_EQ(plat::script_seen().back(),
            "MessageBox:Verify Deletion:Are you sure you want to delete \"" + kBig5Name + "\"?");

  // Rename asks for the new name, the prompt naming the old one whole; Cancel keeps it.
  Select(ids::kRemoteFileList, kLongName);
  plat::ScriptedAnswer cancel;
  cancel.expect = "DLG_INPUT";
  cancel.press = plat::kIdCancel;
  cancel.grab_png = Shot("live-DLG_INPUT-rename");
  std::string prompt;
  cancel.before_press = [&prompt](plat::Hwnd dlg) {
    prompt = plat::get_item_text(dlg, kInputPrompt);
  };
  plat::script_push(cancel);
  Click(ids::kRemoteRename);
  EXPECT_EQ(plat::script_pending(), 0u);
  EXPECT_EQ(prompt, "Enter new name for \"" + kLongName + "\":");
  EXPECT_TRUE(fs::exists(remote_ / kLongName));

  // Into a directory with a Big5 name: the path label and the status lines decode it too.
  Select(ids::kRemoteDirList, kBig5Dir);
  EXPECT_TRUE(RunCommand(ids::kRemoteDirList, plat::kListDoubleClick));
  EXPECT_EQ(Session().remote_current_dir, (remote_ / kBig5Dir).string());
  EXPECT_TRUE(Lists(ids::kRemoteFileList, kBig5Name));
  EXPECT_EQ(plat::get_text(Window().Control(rows::kRemotePath)),
            plat::display_text((remote_ / kBig5Dir).string()));
  EXPECT_NE(plat::get_text(Window().Control(rows::kRemotePath)).find("資料"), std::string::npos);
  ExpectStatusShowsLog();
  Grab(main_, "live-main-big5-dir");

  // The log window with the session's lines, the Big5 ones decoded line by line.
  Click(ids::kLogWindow);
  ASSERT_NE(LogWindow(main_), plat::kNoWindow);
  plat::pump_events();
  const std::string shown = plat::get_text(Window().log_controls.log_window_text);
  EXPECT_NE(shown.find("/資料"), std::string::npos);
  EXPECT_NE(shown.find("Received 3670016 bytes"), std::string::npos);
  Grab(LogWindow(main_), "live-KORVELDBWNDC");
  CloseLogWindow(main_);
  Disconnect();
}

}  // namespace
