// The options hub and the program options through the scripting hook, read back from
// KORVEL.INI.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/program.h"
#include "gui/resources/options_dialog_templates.h"
#include "gui/ui/dialog_fields.h"
#include "gui/ui/main_window.h"
#include "gui/ui/options_dialogs.h"
#include "platform/qt/system.h"
#include "support/ini_fixture.h"
#include "support/program_fixture.h"
#include "support/scripted_ftp_server.h"
#include "support/stand_in_window.h"
#include "support/window_commands.h"

namespace {

using namespace prog_ids;

class ProgramOptionsTest : public IniFixture {
 protected:
  // The answer is taken by value, so it can be completed here and moved into the queue without
  // changing the caller's copy. The result is the dialog's own: 1 after the default press, 0 after
  // kCancel.
  int Run(plat::ScriptedAnswer a) {
    a.expect = "DLG_PROG_OPTIONS";
    plat::script_push(std::move(a));
    return RunProgramOptionsDialog(plat::kNoWindow);
  }
};

TEST_F(ProgramOptionsTest, BlockSizesAreKeptWithinTheirRange) {
  // The range is 80 to 1048576, both ends included: 79 is stored as 80 and 1048577 as 1048576.
  // Empty text, letters and negative numbers end at the lower bound, and blanks around a number
  // are dropped.
  struct Case {
    const char* text;
    const char* stored;
  } cases[] = {
      {"40000", "40000"},
      {"100000", "100000"},
      {"1048576", "1048576"},
      {"1048577", "1048576"},
      {"99999999999", "1048576"},
      {"79", "80"},
      {"0", "80"},
      {"abc", "80"},
      {"", "80"},
      {"-5", "80"},
      {" 8192 ", "8192"},
  };
  for (const auto& c : cases) {
    plat::ScriptedAnswer a;
    // Both fields get the same text, so one pass shows that RBP and SBP follow the same rule.
    a.texts = {{kRecvBlock, c.text}, {kSendBlock, c.text}};
    EXPECT_EQ(Run(a), 1);
    EXPECT_EQ(Read("_config_", "RBP"), c.stored) << c.text;
    EXPECT_EQ(Read("_config_", "SBP"), c.stored) << c.text;
    EXPECT_EQ(std::to_string(g_program.settings.rbp), c.stored) << c.text;
  }
}

TEST_F(ProgramOptionsTest, KeepAliveSecondsAreStoredWithZeroForOff) {
  // Unlike the block sizes, text that is no number gives 0 here, which means off, and the upper
  // limit is 3600.
  struct Case {
    const char* text;
    const char* stored;
  } cases[] = {{"30", "30"}, {"0", "0"}, {"abc", "0"}, {"", "0"}, {"99999", "3600"}};
  for (const auto& c : cases) {
    plat::ScriptedAnswer a;
    a.texts = {{kKeepAlive, c.text}};
    EXPECT_EQ(Run(a), 1);
    EXPECT_EQ(Read("_config_", "KEEPALIVE"), c.stored) << c.text;
    EXPECT_EQ(std::to_string(g_program.settings.keepalive), c.stored) << c.text;
  }
}

TEST_F(ProgramOptionsTest, StoresEverySetting) {
  plat::ScriptedAnswer a;
  // A radio group is stored as the offset of its checked button: kFontFirst + 2 gives FONT=2 and
  // kLanguageFirst + 2 gives LANGUAGE=2. kFontFirst + 1 is cleared explicitly, which leaves button
  // 2 as the scripted choice.
  a.checks = {{kLayout, 1},        {kBonTop, 0},        {kLongDir, 1},
              {kAutoSave, 1},      {kVrfyDel, 0},       {kAutoStart, 0},
              {kVerbose, 1},       {kScale, 1},         {kDoLog, 0},
              {kRateBits, 0},      {kRateBytes, 1},     {kDblClkTransfer, 0},
              {kDblClkView, 0},    {kDblClkNothing, 0},  // none: 2
              {kFontFirst + 1, 0}, {kFontFirst + 2, 1}, {kLanguageFirst + 2, 1}};
  a.texts = {{kViewer, "gedit"}, {kMailAddr, "me@example.org"}, {kLogFile, "/tmp/x.log"}};
  EXPECT_EQ(Run(a), 1);
  const std::pair<const char*, const char*> want[] = {
      {"LAYOUT", "1"},   {"BONTOP", "0"},     {"LONGDIR", "1"},
      {"AUTOSAVE", "1"}, {"VRFYDEL", "0"},    {"AUTOSTART", "0"},
      {"VERBOSE", "1"},  {"VIEWER", "gedit"}, {"MAILADDR", "me@example.org"},
      {"FONT", "2"},     {"SCALE", "1"},      {"DBLCLK", "2"},
      {"dolog", "0"},    {"tranrate", "1"},   {"logfile", "/tmp/x.log"},
      {"LANGUAGE", "2"},
  };
  for (const auto& [key, value] : want) EXPECT_EQ(Read("_config_", key), value) << key;
  // The running program has to take over the new values too, not just the file.
  EXPECT_EQ(g_program.settings.dblclk, 2);
  EXPECT_EQ(g_program.settings.font, 2);
  EXPECT_EQ(g_program.settings.viewer, "gedit");
}

// Another language than the one shown is announced for the next start, in that language.
TEST_F(ProgramOptionsTest, ALanguageChangeIsAnnouncedForTheNextStart) {
  const struct {
    int radio;
    const char* seen;  // "" = no message
  } cases[] = {
      {kLanguageFirst + 2, "MessageBox:KORVEL:The interface language changes at the next start."},
      {kLanguageFirst + 1, ""},
      {kLanguageFirst, ""},  // the locale's language, Chinese here
  };
  // The choice is compared with the language shown, not with the stored one: after the first case
  // the file holds 2, yet choosing 1 in the second brings no message.
  for (const auto& c : cases) {
    // Without this, the message of the first case would still be in the record and fail the cases
    // that expect none.
    plat::script_clear_seen();
    plat::ScriptedAnswer a;
    a.checks = {{c.radio, 1}};
    EXPECT_EQ(Run(a), 1);
    std::vector<std::string> boxes;
    for (const std::string& s : plat::script_seen())
      if (s.rfind("MessageBox:", 0) == 0) boxes.push_back(s);
    if (*c.seen) {
      EXPECT_EQ(boxes, std::vector<std::string>{c.seen}) << c.radio;
    } else {
      EXPECT_TRUE(boxes.empty()) << c.radio;
    }
    // The number is stored whether or not a message appeared.
    EXPECT_EQ(Read("_config_", "LANGUAGE"), std::to_string(c.radio - kLanguageFirst));
  }
}

TEST_F(ProgramOptionsTest, ShowsTheSettingsAndDologFromTheFile) {
  PutIni("[_config_]\ndolog=0\nlogfile=/var/log/k.log\nRBP=65536\n");
  // These three are set in memory and are absent from the file text above, so the buttons checked
  // below must come from g_program.settings.
  g_program.settings.dblclk = 1;
  g_program.settings.font = 4;
  g_program.settings.language = 1;
  std::string logfile, rbp;
  // The start value -1 is neither checked nor unchecked, so a callback that never ran can't pass
  // as dolog 0.
  int dolog = -1, view = -1, custom = -1, chinese = -1;
  plat::ScriptedAnswer a;
  // The controls can be read only while the dialog is open, so their state is copied out here and
  // compared after Run returns.
  a.before_press = [&](plat::Hwnd dlg) {
    logfile = plat::get_item_text(dlg, kLogFile);
    rbp = plat::get_item_text(dlg, kRecvBlock);
    dolog = plat::get_check(plat::item(dlg, kDoLog));
    view = plat::get_check(plat::item(dlg, kDblClkView));
    custom = plat::get_check(plat::item(dlg, kFontCustom));
    chinese = plat::get_check(plat::item(dlg, kLanguageFirst + 1));
  };
  a.press = kCancel;
  EXPECT_EQ(Run(a), 0);
  EXPECT_EQ(logfile, "/var/log/k.log");
  EXPECT_EQ(rbp, "65536");
  EXPECT_EQ(dolog, 0);
  // Value 1 selects the second double-click button, and font 4 below selects the custom one.
  EXPECT_EQ(view, 1);
  EXPECT_EQ(custom, 1);
  EXPECT_EQ(chinese, 1);
}

TEST_F(ProgramOptionsTest, CancelStoresNothing) {
  PutIni("[_config_]\nVERBOSE=0\n");
  // The whole file text is kept, so a key written under any name would show up in the comparison
  // after the cancel.
  const std::string before = IniText();
  plat::ScriptedAnswer a;
  a.checks = {{kVerbose, 1}, {kLayout, 1}};
  a.texts = {{kRecvBlock, "9000"}, {kViewer, "vi"}};
  a.press = kCancel;
  EXPECT_EQ(Run(a), 0);
  EXPECT_EQ(IniText(), before);
  EXPECT_EQ(g_program.settings.verbose, 0);
  EXPECT_EQ(g_program.settings.viewer, "notepad");
}

// ---------------------------------------------------------------------------------------------

class OptionsHubTest : public IniFixture {
 protected:
  void SetUp() override {
    IniFixture::SetUp();
    ResetSession();
  }
  void TearDown() override {
    main_.reset();
    IniFixture::TearDown();
  }
  // The hub opened from the main window, as its command opens it.
  void RunHub(std::function<void(plat::Hwnd)> steps) {
    plat::ScriptedAnswer a;
    a.expect = "DLG_OPTIONS";
    a.before_press = std::move(steps);
    a.press = opt_ids::kLeave;
    plat::script_push(a);
    RunOptionsDialog(main_ ? main_->hwnd() : plat::kNoWindow);
  }
  void MakeMainWindow() {
    plat::WindowSpec desc;
    desc.class_name = "KORVEL";
    desc.title = "KORVEL";
    desc.x = 10;
    desc.y = 10;
    desc.w = 500;
    desc.h = 440;
    main_.emplace(desc);
    plat::show_window(main_->hwnd(), plat::ShowCmd::Normal);
  }
  // Valid only after MakeMainWindow, since main_ is dereferenced without a check.
  plat::Hwnd MainHwnd() const { return main_->hwnd(); }

  std::optional<guitest::StandInMainWindow> main_;  // a window standing in for the main window
};

TEST_F(OptionsHubTest, DirectoryNamesAreSavedOnlyWhileConnected) {
  MakeMainWindow();
  PutIni("[site]\nHOST=h\n");
  g_program.profile.name = "site";
  // Starts as true so that the false expected below proves the callback ran.
  bool enabled = true;
  RunHub([&](plat::Hwnd dlg) {
    enabled = plat::is_enabled(plat::item(dlg, opt_ids::kSaveDirNames));
    // The command is sent although the button is disabled, so the handler itself must refuse to
    // save, not just the button.
    plat::send_command(dlg, opt_ids::kSaveDirNames, plat::kButtonClicked);
  });
  EXPECT_FALSE(enabled);
  EXPECT_EQ(Read("site", "DIR"), "<absent>");
  EXPECT_EQ(Read("site", "LOCDIR"), "<absent>");

  // From a real main window logged on: its connection says so.
  main_.reset();
  ftptest::ScriptedFtpServer server;
  guitest::ScriptLogOn(server);
  const plat::Hwnd main = CreateMainWindow(10, 10, 640, 480);
  ASSERT_NE(main, plat::kNoWindow);
  ASSERT_TRUE(guitest::LogOnToScriptedServer(main, server));
  // RunHub would use main_, which is empty by now, so the answer is built by hand for the real
  // window.
  plat::ScriptedAnswer a;
  a.expect = "DLG_OPTIONS";
  a.before_press = [&](plat::Hwnd dlg) {
    enabled = plat::is_enabled(plat::item(dlg, opt_ids::kSaveDirNames));
    plat::send_command(dlg, opt_ids::kSaveDirNames, plat::kButtonClicked);
  };
  a.press = opt_ids::kLeave;
  plat::script_push(a);
  RunOptionsDialog(main);
  EXPECT_TRUE(enabled);
  plat::destroy_window(main);
  // LOCDIR keeps at most 143 characters of the path; a shorter path is compared whole.
  EXPECT_EQ(Read("site", "LOCDIR"), plat::current_dir().substr(0, 143));
  EXPECT_NE(Read("site", "DIR"), "<absent>");
}

TEST_F(OptionsHubTest, WindowPlacementIsLocOrMaximize) {
  MakeMainWindow();
  // A leftover MAXIMIZE has to disappear when a window of normal size is saved.
  PutIni("[_config_]\nMAXIMIZE=1\n");
  RunHub([](plat::Hwnd dlg) {
    plat::send_command(dlg, opt_ids::kSavePlacement, plat::kButtonClicked);
  });
  EXPECT_EQ(Read("_config_", "MAXIMIZE"), "<absent>");
  const plat::Rect r = plat::window_rect(MainHwnd());
  const std::string loc = Read("_config_", "LOC");
  // LOC ends in two more numbers, the split positions, which are cut off here. In
  // "10,10,500,440,264,166" the inner rfind finds the last comma, the outer one the comma before
  // 264, and "10,10,500,440" remains.
  EXPECT_EQ(loc.substr(0, loc.rfind(',', loc.rfind(',') - 1)),
            std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
                std::to_string(r.h));

  plat::show_window(MainHwnd(), plat::ShowCmd::Maximized);
  // Saving a maximized window must leave LOC alone, so the position for the normal state survives.
  PutIni("[_config_]\nLOC=1,2,3,4,5,6\n");
  RunHub([](plat::Hwnd dlg) {
    plat::send_command(dlg, opt_ids::kSavePlacement, plat::kButtonClicked);
  });
  EXPECT_EQ(Read("_config_", "MAXIMIZE"), "1");
  EXPECT_EQ(Read("_config_", "LOC"), "1,2,3,4,5,6");
}

}  // namespace

namespace {

TEST_F(ProgramOptionsTest, LabelMnemonicMovesTheFocusToItsField) {
  int landed = -1;
  plat::ScriptedAnswer a;
  a.before_press = [&](plat::Hwnd dlg) {
    plat::set_foreground(dlg);  // focus lives in the active window
    plat::pump_events();
    // The key is pressed from another field, so the focus has to move for the test to pass.
    plat::set_focus(plat::item(dlg, kViewer));
    plat::simulate_key(plat::item(dlg, kViewer), 'E', plat::kModAlt);
    landed = plat::control_id(plat::focus());
  };
  a.press = kCancel;
  Run(a);
  EXPECT_EQ(landed, kMailAddr);
}

// The frames' letters lead into them, at the checked radio button; "&D" is also the debug box's
// letter, so pressing it twice visits both.
TEST_F(ProgramOptionsTest, GroupMnemonicsEnterTheirFrames) {
  std::vector<int> landed;
  plat::ScriptedAnswer a;
  a.before_press = [&](plat::Hwnd dlg) {
    plat::set_foreground(dlg);
    plat::pump_events();
    // The arguments are the first id, the number of buttons and the offset to check, so this
    // checks kFontFirst + 2 and the next line kDblClkView.
    CheckRadio(dlg, kFontFirst, 5, 2);
    CheckRadio(dlg, kDblClkTransfer, 3, 1);
    for (int key : {'F', 'D', 'D'}) {
      plat::set_focus(plat::item(dlg, kViewer));
      plat::simulate_key(plat::item(dlg, kViewer), key, plat::kModAlt);
      landed.push_back(plat::control_id(plat::focus()));
    }
  };
  a.press = kCancel;
  Run(a);
  ASSERT_EQ(landed.size(), 3u);
  EXPECT_EQ(landed[0], kFontFirst + 2);
  std::vector<int> d_keys{landed[1], landed[2]};
  // Which of the two "&D" targets comes first is left open, so both are sorted by id before the
  // comparison.
  std::sort(d_keys.begin(), d_keys.end());
  EXPECT_EQ(d_keys, (std::vector<int>{kDblClkView, kVerbose}));
}

}  // namespace
