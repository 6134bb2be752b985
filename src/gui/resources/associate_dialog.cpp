/*
 * Lays out the dialog that ties a file extension to a program: two sorted combo boxes on the left
 * and four buttons in a column on the right. MakeAssociate builds the whole template with its
 * texts in the current language, and AssociateDialogTemplate hands out the copy
 * TemplateForLanguage keeps for that language. The reference stays valid, because a filled slot is
 * not replaced.
 */
#include "gui/resources/associate_dialog.h"

#include "engine/text/strings.h"
#include "gui/resources/dialog_template_cache.h"

namespace res {

namespace {
plat::DialogTemplate MakeAssociate() {
  using plat::ControlKind;
  // Labels carry the id -1, as no code needs to address them. The button column ends at 158 + 48 =
  // 206, which leaves a margin of 8 in the width of 214.
  return plat::DialogTemplate{
      "DLG_ASSOCIATE",
      Text(Str::kAssocCaption),
      214,
      90,
      {
          {ControlKind::Static, -1, Text(Str::kAssocExtension), 8, 8, 80, 10},
          {ControlKind::Combo, kAssocExtension, "", 8, 20, 60, 70,
           plat::kStyleSorted | plat::kStyleTabStop},
          {ControlKind::Static, -1, Text(Str::kAssocProgram), 8, 42, 140, 10},
          {ControlKind::Combo, kAssocProgram, "", 8, 54, 140, 70,
           plat::kStyleSorted | plat::kStyleTabStop},
          {ControlKind::DefButton, 1, Text(Str::kOk), 158, 8, 48, 14, plat::kStyleTabStop},
          {ControlKind::Button, 2, Text(Str::kCancel), 158, 26, 48, 14, plat::kStyleTabStop},
          {ControlKind::Button, kAssocBrowse, Text(Str::kAssocBrowse), 158, 50, 48, 14,
           plat::kStyleTabStop},
          {ControlKind::Button, kAssocHelp, Text(Str::kHelpButton), 158, 68, 48, 14,
           plat::kStyleTabStop},
      }};
}
}  // namespace

const plat::DialogTemplate& AssociateDialogTemplate() {
  return TemplateForLanguage<MakeAssociate>();
}

}  // namespace res
