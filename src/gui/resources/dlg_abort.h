// The transfer progress dialog DLG_ABORT: status text, percentage bar, counters and Cancel.
#pragma once

#include "platform/qt/dialog.h"

namespace dlg_abort {
constexpr int kStatusText = 831;
constexpr int kBar = 116;
constexpr int kCounter = 104;
constexpr int kCancel = 2;
}  // namespace dlg_abort

const plat::DialogTemplate& DlgAbortTemplate();
