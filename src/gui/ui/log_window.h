// The log window: a separate top-level window showing the whole message log as read-only text,
// receiving every new line while it is open, with a menu to save the store or copy a selection.
#pragma once

#include <functional>
#include <string>

#include "platform/qt/window.h"

constexpr const char* kLogWindowClass = "KORVELDBWNDC";
const char* LogWindowTitle();  // in the interface language
constexpr const char* kLogMenuName = "LOGMENU";
constexpr int kLogTextId = 5554;
constexpr int kLogCmdClose = 5555;
constexpr int kLogCmdSave = 5556;
constexpr int kLogCmdCopy = 2200;
constexpr int kLogWindowTopOffset = 40;  // below the main window's top
// Each stored line is shown followed by this, as the message log appends new lines.
constexpr const char* kLogTextLineEnd = "\n";

class MainWindow;
struct MessageLog;

// A main window's log window (MainWindow::log_window).
struct LogWindowState {
  plat::Hwnd window = plat::kNoWindow;
  plat::Hwnd text = plat::kNoWindow;
  plat::Hmenu bar = 0, file_menu = 0, edit_menu = 0;
};

// Opens the log window of the main window below it, or brings the open one to the front.
void OpenLogWindow(plat::Hwnd main);
void CloseLogWindow(plat::Hwnd main);
void CloseLogWindow(MainWindow& window);
plat::Hwnd LogWindow(plat::Hwnd main);  // 0 while closed
// Asks for a file name and writes the stored lines of the log shown in `owner` (a main window
// or its log window), one per line; false when nothing was written.
bool SaveLog(plat::Hwnd owner);
// Writes the stored lines 0 to next to `path`; false when the file cannot be created.
bool WriteLogStore(const MessageLog& log, const std::string& path);

bool STATUSWNDPROC(plat::Hwnd hwnd, const plat::Message& msg);
bool LISTPROC(plat::Hwnd ctrl, const plat::Message& msg);

// Shows the main window's FTP popup menu at a screen position, owned by `owner`. The
// dispatcher sets it when it builds the menu; while unset, the log window shows no popup.
extern std::function<void(plat::Hwnd owner, int screen_x, int screen_y)> g_show_ftp_popup;
