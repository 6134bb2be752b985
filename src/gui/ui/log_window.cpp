// The log window and its menu; the message log appends every new line to its text control.
#include "gui/ui/log_window.h"

#include <fstream>

#include "engine/ftp/control_connection.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/text/strings.h"
#include "gui/app/gui_host.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"

// Shows a main window's message log in a separate window, from which it can be copied or saved.
// OpenLogWindow creates the window, its menu and the text control, copies in the stored lines, and
// then registers the control in log_controls for the lines to come. Both message handlers find the
// owning main window by comparing handles with those in each LogWindowState. For that reason
// closing clears the handles before it destroys the window.
std::function<void(plat::Hwnd owner, int screen_x, int screen_y)> g_show_ftp_popup;

namespace {

// The main window whose log window (or its text control) `hwnd` is.
MainWindow* OwnerOfLogWindow(plat::Hwnd hwnd) {
  // A closed log window is stored as kNoWindow, so without this test the value would match a main
  // window that has no log open.
  if (hwnd == plat::kNoWindow) return nullptr;
  for (MainWindow* w : GuiWindows().All())
    if (w->log_window.window == hwnd || w->log_window.text == hwnd) return w;
  return nullptr;
}

// The handles are kept in the state because DestroyLogMenu destroys the bar and both submenus one
// by one.
void BuildLogMenu(LogWindowState& log) {
  log.file_menu = plat::create_popup_menu();
  plat::menu_append(log.file_menu, kLogCmdSave, res::Text(res::Str::kLogSaveAs));
  plat::menu_append(log.file_menu, 0, "");
  plat::menu_append(log.file_menu, kLogCmdClose, res::Text(res::Str::kLogExit));
  log.edit_menu = plat::create_popup_menu();
  plat::menu_append(log.edit_menu, kLogCmdCopy, res::Text(res::Str::kLogCopy));
  log.bar = plat::create_popup_menu();
  plat::menu_append_submenu(log.bar, log.file_menu, res::Text(res::Str::kLogFileMenu));
  plat::menu_append_submenu(log.bar, log.edit_menu, res::Text(res::Str::kLogEditMenu));
  plat::set_menu_bar(log.window, log.bar);
}

void DestroyLogMenu(LogWindowState& log) {
  // Pointers, so that zeroing reaches the state itself and not a copy; a repeated call then finds
  // nothing to destroy.
  for (plat::Hmenu* m : {&log.bar, &log.file_menu, &log.edit_menu}) {
    if (*m != 0) plat::destroy_menu(*m);
    *m = 0;
  }
}

// The store's lines 0 to next; the entry at next is the empty one written next (unless full).
std::string StoredText(const MessageLog& log, const char* line_end) {
  std::string all;
  // With next = 2 and the lines "a" and "b", the entries 0, 1 and the empty 2 give "a", "b" and a
  // blank line. The second condition stops the loop at the end of a full store.
  for (int i = 0; i <= log.next && i < kLogLines; ++i) {
    all += log.lines[i];
    all += line_end;
  }
  return all;
}

// The same lines into the window, those of failed actions marked; unmarked runs go in at once.
void AppendStoredLines(const MessageLog& log, plat::Hwnd text) {
  std::string run;
  for (int i = 0; i <= log.next && i < kLogLines; ++i) {
    if (!log.failed[i]) {
      run += log.lines[i];
      run += kLogTextLineEnd;
      continue;
    }
    // The pending unmarked lines must go in before the marked one, or the order of the log would
    // change.
    plat::edit_append(text, run);
    run.clear();
    plat::edit_append_marked(text, log.lines[i] + kLogTextLineEnd, kFailedLineColor);
  }
  // Adds what follows the last failed line; without failures this is the only append.
  plat::edit_append(text, run);
}

void ForgetLogWindow(MainWindow& window) {
  LogWindowState& log = window.log_window;
  // Compared before log.text is cleared, and only a matching entry is removed, so a different
  // control registered there stays.
  if (window.log_controls.log_window_text == log.text)
    window.log_controls.log_window_text = plat::kNoWindow;
  log.window = plat::kNoWindow;
  log.text = plat::kNoWindow;
  DestroyLogMenu(log);
}

void ShowPopupAt(plat::Hwnd owner, plat::Hwnd over, int x, int y) {
  if (!g_show_ftp_popup) return;
  // The position is relative to the window clicked on, which need not be the owner that the popup
  // is opened for.
  plat::screen_from_client(over, x, y);
  g_show_ftp_popup(owner, x, y);
}

// Escape closes the window, as it closes other secondary windows of a desktop.
bool CloseOnEscape(MainWindow& window, const plat::Message& msg) {
  if (msg.param != plat::kKeyEscape || msg.modifiers != 0) return false;
  // This destroys the window whose message is being handled, so the callers return straight after
  // it.
  CloseLogWindow(window);
  return true;
}

}  // namespace

plat::Hwnd LogWindow(plat::Hwnd main) {
  const MainWindow* window = GuiWindows().Find(main);
  // Besides a closed log, this catches a stored handle whose window no longer exists.
  if (window == nullptr || !plat::is_window(window->log_window.window)) return plat::kNoWindow;
  return window->log_window.window;
}

void OpenLogWindow(plat::Hwnd main) {
  MainWindow* window = GuiWindows().Find(main);
  if (window == nullptr) return;
  LogWindowState& log = window->log_window;
  // Each main window has at most one log window; a second request brings it forward.
  if (LogWindow(main) != plat::kNoWindow) {
    plat::set_foreground(log.window);
    plat::set_focus(log.text);
    return;
  }
  const plat::Rect r = plat::window_rect(main);
  plat::WindowSpec desc;
  desc.class_name = kLogWindowClass;
  desc.title = LogWindowTitle();
  desc.x = r.x;
  // The window takes the main window's width and half its height. A main window at y = 100 and 600
  // high gives a log window at y = 140 and 300 high.
  desc.y = r.y + kLogWindowTopOffset;
  desc.w = r.w;
  desc.h = r.h / 2;
  desc.proc = STATUSWNDPROC;
  desc.background = plat::sys_color(plat::SysColor::Window);
  // The handle is stored only when creation returns, so messages sent during creation find no
  // owner in STATUSWNDPROC.
  log.window = plat::create_window(desc);
  if (log.window == plat::kNoWindow) return;
  BuildLogMenu(log);
  // The main window's keys (Alt+L, Alt+N, "<", ...) work here too.
  plat::set_accelerator_owner(log.window, main);

  // Measured after the menu bar is set; later changes of size are followed by the Size message.
  const plat::Size cs = plat::client_size(log.window);
  plat::ControlSpec text;
  text.kind = plat::ControlKind::MultiEdit;
  text.id = kLogTextId;
  text.style = plat::kStyleReadOnly | plat::kStyleHScroll;
  text.w = cs.w;
  text.h = cs.h;
  log.text = plat::create_control(log.window, text);
  if (log.text != plat::kNoWindow) {
    plat::hook_control(log.text, LISTPROC);
    // The stored lines go in before the control is registered below, so new lines follow them.
    AppendStoredLines(window->log(), log.text);
  }
  window->log_controls.log_window_text = log.text;
  // Shown last, when the text is already in place.
  plat::show_window(log.window, plat::ShowCmd::Normal);
}

void CloseLogWindow(plat::Hwnd main) {
  if (MainWindow* window = GuiWindows().Find(main)) CloseLogWindow(*window);
}

void CloseLogWindow(MainWindow& window) {
  LogWindowState& log = window.log_window;
  // Copied first, because ForgetLogWindow clears the handle that destroy_window needs.
  const plat::Hwnd shown = log.window;
  // Takes LISTPROC off the control so that it gets no messages while the window is torn down.
  if (log.text != plat::kNoWindow) plat::hook_control(log.text, nullptr);
  ForgetLogWindow(window);
  if (shown != plat::kNoWindow) plat::destroy_window(shown);
}

bool WriteLogStore(const MessageLog& log, const std::string& path) {
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out) return false;
  out << StoredText(log, "\n");
  // Closing writes out what is still buffered, so the test below also catches a failure at that
  // point, such as a full disk.
  out.close();
  return static_cast<bool>(out);
}

bool SaveLog(plat::Hwnd owner) {
  MainWindow* window = GuiWindows().Find(owner);
  // The owner may be the main window or the log window itself, so both lookups are tried.
  if (window == nullptr) window = OwnerOfLogWindow(owner);
  if (window == nullptr) return false;
  std::string path;
  if (InputText(0, &path, res::Text(res::Str::kPromptLogFileName)) != plat::kIdOk) return false;
  // An empty name counts as a cancelled prompt.
  if (path.empty()) return false;
  // A file that cannot be created is skipped without a message.
  return WriteLogStore(window->log(), path);
}

bool STATUSWNDPROC(plat::Hwnd hwnd, const plat::Message& msg) {
  MainWindow* window = OwnerOfLogWindow(hwnd);
  if (window == nullptr) {
    // A log window whose main window is gone.
    if (msg.type != plat::Msg::Close) return false;
    plat::destroy_window(hwnd);
    return true;
  }
  const WindowScope handling(*window);
  LogWindowState& log = window->log_window;
  switch (msg.type) {
    case plat::Msg::Size:
      // For this message x and y carry the new width and height, and the text control is made to
      // fill them.
      if (log.text != plat::kNoWindow) plat::move(log.text, 0, 0, msg.x, msg.y);
      return true;
    case plat::Msg::Close:
      CloseLogWindow(*window);
      return true;
    case plat::Msg::Destroy:
      // Reached when the window is destroyed by some way other than CloseLogWindow, while its
      // handles are still stored.
      ForgetLogWindow(*window);
      return false;
    case plat::Msg::SetCursor:
      if (WindowBusy(window)) {
        plat::set_cursor(plat::CursorShape::MyWait);
        return true;
      }
      return false;
    case plat::Msg::Command:
      switch (msg.id) {
        case kLogCmdCopy:
          plat::edit_copy(log.text);
          plat::edit_append(log.text, "");  // caret to the end, deselecting
          return true;
        case kLogCmdClose:
          CloseLogWindow(*window);
          return true;
        case kLogCmdSave:
          SaveLog(hwnd);
          return true;
        default:
          return false;
      }
    case plat::Msg::RightDown:
      return true;  // the menu comes with the release
    case plat::Msg::RightUp:
      ShowPopupAt(hwnd, hwnd, msg.x, msg.y);
      return true;
    case plat::Msg::KeyDown:
      return CloseOnEscape(*window, msg);
    default:
      return false;
  }
}

bool LISTPROC(plat::Hwnd ctrl, const plat::Message& msg) {
  MainWindow* window = OwnerOfLogWindow(ctrl);
  if (window == nullptr) return false;
  const WindowScope handling(*window);
  switch (msg.type) {
    // A double click opens the same popup as the right button.
    case plat::Msg::DoubleClick:
    case plat::Msg::RightUp:
      // The popup's commands go to the main window.
      ShowPopupAt(window->hwnd(), ctrl, msg.x, msg.y);
      return true;
    case plat::Msg::RightDown:
      return true;
    case plat::Msg::ContextMenu:
      // The menu key; the right button's own request is answered by its release.
      if (msg.code == 1 && g_show_ftp_popup) g_show_ftp_popup(window->hwnd(), msg.x, msg.y);
      return true;
    case plat::Msg::KeyDown:
      // Keys pressed in the text control come here, so Escape is handled here as well as in
      // STATUSWNDPROC.
      return CloseOnEscape(*window, msg);
    default:
      return false;
  }
}

const char* LogWindowTitle() { return res::Text(res::Str::kLogTitle); }
