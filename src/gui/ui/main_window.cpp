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
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"

namespace {

constexpr const char* kMainClassName = "KORVEL";
constexpr const char* kMainTitle = "KORVEL";
constexpr int kSysMenuAbout = 9037, kSysMenuShowLog = 5557;

// The sorted bit is added at creation time and is not part of the table, so changing the sort
// setting means building the remote file list anew, as RecreateRemoteFileList does.
unsigned StyleOfRow(int row, bool remote_sorted) {
  unsigned style = kChildControlTable[row].style;
  if (row == rows::kRemoteFiles && remote_sorted) style |= plat::kStyleSorted;
  return style;
}

plat::Hwnd CreateRowControl(const MainWindow& window, int row, bool remote_sorted) {
  const ChildControlRow& def = kChildControlTable[row];
  plat::ControlSpec desc;
  desc.kind = def.kind;
  desc.id = def.id;
  desc.text = ChildControlText(row);
  desc.style = StyleOfRow(row, remote_sorted);
  const plat::Rect& r = window.layout.last_layout.place[row];
  desc.x = r.x;
  desc.y = r.y;
  desc.w = r.w;
  desc.h = r.h;
  return plat::create_control(window.hwnd(), desc);
}

// The handles die with the window; its state stays until nothing running uses it.
void ForgetMainWindow(MainWindow& window) {
  window.log_controls.upper_status = plat::kNoWindow;
  window.log_controls.lower_status = plat::kNoWindow;
  window.layout.controls.fill(plat::kNoWindow);
  window.layout.tab_order.clear();
  CloseLogWindow(window);  // its log window goes with it
  GuiWindows().Release(window);
}

// Remote files dragged out of their list go to the desktop (or the local pane) as files.
void EnableRemoteDrag(plat::Hwnd main, plat::Hwnd remote_files) {
  plat::enable_list_drag(remote_files, [main] {
    if (WindowBusy(GuiWindows().Find(main))) return plat::DragOffer{};
    return OfferRemoteFiles(main);
  });
}

bool MainWindowProc(MainWindow& window, plat::Hwnd hwnd, const plat::Message& msg);

}  // namespace

void CreateMainControls(MainWindow& window) {
  MainLayoutState& layout = window.layout;
  const plat::Hwnd main = window.hwnd();
  const plat::Rect outer = plat::window_rect(main);
  layout.last_w = outer.w;
  layout.last_h = outer.h;
  layout.remote_sorted = g_program.store.ReadConfigInt("SORTLBX", 0);
  // The client area may not have its final size while the window is being created: place the
  // controls now, but keep the split corrections for the first real size, so that a provisional
  // tiny client area does not pull the dividers to its limits.
  const int split_x = layout.split_x, split_y = layout.split_y;
  LayoutMainWindow(window);
  layout.split_x = split_x;
  layout.split_y = split_y;

  layout.tab_order.clear();
  for (int row = 0; row < kChildControlCount; ++row) {
    const plat::Hwnd ctrl = CreateRowControl(window, row, layout.remote_sorted != 0);
    layout.controls[row] = ctrl;
    if (ctrl == plat::kNoWindow) continue;  // stays null, never hooked nor tabbed to
    plat::hook_control(ctrl, TABPROC);
    if (row == rows::kRemoteFiles) EnableRemoteDrag(main, ctrl);
    if (kChildControlTable[row].style & plat::kStyleTabStop) layout.tab_order.push_back(ctrl);
  }
  plat::set_text(window.Control(rows::kLocalMask), window.local_mask);
  plat::set_text(window.Control(rows::kRemoteMask), window.remote_mask);
  plat::set_text(window.Control(rows::kSendArrow), layout.last_layout.send_text);
  plat::set_text(window.Control(rows::kRecvArrow), layout.last_layout.recv_text);
  ApplyCaptionFontToControls(window, true);
  plat::set_system_menu_items(main, {{kSysMenuAbout, res::Text(res::Str::kSysMenuAbout)},
                                     {kSysMenuShowLog, res::Text(res::Str::kSysMenuShowLog)}});
  UpdateButtonStates(main);
  if (!layout.tab_order.empty()) plat::set_focus(window.Control(rows::kConnect));
}

void RecreateRemoteFileList(MainWindow& window) {
  const plat::Hwnd main = window.hwnd();
  if (!plat::is_window(main)) return;
  MainLayoutState& layout = window.layout;
  const plat::Hwnd old = layout.controls[rows::kRemoteFiles];
  if (old != plat::kNoWindow) plat::destroy_window(old);
  const plat::Hwnd ctrl =
      CreateRowControl(window, rows::kRemoteFiles, window.settings().sortlbx != 0);
  layout.controls[rows::kRemoteFiles] = ctrl;
  for (plat::Hwnd& h : layout.tab_order) {
    if (h == old && old != plat::kNoWindow) h = ctrl;
  }
  if (ctrl != plat::kNoWindow) plat::hook_control(ctrl, TABPROC);
  EnableRemoteDrag(main, ctrl);
  ApplyListFont(main);
  plat::invalidate(main);
  plat::update_now(main);
}

plat::Hwnd CreateMainWindow(int x, int y, int w, int h) {
  MainWindow& window = GuiWindows().Open();
  MainLayoutState& layout = window.layout;
  // The splitter positions come with the placement that start-up read from "LOC".
  if (g_startup.placement.split_x != 0 || g_startup.placement.split_y != 0) {
    layout.split_x = g_startup.placement.split_x;
    layout.split_y = g_startup.placement.split_y;
  }
  layout.startup_w = w;
  layout.startup_h = h;
  layout.startup_split_x = layout.split_x;
  layout.startup_split_y = layout.split_y;
  plat::WindowSpec desc;
  desc.class_name = kMainClassName;
  desc.title = kMainTitle;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  // The window's messages find their state by the handle, the first one (creation) by this.
  desc.proc = [state = &window](plat::Hwnd hwnd, const plat::Message& msg) {
    if (msg.type == plat::Msg::Create && state->hwnd() == plat::kNoWindow)
      GuiWindows().Attach(*state, hwnd);
    return WNDPROC(hwnd, msg);
  };
  desc.background = plat::sys_color(plat::SysColor::ButtonFace);
  desc.accept_drops = true;
  const plat::Hwnd hwnd = plat::create_window(desc);
  if (hwnd == plat::kNoWindow) {
    GuiWindows().Release(window);
    return plat::kNoWindow;
  }
  // A platform that sends no creation message still gets its controls.
  if (window.hwnd() != hwnd) {
    GuiWindows().Attach(window, hwnd);
    plat::Message create;
    create.type = plat::Msg::Create;
    WNDPROC(hwnd, create);
  }
  return hwnd;
}

bool WNDPROC(plat::Hwnd hwnd, const plat::Message& msg) {
  MainWindow* window = GuiWindows().Find(hwnd);
  if (window == nullptr) return false;  // not a main window, or one already destroyed
  const WindowScope handling(*window);
  return MainWindowProc(*window, hwnd, msg);
}

namespace {

bool MainWindowProc(MainWindow& window, plat::Hwnd hwnd, const plat::Message& msg) {
  switch (msg.type) {
    case plat::Msg::Create:
      if (window.created) return true;
      window.created = true;
      CreateMainControls(window);
      LoadListFont(hwnd);
      window.log_controls.upper_status = window.Control(rows::kStatusUpper);
      window.log_controls.lower_status = window.Control(rows::kStatusLower);
      // The dispatcher does the rest of the creation work (menus, panes, mode buttons).
      HandleMainWindowMessage(hwnd, msg);
      return true;
    case plat::Msg::Size:
      OnMainWindowSize(window, static_cast<int>(msg.param), msg.x, msg.y);
      return true;
    case plat::Msg::Paint:
      if (msg.canvas == nullptr) break;
      PaintMainWindow(window, *msg.canvas);
      return true;
    case plat::Msg::MouseDown:
      if (OnSplitterMouseDown(window, msg.x, msg.y)) return true;
      break;
    case plat::Msg::MouseMove:
      if (OnSplitterMouseMove(window, msg.x, msg.y)) return true;
      break;
    case plat::Msg::MouseUp:
      if (OnSplitterMouseUp(window, msg.x, msg.y)) return true;
      break;
    case plat::Msg::SetCursor:
      return OnMainWindowSetCursor(window, msg.x, msg.y, msg.id != 0);
    case plat::Msg::DoubleClick:
      if (InsideStatusFrame(window, msg.x, msg.y)) {
        OpenLogWindow(hwnd);
        return true;
      }
      break;
    case plat::Msg::Destroy: {
      const bool handled = HandleMainWindowMessage(hwnd, msg);
      ForgetMainWindow(window);
      return handled;
    }
    default:
      break;
  }
  return HandleMainWindowMessage(hwnd, msg);
}

}  // namespace
