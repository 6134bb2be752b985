// Shared state of the Qt implementation: the handle table, the application object and message
// delivery. Included only by the platform's own sources.
#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/dialog.h"
#include "platform/qt/window.h"

class QTimer;
class QMenu;

namespace plat::detail {

// One live window, dialog or control. A handle stays valid as long as its entry exists and the
// widget it points to has not been deleted.
struct Entry {
  QPointer<QWidget> widget;
  WindowProc proc;          // top-level windows and dialogs
  Hwnd parent = kNoWindow;  // controls: the window whose proc gets their notifications
  int id = -1;              // controls: their id
  bool is_control = false;
  ControlKind kind = ControlKind::Static;
  unsigned style = kStyleNone;
  ControlHook hook;
  FontId font = 0;
  // set_text_color: the status lines' error colour.
  Color text_color = kDefaultColor;
  bool repainted = false;  // update_now_coalesced: last_repaint holds a tick
  std::uint32_t last_repaint = 0;
  std::map<int, QPointer<QTimer>> timers;
  // Top-level windows and dialogs.
  std::vector<Accelerator> accels;
  Hwnd accel_owner = kNoWindow;  // a window using another window's table
  std::vector<std::pair<int, std::string>> system_menu;
  bool has_cursor = false;
  CursorShape cursor = CursorShape::Arrow;
  bool is_dialog = false;
};

QApplication* EnsureApp();

// Adds a widget to the table and returns its new handle.
Hwnd Register(QWidget* w, Entry e);
// The entry for a live handle, or nullptr (stale entries are dropped on the way).
Entry* Lookup(Hwnd h);
QWidget* WidgetOf(Hwnd h);
// The handle registered for a widget, 0 when it has none.
Hwnd HandleOf(const QWidget* w);
// Drops the handle and every handle of the widget's descendants.
void Unregister(Hwnd h);

// Marks program code running (procedures, hooks) for the lifetime of the object; destroyed
// widgets are deleted only when none runs.
struct ProgramCode {
  ProgramCode();
  ~ProgramCode();
  ProgramCode(const ProgramCode&) = delete;
  ProgramCode& operator=(const ProgramCode&) = delete;
};
// Marks an event loop running for the lifetime of the object: the main loop, a wait's pump,
// a modal dialog's loop. Program code entered records how many run (event_loop_depth).
struct LoopTurn {
  LoopTurn();
  ~LoopTurn();
  LoopTurn(const LoopTurn&) = delete;
  LoopTurn& operator=(const LoopTurn&) = delete;
};
// True while run_dialog waits for this dialog (dialogs.cpp).
bool IsModalRunning(Hwnd dlg);

// Calls the window's procedure (a copy, so the proc may destroy its own window).
bool Deliver(Hwnd h, const Message& m);
// Delivers a control notification to the control's parent as Msg::Command{id, code}.
bool Notify(Hwnd ctrl, int code);

QString ToQ(std::string_view s);
std::string FromQ(const QString& s);
// Bytes from a server decoded for display (UTF-8, else Big5, else Latin-1).
QString DisplayQ(std::string_view raw);

// A multi-line edit's text from the program's lines ("\r\n" or "\n"), each decoded on its own.
QString EditLines(std::string_view text);

// Dialog units -> pixels for the dialog font.
int DluX(int units);
int DluY(int units);

// The test hook's queue (dialogs.cpp): takes the first answer when it is meant for `name`
// (an answer without `expect` fits any dialog or message box, but not when exact_only).
bool ScriptTake(const std::string& name, ScriptedAnswer& out, bool exact_only = false);
void ScriptSeen(std::string entry);

// Fonts and images (paint.cpp).
QFont FontOf(FontId f);
QPixmap ImagePixmap(std::string_view name);

// Keys and modifiers in the platform's own codes (windows.cpp).
int KeyCode(int qt_key);
int ModifierBits(Qt::KeyboardModifiers m);

// The window-level widget of a handle: the frame of a top-level window, the dialog itself.
QWidget* TopOf(Hwnd h);
// Shows or hides a window-level widget. One marked to show without taking the focus
// (Qt::WA_ShowWithoutActivating) leaves it where it was also on a screen that makes every
// window shown the active one (offscreen, which ignores the mark): that window is asked back.
void ShowTopLevel(QWidget* top, bool on);
// The nearest registered widget at or above w (a combo's inner edit -> the combo).
Hwnd OwningHandle(const QWidget* w);
// Applies a cursor shape to a widget (windows.cpp).
void ApplyCursor(QWidget* w, CursorShape c);
// The pointer at `pos` (in `over`'s coordinates) over a control: its window's procedure chooses
// the cursor (Msg::SetCursor, id = the control); a control it chose none for keeps its own.
void ControlSetCursor(QWidget* over, Hwnd control, QPoint pos);
// A program colour (0x00RRGGBB) as Qt's.
inline QColor ToColor(Color c) { return QColor::fromRgb(c & 0xFFFFFFu); }
// Runs a popup menu and returns the chosen command id, 0 when none (paint.cpp).
int ExecMenu(Hmenu m, int x, int y, bool centred = false);
// Builds a fresh QMenu from a menu handle's contents; nullptr for a dead handle.
QMenu* MenuOf(Hmenu m);

}  // namespace plat::detail
