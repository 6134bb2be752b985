#include "resources/dlg_abort.h"

const plat::DialogTemplate& DlgAbortTemplate() {
  using plat::ControlKind;
  static const plat::DialogTemplate t{
      "DLG_ABORT",
      "傳輸狀態",
      190,
      57,
      {
          {ControlKind::Static, dlg_abort::kStatusText, "傳輸資訊", 4, 4, 183, 23,
           plat::kStyleNoPrefix},
          {ControlKind::Bar, dlg_abort::kBar, "", 4, 28, 182, 10, plat::kStyleBorder},
          {ControlKind::Static, dlg_abort::kCounter, "", 4, 44, 139, 8, plat::kStyleNoPrefix},
          {ControlKind::Button, dlg_abort::kCancel, "取消", 147, 42, 40, 14, plat::kStyleTabStop},
      }};
  return t;
}
