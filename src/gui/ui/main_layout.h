// The main window's 43 child controls: their table, the layout arithmetic that places them for
// any client size, painting of the captions and 3-D frames, and the two splitters.
//
// ComputeMainLayout is pure (no window system): it takes the client size, the base units, the
// two arrangement settings and the split positions and returns every placement. The functions
// taking a window handle apply that result to the real controls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/window.h"

constexpr int kChildControlCount = 43;

// Rows of the control table that other code reaches by position.
namespace rows {
constexpr int kLocalPath = 0, kRemotePath = 1;
constexpr int kStatusUpper = 2, kStatusLower = 3;
constexpr int kProgressLeft = 4, kProgressRight = 5;
constexpr int kStatusScroll = 6;
constexpr int kLocalDirs = 7, kLocalFiles = 8, kRemoteDirs = 9, kRemoteFiles = 10;
constexpr int kSendArrow = 11, kRecvArrow = 12;
constexpr int kLocalColumn = 13, kRemoteColumn = 23;  // + slot 0..9
constexpr int kColumnSlots = 10;
constexpr int kMaskSlot = 3;
constexpr int kLocalMask = kLocalColumn + kMaskSlot, kRemoteMask = kRemoteColumn + kMaskSlot;
constexpr int kModeAscii = 33, kModeBinary = 34, kModeAuto = 35;
constexpr int kFirstMainButton = 36, kMainButtonCount = 7;
constexpr int kConnect = 36;
}  // namespace rows

struct ChildControlRow {
  std::uint32_t help_context;
  plat::ControlKind kind;
  int id;  // -1 = none
  const char* text;
  unsigned style;
};

extern const std::array<ChildControlRow, kChildControlCount> kChildControlTable;

// Texts the layout puts on the arrow buttons in each arrangement.
constexpr const char* kSendArrowText = "-->";
constexpr const char* kRecvArrowText = "<--";
// The stacked arrangement's arrow texts and the pane captions come from the string table.
const char* SendArrowStackedText();
const char* RecvArrowStackedText();
const char* LocalCaptionText();
const char* RemoteCaptionText();
// The text a row's control is created with, in the interface language.
const char* ChildControlText(int row);

constexpr std::size_t kLocalMaskSize = 13;   // buffer bytes: at most 12 characters
constexpr std::size_t kRemoteMaskSize = 20;  // at most 19 characters
constexpr const char* kDefaultLocalMask = "*.*";

// The mask buffers behind the two edits are the window's (MainWindow::local_mask, read by the
// local pane filler; MainWindow::remote_mask, given to every remote listing).

struct Point {
  int x = 0, y = 0;
};
// Edges of a frame; right and bottom are the last coordinates drawn on, not exclusive.
struct FrameRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool strictly_contains(int x, int y) const {
    return x > left && x < right && y > top && y < bottom;
  }
};

struct LayoutInput {
  int client_w = 0, client_h = 0;
  int bx = 8, by = 16;  // dialog base units of the platform
  int layout = 0;       // 0 side by side, 1 stacked
  int bontop = 0;       // 1: the main buttons at the top
  int split_x = 0, split_y = 0;
};

struct LayoutResult {
  std::array<plat::Rect, kChildControlCount> place{};
  int split_x = 0, split_y = 0;  // after the corrections
  int bx = 0, by = 0;            // possibly reduced for a small window
  Point local_caption, remote_caption;
  bool has_group_frames = false;
  FrameRect local_group, remote_group;
  const char* send_text = kSendArrowText;
  const char* recv_text = kRecvArrowText;
};

LayoutResult ComputeMainLayout(const LayoutInput& in);

// The status frame drawn around the status lines and their scroll bar, from the placements.
FrameRect StatusFrameFor(const LayoutResult& layout);

// Line segments of a 3-D frame; each segment excludes its end point.
enum class FrameStyle { Etched, Sunken };
struct FrameSegment {
  int x1, y1, x2, y2;
  bool shadow;  // true: button-shadow colour, false: button-highlight colour
};
std::vector<FrameSegment> Frame3DSegments(int left, int top, int right, int bottom, bool raised,
                                          FrameStyle style);

enum class SplitZone { None, Vertical, Horizontal };
// Which drag a press at (x, y) starts, given the split positions the layout used.
SplitZone SplitZoneAt(int split_x_used, int split_y_used, int x, int y);

// A main window's layout and splitter state (MainWindow::layout).
struct MainLayoutState {
  // Split positions: set from "LOC" before the main window is created; 0 = layout default.
  int split_x = 0, split_y = 0;
  // Start-up copies (outer size from "LOC" and the splits), kept at creation.
  int startup_w = 0, startup_h = 0, startup_split_x = 0, startup_split_y = 0;
  int bx = 0, by = 0;
  int split_x_used = 0, split_y_used = 0;
  LayoutResult last_layout;
  FrameRect status_frame;
  bool status_frame_valid = false;
  int last_w = 0, last_h = 0;
  int layout_client_w = -1, layout_client_h = -1;  // client size the last layout was made for
  bool relayout_active = false;
  bool reset_split_on_resize = false;  // set once the connect command has run
  // Splitter drag.
  bool drag_vertical = false, drag_horizontal = false, bar_shown = false;
  plat::Rect bar;
  int pointer_x = 0, pointer_y = 0;
  // Handles of the 43 controls (0 when creation failed) and the tab order.
  std::array<plat::Hwnd, kChildControlCount> controls{};
  std::vector<plat::Hwnd> tab_order;
  int remote_sorted = 0;  // "SORTLBX" as read at creation
};

// Step 2 of the size handler: forget the split positions when the size really changed.
void ApplyResetSplitRule(MainLayoutState& s, int new_w, int new_h);

class MainWindow;

// Row of the window's table holding the control, -1 when it is none of them.
int ControlRowOf(const MainWindow& window, plat::Hwnd ctrl);

// ---------------------------------------------------------------------------------------------
// Applied to the real main window (main_window_paint.cpp, main_window.cpp).

// Creates the 43 controls at their computed places, hooks them, builds the tab order.
void CreateMainControls(MainWindow& window);
// Reads the base units and client size, computes the layout, records it, sets the arrow texts.
void LayoutMainWindow(MainWindow& window);
void RelayoutMainWindow(MainWindow& window);
void OnMainWindowSize(MainWindow& window, int size_kind, int client_w, int client_h);
void PaintMainWindow(MainWindow& window, plat::Canvas& canvas);
void Draw3DFrame(plat::Canvas& canvas, int left, int top, int right, int bottom, bool raised,
                 FrameStyle style);
void FrameControl(plat::Canvas& canvas, plat::Hwnd control, bool raised);
// Splitter handlers; true when the event was used (false: default handling).
bool OnSplitterMouseDown(MainWindow& window, int x, int y);
bool OnSplitterMouseMove(MainWindow& window, int x, int y);
bool OnSplitterMouseUp(MainWindow& window, int x, int y);
// `over_control`: the pointer is over one of the controls, not the window's own area.
bool OnMainWindowSetCursor(MainWindow& window, int x, int y, bool over_control = false);
// True when (x, y) lies strictly inside the status frame recorded by the window's last paint.
bool InsideStatusFrame(const MainWindow& window, int x, int y);
// Destroys and recreates the remote file list with the current "SORTLBX".
void RecreateRemoteFileList(MainWindow& window);
// Gives the caption font (scaled under "SCALE" in a low window) to the buttons and statics.
// `all`: give it to every control (new controls), not only when the font changed.
void ApplyCaptionFontToControls(MainWindow& window, bool all = false);
