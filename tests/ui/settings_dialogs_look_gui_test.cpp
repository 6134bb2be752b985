// The look of the settings dialogs: every control inside its dialog, no two fields on top of
// each other, and a PNG of each dialog (filled with long values) for the eye. The PNGs go to
// $KORVEL_SHOT_DIR when it is set, else to a temporary folder that is removed afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engine/program.h"
#include "gui/dialogs/progress.h"
#include "gui/dialogs/session_dialog.h"
#include "gui/dialogs/session_options.h"
#include "gui/panes/associations.h"
#include "gui/resources/options_dialog_templates.h"
#include "gui/resources/session_dialog_templates.h"
#include "gui/resources/session_options_templates.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/options_dialogs.h"
#include "platform/qt/dialog.h"
#include "support/ini_fixture.h"
#include "support/stand_in_window.h"

namespace fs = std::filesystem;

namespace {

// The layout test walks this table, so a dialog template is checked only if it is entered here.
const plat::DialogTemplate* const kTemplates[] = {
    &HostDialogTemplate(),       &AdvancedConnectDialogTemplate(),
    &ExtensionsDialogTemplate(), &SessionOptionsDialogTemplate(),
    &OptionsDialogTemplate(),    &ProgramOptionsDialogTemplate(),
};

// The comparisons are strict, so controls that merely touch do not overlap: with x 10 and width
// 20, a neighbour at x 30 in the same row gives 30 < 30, which is false.
bool Overlap(const plat::DialogItem& a, const plat::DialogItem& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(SettingsDialogTemplates, ControlsStayInsideAndApart) {
  for (const plat::DialogTemplate* t : kTemplates) {
    const auto& v = t->items;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const auto& a = v[i];
      const bool list = a.kind == plat::ControlKind::Combo || a.kind == plat::ControlKind::DropList;
      EXPECT_GE(a.x, 0) << t->name << " " << a.text;
      EXPECT_LE(a.x + a.w, t->w) << t->name << " " << a.text;
      // A drop-down's height includes its open list, which may reach past the dialog.
      if (!list) EXPECT_LE(a.y + a.h, t->h) << t->name << " " << a.text;
      // A group box is a frame drawn around other controls, so sharing their area is expected. It
      // still had to pass the bounds checks above.
      if (a.kind == plat::ControlKind::GroupBox || list) continue;
      for (std::size_t j = i + 1; j < v.size(); ++j) {
        const auto& b = v[j];
        if (b.kind == plat::ControlKind::GroupBox) continue;
        if (b.kind == plat::ControlKind::Combo || b.kind == plat::ControlKind::DropList) {
          // A copy, so the template itself keeps its height. With the height cut to the closed
          // field, a combo at y 20 with height 60 ends at 32 instead of 80, and a control at y 40
          // below it passes.
          plat::DialogItem closed = b;
          closed.h = 12;
          EXPECT_FALSE(Overlap(a, closed)) << t->name << ": " << a.text << " / " << b.text;
          continue;
        }
        EXPECT_FALSE(Overlap(a, b)) << t->name << ": " << a.text << " / " << b.text;
      }
    }
    // Dialog ids are unique within a dialog (labels use -1).
    for (std::size_t i = 0; i < v.size(); ++i)
      for (std::size_t j = i + 1; j < v.size(); ++j)
        if (v[i].id != -1) EXPECT_NE(v[i].id, v[j].id) << t->name << " " << v[i].text;
  }
}

// Fills the settings with long values, so that text too wide for its field shows up in the
// pictures. Shot takes one picture per dialog into out_.
class SettingsDialogShots : public IniFixture {
 protected:
  void SetUp() override {
    // Has to come first, because the temporary picture folder is made below the fixture's dir_.
    IniFixture::SetUp();
    const char* env = std::getenv("KORVEL_SHOT_DIR");
    // A variable that is set but empty counts as not set; otherwise the pictures would go to an
    // empty path.
    keep_ = env && *env;
    out_ = keep_ ? fs::path(env) : dir_ / "shots";
    fs::create_directories(out_);
    PutIni(
        "[_config_]\nMAILADDR=someone.with.a.long.name@departement-informatique.example.org\n"
        "[archive.mirror]\nHOST=ftp.archive-mirror.department.example.org\nUID=anonymous\n"
        "PWD=someone@example.org\nDIR=/pub/mirrors/debian/pool/main/q/qt6-base\n"
        "LOCDIR=/home/user/Downloads/mirrors\nCOMMENT=Nightly mirror of the release tree\n"
        "[build-server]\nHOST=10.0.0.12\nUID=builder\n"
        "[FIREWALL]\nHOST=proxy.gateway.example.org\nUID=gatekeeper\nPORT=2121\nFIRETYPE=1\n");
    // These values go directly into the profile in memory, which the advanced connect dialog is
    // later given a copy of.
    g_program.profile.name = "archive.mirror";
    g_program.profile.retries = 3;
    g_program.profile.init_cmd = "SITE UMASK 022";
    g_program.profile.local_mask = "*.*";
    g_program.profile.remote_mask = "*.tar.gz";
    g_program.profile.use_firewall = 1;
  }
  void TearDown() override { IniFixture::TearDown(); }
  // Opens a dialog through `open`, grabs it once it is up, then presses Cancel (or `press`).
  void Shot(const char* name, std::function<void()> open, int press = plat::kIdCancel) {
    const fs::path png = out_ / (std::string(name) + ".png");
    // KORVEL_SHOT_DIR may still hold the picture of an earlier run, which would satisfy the
    // existence check below even if the dialog did not open now.
    fs::remove(png);
    plat::ScriptedAnswer a;
    a.expect = name;
    a.before_press = [png](plat::Hwnd dlg) { EXPECT_TRUE(plat::grab_to_png(dlg, png.string())); };
    a.press = press;
    // The answer must be queued before open() is called, since the dialog is grabbed and closed
    // from inside that call.
    plat::script_push(a);
    open();
    // ASSERT returns from Shot only, so the test goes on to the next dialog. It also guards
    // file_size, which throws when the file is missing.
    ASSERT_TRUE(fs::exists(png)) << name;
    EXPECT_GT(fs::file_size(png), 1000u) << name;
  }
  bool keep_ = false;
  fs::path out_;
};

TEST_F(SettingsDialogShots, EveryDialog) {
  SessionProfile working;
  Shot("DLG_HOST", [&] { RunSessionDialog(plat::kNoWindow, working); });
  Shot("DLG_ADV_CONNECT", [&] {
    working = g_program.profile;
    RunAdvancedConnectDialog(plat::kNoWindow, working);
  });
  // The temporary stream is destroyed at the end of this statement, so the list is flushed and
  // closed before the dialog opens.
  std::ofstream(g_program.settings.ext_path) << ".TXT\n.HTML\n.C\n.H\n.CPP\n.README\n.MD\n.CSV\n";
  Shot("DLG_EXTENSIONS", [] { RunExtensionsDialog(plat::kNoWindow); });
  Shot("DLG_SES_OPTIONS", [] { RunSessionOptionsDialog(plat::kNoWindow); });
  Shot(
      "DLG_OPTIONS", [] { RunOptionsDialog(plat::kNoWindow); }, 1);
  g_program.settings.viewer = "/usr/bin/gnome-text-editor --new-window --standalone";
  g_program.settings.mail_addr = "someone.with.a.long.name@departement-informatique.example.org";
  Shot("DLG_PROG_OPTIONS", [] { RunProgramOptionsDialog(plat::kNoWindow); });
}

// With a theme whose button face differs from its window colour, every dialog, its statics and
// its check boxes sit on the button face (the modeless progress dialog too).
TEST_F(SettingsDialogShots, DialogsOnTheButtonFace) {
  // The colour is shared by all windows of the process, so the old one is kept and put back at the
  // end.
  const plat::Color old_face = plat::sys_color(plat::SysColor::ButtonFace);
  // All three channels are equal, so the comparisons do not depend on the channel order of a
  // pixel.
  constexpr plat::Color kFace = 0xC0C0C0;
  plat::set_sys_color(plat::SysColor::ButtonFace, kFace);
  // Samples one pixel in from two opposite corners, and for a check box one near the right edge at
  // half height: (78, 5) for a box of 80 by 10. The emptiness checks come first because at() needs
  // pixels to read.
  auto on_face = [kFace](plat::Hwnd dlg, int check_id) {
    const plat::Pixels all = plat::render_pixels(dlg);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.at(1, 1), kFace);
    EXPECT_EQ(all.at(all.w - 2, all.h - 2), kFace);
    if (check_id == 0) return;
    const plat::Pixels check = plat::render_pixels(plat::item(dlg, check_id));
    ASSERT_FALSE(check.empty());
    EXPECT_EQ(check.at(check.w - 2, check.h / 2), kFace);
  };
  struct Case {
    const char* name;
    std::function<void()> open;
    int check_id;  // a check box of the dialog, 0 for none
  };
  SessionProfile working;
  const Case cases[] = {
      {"DLG_HOST", [&] { RunSessionDialog(plat::kNoWindow, working); }, 0},
      {"DLG_ADV_CONNECT", [&] { RunAdvancedConnectDialog(plat::kNoWindow, working); }, 0},
      {"DLG_SES_OPTIONS", [] { RunSessionOptionsDialog(plat::kNoWindow); }, 0},
      {"DLG_OPTIONS", [] { RunOptionsDialog(plat::kNoWindow); }, 0},
      {"DLG_PROG_OPTIONS", [] { RunProgramOptionsDialog(plat::kNoWindow); }, 907},
      {"DLG_ASSOCIATE", [] { OpenAssociateDialog(plat::kNoWindow); }, 0},
      {"DLG_INPUT", [] { InputText(0, nullptr, "Enter remote file name:"); }, 0},
      {"DLG_ABOUT", [] { ShowAboutBox(plat::kNoWindow); }, 0},
  };
  for (const Case& c : cases) {
    plat::ScriptedAnswer a;
    a.expect = c.name;
    // The checks run inside the dialog's own loop, before Cancel is pressed. Capturing by
    // reference works because c.open() uses the answer up within this pass.
    a.before_press = [&](plat::Hwnd dlg) {
      SCOPED_TRACE(c.name);
      on_face(dlg, c.check_id);
    };
    a.press = plat::kIdCancel;
    plat::script_push(a);
    c.open();
    // If the dialog did not open, the colour checks did not run either and would fail silently;
    // the unused answer reveals it. Clearing the queue keeps that answer from reaching the next
    // case.
    EXPECT_EQ(plat::script_pending(), 0u) << c.name;
    plat::script_clear();
  }
  g_program.settings.hash = 1;
  guitest::StandInMainWindow main;  // the progress dialog belongs to a main window
  OpenProgress(main.state(), kProgressReceiving);
  // This dialog is modeless, so it needs no scripted answer: it stays up after OpenProgress
  // returns and is sampled directly until CloseProgress.
  ASSERT_NE(main.state().progress.dialog, plat::kNoWindow);
  on_face(main.state().progress.dialog, 0);
  CloseProgress(main.state());
  plat::set_sys_color(plat::SysColor::ButtonFace, old_face);
}

}  // namespace
