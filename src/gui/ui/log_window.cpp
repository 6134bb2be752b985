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
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"

std::function<void(plat::Hwnd owner, int screen_x, int screen_y)> g_show_ftp_popup;

namespace {

struct LogWindowState {
  plat::Hwnd window = plat::kNoWindow;
  plat::Hwnd text = plat::kNoWindow;
  plat::Hmenu bar = 0, file_menu = 0, edit_menu = 0;
};
LogWindowState g_log;

void BuildLogMenu(plat::Hwnd window) {
  g_log.file_menu = plat::create_popup_menu();
  plat::menu_append(g_log.file_menu, kLogCmdSave, res::Text(res::Str::kLogSaveAs));
  plat::menu_append(g_log.file_menu, 0, "");
  plat::menu_append(g_log.file_menu, kLogCmdClose, res::Text(res::Str::kLogExit));
  g_log.edit_menu = plat::create_popup_menu();
  plat::menu_append(g_log.edit_menu, kLogCmdCopy, res::Text(res::Str::kLogCopy));
  g_log.bar = plat::create_popup_menu();
  plat::menu_append_submenu(g_log.bar, g_log.file_menu, res::Text(res::Str::kLogFileMenu));
  plat::menu_append_submenu(g_log.bar, g_log.edit_menu, res::Text(res::Str::kLogEditMenu));
  plat::set_menu_bar(window, g_log.bar);
}

void DestroyLogMenu() {
  for (plat::Hmenu* m : {&g_log.bar, &g_log.file_menu, &g_log.edit_menu}) {
    if (*m != 0) plat::destroy_menu(*m);
    *m = 0;
  }
}

// The store's lines 0 to next; the entry at next is the empty one written next (unless full).
std::string StoredText(const char* line_end) {
  std::string all;
  for (int i = 0; i <= g_program.log.next && i < kLogLines; ++i) {
    all += g_program.log.lines[i];
    all += line_end;
  }
  return all;
}

// The same lines into the window, those of failed actions marked; unmarked runs go in at once.
void AppendStoredLines(plat::Hwnd text) {
  std::string run;
  for (int i = 0; i <= g_program.log.next && i < kLogLines; ++i) {
    if (!g_program.log.failed[i]) {
      run += g_program.log.lines[i];
      run += kLogTextLineEnd;
      continue;
    }
    plat::edit_append(text, run);
    run.clear();
    plat::edit_append_marked(text, g_program.log.lines[i] + kLogTextLineEnd, kFailedLineColor);
  }
  plat::edit_append(text, run);
}

void ForgetLogWindow() {
  if (g_log_controls.log_window_text == g_log.text)
    g_log_controls.log_window_text = plat::kNoWindow;
  g_log.window = plat::kNoWindow;
  g_log.text = plat::kNoWindow;
  DestroyLogMenu();
}

void ShowPopupAt(plat::Hwnd owner, plat::Hwnd over, int x, int y) {
  if (!g_show_ftp_popup) return;
  plat::screen_from_client(over, x, y);
  g_show_ftp_popup(owner, x, y);
}

}  // namespace

// Escape closes the window, as it closes other secondary windows of a desktop.
static bool CloseOnEscape(const plat::Message& msg) {
  if (msg.param != plat::kKeyEscape || msg.modifiers != 0) return false;
  CloseLogWindow();
  return true;
}

plat::Hwnd LogWindow() { return plat::is_window(g_log.window) ? g_log.window : plat::kNoWindow; }

void OpenLogWindow(plat::Hwnd main) {
  if (LogWindow() != plat::kNoWindow) {
    plat::set_foreground(g_log.window);
    plat::set_focus(g_log.text);
    return;
  }
  const plat::Rect r = plat::window_rect(main);
  plat::WindowSpec desc;
  desc.class_name = kLogWindowClass;
  desc.title = LogWindowTitle();
  desc.x = r.x;
  desc.y = r.y + kLogWindowTopOffset;
  desc.w = r.w;
  desc.h = r.h / 2;
  desc.proc = STATUSWNDPROC;
  desc.background = plat::sys_color(plat::SysColor::Window);
  g_log.window = plat::create_window(desc);
  if (g_log.window == plat::kNoWindow) return;
  BuildLogMenu(g_log.window);
  // The main window's keys (Alt+L, Alt+N, "<", ...) work here too.
  plat::set_accelerator_owner(g_log.window, main);

  const plat::Size cs = plat::client_size(g_log.window);
  plat::ControlSpec text;
  text.kind = plat::ControlKind::MultiEdit;
  text.id = kLogTextId;
  text.style = plat::kStyleReadOnly | plat::kStyleHScroll;
  text.w = cs.w;
  text.h = cs.h;
  g_log.text = plat::create_control(g_log.window, text);
  if (g_log.text != plat::kNoWindow) {
    plat::hook_control(g_log.text, LISTPROC);
    AppendStoredLines(g_log.text);
  }
  g_log_controls.log_window_text = g_log.text;
  plat::show_window(g_log.window, plat::ShowCmd::Normal);
}

void CloseLogWindow() {
  const plat::Hwnd window = g_log.window;
  if (g_log.text != plat::kNoWindow) plat::hook_control(g_log.text, nullptr);
  ForgetLogWindow();
  if (window != plat::kNoWindow) plat::destroy_window(window);
}

bool WriteLogStore(const std::string& path) {
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out) return false;
  out << StoredText("\n");
  out.close();
  return static_cast<bool>(out);
}

bool SaveLog(plat::Hwnd /*owner*/) {
  std::string path;
  if (InputText(0, &path, res::Text(res::Str::kPromptLogFileName)) != plat::kIdOk) return false;
  if (path.empty()) return false;
  // A file that cannot be created is skipped without a message.
  return WriteLogStore(path);
}

bool STATUSWNDPROC(plat::Hwnd hwnd, const plat::Message& msg) {
  switch (msg.type) {
    case plat::Msg::Size:
      if (g_log.text != plat::kNoWindow) plat::move(g_log.text, 0, 0, msg.x, msg.y);
      return true;
    case plat::Msg::Close:
      if (hwnd == g_log.window)
        CloseLogWindow();
      else
        plat::destroy_window(hwnd);
      return true;
    case plat::Msg::Destroy:
      if (hwnd == g_log.window) ForgetLogWindow();
      return false;
    case plat::Msg::SetCursor:
      if (MainWindowBusy()) {
        plat::set_cursor(plat::CursorShape::MyWait);
        return true;
      }
      return false;
    case plat::Msg::Command:
      switch (msg.id) {
        case kLogCmdCopy:
          plat::edit_copy(g_log.text);
          plat::edit_append(g_log.text, "");  // caret to the end, deselecting
          return true;
        case kLogCmdClose:
          CloseLogWindow();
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
      return CloseOnEscape(msg);
    default:
      return false;
  }
}

bool LISTPROC(plat::Hwnd ctrl, const plat::Message& msg) {
  switch (msg.type) {
    case plat::Msg::DoubleClick:
    case plat::Msg::RightUp:
      // The popup's commands go to the main window.
      ShowPopupAt(g_main_window, ctrl, msg.x, msg.y);
      return true;
    case plat::Msg::RightDown:
      return true;
    case plat::Msg::ContextMenu:
      // The menu key; the right button's own request is answered by its release.
      if (msg.code == 1 && g_show_ftp_popup) g_show_ftp_popup(g_main_window, msg.x, msg.y);
      return true;
    case plat::Msg::KeyDown:
      return CloseOnEscape(msg);
    default:
      return false;
  }
}

const char* LogWindowTitle() { return res::Text(res::Str::kLogTitle); }
