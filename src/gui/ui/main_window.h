// The main window: creation, the control table and layout, and its window procedure.
#pragma once

#include "platform/qt/window.h"

extern plat::Hwnd g_main_window;  // 0 until created

// Creates the main window at the placement with its 43 controls; 0 on failure.
plat::Hwnd CreateMainWindow(int x, int y, int w, int h);
bool WNDPROC(plat::Hwnd hwnd, const plat::Message& msg);
