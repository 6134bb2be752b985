#include "resources/dlg_abort.h"

const plat::DialogTemplate& DlgAbortTemplate() {
  using plat::ControlKind;
  static const plat::DialogTemplate t{
      "DLG_ABORT",
      "傳輸狀態",
      230,
      64,
      {
          // Three lines: a long name with its size wraps to a third line.
          {ControlKind::Static, dlg_abort::kStatusText, "傳輸資訊", 4, 4, 222, 28,
           plat::kStyleNoPrefix},
          {ControlKind::Bar, dlg_abort::kBar, "", 4, 34, 222, 10, plat::kStyleBorder},
          {ControlKind::Static, dlg_abort::kCounter, "", 4, 51, 170, 8, plat::kStyleNoPrefix},
          {ControlKind::Button, dlg_abort::kCancel, "取消", 182, 48, 44, 14, plat::kStyleTabStop},
      }};
  return t;
}
