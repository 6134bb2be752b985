// The main window: creation, its 43 controls, and WNDPROC, which keeps the layout, painting and
// splitters here and hands commands and everything else to the dispatcher.
#include "gui/ui/main_window.h"

#include "engine/ftp/control_connection.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "gui/app/gui_host.h"
#include "gui/app/startup.h"
#include "gui/panes/pane_transfers.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/list_fonts.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/window_connection.h"

plat::Hwnd g_main_window = plat::kNoWindow;

namespace {

constexpr const char* kMainClassName = "KORVEL";
constexpr const char* kMainTitle = "KORVEL";
constexpr int kSysMenuAbout = 9037, kSysMenuShowLog = 5557;

unsigned StyleOfRow(int row, bool remote_sorted) {
  unsigned style = kChildControlTable[row].style;
  if (row == rows::kRemoteFiles && remote_sorted) style |= plat::kStyleSorted;
  return style;
}

plat::Hwnd CreateRowControl(plat::Hwnd main, int row, bool remote_sorted) {
  const ChildControlRow& def = kChildControlTable[row];
  plat::ControlSpec desc;
  desc.kind = def.kind;
  desc.id = def.id;
  desc.text = ChildControlText(row);
  desc.style = StyleOfRow(row, remote_sorted);
  const plat::Rect& r = g_main_layout.last_layout.place[row];
  desc.x = r.x;
  desc.y = r.y;
  desc.w = r.w;
  desc.h = r.h;
  return plat::create_control(main, desc);
}

void ForgetMainWindow() {
  g_log_controls.upper_status = plat::kNoWindow;
  g_log_controls.lower_status = plat::kNoWindow;
  if (g_timer_window == g_main_window) g_timer_window = plat::kNoWindow;
  g_main_layout.controls.fill(plat::kNoWindow);
  g_main_layout.tab_order.clear();
  g_main_window = plat::kNoWindow;
}

}  // namespace

plat::Hwnd ControlAt(int row) {
  if (row < 0 || row >= kChildControlCount) return plat::kNoWindow;
  return g_main_layout.controls[row];
}

// Remote files dragged out of their list go to the desktop (or the local pane) as files.
static void EnableRemoteDrag(plat::Hwnd remote_files) {
  plat::enable_list_drag(remote_files, [] {
    if (MainWindowBusy()) return plat::DragOffer{};
    const SessionLoan loan(g_main_window);
    return OfferRemoteFiles(g_main_window);
  });
}

void CreateMainControls(plat::Hwnd main) {
  const plat::Rect outer = plat::window_rect(main);
  g_main_layout.last_w = outer.w;
  g_main_layout.last_h = outer.h;
  g_main_layout.remote_sorted = ReadConfigInt("SORTLBX", 0);
  // The client area may not have its final size while the window is being created: place the
  // controls now, but keep the split corrections for the first real size, so that a provisional
  // tiny client area does not pull the dividers to its limits.
  const int split_x = g_main_layout.split_x, split_y = g_main_layout.split_y;
  LayoutMainWindow(main);
  g_main_layout.split_x = split_x;
  g_main_layout.split_y = split_y;

  g_main_layout.tab_order.clear();
  for (int row = 0; row < kChildControlCount; ++row) {
    const plat::Hwnd ctrl = CreateRowControl(main, row, g_main_layout.remote_sorted != 0);
    g_main_layout.controls[row] = ctrl;
    if (ctrl == plat::kNoWindow) continue;  // stays null, never hooked nor tabbed to
    plat::hook_control(ctrl, TABPROC);
    if (row == rows::kRemoteFiles) EnableRemoteDrag(ctrl);
    if (kChildControlTable[row].style & plat::kStyleTabStop)
      g_main_layout.tab_order.push_back(ctrl);
  }
  plat::set_text(ControlAt(rows::kLocalMask), g_local_mask);
  plat::set_text(ControlAt(rows::kRemoteMask), g_program.session().listing_cache.remote_mask);
  plat::set_text(ControlAt(rows::kSendArrow), g_main_layout.last_layout.send_text);
  plat::set_text(ControlAt(rows::kRecvArrow), g_main_layout.last_layout.recv_text);
  ApplyCaptionFontToControls(true);
  plat::set_system_menu_items(main, {{kSysMenuAbout, res::Text(res::Str::kSysMenuAbout)},
                                     {kSysMenuShowLog, res::Text(res::Str::kSysMenuShowLog)}});
  UpdateButtonStates(main);
  if (!g_main_layout.tab_order.empty()) plat::set_focus(ControlAt(rows::kConnect));
}

void RecreateRemoteFileList() {
  const plat::Hwnd main = g_main_window;
  if (!plat::is_window(main)) return;
  const plat::Hwnd old = g_main_layout.controls[rows::kRemoteFiles];
  if (old != plat::kNoWindow) plat::destroy_window(old);
  const plat::Hwnd ctrl =
      CreateRowControl(main, rows::kRemoteFiles, g_program.settings.sortlbx != 0);
  g_main_layout.controls[rows::kRemoteFiles] = ctrl;
  for (plat::Hwnd& h : g_main_layout.tab_order) {
    if (h == old && old != plat::kNoWindow) h = ctrl;
  }
  if (ctrl != plat::kNoWindow) plat::hook_control(ctrl, TABPROC);
  EnableRemoteDrag(ctrl);
  ApplyListFont(main);
  plat::invalidate(main);
  plat::update_now(main);
}

plat::Hwnd CreateMainWindow(int x, int y, int w, int h) {
  // The splitter positions come with the placement that start-up read from "LOC".
  if (g_startup.placement.split_x != 0 || g_startup.placement.split_y != 0) {
    g_main_layout.split_x = g_startup.placement.split_x;
    g_main_layout.split_y = g_startup.placement.split_y;
  }
  g_main_layout.startup_w = w;
  g_main_layout.startup_h = h;
  g_main_layout.startup_split_x = g_main_layout.split_x;
  g_main_layout.startup_split_y = g_main_layout.split_y;
  plat::WindowSpec desc;
  desc.class_name = kMainClassName;
  desc.title = kMainTitle;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = WNDPROC;
  desc.background = plat::sys_color(plat::SysColor::ButtonFace);
  desc.accept_drops = true;
  const plat::Hwnd hwnd = plat::create_window(desc);
  if (hwnd == plat::kNoWindow) return plat::kNoWindow;
  // A platform that sends no creation message still gets its controls.
  if (g_main_window != hwnd) {
    plat::Message create;
    create.type = plat::Msg::Create;
    WNDPROC(hwnd, create);
  }
  return hwnd;
}

bool WNDPROC(plat::Hwnd hwnd, const plat::Message& msg) {
  switch (msg.type) {
    case plat::Msg::Create:
      if (g_main_window == hwnd) return true;
      g_main_window = hwnd;
      g_timer_window = hwnd;
      CreateMainControls(hwnd);
      LoadListFont(hwnd);
      g_log_controls.upper_status = ControlAt(rows::kStatusUpper);
      g_log_controls.lower_status = ControlAt(rows::kStatusLower);
      // The dispatcher does the rest of the creation work (menus, panes, mode buttons).
      HandleMainWindowMessage(hwnd, msg);
      return true;
    case plat::Msg::Size:
      OnMainWindowSize(hwnd, static_cast<int>(msg.param), msg.x, msg.y);
      return true;
    case plat::Msg::Paint:
      if (hwnd != g_main_window || msg.canvas == nullptr) break;
      PaintMainWindow(hwnd, *msg.canvas);
      return true;
    case plat::Msg::MouseDown:
      if (OnSplitterMouseDown(hwnd, msg.x, msg.y)) return true;
      break;
    case plat::Msg::MouseMove:
      if (OnSplitterMouseMove(hwnd, msg.x, msg.y)) return true;
      break;
    case plat::Msg::MouseUp:
      if (OnSplitterMouseUp(hwnd, msg.x, msg.y)) return true;
      break;
    case plat::Msg::SetCursor:
      return OnMainWindowSetCursor(hwnd, msg.x, msg.y, msg.id != 0);
    case plat::Msg::DoubleClick:
      if (hwnd == g_main_window && InsideStatusFrame(msg.x, msg.y)) {
        OpenLogWindow(hwnd);
        return true;
      }
      break;
    case plat::Msg::Destroy:
      if (hwnd == g_main_window) {
        const bool handled = HandleMainWindowMessage(hwnd, msg);
        CloseWindowConnection(hwnd);
        ForgetMainWindow();
        return handled;
      }
      break;
    default:
      break;
  }
  return HandleMainWindowMessage(hwnd, msg);
}
