// The connect and disconnect commands of the main window.
#pragma once

#include "engine/text/strings.h"
#include "platform/qt/window.h"

inline const char* ConnectText() { return res::Text(res::Str::kMainConnect); }
constexpr const char* kCloseText = "&Close";
constexpr const char* kPlainTitle = "KORVEL";
constexpr const char* kOrigDir = "origdir";

class MainWindow;

// A main window's connection works with a snapshot of the window's profile and the program's
// settings: handed to it at connect and again before every command of the window (never while an
// operation runs), so a changed option applies from the next command on.
void HandConnectionConfig(MainWindow& window);

// Command 9000 or 1320; disconnects instead when the control connection is open.
void ConnectCommand(MainWindow& window, int command);
void DisconnectCommand(MainWindow& window);
// QUIT, every socket closed, remote side reset; returns `connected` (0 after a normal close).
int CloseConnection(plat::Hwnd hwnd);
// Exit or close while an operation is busy: the sockets go at once, the QUIT is refused because
// `aborted` is set; returns false when a close was already running.
bool ForceCloseConnection(plat::Hwnd hwnd);

// The keep-alive timer of the main window: once a second it looks at an idle logged-on
// connection; a server that closed it is shown at once (title, buttons, lists), and after the
// "KEEPALIVE" seconds without a command a NOOP goes out.
constexpr int kKeepAliveTimerId = 21;
constexpr int kKeepAliveTickMs = 1000;
void OnKeepAliveTimer(plat::Hwnd hwnd);
