// The options hub "DLG_OPTIONS" and the program options dialog "DLG_PROG_OPTIONS".
#pragma once

#include "platform/qt/window.h"

// Commands 5130 and 9036: modal, owned by the main window; returns when the user closes it.
void RunOptionsDialog(plat::Hwnd owner);
bool KV_OPTIONSMSGPROC(plat::Hwnd dlg, const plat::Message& msg);
// Modal; 1 when the settings were stored, 0 when cancelled.
int RunProgramOptionsDialog(plat::Hwnd owner);
// The hub's two saves.
void SaveDirectoryNames();   // "DIR" and "LOCDIR" of the current profile, only while connected
void SaveWindowPlacement();  // "MAXIMIZE", or "LOC" as "%u,%u,%u,%u,%u,%u"
