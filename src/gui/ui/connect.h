// The connect and disconnect commands of the main window.
#pragma once

#include <functional>

#include "engine/text/strings.h"
#include "platform/qt/window.h"

inline const char* ConnectText() { return res::Text(res::Str::kMainConnect); }
constexpr const char* kCloseText = "&Close";
constexpr const char* kPlainTitle = "KORVEL";
constexpr const char* kOrigDir = "origdir";

class MainWindow;

// A main window's connection works with a snapshot of the window's profile and the program's
// settings: made at connect and handed to it again before every command of the window (for the
// operations posted from then on), so a changed option applies from the next command on.
void HandConnectionConfig(MainWindow& window);

// Command 9000 or 1320; disconnects instead when the control connection is open.
void ConnectCommand(MainWindow& window, int command);
void DisconnectCommand(MainWindow& window);
// Exit or close while an operation is busy: the operation is stopped and the sockets go right
// after it, nothing more said to the server; the window shows "not connected" at once. False
// when such a close was already running.
bool ForceCloseConnection(plat::Hwnd hwnd);
// The window's close: the connection says QUIT (or, while busy, is stopped as above), and `then`
// runs once it has let go (at once when there is nothing to let go of).
void CloseWindowConnectionThen(plat::Hwnd hwnd, std::function<void()> then);

// The keep-alive timer of the main window: once a second it looks at an idle logged-on
// connection; a server that closed it is shown at once (title, buttons, lists), and after the
// "KEEPALIVE" seconds without a command a NOOP goes out.
constexpr int kKeepAliveTimerId = 21;
constexpr int kKeepAliveTickMs = 1000;
void OnKeepAliveTimer(plat::Hwnd hwnd);
