/*
 * Builds the dialog shown when a target already exists: the target's name, facts on source and
 * target, five exclusive choices and a switch to apply the choice to all. Positions are derived
 * from the margin and width constants, and the exported function passes MakeTargetExists to
 * TemplateForLanguage.
 */
#include "gui/resources/target_exists_dialog.h"

#include "engine/text/strings.h"
#include "gui/resources/dialog_template_cache.h"

namespace res {

namespace {
constexpr unsigned kTab = plat::kStyleTabStop;
constexpr int kMargin = 8;
constexpr int kLabelW = 40;
constexpr int kWidth = 280;
constexpr int kInnerW = kWidth - 2 * kMargin;
constexpr int kButtonW = 56, kButtonH = 14;
constexpr int kButtonX = kWidth - kMargin - kButtonW;
// Works out as 216 - 8 - 6 = 202, so the choices span 8 to 210 and stay 6 units clear of the
// buttons beside them.
constexpr int kChoiceY = 64, kChoiceStep = 12, kChoiceW = kButtonX - kMargin - 6;

plat::DialogTemplate MakeTargetExists() {
  using plat::ControlKind;
  plat::DialogTemplate t{"DLG_TARGET_EXISTS", Text(Str::kExistsCaption), kWidth, 146, {}};
  auto& v = t.items;
  v.push_back({ControlKind::Static, -1, Text(Str::kExistsPrompt), kMargin, 8, kInnerW, 10});
  // Filled in later by id. The no-prefix flag keeps an ampersand in a file name from being taken
  // as a mnemonic mark.
  v.push_back(
      {ControlKind::Static, kExistsTargetName, "", kMargin, 20, kInnerW, 10, plat::kStyleNoPrefix});
  v.push_back({ControlKind::Static, -1, Text(Str::kExistsSource), kMargin, 36, kLabelW, 10});
  v.push_back({ControlKind::Static, kExistsSourceFacts, "", kMargin + kLabelW, 36,
               kInnerW - kLabelW, 10, plat::kStyleNoPrefix});
  v.push_back({ControlKind::Static, -1, Text(Str::kExistsTarget), kMargin, 48, kLabelW, 10});
  v.push_back({ControlKind::Static, kExistsTargetFacts, "", kMargin + kLabelW, 48,
               kInnerW - kLabelW, 10, plat::kStyleNoPrefix});
  const Str choices[] = {Str::kExistsOverwrite, Str::kExistsIfDifferent, Str::kExistsResume,
                         Str::kExistsRename, Str::kExistsSkip};
  // Ids run from 211 to 215 in the order of ExistsChoice, so choices[] must keep that order. A
  // sixth choice also needs a new loop bound, a lower apply-all switch and a taller dialog.
  for (int i = 0; i < 5; ++i) {
    unsigned style = plat::kStyleAutoCheck | (i == 0 ? plat::kStyleGroup | kTab : 0);
    v.push_back({ControlKind::Radio, kExistsFirstChoice + i, Text(choices[i]), kMargin,
                 kChoiceY + i * kChoiceStep, kChoiceW, 10, style});
  }
  // The group flag ends the radio set above. At y = 64 + 60 + 6 = 130 the switch is below both
  // buttons and can use the full inner width.
  v.push_back({ControlKind::Check, kExistsApplyAll, Text(Str::kExistsApplyAll), kMargin,
               kChoiceY + 5 * kChoiceStep + 6, kInnerW, 10,
               plat::kStyleAutoCheck | plat::kStyleGroup | kTab});
  v.push_back({ControlKind::DefButton, plat::kIdOk, Text(Str::kOk), kButtonX, kChoiceY, kButtonW,
               kButtonH, kTab});
  v.push_back({ControlKind::Button, plat::kIdCancel, Text(Str::kCancel), kButtonX, kChoiceY + 18,
               kButtonW, kButtonH, kTab});
  return t;
}
}  // namespace

const plat::DialogTemplate& TargetExistsDialogTemplate() {
  return TemplateForLanguage<MakeTargetExists>();
}

}  // namespace res
