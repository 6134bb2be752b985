// Applying the layout to the real main window: moving the controls, painting captions and 3-D
// frames, the size handler, and the two splitters with their inverted feedback bar.
#include <algorithm>
#include <map>
#include <string>

#include "engine/ftp/control_connection.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/ui/list_fonts.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"

namespace {

constexpr int kBarWidth = 3;  // feedback bar: from the pointer - 1 to the pointer + 2
constexpr int kStatusFrameDx = 5, kStatusFrameDy = 2;

// The splitters exist in this arrangement alone: the mouse and cursor handlers below return false
// early for any other layout value.
bool SideBySide() { return g_program.settings.layout == 0; }

// Draws one frame segment, its end point excluded; every segment is horizontal or vertical.
void DrawSegment(plat::Canvas& canvas, const FrameSegment& s, plat::Color c) {
  // The start pixel is drawn and the end pixel is not, whichever way the segment runs: x 10 to 15
  // fills 10..14, x 15 to 10 fills 11..15. A segment of no length matches neither branch and draws
  // nothing.
  if (s.y1 == s.y2 && s.x1 != s.x2) {
    const int from = s.x2 > s.x1 ? s.x1 : s.x2 + 1;
    const int len = s.x2 > s.x1 ? s.x2 - s.x1 : s.x1 - s.x2;
    canvas.fill_rect({from, s.y1, len, 1}, c);
  } else if (s.x1 == s.x2 && s.y1 != s.y2) {
    const int from = s.y2 > s.y1 ? s.y1 : s.y2 + 1;
    const int len = s.y2 > s.y1 ? s.y2 - s.y1 : s.y1 - s.y2;
    canvas.fill_rect({s.x1, from, 1, len}, c);
  }
}

// A vertical bar spans the whole client height, a horizontal one the whole width. For a vertical
// bar at pos 100 the columns 99, 100 and 101 are covered.
plat::Rect BarAt(plat::Hwnd hwnd, bool vertical, int pos) {
  const plat::Size cs = plat::client_size(hwnd);
  if (vertical) return {pos - 1, 0, kBarWidth, cs.h};
  return {0, pos - 1, cs.w, kBarWidth};
}

// Inverting the same pixels twice restores them, so the bar is removed by inverting the stored
// rectangle again. Without the bar_shown test, a call with no bar on screen would draw one.
void EraseBar(MainWindow& window) {
  if (!window.layout.bar_shown) return;
  plat::invert_rect(window.hwnd(), window.layout.bar);
  window.layout.bar_shown = false;
}

// Remembers the rectangle, because EraseBar needs exactly the same one. A bar still on screen has
// to be erased before this call, or its rectangle is lost and its inverted pixels stay.
void ShowBar(MainWindow& window, const plat::Rect& bar) {
  window.layout.bar = bar;
  plat::invert_rect(window.hwnd(), bar);
  window.layout.bar_shown = true;
}

// Rows of any other kind get no font from ApplyCaptionFontToControls. Buttons count here too, but
// that function leaves them to its second pass, where their font is fitted.
bool IsCaptionFontRow(int row) {
  switch (kChildControlTable[row].kind) {
    case plat::ControlKind::Static:
    case plat::ControlKind::Button:
    case plat::ControlKind::Radio:
    case plat::ControlKind::Check:
      return true;
    default:
      return false;
  }
}

// A push button keeps about this many pixels around its label on this platform.
constexpr int kButtonTextPadding = 8;
// FittedGroupFont tries no size below this, even when a label is still cut off.
constexpr int kSmallestFittedPixels = 9;
// By pixel height; made once for the program and shared by its windows.
std::map<int, plat::FontId> g_fitted_fonts;

// Buttons that share one font: the arrows and both pane columns, then the main buttons.
constexpr int kButtonGroups[][2] = {{rows::kSendArrow, rows::kRemoteColumn + rows::kColumnSlots},
                                    {rows::kFirstMainButton, kChildControlCount}};

// The largest number of pixels by which a button label in [first, end) exceeds its room, or 0 when
// all fit. A button 40 wide has room for 32, so a label of 45 gives 13. Widths come from
// last_layout, so the layout must be computed before this is asked.
int WidestOverflow(const MainWindow& window, plat::FontId font, int first, int end) {
  int worst = 0;
  for (int row = first; row < end; ++row) {
    if (kChildControlTable[row].kind != plat::ControlKind::Button) continue;
    const plat::Hwnd ctrl = window.Control(row);
    if (ctrl == plat::kNoWindow) continue;
    const int room = window.layout.last_layout.place[row].w - kButtonTextPadding;
    if (room <= 0) continue;  // no visible area anyway
    worst = std::max(worst, plat::text_width(font, plat::get_text(ctrl)) - room);
  }
  return worst;
}

// The caption font, or a smaller size of the default face when a label of the group would be
// cut off in it (the narrow pane buttons hold texts like "Refresh" in a few base units).
plat::FontId FittedGroupFont(const MainWindow& window, plat::FontId caption, int first, int end) {
  if (WidestOverflow(window, caption, first, end) <= 0) return caption;
  // The width of one sample word decides whether a candidate is really narrower than the caption
  // font: the default face may run wider than the caption's face at the same pixel height.
  const int caption_w = plat::text_width(caption, "Refresh");
  plat::FontId best = caption;
  // Goes down one pixel at a time and stops at the first narrower size in which the whole group
  // fits. If none fits, the last narrower size tried is used; if the caption font is already below
  // the smallest height, the loop does not run and the caption font stays.
  for (int px = plat::font_metrics(caption).height; px >= kSmallestFittedPixels; --px) {
    auto it = g_fitted_fonts.find(px);
    // A size is created on first need and then found in the map, so repeated relayouts do not
    // create fonts again.
    if (it == g_fitted_fonts.end()) {
      plat::FontSpec desc;
      desc.height = -px;
      desc.face.clear();
      it = g_fitted_fonts.emplace(px, plat::create_font(desc)).first;
    }
    if (plat::text_width(it->second, "Refresh") >= caption_w) continue;  // not smaller yet
    best = it->second;
    if (WidestOverflow(window, best, first, end) <= 0) break;
  }
  return best;
}

}  // namespace

void ApplyCaptionFontToControls(MainWindow& window, bool all) {
  const plat::FontId font = SelectCaptionFont(window);
  // The other controls get the font again only when it differs from the one given last, or when
  // the caller forces it with `all`.
  const bool caption_changed = all || font != window.caption_font.applied;
  window.caption_font.applied = font;
  for (int row = 0; row < kChildControlCount; ++row) {
    if (!IsCaptionFontRow(row) || kChildControlTable[row].kind == plat::ControlKind::Button)
      continue;
    if (caption_changed) plat::set_font(window.Control(row), font);
  }
  // Fitted on every call, even with an unchanged caption font: a new layout can change the button
  // widths and so the size that fits. One font serves a whole group, so neighbouring buttons look
  // alike.
  for (const auto& group : kButtonGroups) {
    const plat::FontId fitted = FittedGroupFont(window, font, group[0], group[1]);
    for (int row = group[0]; row < group[1]; ++row) {
      const plat::Hwnd ctrl = window.Control(row);
      if (kChildControlTable[row].kind != plat::ControlKind::Button || ctrl == plat::kNoWindow)
        continue;
      // Buttons are compared with the font they really have, since caption_font.applied records
      // the caption font and not the fitted one.
      if (plat::get_font(ctrl) != fitted) plat::set_font(ctrl, fitted);
    }
  }
}

// Computes and stores the layout but moves no control; RelayoutMainWindow does that from
// last_layout.
void LayoutMainWindow(MainWindow& window) {
  MainLayoutState& layout = window.layout;
  const plat::FontMetrics units = plat::dialog_base_units();
  const plat::Size cs = plat::client_size(window.hwnd());
  LayoutInput in;
  in.client_w = cs.w;
  in.client_h = cs.h;
  in.bx = units.avg_char_width;
  in.by = units.height;
  in.layout = g_program.settings.layout;
  in.bontop = g_program.settings.bontop;
  // The wanted splitter positions go in, and the ones the layout settled on come back below. They
  // replace the wanted ones and are also kept as split_x_used and split_y_used, which the mouse
  // handlers test the pointer against.
  in.split_x = layout.split_x;
  in.split_y = layout.split_y;
  const LayoutResult r = ComputeMainLayout(in);
  layout.last_layout = r;
  // The client size this layout was made for; OnMainWindowSize compares it to tell whether the
  // controls still match the window.
  layout.layout_client_w = cs.w;
  layout.layout_client_h = cs.h;
  layout.bx = r.bx;
  layout.by = r.by;
  layout.split_x = r.split_x;
  layout.split_y = r.split_y;
  layout.split_x_used = r.split_x;
  layout.split_y_used = r.split_y;
  // The arrows' labels depend on the layout. They are set before the fonts are fitted, so that
  // WidestOverflow measures the new texts.
  plat::set_text(window.Control(rows::kSendArrow), r.send_text);
  plat::set_text(window.Control(rows::kRecvArrow), r.recv_text);
}

// The order matters: the layout gives the places, the controls are moved to them, and the button
// fonts are then fitted to the new widths before anything is repainted.
void RelayoutMainWindow(MainWindow& window) {
  LayoutMainWindow(window);
  for (int row = 0; row < kChildControlCount; ++row) {
    const plat::Hwnd ctrl = window.Control(row);
    if (ctrl == plat::kNoWindow) continue;
    const plat::Rect& r = window.layout.last_layout.place[row];
    plat::move(ctrl, r.x, r.y, r.w, r.h);
  }
  ApplyCaptionFontToControls(window);
  for (int row : {rows::kLocalFiles, rows::kLocalDirs, rows::kRemoteFiles, rows::kRemoteDirs}) {
    plat::invalidate(window.Control(row));
  }
  plat::invalidate(window.hwnd());
  plat::update_now(window.hwnd());
}

void OnMainWindowSize(MainWindow& window, int size_kind, int client_w, int client_h) {
  MainLayoutState& s = window.layout;
  // The last size starts as the outer size; where the frame adds nothing to the client area the
  // first size change would be skipped although the controls were placed for another size.
  const bool laid_out_for_it = client_w == s.layout_client_w && client_h == s.layout_client_h;
  if (client_w == s.last_w && client_h == s.last_h && laid_out_for_it) return;
  // Minimizing leaves the layout and the remembered size alone, so coming back at the same size
  // needs no new layout. The flag stops a size message that arrives during a relayout from
  // starting another one inside it.
  if (size_kind == plat::kSizeMinimized || s.relayout_active) return;
  // Called before last_w and last_h are overwritten, while the state still holds the previous
  // size.
  ApplyResetSplitRule(s, client_w, client_h);
  s.last_w = client_w;
  s.last_h = client_h;
  // While this is set, PaintMainWindow draws nothing.
  s.relayout_active = true;
  RelayoutMainWindow(window);
  s.relayout_active = false;
  // The relayout's own repaint came while painting was held off: paint the whole window now.
  plat::invalidate(window.hwnd());
}

void Draw3DFrame(plat::Canvas& canvas, int left, int top, int right, int bottom, bool raised,
                 FrameStyle style) {
  // The colours are asked for at each call, so a frame follows the system colours in force when it
  // is painted.
  const plat::Color shadow = plat::sys_color(plat::SysColor::ButtonShadow);
  const plat::Color highlight = plat::sys_color(plat::SysColor::ButtonHighlight);
  for (const FrameSegment& seg : Frame3DSegments(left, top, right, bottom, raised, style)) {
    DrawSegment(canvas, seg, seg.shadow ? shadow : highlight);
  }
}

// The frame lies one pixel outside the control: a control at 10,20 of 100 by 50 gets the corners
// 9,19 and 111,71. A control that does not exist gets none.
void FrameControl(plat::Canvas& canvas, plat::Hwnd control, bool raised) {
  if (!plat::is_window(control)) return;
  const plat::Rect r = plat::window_rect(control);
  Draw3DFrame(canvas, r.x - 1, r.y - 1, r.x + r.w + 1, r.y + r.h + 1, raised, FrameStyle::Sunken);
}

void PaintMainWindow(MainWindow& window, plat::Canvas& canvas) {
  MainLayoutState& s = window.layout;
  // During a relayout the controls may be partly moved, and frames drawn around them now would be
  // in the wrong places.
  if (s.relayout_active) return;
  const LayoutResult& l = s.last_layout;
  if (l.has_group_frames) {
    Draw3DFrame(canvas, l.local_group.left, l.local_group.top, l.local_group.right,
                l.local_group.bottom, false, FrameStyle::Etched);
    Draw3DFrame(canvas, l.remote_group.left, l.remote_group.top, l.remote_group.right,
                l.remote_group.bottom, false, FrameStyle::Etched);
  }
  // Captions are drawn on the button face, over the group frames' top lines.
  const plat::FontId caption = SelectCaptionFont(window);
  const plat::Color text = plat::sys_color(plat::SysColor::ButtonText);
  const plat::Color face = plat::sys_color(plat::SysColor::ButtonFace);
  const int line_h = plat::font_metrics(caption).height;
  for (const auto& [at, words] : {std::pair{l.local_caption, LocalCaptionText()},
                                  std::pair{l.remote_caption, RemoteCaptionText()}}) {
    // Clears just the width of the words, so the frame line is interrupted behind the caption and
    // goes on beside it.
    canvas.fill_rect({at.x, at.y, plat::text_width(caption, words), line_h}, face);
    canvas.text(at.x, at.y, words, caption, text);
  }
  for (int row : {rows::kRemotePath, rows::kLocalDirs, rows::kLocalFiles, rows::kRemoteDirs,
                  rows::kRemoteFiles, rows::kLocalPath, rows::kRemotePath}) {
    FrameControl(canvas, window.Control(row), true);
  }
  // The status frame: from the controls' real places when they exist, else the layout's.
  plat::Rect first = l.place[rows::kStatusUpper];
  plat::Rect scroll = l.place[rows::kStatusScroll];
  if (plat::is_window(window.Control(rows::kStatusUpper)))
    first = plat::window_rect(window.Control(rows::kStatusUpper));
  if (plat::is_window(window.Control(rows::kStatusScroll)))
    scroll = plat::window_rect(window.Control(rows::kStatusScroll));
  // Reaches from the upper status control's top left corner to the scroll control's bottom right
  // one, with a margin. With 10,300 for the first and 600,300 of 16 by 80 for the second, the
  // frame is 5,298 to 621,382.
  s.status_frame = {first.x - kStatusFrameDx, first.y - kStatusFrameDy,
                    scroll.x + scroll.w + kStatusFrameDx, scroll.y + scroll.h + kStatusFrameDy};
  s.status_frame_valid = true;
  Draw3DFrame(canvas, s.status_frame.left, s.status_frame.top, s.status_frame.right,
              s.status_frame.bottom, true, FrameStyle::Etched);
}

// False until the first paint has stored the frame.
bool InsideStatusFrame(const MainWindow& window, int x, int y) {
  return window.layout.status_frame_valid && window.layout.status_frame.strictly_contains(x, y);
}

bool OnSplitterMouseDown(MainWindow& window, int x, int y) {
  MainLayoutState& s = window.layout;
  const plat::Hwnd hwnd = window.hwnd();
  // The pointer is recorded even when the press is not for a splitter; the move, release and
  // cursor handlers do the same.
  s.pointer_x = x;
  s.pointer_y = y;
  if (!SideBySide()) return false;
  const SplitZone zone = SplitZoneAt(s.split_x_used, s.split_y_used, x, y);
  if (zone == SplitZone::None) return false;
  // Past the None test one of the two flags is set, and it marks the drag until the button is
  // released.
  s.drag_vertical = zone == SplitZone::Vertical;
  s.drag_horizontal = zone == SplitZone::Horizontal;
  // With the mouse captured, the moves and the release reach this window even when the pointer
  // leaves it.
  plat::capture_mouse(hwnd);
  ShowBar(window, BarAt(hwnd, s.drag_vertical, s.drag_vertical ? x : y));
  return true;
}

bool OnSplitterMouseMove(MainWindow& window, int x, int y) {
  MainLayoutState& s = window.layout;
  s.pointer_x = x;
  s.pointer_y = y;
  if (!SideBySide()) return false;
  if (!s.drag_vertical && !s.drag_horizontal) return false;
  // The old bar goes before the new one is drawn: ShowBar overwrites the stored rectangle, and two
  // overlapping inversions would cancel each other.
  EraseBar(window);
  ShowBar(window, BarAt(window.hwnd(), s.drag_vertical, s.drag_vertical ? x : y));
  return true;
}

bool OnSplitterMouseUp(MainWindow& window, int x, int y) {
  MainLayoutState& s = window.layout;
  s.pointer_x = x;
  s.pointer_y = y;
  if (!SideBySide()) return false;
  if (!s.drag_vertical && !s.drag_horizontal) return false;
  const bool vertical = s.drag_vertical;
  // Cleared before the capture is released, so that a message caused by the release finds no drag
  // running. The direction was copied first because it is still needed below.
  s.drag_vertical = s.drag_horizontal = false;
  plat::release_mouse();
  // Erased before the relayout repaints the window; inverting afterwards would draw a bar on fresh
  // pixels instead of removing one.
  EraseBar(window);
  if (vertical) {
    // The raw pointer position is only a wish: the relayout replaces it with the position the
    // layout really uses.
    s.split_x = x;
  } else {
    s.split_y = y;
  }
  RelayoutMainWindow(window);
  return true;
}

bool OnMainWindowSetCursor(MainWindow& window, int x, int y, bool over_control) {
  MainLayoutState& s = window.layout;
  s.pointer_x = x;
  s.pointer_y = y;
  // Busy: the wait cursor everywhere in the window, over its lists and buttons too.
  if (WindowBusy(&window)) {
    plat::set_cursor(plat::CursorShape::MyWait);
    return true;
  }
  if (!SideBySide() || over_control) return false;
  // During a drag the cursor stays, even when the pointer is away from the old splitter position.
  // A vertical bar moves sideways, hence SplitH for it.
  if (s.drag_vertical || s.drag_horizontal) {
    plat::set_cursor(s.drag_vertical ? plat::CursorShape::SplitH : plat::CursorShape::SplitV);
    return true;
  }
  switch (SplitZoneAt(s.split_x_used, s.split_y_used, x, y)) {
    case SplitZone::Vertical:
      plat::set_cursor(plat::CursorShape::SplitH);
      return true;
    case SplitZone::Horizontal:
      plat::set_cursor(plat::CursorShape::SplitV);
      return true;
    case SplitZone::None:
      break;
  }
  return false;
}
