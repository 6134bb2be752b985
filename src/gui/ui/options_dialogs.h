// The options hub "DLG_OPTIONS" and the program options dialog "DLG_PROG_OPTIONS".
#pragma once

#include "platform/qt/window.h"

// Commands 5130 and 9036: modal, owned by the main window; returns when the user closes it.
void RunOptionsDialog(plat::Hwnd owner);
bool KV_OPTIONSMSGPROC(plat::Hwnd dlg, const plat::Message& msg);
// Modal; 1 when the settings were stored, 0 when cancelled.
int RunProgramOptionsDialog(plat::Hwnd owner);
// The hub's two saves, for the main window `main`.
// "DIR" and "LOCDIR" of its profile, only while connected.
void SaveDirectoryNames(plat::Hwnd main);
// "MAXIMIZE", or "LOC" as "%u,%u,%u,%u,%u,%u".
void SaveWindowPlacement(plat::Hwnd main);
