// Dialogs from templates, the scripting hook, Escape and the close box, modeless dialogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/test_dirs.h"

namespace {

// Builds dialogs from in-memory templates and drives them without a user, through queued scripted
// answers or simulated clicks and keys. In most tests SampleTemplate supplies the controls and
// SampleProc the dialog procedure, which writes what it sees into a Seen that the test checks
// afterwards. run_dialog returns once the dialog has ended, so its script must be queued first;
// create_dialog returns at once and the test acts on the live handle. The script queue is shared
// between tests, so an answer left in it could reach a later dialog.
constexpr int kEditId = 401;
constexpr int kCheckId = 402;
constexpr int kListId = 403;
constexpr int kComboId = 404;
constexpr int kBarId = 405;
constexpr int kRadioA = 406;
constexpr int kRadioB = 407;
constexpr int kPasswordId = 408;

plat::DialogTemplate SampleTemplate() {
  using K = plat::ControlKind;
  plat::DialogTemplate t;
  t.name = "DLG_SAMPLE";
  t.caption = "連線設定 Session";
  t.w = 220;
  t.h = 150;
  t.items = {
      {K::Static, -1, "主機名稱[&H]:", 8, 8, 60, 8, 0},
      {K::Edit, kEditId, "", 70, 6, 140, 12, plat::kStyleBorder | plat::kStyleTabStop},
      {K::Static, -1, "密碼 Password:", 8, 24, 60, 8, 0},
      {K::Edit, kPasswordId, "", 70, 22, 140, 12, plat::kStylePassword | plat::kStyleBorder},
      {K::GroupBox, -1, "傳輸模式", 8, 40, 100, 40, 0},
      {K::Radio, kRadioA, "ASCII", 14, 52, 40, 10, plat::kStyleAutoCheck | plat::kStyleGroup},
      {K::Radio, kRadioB, "Binary 二進位", 14, 64, 80, 10, plat::kStyleAutoCheck},
      {K::Check, kCheckId, "被動模式 PASV[&P]", 114, 44, 100, 10, plat::kStyleAutoCheck},
      {K::DropList, kComboId, "", 114, 60, 96, 60, plat::kStyleSorted},
      {K::ListBox, kListId, "", 8, 86, 100, 40, plat::kStyleSorted},
      {K::Bar, kBarId, "", 114, 86, 96, 10, 0},
      {K::DefButton, plat::kIdOk, "確定", 60, 130, 46, 14, plat::kStyleTabStop},
      {K::Button, plat::kIdCancel, "取消", 114, 130, 46, 14, plat::kStyleTabStop},
  };
  return t;
}

// The procedure holds a reference to this, so it must outlive the dialog. The -1 defaults tell "OK
// was never handled" apart from an unchecked box or the first list entry, which both give 0.
struct Seen {
  std::string host, password;
  int check = -1, sel = -1, radio_b = -1;
  int bar_paints = 0;
  std::vector<int> commands;
};

plat::DialogProc SampleProc(Seen& s, bool handle_cancel) {
  return [&s, handle_cancel](plat::Hwnd dlg, const plat::Message& m) {
    switch (m.type) {
      case plat::Msg::InitDialog:
        plat::set_item_text(dlg, kEditId, "ftp.example.org");
        for (const char* t : {"UNIX", "VMS", "Automatic detect"})
          plat::list_add(plat::item(dlg, kComboId), t);
        for (const char* t : {"pub", "incoming", "中文目錄"})
          plat::list_add(plat::item(dlg, kListId), t);
        // Starts the group on kRadioA, so a later radio_b of 1 can only come from a click that
        // moved it.
        plat::set_check(plat::item(dlg, kRadioA), 1);
        return true;
      case plat::Msg::Paint:
        if (m.id == kBarId && m.canvas) {
          ++s.bar_paints;
          m.canvas->fill_rect({0, 0, m.canvas->size().w / 2, m.canvas->size().h}, 0x0000FF);
        }
        return true;
      case plat::Msg::Command:
        // Recorded before either button is acted on, so the click that ends the dialog is in the
        // list too. Other notification codes are left out, which lets a test compare the whole
        // list.
        if (m.code == plat::kButtonClicked) s.commands.push_back(m.id);
        if (m.id == plat::kIdOk) {
          // The controls must be read before end_dialog, because the dialog's handle is no longer
          // valid once it has ended.
          s.host = plat::get_item_text(dlg, kEditId);
          s.password = plat::get_item_text(dlg, kPasswordId);
          s.check = plat::get_check(plat::item(dlg, kCheckId));
          s.sel = plat::list_cur_sel(plat::item(dlg, kComboId));
          s.radio_b = plat::get_check(plat::item(dlg, kRadioB));
          plat::end_dialog(dlg, plat::kIdOk);
          return true;
        }
        // 77 differs from kIdCancel, so the result shows who ended the dialog: the procedure, or
        // the platform after a false return.
        if (m.id == plat::kIdCancel && handle_cancel) {
          plat::end_dialog(dlg, 77);
          return true;
        }
        return false;
      default:
        return false;
    }
  };
}

TEST(PlatformDialog, ScriptedAnswerSetsControlsAndPressesTheButton) {
  plat::script_clear();
  // The list of seen dialogs is emptied as well, since the test later expects exactly one entry in
  // it.
  plat::script_clear_seen();
  plat::ScriptedAnswer a;
  a.expect = "DLG_SAMPLE";
  a.texts = {{kEditId, "127.0.0.1"}, {kPasswordId, "secret"}};
  a.checks = {{kCheckId, 1}};
  // The index counts in sorted order: "Automatic detect" is 0, "UNIX" 1 and "VMS" 2, although UNIX
  // was added first.
  a.selections = {{kComboId, 1}};
  std::string shot = (testdirs::NewDir("shot") / "dlg-sample.png").string();
  bool grabbed = false;
  a.before_press = [&](plat::Hwnd dlg) {
    plat::simulate_click(plat::item(dlg, kRadioB));  // an automatic radio moves the group
    // Forces the bar's Paint message now, so the bar_paints check doesn't depend on when the event
    // loop would get to it.
    plat::update_now(plat::item(dlg, kBarId));
    grabbed = plat::grab_to_png(dlg, shot);
  };
  a.press = plat::kIdOk;
  plat::script_push(a);
  Seen s;
  EXPECT_EQ(plat::run_dialog(SampleTemplate(), plat::kNoWindow, SampleProc(s, false)), plat::kIdOk);
  EXPECT_EQ(s.host, "127.0.0.1");
  EXPECT_EQ(s.password, "secret");
  EXPECT_EQ(s.check, 1);
  EXPECT_EQ(s.sel, 1);
  EXPECT_EQ(s.radio_b, 1);
  EXPECT_GE(s.bar_paints, 1);
  EXPECT_TRUE(grabbed);
  EXPECT_EQ(plat::script_pending(), 0u);
  ASSERT_EQ(plat::script_seen().size(), 1u);
  EXPECT_EQ(plat::script_seen()[0], "DLG_SAMPLE");
  std::printf("sample dialog screenshot: %s\n", shot.c_str());
}

TEST(PlatformDialog, CancelGivesTwoUnlessTheProcHandlesIt) {
  plat::script_clear();
  // Unanswered and headless: cancelled at once, through the procedure first.
  Seen plain;
  EXPECT_EQ(plat::run_dialog(SampleTemplate(), plat::kNoWindow, SampleProc(plain, false)),
            plat::kIdCancel);
  // Exactly one command shows that the automatic cancel reaches the procedure as a normal button
  // click, and only once.
  EXPECT_EQ(plain.commands, (std::vector<int>{plat::kIdCancel}));
  Seen own;
  EXPECT_EQ(plat::run_dialog(SampleTemplate(), plat::kNoWindow, SampleProc(own, true)), 77);
  // Escape from the keyboard takes the same path.
  plat::ScriptedAnswer esc;
  esc.before_press = [](plat::Hwnd dlg) { plat::simulate_key(dlg, plat::kKeyEscape); };
  esc.press = 0;  // nothing left to press once Escape ended it
  plat::script_push(esc);
  Seen e;
  EXPECT_EQ(plat::run_dialog(SampleTemplate(), plat::kNoWindow, SampleProc(e, false)),
            plat::kIdCancel);
  // An answer meant for another dialog stays queued.
  plat::ScriptedAnswer other;
  other.expect = "DLG_OTHER";
  plat::script_push(other);
  Seen o;
  EXPECT_EQ(plat::run_dialog(SampleTemplate(), plat::kNoWindow, SampleProc(o, false)),
            plat::kIdCancel);
  // The name didn't match, so the dialog was cancelled as if nothing were queued, and the answer
  // is still there. It has to be cleared below or it would stay queued for the tests that follow.
  EXPECT_EQ(plat::script_pending(), 1u);
  plat::script_clear();
}

TEST(PlatformDialog, ModelessDialogLivesUntilEnded) {
  Seen s;
  plat::Hwnd dlg = plat::create_dialog(SampleTemplate(), plat::kNoWindow, SampleProc(s, false));
  ASSERT_NE(dlg, plat::kNoWindow);
  // Nothing has pumped events yet, so this text shows that InitDialog runs inside create_dialog.
  EXPECT_EQ(plat::get_item_text(dlg, kEditId), "ftp.example.org");
  EXPECT_TRUE(plat::is_visible(dlg));
  plat::FontMetrics bu = plat::dialog_base_units();
  // Template sizes are in dialog units: a quarter of the average character width across and an
  // eighth of the font height down. With a font 8 wide and 16 high, 220 by 150 units become 440 by
  // 300 pixels.
  EXPECT_EQ(plat::client_size(dlg).w, 220 * bu.avg_char_width / 4);
  EXPECT_EQ(plat::client_size(dlg).h, 150 * bu.height / 8);
  plat::pump_events();  // shown and exposed
  // Showing the dialog may already have painted the bar. Starting again from zero makes the next
  // check count only the paint that update_now causes.
  s.bar_paints = 0;
  plat::update_now(plat::item(dlg, kBarId));
  EXPECT_GE(s.bar_paints, 1);
  plat::simulate_click(plat::item(dlg, plat::kIdOk));
  // No events are pumped in between, so the handle must already be invalid when the click returns.
  EXPECT_FALSE(plat::is_window(dlg));
  EXPECT_EQ(s.host, "ftp.example.org");
}

}  // namespace

namespace {

TEST(PlatformDialog, TextIdZeroFillsTheFirstEditField) {
  plat::script_clear();
  plat::ScriptedAnswer a;
  a.expect = "DLG_SAMPLE";
  // Id 0 stands for the first Edit in template order, here kEditId. The password field is an Edit
  // too but comes later, so it stays empty. No press is set either, and the kIdOk result shows
  // that OK is the default.
  a.texts = {{0, "typed"}};
  plat::script_push(a);
  Seen s;
  EXPECT_EQ(plat::run_dialog(SampleTemplate(), plat::kNoWindow, SampleProc(s, false)), plat::kIdOk);
  EXPECT_EQ(s.host, "typed");
  EXPECT_EQ(s.password, "");
}

}  // namespace

namespace {

// Labels and frames are siblings of the controls they name: a label's letter leads to the next
// control, a frame's to the checked radio button inside it; a disabled field takes nothing.
TEST(PlatformDialog, LabelAndFrameMnemonicsMoveTheFocus) {
  using K = plat::ControlKind;
  constexpr int kFirst = 501, kSecond = 502, kOff = 503, kRadio1 = 504, kRadio2 = 505;
  plat::DialogTemplate t;
  t.name = "DLG_MNEMONIC";
  t.caption = "Mnemonics";
  t.w = 200;
  t.h = 120;
  t.items = {
      {K::Static, 601, "主機[&H]:", 8, 8, 50, 8, 0},
      {K::Edit, kFirst, "", 60, 6, 120, 12, plat::kStyleBorder},
      {K::Static, -1, "使用者[&U]:", 8, 24, 50, 8, 0},
      {K::Edit, kSecond, "", 60, 22, 120, 12, plat::kStyleBorder},
      {K::Static, -1, "帳號[&A]:", 8, 40, 50, 8, 0},
      {K::Edit, kOff, "", 60, 38, 120, 12, plat::kStyleBorder | plat::kStyleDisabled},
      {K::GroupBox, -1, "模式[&M]", 8, 56, 100, 40, 0},
      {K::Radio, kRadio1, "ASCII", 14, 68, 60, 10, plat::kStyleAutoCheck | plat::kStyleGroup},
      {K::Radio, kRadio2, "Binary", 14, 80, 60, 10, plat::kStyleAutoCheck},
  };
  // This procedure handles nothing, so each focus change below is the platform's own work.
  plat::Hwnd dlg = plat::create_dialog(t, plat::kNoWindow,
                                       [](plat::Hwnd, const plat::Message&) { return false; });
  ASSERT_NE(dlg, plat::kNoWindow);
  plat::set_foreground(dlg);
  plat::pump_events();
  // Checks the second radio button, so that Alt+M landing there can't be confused with simply
  // going to the first one in the frame.
  plat::set_check(plat::item(dlg, kRadio2), 1);
  // Sends the key to whichever control has the focus now and returns the id of the one that has it
  // afterwards, so each press starts where the previous one ended.
  auto press = [&](int key) {
    plat::simulate_key(plat::focus(), key, plat::kModAlt);
    return plat::control_id(plat::focus());
  };
  plat::set_focus(plat::item(dlg, kSecond));
  EXPECT_EQ(press('H'), kFirst);
  EXPECT_EQ(press('M'), kRadio2);
  EXPECT_EQ(press('U'), kSecond);
  EXPECT_EQ(press('A'), kSecond);  // its field is disabled
  // A new label text brings its new letter; the old one is gone.
  plat::set_item_text(dlg, 601, "伺服器[&S]:");
  EXPECT_EQ(press('S'), kFirst);
  // The focus has to leave kFirst before H is tried again. If it stayed there, an H that still
  // worked would look the same as one that does nothing.
  plat::set_focus(plat::item(dlg, kSecond));
  EXPECT_EQ(press('H'), kSecond);
  plat::end_dialog(dlg, plat::kIdOk);
  plat::pump_events();
}

// The dialog procedure colours the dialog and its controls when asked: a colour it gives shows
// behind the statics, check boxes and the dialog; a kind it leaves keeps the platform's colours.
TEST(PlatformDialog, ControlColoursComeFromTheProcedure) {
  constexpr plat::Color kFace = 0x336699;
  std::vector<std::pair<int, plat::ColourKind>> asked;
  plat::ScriptedAnswer look;
  look.expect = "DLG_SAMPLE";
  look.before_press = [&](plat::Hwnd dlg) {
    // Rendering happens in before_press because the dialog exists only while run_dialog is
    // running. A failed ASSERT in here leaves just the lambda, not the test.
    const plat::Pixels all = plat::render_pixels(dlg);
    ASSERT_FALSE(all.empty());
    // The template's controls start at least 6 units from the edges, so this corner shows the
    // dialog's own background.
    EXPECT_EQ(all.at(1, 1), kFace);
    const plat::Pixels check = plat::render_pixels(plat::item(dlg, kCheckId));
    ASSERT_FALSE(check.empty());
    // Sampled near the right edge, away from the box and the start of its label, to hit background
    // and not text.
    EXPECT_EQ(check.at(check.w - 2, check.h / 2), kFace);
    const plat::Pixels edit = plat::render_pixels(plat::item(dlg, kEditId));
    ASSERT_FALSE(edit.empty());
    // This procedure doesn't fill the fields at InitDialog, so the edit is empty and its centre is
    // plain background.
    EXPECT_NE(edit.at(edit.w / 2, edit.h / 2), kFace);
  };
  look.press = plat::kIdCancel;
  plat::script_push(look);
  plat::run_dialog(SampleTemplate(), plat::kNoWindow, [&](plat::Hwnd, const plat::Message& m) {
    if (m.type != plat::Msg::ControlColour) return false;
    const auto kind = static_cast<plat::ColourKind>(m.code);
    asked.emplace_back(m.id, kind);
    // Edits and list boxes are answered with true as well, but with the colour left as it came;
    // the edit check above relies on that keeping the platform's colours.
    if (kind == plat::ColourKind::Button || kind == plat::ColourKind::Static ||
        kind == plat::ColourKind::Dialog) {
      m.colour->supplied = true;
      m.colour->background = kFace;
    }
    return true;
  });
  // Gives the first kind recorded for an id. MessageBox serves as the "not found" result because
  // no check below expects it.
  auto kind_of = [&](int id) {
    for (auto& [i, k] : asked)
      if (i == id) return k;
    return plat::ColourKind::MessageBox;  // never asked
  };
  // The dialog asks with id -1, which the template's labels and frame also carry. Since the first
  // record wins, this holds only if the dialog's question comes before theirs.
  EXPECT_EQ(kind_of(-1), plat::ColourKind::Dialog);
  EXPECT_EQ(kind_of(kEditId), plat::ColourKind::Edit);
  EXPECT_EQ(kind_of(kCheckId), plat::ColourKind::Button);
  EXPECT_EQ(kind_of(kListId), plat::ColourKind::ListBox);
  EXPECT_EQ(kind_of(plat::kIdOk), plat::ColourKind::Button);
}

}  // namespace
