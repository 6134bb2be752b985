// The connect and disconnect commands of the main window.
#pragma once

#include "engine/text/strings.h"
#include "platform/qt/window.h"

inline const char* ConnectText() { return res::Text(res::Str::kMainConnect); }
constexpr const char* kCloseText = "&Close";
constexpr const char* kPlainTitle = "KORVEL";
constexpr const char* kOrigDir = "origdir";

// Command 9000 or 1320; disconnects instead when the control connection is open.
void ConnectCommand(plat::Hwnd hwnd, int command);
void DisconnectCommand(plat::Hwnd hwnd);
// QUIT, every socket closed, remote side reset; returns `connected` (0 after a normal close).
int CloseConnection(plat::Hwnd hwnd);
// Exit or close while an operation is busy: the sockets go at once, the QUIT is refused because
// `aborted` is set; returns false when a close was already running.
bool ForceCloseConnection(plat::Hwnd hwnd);
