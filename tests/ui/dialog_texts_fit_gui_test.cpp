// Every dialog and the main window in both interface languages, built as real widgets: no
// label, button, check box, radio button or frame title is cut off by its control.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/app/interface_language.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "platform/qt/dialog.h"
#include "support/dialog_templates.h"
#include "support/test_dirs.h"

namespace {

using restest::kTemplates;
using restest::TemplateFn;

// The brackets mark where each text begins and ends in a failure message, since a label can
// contain spaces: "Save as" and "OK" become "[Save as] [OK] ". An empty list gives an empty
// string.
std::string Joined(const std::vector<std::string>& texts) {
  std::string s;
  for (const std::string& t : texts) s += "[" + t + "] ";
  return s;
}

// The parameter is the interface language, so each test below runs once per language.
class TextsFit : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ApplyInterfaceLanguage(GetParam()); }
  // The language is state outside the fixture, so it is put back to Chinese for whatever test runs
  // next.
  void TearDown() override { ApplyInterfaceLanguage(kLanguageChinese); }
};

TEST_P(TextsFit, InEveryDialog) {
  for (TemplateFn make : kTemplates) {
    const plat::DialogTemplate& t = make();
    std::vector<std::string> clipped;
    // Without this flag a dialog whose hook never ran would leave `clipped` empty and pass
    // unmeasured.
    bool opened = false;
    plat::ScriptedAnswer a;
    a.expect = t.name;
    a.before_press = [&](plat::Hwnd dlg) {
      plat::pump_events();
      opened = true;
      clipped = plat::clipped_texts(dlg);
    };
    a.press = plat::kIdCancel;
    plat::script_push(a);
    // This procedure stands in for the dialog's own, so the texts measured are those of the
    // template.
    plat::run_dialog(t, plat::kNoWindow, [](plat::Hwnd, const plat::Message& m) {
      return m.type == plat::Msg::InitDialog;
    });
    // Drops an answer that was not used, which would otherwise wait for the next template's
    // dialog.
    plat::script_clear();
    EXPECT_TRUE(opened) << t.name;
    EXPECT_TRUE(clipped.empty()) << t.name << ": " << Joined(clipped);
  }
}

// The main window's own buttons (the texts from the string table); the pane buttons' texts are
// the same in both languages.
TEST_P(TextsFit, InTheMainWindowInBothArrangements) {
  std::vector<std::string> localized;
  for (int row = 0; row < kChildControlCount; ++row)
    if (kChildControlTable[row].text == nullptr) localized.push_back(ChildControlText(row));
  // Pins the number of rows without a fixed text; a change to the table that adds or removes such
  // a row must change it too.
  ASSERT_EQ(localized.size(), 7u);
  g_program.settings = ProgramSettings{};
  g_program.UseIniFile((testdirs::NewDir("texts-fit") / "KORVEL.INI").string());
  for (int layout : {0, 1}) {
    g_program.settings.layout = static_cast<std::int16_t>(layout);
    const plat::Hwnd main = CreateMainWindow(10, 10, 500, 440);  // the default size
    ASSERT_NE(main, plat::kNoWindow);
    plat::show_window(main, plat::ShowCmd::Normal);
    plat::pump_events();
    std::vector<std::string> clipped;
    // The match is by text, not by control, so a clipped pane button counts only if its text
    // equals a localized one.
    for (const std::string& text : plat::clipped_texts(main))
      if (std::find(localized.begin(), localized.end(), text) != localized.end())
        clipped.push_back(text);
    EXPECT_TRUE(clipped.empty()) << "layout " << layout << ": " << Joined(clipped);
    plat::destroy_window(main);
    plat::pump_events();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsFit, ::testing::Values(kLanguageChinese, kLanguageEnglish),
                         [](const auto& info) {
                           // The name becomes the test's suffix, where googletest accepts only
                           // letters, digits and underscores, and it must differ for each value.
                           return std::string(info.param == kLanguageChinese ? "Chinese"
                                                                             : "English");
                         });

}  // namespace
