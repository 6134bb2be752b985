// The main window: creation, the control table and layout, and its window procedure.
#pragma once

#include "platform/qt/window.h"

// Creates a main window at the placement with its 43 controls and its state (MainWindow,
// gui/ui/main_window_state.h); 0 on failure.
plat::Hwnd CreateMainWindow(int x, int y, int w, int h);
// Every message of a main window: handled with its state, inside a WindowScope.
bool WNDPROC(plat::Hwnd hwnd, const plat::Message& msg);
