// The extension list dialog "DLG_EXTENSIONS" and the session options dialog "DLG_SES_OPTIONS",
// both opened from the options dialog.
#pragma once

#include "platform/qt/window.h"

// Modal; returns when the user leaves it (the list file is written on "離開" only).
void RunExtensionsDialog(plat::Hwnd owner);
// Modal; 1 after "儲存", 0 after Cancel.
int RunSessionOptionsDialog(plat::Hwnd owner);
