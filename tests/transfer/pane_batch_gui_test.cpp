// The pane transfers run on the main window's connection: the window takes its events while a
// batch runs (no event handled inside another, other commands ignored), the progress dialog
// gets its figures as posted events and its Cancel stops the receive through the connection,
// and a question of the batch answered after a cancel starts nothing. Against the scripted
// server, through the real main window.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/connection/remote_file_system.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/dialogs/progress.h"
#include "gui/resources/input_dialog_templates.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/test_dirs.h"
#include "support/test_files.h"
#include "support/window_commands.h"

namespace fs = std::filesystem;

namespace {

bool LogHas(const std::string& needle) {
  for (const std::string& line : g_program.log.lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

// The answer to one input dialog: `text` typed, then OK; `before` runs first, the dialog open.
void AnswerInput(const std::string& text, std::function<void(plat::Hwnd)> before = {}) {
  plat::ScriptedAnswer a;
  a.expect = "DLG_INPUT";
  a.texts = {{input_ids::kEntry, text}};
  a.before_press = std::move(before);
  plat::script_push(a);
}

class PaneBatchTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir_ = testdirs::NewDir("pane-batch");
    fs::create_directories(dir_);
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.settings.autosave = 0;
    g_program.settings.bell = 0;
    g_program.settings.prompt = 0;
    g_program.profile = SessionProfile{};
    g_program.profile.name = "batch";
    g_program.profile.timeout = 20;  // far longer than the test may take: only Cancel ends it
    g_program.profile.passive = 1;
    g_program.profile.local_dir = dir_.string();
    g_program.shown_mode = 'I';
    plat::script_clear();
    plat::script_clear_seen();
    main_ = CreateMainWindow(10, 10, 640, 480);
    ASSERT_NE(main_, plat::kNoWindow);
    guitest::StateOf(main_).local_folder = dir_.string();
  }
  void TearDown() override {
    if (timer_ != plat::kNoWindow) plat::destroy_window(timer_);
    plat::script_clear();
    EXPECT_TRUE(guitest::WaitForConnection(main_));
    if (plat::is_window(main_)) plat::destroy_window(main_);
    plat::pump_events();
    if (HasFailure())
      for (const std::string& line : g_program.log.lines)
        if (!line.empty()) std::fprintf(stderr, "log: %s\n", line.c_str());
    fs::remove_all(dir_);
    ProgramTest::TearDown();
  }
  // A timer of 20 ms that runs `tick` until it returns true.
  void EveryTick(std::function<bool()> tick) {
    static std::function<bool()> s_tick;
    s_tick = std::move(tick);
    plat::WindowSpec desc;
    desc.proc = [](plat::Hwnd h, const plat::Message& m) {
      if (m.type != plat::Msg::Timer) return false;
      if (s_tick && s_tick()) plat::kill_timer(h, 1);
      return true;
    };
    timer_ = plat::create_window(desc);
    plat::set_timer(timer_, 1, 20);
  }
  ProgressState& Progress() { return guitest::StateOf(main_).progress; }

  fs::path dir_;
  plat::Hwnd main_ = plat::kNoWindow;
  plat::Hwnd timer_ = plat::kNoWindow;
};

// A receive whose data stalls: the arrow returns at once, the window keeps taking events (a
// second arrow is ignored, nothing runs inside another event), the progress dialog shows the
// size the server announced, and its Cancel ends the receive: what came is kept as NAME.part.
TEST_F(PaneBatchTest, TheProgressDialogsCancelEndsAReceiveOnTheConnection) {
  g_program.settings.hash = 1;
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  server.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
  server.Expect("RETR f").Reply("150 go (100000 bytes)").DataAccept().DataSend("partial");
  server.DataStall().ExpectAbort().Reply("426 aborted").Reply("226 ABOR ok");
  // What the server still owed is taken up before the next command, which gets its own reply.
  server.Expect("NOOP").Reply("200 ok").Expect("PWD").Reply("257 \"/\"");
  ASSERT_TRUE(guitest::LogOnToScriptedServer(main_, server));

  bool pressed = false, busy_while = false;
  std::int64_t expected_shown = 0;
  std::size_t dialogs_before = 0, dialogs_after = 0;
  EveryTick([&] {
    if (Progress().dialog == plat::kNoWindow || Progress().expected_size <= 0) return false;
    busy_while = WindowBusy(&guitest::StateOf(main_));
    expected_shown = Progress().expected_size;
    // Another arrow while the batch runs: ignored (it would ask for a name first).
    dialogs_before = plat::script_seen().size();
    plat::send_command(main_, ids::kRecvFiles, plat::kButtonClicked);
    dialogs_after = plat::script_seen().size();
    plat::Message cancel;
    cancel.type = plat::Msg::Command;
    cancel.id = plat::kIdCancel;
    AbortDlgProc(Progress().dialog, cancel);
    pressed = true;
    return true;
  });
  AnswerInput("f");  // the remote name (nothing selected)
  plat::reset_deepest_event_loop();
  plat::send_command(main_, ids::kRecvFiles, plat::kButtonClicked);
  // Back at once: the receive runs on the connection.
  EXPECT_FALSE(pressed);
  EXPECT_TRUE(guitest::WaitForConnection(main_, 5000));
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(busy_while);
  EXPECT_EQ(expected_shown, 100000);
  EXPECT_EQ(dialogs_after, dialogs_before) << "a command ran while the batch was busy";
  EXPECT_EQ(plat::deepest_event_loop(), 1) << "an event was handled inside another";
  EXPECT_TRUE(LogHas("Received 7 bytes in"));
  EXPECT_TRUE(LogHas("transfer failed"));
  EXPECT_TRUE(LogHas("receiving f cancelled"));
  EXPECT_FALSE(fs::exists(dir_ / "f"));
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "f.part"), "partial");
  EXPECT_EQ(Progress().dialog, plat::kNoWindow);
  EXPECT_EQ(guitest::WindowSession(main_).conn.data_skt, kNoSocket);
  EXPECT_EQ(guitest::WindowSession(main_).conn.busy, 0);
  EXPECT_EQ(guitest::WindowSession(main_).conn.connected, 1);
  std::string pwd;
  ConnectionOf(main_)->Run(
      [&pwd](RemoteFileSystem& fs) {
        ResultOf<std::string> dir = fs.CurrentDir();
        pwd = dir.value;
        return dir.result;
      },
      {});
  EXPECT_TRUE(guitest::WaitForConnection(main_, 5000));
  EXPECT_EQ(pwd, "/");
  EXPECT_TRUE(server.WaitDone(5000)) << server.failure();
}

// A question of the batch (the local name, PROMPT on) still open when Cancel comes: the answer
// typed after it is dropped and nothing is received; the next arrow works as ever.
TEST_F(PaneBatchTest, ANameTypedAfterACancelStartsNothing) {
  g_program.settings.prompt = 1;
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  // Only the second arrow's receive reaches the server.
  server.Expect("TYPE I").Reply("200 ok").Expect("PASV").ReplyPassive();
  server.Expect("RETR g").Reply("150 go").DataAccept().DataSend("g!").DataClose();
  server.Reply("226 done");
  ASSERT_TRUE(guitest::LogOnToScriptedServer(main_, server));

  bool busy_at_question = false;
  AnswerInput("f");  // the remote name, asked here before the batch is posted
  AnswerInput("typed-late", [&](plat::Hwnd) {
    busy_at_question = WindowBusy(&guitest::StateOf(main_));
    plat::send_command(main_, ids::kCancel, plat::kButtonClicked);
  });
  EXPECT_TRUE(guitest::RunCommand(main_, ids::kRecvFiles, plat::kButtonClicked, 5000));
  EXPECT_EQ(plat::script_pending(), 0u);
  EXPECT_TRUE(busy_at_question);
  EXPECT_FALSE(fs::exists(dir_ / "typed-late"));
  EXPECT_FALSE(fs::exists(dir_ / "f"));
  EXPECT_FALSE(LogHas("receiving f as"));
  EXPECT_EQ(server.failure(), "");

  AnswerInput("g");
  AnswerInput("g");
  EXPECT_TRUE(guitest::RunCommand(main_, ids::kRecvFiles, plat::kButtonClicked, 5000));
  EXPECT_TRUE(server.WaitDone(5000)) << server.failure();
  EXPECT_EQ(testfiles::ReadBytes(dir_ / "g"), "g!");
  EXPECT_TRUE(LogHas("receiving g as g (1 of 1)"));
}

}  // namespace
