// The main window's command dispatcher and button states. WNDPROC (main_window.cpp) handles
// creation, layout, painting and the splitters itself and routes everything else here.
#pragma once

#include <vector>

#include "platform/qt/window.h"

// Commands, timer, keys, double click, right button, dropped files, close request.
// Returns true when handled.
bool HandleMainWindowMessage(plat::Hwnd hwnd, const plat::Message& msg);
void UpdateButtonStates(plat::Hwnd hwnd);
// The mode buttons as the window's shown mode and AMODE stand; also while busy.
void ShowMode(plat::Hwnd hwnd);

// What the dispatcher does with a command, given whether an operation is busy.
enum class CommandRoute { Cancel, ForcedClose, Ignore, Dispatch };
CommandRoute RouteCommand(int command, bool busy);
// True when the command table knows the number.
bool IsMainCommand(int command);

// Set up at creation: the FTP popup menu (also offered to the log window) and the accelerators.
// The main window itself hooks TABPROC onto its children and adds the system-menu items.
void InstallMainWindowInput(plat::Hwnd hwnd);
// The replacement procedure of the 43 child controls (Tab order, F1, mask edits, right button);
// hooked onto each control by CreateMainControls. True when the event was consumed.
bool TABPROC(plat::Hwnd ctrl, const plat::Message& msg);
// Tab order step over `usable` (visible and enabled): the next index forward or backward with
// wrapping, or `from` itself when no other control is usable.
int NextTabStop(const std::vector<bool>& usable, int from, bool backward);
// The FTP popup menu, centred horizontally on the screen point.
void ShowFtpMenu(plat::Hwnd owner, int screen_x, int screen_y);
plat::Hmenu FtpMenu();
void DestroyFtpMenu();
