// The main window's command dispatcher and button states. WNDPROC (main_window.cpp) handles
// creation, layout, painting and the splitters itself and routes everything else here.
#pragma once

#include "platform/window.h"

// Commands, timer, keys, double click, right button, dropped files, close request.
// Returns true when handled.
bool HandleMainWindowMessage(plat::Hwnd hwnd, const plat::Message& msg);
void UpdateButtonStates(plat::Hwnd hwnd);
extern int modifier_held;  // modifier state recorded for the transfer arrows
// The replacement procedure of the 43 child controls (Tab order, F1, mask edits, right button);
// hooked onto each control by CreateMainControls. True when the event was consumed.
bool TABPROC(plat::Hwnd ctrl, const plat::Message& msg);
