// "New window": a further main window beside the open ones, with a connection, a profile, settings
// and a message log of its own (MainWindow's own state), and the titles that tell them apart.
// The program ends when the last main window has closed (CloseMainWindow).
#pragma once

#include <string>

#include "platform/qt/window.h"

class MainWindow;

// A main window at `placement` (outer frame, as LOC gives it) with the profile `profile_name`
// loaded from the settings file as its own ("" for none); shown, and its connect dialog posted
// when AUTOSTART says so. 0 (with a message box) when it could not be made.
plat::Hwnd OpenNewMainWindow(const std::string& profile_name, const plat::Rect& placement);
// Where the n-th window opened after `from` goes: down and to the right of it, the same size.
plat::Rect NewWindowPlacement(plat::Hwnd from, int n);
// The command (menu and Ctrl+N): a window beside `from` with the profile `from` has.
void NewWindowCommand(MainWindow& from);

// The window's title: `base` ("KORVEL", or "KORVEL host" once logged on) and, while more than
// one main window is open, the name of its profile in brackets ("KORVEL host [name]").
void ShowWindowTitle(MainWindow& window, const std::string& base);
// Every open main window's title again: a window opened or closed, or a profile chosen.
void RefreshWindowTitles();
