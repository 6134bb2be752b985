// The control table and the layout arithmetic of the main window. Nothing here touches a
// window: every placement is integer arithmetic with truncating division, exact to the pixel.
#include "gui/ui/main_layout.h"

#include <algorithm>
#include <utility>

#include "engine/text/strings.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window_state.h"

using plat::ControlKind;

namespace {

// kStyleNoPrefix is in all three static styles below. These controls show paths and status text,
// where a character could otherwise be taken for a mnemonic mark.
constexpr unsigned kPathStyle = plat::kStyleNoPrefix;
constexpr unsigned kStatusStyle = plat::kStyleNoPrefix | plat::kStyleOpaque;
constexpr unsigned kProgressStyle = plat::kStyleRight | plat::kStyleNoPrefix | plat::kStyleOpaque;
constexpr unsigned kDirListStyle =
    plat::kStyleNotify | plat::kStyleSorted | plat::kStyleMultiSel | plat::kStyleTabStop;
// Builds on kDirListStyle, so a flag added there reaches all four list boxes.
constexpr unsigned kFileListStyle = kDirListStyle | plat::kStyleTabStops | plat::kStyleHScroll;
// The sorted flag is taken out here because StyleOfRow adds it back at creation when "SORTLBX" is
// set. Leaving it in would make that setting ineffective.
constexpr unsigned kRemoteFileListStyle = kFileListStyle & ~plat::kStyleSorted;
// Beyond the control itself, kStyleTabStop decides membership of tab_order in CreateMainControls.
// Rows created with kStyleNone, such as the mode radios, are left out of it.
constexpr unsigned kPushStyle = plat::kStyleTabStop;
constexpr unsigned kMaskStyle = plat::kStyleBorder | plat::kStyleHScroll | plat::kStyleTabStop;

// Help contexts are not unique: kHelpScroll and kHelpMain are both 10, kHelpLog and kHelpView both
// 230. A control must therefore be identified by its row or id, not by this number.
constexpr std::uint32_t kHelpStatus = 140, kHelpScroll = 10, kHelpDirs = 180, kHelpFiles = 220,
                        kHelpMode = 200, kHelpConnect = 30, kHelpMain = 10, kHelpLog = 230,
                        kHelpOptions = 260, kHelpView = 230;

}  // namespace

// Rows whose text is nullptr take it from the string table.
const std::array<ChildControlRow, kChildControlCount> kChildControlTable = {{
    {kHelpStatus, ControlKind::Static, -1, "", kPathStyle},
    {kHelpStatus, ControlKind::Static, -1, "", kPathStyle},
    {kHelpStatus, ControlKind::Static, -1, "", kStatusStyle},
    {kHelpStatus, ControlKind::Static, -1, "", kStatusStyle},
    {kHelpStatus, ControlKind::Static, -1, "", kProgressStyle},
    {kHelpStatus, ControlKind::Static, -1, "", kProgressStyle},
    {kHelpScroll, ControlKind::ScrollBar, -1, "", plat::kStyleNone},
    {kHelpDirs, ControlKind::ListBox, ids::kLocalDirList, "", kDirListStyle},
    {kHelpFiles, ControlKind::ListBox, ids::kLocalFileList, "", kFileListStyle},
    {kHelpDirs, ControlKind::ListBox, ids::kRemoteDirList, "", kDirListStyle},
    {kHelpFiles, ControlKind::ListBox, ids::kRemoteFileList, "", kRemoteFileListStyle},
    {kHelpFiles, ControlKind::Button, ids::kSendFiles, kSendArrowText, kPushStyle},
    {kHelpFiles, ControlKind::Button, ids::kRecvFiles, kRecvArrowText, kPushStyle},
    // Local column, slots 0-9.
    {kHelpDirs, ControlKind::Button, ids::kLocalChgDir, "ChgDir", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kLocalMkDir, "MkDir", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kLocalRmDir, "RmDir", kPushStyle},
    {kHelpDirs, ControlKind::Edit, ids::kLocalMask, kDefaultLocalMask, kMaskStyle},
    {kHelpView, ControlKind::Button, ids::kLocalView, "View", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kLocalExec, "Exec", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kLocalRename, "Rename", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kLocalDelete, "Delete", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kLocalRefresh, "Refresh", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kLocalDirInfo, "DirInfo", kPushStyle},
    // Remote column, slots 0-9.
    {kHelpDirs, ControlKind::Button, ids::kRemoteChgDir, "ChgDir", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kRemoteMkDir, "MkDir", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kRemoteRmDir, "RmDir", kPushStyle},
    {kHelpDirs, ControlKind::Edit, ids::kRemoteMask, "", kMaskStyle},
    {kHelpView, ControlKind::Button, ids::kRemoteView, "View", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kRemoteExec, "Exec", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kRemoteRename, "Rename", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kRemoteDelete, "Delete", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kRemoteRefresh, "Refresh", kPushStyle},
    {kHelpDirs, ControlKind::Button, ids::kRemoteDirInfo, "DirInfo", kPushStyle},
    {kHelpMode, ControlKind::Radio, ids::kModeAscii, "ASCII", plat::kStyleNone},
    {kHelpMode, ControlKind::Radio, ids::kModeBinary, "Binary", plat::kStyleNone},
    {kHelpMode, ControlKind::Check, ids::kModeAuto, "Auto", plat::kStyleNone},
    {kHelpConnect, ControlKind::Button, ids::kConnect, nullptr, kPushStyle},
    {kHelpMain, ControlKind::Button, ids::kCancel, nullptr, kPushStyle},
    {kHelpLog, ControlKind::Button, ids::kLogWindow, nullptr, kPushStyle},
    {kHelpMain, ControlKind::Button, ids::kHelp, nullptr, kPushStyle},
    {kHelpOptions, ControlKind::Button, ids::kOptions, nullptr, kPushStyle},
    {kHelpMain, ControlKind::Button, ids::kAbout, nullptr, kPushStyle},
    {kHelpMain, ControlKind::Button, ids::kExit, nullptr, kPushStyle},
}};

// The row indexes the table unchecked, so it must lie in 0 to kChildControlCount - 1.
const char* ChildControlText(int row) {
  using res::Str;
  // Pairs are matched by control id, so their order is free. Each table row with a null text needs
  // an entry here.
  static constexpr std::pair<int, Str> kButtonTexts[] = {{ids::kConnect, Str::kMainConnect},
                                                         {ids::kCancel, Str::kMainCancel},
                                                         {ids::kLogWindow, Str::kMainLogWindow},
                                                         {ids::kHelp, Str::kMainHelp},
                                                         {ids::kOptions, Str::kMainOptions},
                                                         {ids::kAbout, Str::kMainAbout},
                                                         {ids::kExit, Str::kMainExit}};
  const ChildControlRow& def = kChildControlTable[row];
  // Only a null pointer leads on to the string table; a row's own text wins whatever it contains.
  if (def.text) return def.text;
  for (const auto& [id, str] : kButtonTexts)
    if (id == def.id) return res::Text(str);
  // Reached when a null-text row has no pair above, so callers still get a usable pointer.
  return "";
}

const char* SendArrowStackedText() { return res::Text(res::Str::kMainSendStacked); }
const char* RecvArrowStackedText() { return res::Text(res::Str::kMainRecvStacked); }
const char* LocalCaptionText() { return res::Text(res::Str::kMainLocalCaption); }
const char* RemoteCaptionText() { return res::Text(res::Str::kMainRemoteCaption); }

namespace {

// Base-unit arithmetic of the layout: x(n) quarters of BX, y(n) eighths of BY.
struct Units {
  // Multiplying before dividing keeps the fraction until the end: with bx 8, x(7) is 56 / 4 = 14.
  // Terms must not be merged, because each call truncates separately: with bx 7, x(1) + x(1) is 2
  // but x(2) is 3.
  int bx, by;
  int x(int n) const { return (n * bx) / 4; }
  int y(int n) const { return (n * by) / 8; }
};

// Puts the local pane left of split_x and the remote pane right of it, each with its button column
// on its right. It reads the split positions from r, so they must already be corrected and stored
// there.
void LayOutSideBySide(const Units& u, int w, int h, int t, LayoutResult& r) {
  const int bx = u.bx, by = u.by, sx = r.split_x, sy = r.split_y;
  auto& p = r.place;
  // t is the height taken by a main button row at the top, or 0. Adding it to the bottom-anchored
  // rows too moves them down into the space that row leaves free.
  const int list_top = u.y(31) + t;
  const int dir_h = sy - u.y(31) - t - by / 4;
  // The list ends at h - y(46) + t, the same value ComputeMainLayout uses as the upper limit of
  // split_y, so the height cannot become negative.
  const int file_h = h - u.y(46) + t - sy;
  // Ends the lists one bx before the button column at sx - 12 * bx. With bx 8 and sx 264 the width
  // is 264 - 104 - 14 = 146, so they span 14 to 160 and the buttons start at 168.
  const int local_w = sx - 13 * bx - u.x(7);
  // With w 640, bx 8 and sx 264 this gives 640 - 66 - 264 - 16 = 294: the lists run from 272 to
  // 566, one bx before the remote buttons at 574.
  const int remote_w = std::min(w - u.x(33) - sx - 2 * bx, w - u.x(33) - 2 * bx);

  p[rows::kLocalDirs] = {u.x(7), list_top, local_w, dir_h};
  p[rows::kLocalFiles] = {u.x(7), sy, local_w, file_h};
  p[rows::kRemoteDirs] = {sx + bx, list_top, remote_w, dir_h};
  p[rows::kRemoteFiles] = {sx + bx, sy, remote_w, file_h};
  p[rows::kLocalPath] = {u.x(7), u.y(14) + t, sx - 6 * bx - u.x(7), by};
  p[rows::kRemotePath] = {sx + bx, u.y(14) + t, w - sx - 3 * bx, by};
  p[rows::kStatusUpper] = {u.x(10), h - u.y(30) + t, w - u.x(27), by};
  p[rows::kStatusLower] = {u.x(10), h - u.y(22) + t, w - u.x(27), by};
  p[rows::kProgressLeft] = {u.x(10), h - u.y(42) + t, u.x(38), by};
  p[rows::kProgressRight] = {w - u.x(10) - u.x(38), h - u.y(42) + t, u.x(38), by};
  // Two text lines high, so it spans both status lines; StatusFrameFor relies on that.
  p[rows::kStatusScroll] = {w - 4 * bx, h - u.y(30) + t, u.x(10), 2 * by};
  const int mode_y = h - u.y(42) + t;
  p[rows::kModeAscii] = {w / 2 - u.x(75), mode_y, u.x(39), u.y(10)};
  p[rows::kModeBinary] = {w / 2 - u.x(25), mode_y, u.x(39), u.y(10)};
  p[rows::kModeAuto] = {w / 2 + u.x(25), mode_y, u.x(39), u.y(10)};

  // The upper three buttons hang from the top of the directory list, the others stack up
  // from the bottom of the file list but never below the fixed grid under y(83).
  const int hb = std::min((dir_h + file_h) / 10, u.y(14));
  // Both columns share yj. dir_h + file_h cancels sy, so dragging the horizontal divider leaves
  // the buttons where they are.
  for (int j = 0; j < rows::kColumnSlots; ++j) {
    int yj;
    if (j < rows::kMaskSlot) {
      yj = list_top + j * hb;
    } else {
      // The first bound puts the bottom of slot 9 level with the file list, as y(2) makes up the
      // by / 4 gap between the lists. Both bounds step by hb, so the same one wins for every slot.
      // With by 16, h 480 and t 0, hb is 28 and slot 3 gets min(192, 166) = 166; with h 300, hb is
      // 14 and it gets min(110, 166) = 110.
      yj = std::min(list_top + dir_h + file_h + u.y(2) + (j - 10) * hb, u.y(83) + t + (j - 3) * hb);
    }
    p[rows::kLocalColumn + j] = {sx - 12 * bx, yj, u.x(27), hb};
    p[rows::kRemoteColumn + j] = {w - u.x(33), yj, u.x(27), hb};
  }
  // These slots follow the column order in kChildControlTable; reordering the rows there means
  // changing them too. The arrows copy heights set by the loop above, so they must be placed after
  // it.
  constexpr int kRenameSlot = 6, kViewSlot = 4;
  p[rows::kSendArrow] = {sx - 4 * bx, p[rows::kLocalColumn + kRenameSlot].y, u.x(14), hb};
  p[rows::kRecvArrow] = {sx - 4 * bx, p[rows::kLocalColumn + kViewSlot].y, u.x(14), hb};

  r.local_caption = {p[rows::kLocalPath].x, by / 4 + t};
  r.remote_caption = {p[rows::kRemotePath].x, by / 4 + t};
  r.has_group_frames = true;
  // Half a line below the caption's top, so the frame's upper edge runs at mid-height of the
  // caption text.
  const int frame_top = by / 4 + t + by / 2;
  const int frame_bottom = h - u.y(42) + t - u.y(2);
  // A FrameRect holds edges, not sizes: the third value is the right edge, x(2) beyond the button
  // column.
  r.local_group = {p[rows::kLocalPath].x - bx, frame_top, u.x(2) + sx - 12 * bx + u.x(27),
                   frame_bottom};
  r.remote_group = {p[rows::kRemotePath].x - bx, frame_top, u.x(2) + w - u.x(33) + u.x(27),
                    frame_bottom};
  r.send_text = kSendArrowText;
  r.recv_text = kRecvArrowText;
}

// Puts the local pane above the remote one and ignores both split positions. The local lists have
// a fixed height of 7 * by, and extra window height goes to the remote lists.
void LayOutStacked(const Units& u, int w, int h, int t, LayoutResult& r) {
  const int bx = u.bx, by = u.by;
  auto& p = r.place;
  const int local_top = u.y(16) + t, remote_top = u.y(99) + t;
  // ComputeMainLayout guarantees h >= 25 * by, so this is at least 7 * by, the height of the local
  // lists.
  const int remote_h = h - 18 * by;
  p[rows::kLocalDirs] = {u.x(7), local_top, 20 * bx, 7 * by};
  p[rows::kLocalFiles] = {u.x(91), local_top, w - 24 * bx, 7 * by};
  p[rows::kRemoteDirs] = {u.x(7), remote_top, 20 * bx, remote_h};
  p[rows::kRemoteFiles] = {u.x(91), remote_top, w - 24 * bx, remote_h};
  // Starts at 15 * bx to leave room on the same band for the caption, which begins at x(7).
  p[rows::kLocalPath] = {15 * bx, local_top - u.y(14), w - u.x(42) - 15 * bx, by};
  p[rows::kRemotePath] = {15 * bx, remote_top - u.y(14), w - u.x(42) - 15 * bx, by};
  p[rows::kStatusUpper] = {u.x(10), h - u.y(30) + t, w - u.x(67), by};
  p[rows::kStatusLower] = {u.x(10), h - u.y(22) + t, w - u.x(67), by};
  p[rows::kProgressLeft] = {w - 10 * bx, p[rows::kLocalPath].y, u.x(38), by};
  p[rows::kProgressRight] = {w - 10 * bx, p[rows::kRemotePath].y, u.x(38), by};
  p[rows::kStatusScroll] = {w - 14 * bx, h - u.y(30) + t, u.x(10), 2 * by};
  p[rows::kModeAscii] = {w - 10 * bx, h - u.y(31) + t, u.x(33), by};
  p[rows::kModeBinary] = {w - 10 * bx, h - u.y(31) + t + by, u.x(33), by};
  // Below the client area on purpose: the stacked arrangement has no room for it.
  constexpr int kHiddenBelow = 10;
  p[rows::kModeAuto] = {w - 10 * bx, h + t + kHiddenBelow, u.x(33), by};

  constexpr int kButtonGap = 4;
  constexpr int kRowSlots = 11;
  // Eleven slots: the ten column controls plus one arrow. With w 640 and bx 8 the lists are 160
  // and 448 wide, giving 608 / 11 = 55 per slot.
  const int wb = (p[rows::kLocalDirs].w + p[rows::kLocalFiles].w) / kRowSlots;
  const int local_y = local_top + 7 * by + kButtonGap;
  const int remote_y = remote_top + remote_h + kButtonGap;
  for (int j = 0; j < rows::kColumnSlots; ++j) {
    // Slots 0 to 3 stay in place and 4 to 9 move to 5 to 10, which leaves position 4 free for the
    // arrow placed after the loop.
    const int k = j <= 3 ? j : j + 1;  // slot 4 of each row holds an arrow button
    p[rows::kLocalColumn + j] = {u.x(7) + k * wb, local_y, wb, u.y(10)};
    p[rows::kRemoteColumn + j] = {u.x(7) + k * wb, remote_y, wb, u.y(10)};
  }
  p[rows::kSendArrow] = {u.x(7) + 4 * wb, local_y, wb, u.y(10)};
  p[rows::kRecvArrow] = {u.x(7) + 4 * wb, remote_y, wb, u.y(10)};

  r.local_caption = {u.x(7), local_top - u.y(10)};
  r.remote_caption = {u.x(7), remote_top - u.y(10)};
  r.has_group_frames = false;
  r.send_text = SendArrowStackedText();
  r.recv_text = RecvArrowStackedText();
}

}  // namespace

// Corrects the size first, then the units, then the splits, because each step uses the result of
// the one before. Either arrangement fills every row except the main buttons, which are placed at
// the end for both.
LayoutResult ComputeMainLayout(const LayoutInput& in) {
  LayoutResult r;
  int bx = in.bx, by = in.by;
  int w = in.client_w, h = in.client_h;
  int split_x = in.split_x, split_y = in.split_y;

  // A divider dragged past the right edge collapses the local pane.
  if (w < split_x) split_x = 1;
  // These minimums also keep the shrunken units usable: 200 gives bx 3 and 100 gives by 4. For a
  // smaller client area the placements simply extend past its edges.
  constexpr int kMinW = 200, kMinH = 100;
  w = std::max(w, kMinW);
  h = std::max(h, kMinH);
  // Shrink the units so that a small window still holds 60 x 25 of them.
  if (60 * bx > w) bx = (4 * w) / 240;
  // Each axis shrinks on its own. A height of 300 with by 16 needs 400, so by becomes 2400 / 200 =
  // 12, while bx depends on the width alone.
  if (25 * by > h) by = (8 * h) / 200;
  const Units u{bx, by};
  // With by 16 this is 24, enough for the 20-pixel buttons placed at y 1. The non-zero value also
  // marks the top position further down.
  const int t = in.bontop ? u.y(12) : 0;
  // Zero or less asks for the default, which is why a collapsed local pane uses 1 above and not 0.
  if (split_x <= 0) split_x = 33 * bx;
  if (split_y <= 0) split_y = u.y(83) + t;
  if (split_y < u.y(31) + t) split_y = u.y(31) + t;
  // With by 16, h 480 and t 0 the divider stays within 62 to 388. The range cannot be empty, since
  // h is at least 25 * by by now.
  if (split_y > h - u.y(46) + t) split_y = h - u.y(46) + t;

  r.bx = bx;
  r.by = by;
  // Must be stored before the layout calls, as LayOutSideBySide reads them from r.
  r.split_x = split_x;
  r.split_y = split_y;
  // Any value other than 1 gives the side-by-side arrangement.
  if (in.layout == 1) {
    LayOutStacked(u, w, h, t, r);
  } else {
    LayOutSideBySide(u, w, h, t, r);
  }

  const int button_w = w / rows::kMainButtonCount;
  // Centres what the division leaves over: a width of 640 gives seven buttons of 91 and a
  // remainder of 3, so the row starts at 1.
  const int button_x0 = (w % rows::kMainButtonCount) / 2;
  const int button_y = t != 0 ? 1 : h - u.y(11);
  for (int k = 0; k < rows::kMainButtonCount; ++k) {
    r.place[rows::kFirstMainButton + k] = {button_x0 + k * button_w, button_y, button_w, u.y(10)};
  }
  return r;
}

// Two placements are enough, because the scroll bar stands to the right of the status lines and is
// as tall as both. With an upper line at 20, 420 and a 20 by 32 scroll bar at 608, 420 the frame
// is 15, 418, 633, 454.
FrameRect StatusFrameFor(const LayoutResult& layout) {
  const plat::Rect& first = layout.place[rows::kStatusUpper];
  const plat::Rect& scroll = layout.place[rows::kStatusScroll];
  return {first.x - 5, first.y - 2, scroll.x + scroll.w + 5, scroll.y + scroll.h + 2};
}

// Returns two nested rectangles, one on the given edges and one a pixel outside, so the frame
// needs that extra pixel on each side. Within each rectangle every segment ends where another
// begins, which fills the corner pixel that a segment's own end leaves out.
std::vector<FrameSegment> Frame3DSegments(int l, int t, int r, int b, bool raised,
                                          FrameStyle style) {
  const bool pen1 = raised;  // shadow when raised
  const bool pen2 = !raised;
  std::vector<FrameSegment> s;
  // The outer and inner lines of a side get opposite colours, which reads as a groove, or as a
  // ridge when raised flips the pens.
  if (style == FrameStyle::Etched) {
    s.push_back({r + 1, t - 1, r + 1, b + 1, pen1});
    s.push_back({r + 1, b + 1, l - 1, b + 1, pen1});
    s.push_back({l, b, l, t, pen1});
    s.push_back({l, t, r, t, pen1});
    s.push_back({r, t, r, b, pen2});
    s.push_back({r, b, l, b, pen2});
    s.push_back({l - 1, b + 1, l - 1, t - 1, pen2});
    s.push_back({l - 1, t - 1, r + 1, t - 1, pen2});
  } else {
    // Here both lines of a side share a colour: left and top use pen1, right and bottom pen2,
    // giving a two-pixel bevel.
    s.push_back({l - 1, b + 1, l - 1, t - 1, pen1});
    s.push_back({l - 1, t - 1, r + 1, t - 1, pen1});
    s.push_back({l, b, l, t, pen1});
    s.push_back({l, t, r, t, pen1});
    s.push_back({r, t, r, b, pen2});
    s.push_back({r, b, l, b, pen2});
    s.push_back({r + 1, t - 1, r + 1, b + 1, pen2});
    s.push_back({r + 1, b + 1, l - 1, b + 1, pen2});
  }
  return s;
}

// The bounds are exclusive, so a vertical split at 264 reacts from 260 to 265 and a horizontal one
// at 166 from 162 to 170. Where the zones cross, the vertical divider wins.
SplitZone SplitZoneAt(int split_x_used, int split_y_used, int x, int y) {
  if (split_x_used - 5 < x && x < split_x_used + 2) return SplitZone::Vertical;
  if (split_y_used - 5 < y && y < split_y_used + 5) return SplitZone::Horizontal;
  return SplitZone::None;
}

// Each axis is judged alone: widening the window without changing its height clears split_x and
// keeps split_y. A split also survives a return to the start-up size if it still has its start-up
// value. Zero makes the next layout use its default. last_w and last_h must still hold the
// previous size when this runs.
void ApplyResetSplitRule(MainLayoutState& s, int new_w, int new_h) {
  if (!s.reset_split_on_resize) return;
  const bool keep_y = (new_h == s.startup_h && s.split_y == s.startup_split_y) || new_h == s.last_h;
  const bool keep_x = (new_w == s.startup_w && s.split_x == s.startup_split_x) || new_w == s.last_w;
  if (!keep_y) s.split_y = 0;
  if (!keep_x) s.split_x = 0;
}

int ControlRowOf(const MainWindow& window, plat::Hwnd ctrl) {
  // Rows whose creation failed hold kNoWindow, so without this test a null handle would match the
  // first of them.
  if (ctrl == plat::kNoWindow) return -1;
  for (int i = 0; i < kChildControlCount; ++i) {
    if (window.layout.controls[i] == ctrl) return i;
  }
  return -1;
}
