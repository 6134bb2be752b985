// DLG_EXTENSIONS and DLG_SES_OPTIONS through the scripting hook; KORVEL.EXT and KORVEL.INI are
// read back after the buttons were pressed.
#include <gtest/gtest.h>

#include "engine/ftp/control_connection.h"
#include "engine/program.h"
#include "engine/transfer/extension_list.h"
#include "gui/app/config_loader.h"
#include "gui/dialogs/session_options.h"
#include "gui/resources/session_options_templates.h"
#include "support/ini_fixture.h"
#include "support/program_fixture.h"

namespace {

// These tests run the two dialogs without a user. Each queues a scripted answer with the dialog's
// name, the controls to set, the work to do while the dialog is open and the button that ends it,
// then calls the function that runs the dialog. The answer must be pushed first, because that
// function returns only when the dialog has ended. Results are then checked in what the callback
// collected, in g_program and in the files on disk.
class ExtensionsDialogTest : public IniFixture {
 protected:
  // Types each text into the entry field and presses the button given with it.
  std::vector<std::string> Edit(std::vector<std::pair<std::string, int>> steps, int press) {
    std::vector<std::string> shown;
    plat::ScriptedAnswer a;
    a.expect = "DLG_EXTENSIONS";
    // The steps are copied into the callback, but the list goes out through a reference to a
    // local. That holds because the callback runs inside RunExtensionsDialog, before Edit returns.
    a.before_press = [&shown, steps](plat::Hwnd dlg) {
      for (const auto& [text, button] : steps) {
        plat::set_item_text(dlg, ext_ids::kEntry, text);
        plat::send_command(dlg, button, plat::kButtonClicked);
      }
      // Read after the last step and before the closing button, while the list control still
      // exists.
      const plat::Hwnd list = plat::item(dlg, ext_ids::kList);
      for (int i = 0; i < plat::list_count(list); ++i) shown.push_back(plat::list_text(list, i));
    };
    a.press = press;
    plat::script_push(a);
    RunExtensionsDialog(plat::kNoWindow);
    return shown;
  }
  // Binary mode keeps line ends as they are on disk. A file that does not exist reads as "", the
  // same as an empty one, so a test for "nothing written" has to ask for the file itself.
  std::string ExtFile() {
    std::ifstream in(g_program.settings.ext_path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

using V = std::vector<std::string>;

// ".T" and ".txt" are both refused because ".TXT" begins with them, case ignored. ".TXT2" goes in,
// since the match runs one way: the shorter ".TXT" does not begin with it. "X" adds nothing
// either, although no entry begins with it. ".HTMLFILE" is added last but stands first, as the
// list is kept sorted.
TEST_F(ExtensionsDialogTest, AddIsRefusedWhenAnEntryBeginsWithTheText) {
  // No file: the list is ".TXT".
  const V shown = Edit({{".T", ext_ids::kAdd},
                        {".txt", ext_ids::kAdd},
                        {".TXT2", ext_ids::kAdd},
                        {"X", ext_ids::kAdd},
                        {".HTMLFILES", ext_ids::kAdd}},
                       ext_ids::kLeave);
  // ".HTMLFILES" is cut to the 9 characters the field takes.
  EXPECT_EQ(shown, (V{".HTMLFILE", ".TXT", ".TXT2"}));
  EXPECT_EQ(ExtFile(), ".HTMLFILE\n.TXT\n.TXT2\n");
}

TEST_F(ExtensionsDialogTest, DeleteRemovesTheFirstEntryBeginningWithTheText) {
  std::ofstream(g_program.settings.ext_path) << ".C\n.TXT\n.TXT2\n";
  // ".t" takes ".TXT" and leaves ".TXT2", so one press removes one entry. ".Q" matches nothing,
  // and the empty text deletes nothing although every entry begins with it.
  const V shown = Edit({{".t", ext_ids::kDelete}, {".Q", ext_ids::kDelete}, {"", ext_ids::kDelete}},
                       ext_ids::kLeave);
  EXPECT_EQ(shown, (V{".C", ".TXT2"}));
  EXPECT_EQ(ExtFile(), ".C\n.TXT2\n");
}

TEST_F(ExtensionsDialogTest, CancelWritesNothing) {
  Edit({{".DOC", ext_ids::kAdd}}, plat::kIdCancel);
  EXPECT_FALSE(std::filesystem::exists(g_program.settings.ext_path));
}

TEST_F(ExtensionsDialogTest, SelectingAnEntryPutsItIntoTheField) {
  std::ofstream(g_program.settings.ext_path) << ".C\n.TXT\n";
  std::string field;
  plat::ScriptedAnswer a;
  a.expect = "DLG_EXTENSIONS";
  // The index counts from 0, so 1 is ".TXT".
  a.selections = {{ext_ids::kList, 1}};
  a.before_press = [&](plat::Hwnd dlg) {
    // The selection change is sent by hand here, and the field is read right after it, while the
    // dialog is open.
    plat::send_command(dlg, ext_ids::kList, plat::kListSelChange);
    field = plat::get_item_text(dlg, ext_ids::kEntry);
  };
  a.press = plat::kIdCancel;
  plat::script_push(a);
  RunExtensionsDialog(plat::kNoWindow);
  EXPECT_EQ(field, ".TXT");
}

// ---------------------------------------------------------------------------------------------

class SessionOptionsTest : public IniFixture {
 protected:
  void SetUp() override {
    IniFixture::SetUp();
    ResetSession();
    // The profile name is also the INI section that Save writes to, here [site].
    g_program.profile.name = "site";
  }
  // Returns the dialog's own result: 1 after Save, 0 after Cancel.
  int Run(plat::ScriptedAnswer a) {
    a.expect = "DLG_SES_OPTIONS";
    plat::script_push(std::move(a));
    return RunSessionOptionsDialog(plat::kNoWindow);
  }
  // Gives every button of the group an explicit state, 1 for the chosen one and 0 for the others,
  // so none keeps the check the dialog opened with.
  static void Radio(plat::ScriptedAnswer& a, int on, std::initializer_list<int> group) {
    for (int id : group) a.checks.push_back({id, id == on ? 1 : 0});
  }
};

using namespace sesopt_ids;

TEST_F(SessionOptionsTest, ShowsTheSettingsInForce) {
  g_program.settings.bell = 1;
  g_program.settings.usewave = 0;
  g_program.settings.amode = 0;
  g_program.settings.mode = 'L';
  g_program.settings.vlink = 0;
  g_program.settings.sortlbx = 1;
  g_program.profile.passive = 1;
  std::vector<int> checks;
  plat::ScriptedAnswer a;
  a.before_press = [&](plat::Hwnd dlg) {
    for (int id : {kSoundNone, kSoundBeeps, kSoundWave, kModeAscii, kModeBinary, kModeL8, kModeAuto,
                   kLinkDir, kLinkFile, kSortLbx, kPasv})
      checks.push_back(plat::get_check(plat::item(dlg, id)));
  };
  a.press = kCancel;
  EXPECT_EQ(Run(a), 0);
  // In the order of the ids above: bell 1 without usewave is beeps, mode 'L' with amode 0 is L8,
  // and vlink 0 is the file choice.
  EXPECT_EQ(checks, (std::vector<int>{0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 1}));
}

TEST_F(SessionOptionsTest, SaveWritesOnlyValuesThatDifferFromConfig) {
  // STOU equal to `_config_` is removed from the session; RECU differing is written; PROMPT
  // without a `_config_` value is written; TYPE is always written.
  PutIni("[_config_]\nSTOU=1\nRECU=0\nDOUPDATE=1\n[site]\nHOST=h\nSTOU=0\nDOUPDATE=0\n");
  plat::ScriptedAnswer a;
  // STOU and DOUPDATE start as 0 in [site] against 1 in `_config_`. Checking them makes both equal
  // to the default, so their [site] keys must go, not turn into 1.
  a.checks = {{kStou, 1}, {kRecu, 1}, {kPrompt, 0}, {kDoUpdate, 1}};
  Radio(a, kModeAscii, {kModeAscii, kModeBinary, kModeL8, kModeAuto});
  a.press = kSave;
  EXPECT_EQ(Run(a), 1);
  EXPECT_EQ(Read("site", "STOU"), "<absent>");
  EXPECT_EQ(Read("site", "DOUPDATE"), "<absent>");
  EXPECT_EQ(Read("site", "RECU"), "1");
  EXPECT_EQ(Read("site", "PROMPT"), "0");
  // The mode is stored as the decimal code of its letter: 'A' is 65.
  EXPECT_EQ(Read("site", "MODE"), "65");
  EXPECT_EQ(Read("site", "AMODE"), "0");
  EXPECT_EQ(Read("site", "TYPE"), "6000");
  EXPECT_EQ(g_program.settings.stou, 1);
  EXPECT_EQ(g_program.settings.recu, 1);
  EXPECT_EQ(g_program.settings.mode, 'A');
}

// Automatic is a flag of its own, AMODE, beside the fixed mode. Choosing it sets amode to 1 and
// leaves 'L' in place, which is saved as 76.
TEST_F(SessionOptionsTest, AutomaticModeKeepsTheFixedMode) {
  g_program.settings.mode = 'L';
  plat::ScriptedAnswer a;
  Radio(a, kModeAuto, {kModeAscii, kModeBinary, kModeL8, kModeAuto});
  Radio(a, kSoundBeeps, {kSoundNone, kSoundBeeps, kSoundWave});
  a.press = kSave;
  EXPECT_EQ(Run(a), 1);
  EXPECT_EQ(g_program.settings.amode, 1);
  EXPECT_EQ(g_program.settings.mode, 'L');
  EXPECT_EQ(Read("site", "AMODE"), "1");
  EXPECT_EQ(Read("site", "MODE"), "76");
  EXPECT_EQ(g_program.settings.bell, 1);
  EXPECT_EQ(g_program.settings.usewave, 0);
}

TEST_F(SessionOptionsTest, SaveAsDefaultWritesConfigAndKeepsTheSettings) {
  g_program.settings.mode = 'A';
  g_program.settings.amode = 0;
  g_program.settings.stou = 0;
  plat::ScriptedAnswer a;
  a.checks = {{kStou, 1}, {kFirewall, 1}, {kSortLbx, 0}};
  Radio(a, kModeAuto, {kModeAscii, kModeBinary, kModeL8, kModeAuto});
  Radio(a, kSoundNone, {kSoundNone, kSoundBeeps, kSoundWave});
  Radio(a, kLinkDir, {kLinkDir, kLinkFile});
  a.before_press = [](plat::Hwnd dlg) {
    plat::send_command(dlg, kSaveDefault, plat::kButtonClicked);
  };
  a.press = kCancel;  // the dialog stayed open after "儲存為預設值[&V]"
  EXPECT_EQ(Run(a), 0);
  EXPECT_EQ(Read("_config_", "AMODE"), "1");
  // 73 is the code of 'I', not of the 'A' in force (65). With automatic chosen, the default gets
  // 'I', whereas a plain Save stores the fixed mode in force.
  EXPECT_EQ(Read("_config_", "MODE"), "73");
  EXPECT_EQ(Read("_config_", "STOU"), "1");
  EXPECT_EQ(Read("_config_", "FIREWALL"), "1");
  EXPECT_EQ(Read("_config_", "BELL"), "0");
  EXPECT_EQ(Read("_config_", "usewave"), "0");
  EXPECT_EQ(Read("_config_", "VLINK"), "1");
  EXPECT_EQ(Read("_config_", "SORTLBX"), "0");
  EXPECT_EQ(Read("_config_", "TYPE"), "<absent>");
  // Saving defaults touches neither the session's section nor the running settings, which keep the
  // values set at the top.
  EXPECT_EQ(Read("site", "STOU"), "<absent>");
  EXPECT_EQ(g_program.settings.mode, 'A');
  EXPECT_EQ(g_program.settings.amode, 0);
  EXPECT_EQ(g_program.settings.stou, 0);
}

// "顯示傳輸對話框[&O]" saved for the session comes back at the next start with that profile,
// whatever `_config_` says, and so does the `_config_` value when the session stored none.
TEST_F(SessionOptionsTest, TheProgressDialogChoiceSurvivesARestart) {
  // The first two rows store a choice that differs from `_config_`, the next two have no default
  // to compare with, and in the last two the choice equals the default.
  struct Row {
    const char* config;  // `_config_` HASH; nullptr: none
    int checked;
  } rows[] = {{"1", 0}, {"0", 1}, {nullptr, 0}, {nullptr, 1}, {"1", 1}, {"0", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.config ? r.config : "none") + " / " + std::to_string(r.checked));
    PutIni("[_config_]\nSESSION=site\n" + std::string(r.config ? "HASH=" : "") +
           (r.config ? r.config : "") + "\n[site]\nHOST=h\n");
    g_program.profile.name = "site";
    // Starts from the opposite value, so the check after Save can pass only if the dialog changed
    // it.
    g_program.settings.hash = static_cast<std::int16_t>(1 - r.checked);
    plat::ScriptedAnswer a;
    a.checks = {{kHash, r.checked}};
    a.press = kSave;
    ASSERT_EQ(Run(a), 1);
    EXPECT_EQ(g_program.settings.hash, r.checked);

    // Copied out first, because ResetProgram replaces the settings that hold the path.
    const std::string ini = g_program.settings.ini_path;
    ResetProgram();  // a new start with the same file
    LoadConfiguration({"-i", ini});
    EXPECT_EQ(g_program.profile.name, "site");
    EXPECT_EQ(g_program.settings.hash, r.checked);
    g_program.UseIniFile(ini);
  }
}

TEST_F(SessionOptionsTest, CancelStoresNothing) {
  PutIni("[site]\nHOST=h\n");
  // Taken after PutIni, so the comparison covers the whole text of the file, not just the keys of
  // the changed boxes.
  const std::string before = IniText();
  const ProgramSettings settings_before = g_program.settings;
  plat::ScriptedAnswer a;
  a.checks = {{kStou, 1}, {kRecu, 1}, {kSortLbx, 1}};
  a.press = kCancel;
  EXPECT_EQ(Run(a), 0);
  EXPECT_EQ(IniText(), before);
  EXPECT_EQ(g_program.settings.stou, settings_before.stou);
  EXPECT_EQ(g_program.settings.sortlbx, settings_before.sortlbx);
}

}  // namespace
