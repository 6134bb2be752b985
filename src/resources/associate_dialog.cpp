/*
 * Describes the file association dialog as static data, with labels under id -1 and live controls
 * under ids the dialog code can address. It is built on the first call and shared by later ones.
 */
#include "resources/associate_dialog.h"

namespace res {

const plat::DialogTemplate& AssociateDialogTemplate() {
  using plat::ControlKind;
  // A function-local static is initialised once, even with concurrent first calls, so the
  // reference returned below stays valid until program exit.
  static const plat::DialogTemplate t{
      "DLG_ASSOCIATE",
      "相關檔案",
      214,
      90,
      {
          {ControlKind::Static, -1, "延伸檔名[&F]： ", 8, 8, 80, 10},
          {ControlKind::Combo, kAssocExtension, "", 8, 20, 60, 70,
           plat::kStyleSorted | plat::kStyleTabStop},
          {ControlKind::Static, -1, "與下列程式檔案相關聯[&A]：", 8, 42, 140, 10},
          {ControlKind::Combo, kAssocProgram, "", 8, 54, 140, 70,
           plat::kStyleSorted | plat::kStyleTabStop},
          {ControlKind::DefButton, 1, "確定", 158, 8, 48, 14, plat::kStyleTabStop},
          {ControlKind::Button, 2, "取消", 158, 26, 48, 14, plat::kStyleTabStop},
          {ControlKind::Button, kAssocBrowse, "瀏覽[&B]...", 158, 50, 48, 14, plat::kStyleTabStop},
          {ControlKind::Button, kAssocHelp, "輔助說明[&H]", 158, 68, 48, 14, plat::kStyleTabStop},
      }};
  return t;
}

}  // namespace res
