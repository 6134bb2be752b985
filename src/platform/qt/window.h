// Windows, child controls, messages, painting, timers, menus and the event loop.
// Plain C++ only: the program above this layer never sees Qt. Every handle is looked up in the
// platform's table on each call; a call on a closed window or destroyed control does nothing and
// returns the "none" value (0, -1, empty text), so code running inside a nested wait may outlive
// the window it was started from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

using Hwnd = int;  // 0 = none
constexpr Hwnd kNoWindow = 0;

using Color = std::uint32_t;  // 0x00RRGGBB
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};
struct Size {
  int w = 0, h = 0;
};

// ---------------------------------------------------------------------------------------------
// Start and the event loop

// Creates the toolkit application object if none exists yet. Every other call creates it on
// demand too, so tests need not call this.
void init_app(int argc, char** argv);
// Runs until post_quit(); returns the quit code. The quit ends the outer loop only after every
// nested wait has unwound.
int run_message_loop();
void post_quit(int code);
bool quit_posted();
// Processes pending events without blocking; for use inside waits (socket polls, data loops).
void pump_events();
// The same, unless events were processed less than kPumpIntervalMs ago: a loop over many small
// items yields at a steady rate instead of repainting after every item.
constexpr std::uint32_t kPumpIntervalMs = 15;
void pump_events_if_due();
// Waits up to `ms` for an event and processes what arrived.
void wait_events(int ms);
// True when there is no real screen (Qt's offscreen platform).
bool is_headless();
// From any thread: `task` runs on the program's thread the next time its events are processed
// (the main loop, or a modal dialog's), after the tasks posted before it. The application object
// must exist (it is made on the program's thread before any other thread posts).
void post_to_ui(std::function<void()> task);
// On the program's thread: `task` runs there once `ms` have passed (at the next processing of
// events after that).
void post_to_ui_after(int ms, std::function<void()> task);
// How many event loops run one inside the other on the program's thread now (the main loop, a
// wait's pump_events or wait_events, a modal dialog's loop), and the most that ran under a window
// procedure, control hook or posted task entered since the last reset: more than 1 means an event
// was handled inside the handling of another (a nested event loop).
int event_loop_depth();
int deepest_event_loop();
void reset_deepest_event_loop();

// ---------------------------------------------------------------------------------------------
// Messages

enum class Msg {
  Create,     // window created, controls may be added
  Destroy,    // window is being destroyed
  Close,      // user asked to close (title bar, Alt+F4); return true to keep the window
  Command,    // id = command or control id, code = notification, param / text = posted data
  Size,       // x, y = new client width and height; param = SizeKind
  Move,       // x, y = new position of the window
  Paint,      // canvas valid for the duration of the call
  Timer,      // id = timer id
  KeyDown,    // param = Key code, modifiers
  Char,       // param = character code (Unicode), text = the character as UTF-8
  MouseDown,  // left button; x, y in client coordinates
  MouseUp,
  MouseMove,
  DoubleClick,  // left button double click
  RightDown,    // right button pressed
  RightUp,      // right button released
  SetFocus,
  KillFocus,
  SetCursor,    // the pointer is over the window at x, y; return true when a cursor was set
  DropFiles,    // files = absolute local paths; x, y = drop point; id = the control there (-1:
                // none); text = the tag when the files come from this program's own drag
  InitDialog,   // dialogs only: controls exist, set them up
  ContextMenu,  // x, y = screen position; code = 1 from the keyboard (the menu key)
  // Dialogs: how a control (or the dialog itself) is coloured, asked once the controls exist.
  // code = ColourKind, id = the control's id (-1 for the dialog); answer through `colour`.
  ControlColour,
};

enum class ColourKind { MessageBox, Edit, ListBox, Button, Dialog, ScrollBar, Static };
struct ColourAnswer {
  bool supplied = false;  // false: the platform's own colours
  Color background = 0;   // the background behind the control's text
};

enum SizeKind { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };

// Notification codes carried by Msg::Command for controls.
enum Notify {
  kNotifyNone = 0,
  kButtonClicked = 1,
  kListSelChange = 2,
  kListDoubleClick = 3,
  kEditChange = 4,
  kEditKillFocus = 5,
  kComboSelChange = 6,
  kComboEditChange = 7,
  kComboDropDown = 8,
  kSetFocus = 9,
  kKillFocus = 10,
  kScrollLineUp = 11,
  kScrollLineDown = 12,
  kMenuCommand = 13,
  kAccelerator = 14,
};

enum Modifier { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// Key codes for Msg::KeyDown (letters and digits are their upper-case ASCII codes).
enum Key {
  kKeyBack = 0x08,
  kKeyTab = 0x09,
  kKeyReturn = 0x0D,
  kKeyEscape = 0x1B,
  kKeySpace = 0x20,
  kKeyPageUp = 0x21,
  kKeyPageDown = 0x22,
  kKeyEnd = 0x23,
  kKeyHome = 0x24,
  kKeyLeft = 0x25,
  kKeyUp = 0x26,
  kKeyRight = 0x27,
  kKeyDown = 0x28,
  kKeyInsert = 0x2D,
  kKeyDelete = 0x2E,
  kKeyF1 = 0x70,
  kKeyF2,
  kKeyF3,
  kKeyF4,
  kKeyF5,
  kKeyF6,
  kKeyF7,
  kKeyF8,
  kKeyF9,
  kKeyF10,
  kKeyF11,
  kKeyF12,
};

class Canvas;

struct Message {
  Msg type = Msg::Command;
  int id = 0;
  int code = 0;
  long param = 0;
  int x = 0, y = 0;
  int modifiers = 0;
  std::string text;
  std::vector<std::string> files;
  Canvas* canvas = nullptr;        // Msg::Paint only
  ColourAnswer* colour = nullptr;  // Msg::ControlColour only
};

// Returns true when the message was handled (for Close: the window stays open).
using WindowProc = std::function<bool(Hwnd, const Message&)>;

// ---------------------------------------------------------------------------------------------
// Top-level windows

enum class ShowCmd { Hide, Normal, Minimized, Maximized, Restore };

struct WindowSpec {
  std::string class_name;  // "KORVEL", "KORVELDBWNDC", ...
  std::string title;
  int x = 10, y = 10, w = 500, h = 440;
  WindowProc proc;
  Color background = 0xC0C0C0;
  bool accept_drops = false;
};

Hwnd create_window(const WindowSpec& desc);
void destroy_window(Hwnd h);  // deferred deletion; handle becomes invalid at once
bool is_window(Hwnd h);
void show_window(Hwnd h, ShowCmd cmd);
bool is_minimized(Hwnd h);
bool is_maximized(Hwnd h);
bool is_visible(Hwnd h);
Rect window_rect(Hwnd h);  // outer frame, screen coordinates (top-level) or parent client
Size client_size(Hwnd h);
void set_window_rect(Hwnd h, const Rect& r);  // top-level: outer geometry; child: in parent
Hwnd parent_of(Hwnd h);
void set_foreground(Hwnd h);
// The top-level window or dialog of this program that is active now (has the keyboard focus);
// 0 when none is.
Hwnd active_window();
// Makes the shown window (or dialog) of `h` the active one again, without raising it: the focus
// goes back where it was taken from. Also on a screen without a window manager.
void activate_window(Hwnd h);
Rect screen_rect();  // available desktop area
// Accept file drops (Msg::DropFiles) on this window.
void accept_drops(Hwnd h, bool on);
// Offers the window's system menu items; chosen items arrive as Msg::Command with kMenuCommand.
void set_system_menu_items(Hwnd h, const std::vector<std::pair<int, std::string>>& items);

// ---------------------------------------------------------------------------------------------
// Child controls

enum class ControlKind {
  Static,     // text label
  Button,     // push button
  DefButton,  // default push button
  Radio,
  Check,
  Edit,       // single-line edit
  MultiEdit,  // multi-line edit (read-only with kStyleReadOnly), both scroll bars
  ListBox,
  DropList,   // drop-down list without edit
  Combo,      // drop-down combo box with edit
  ScrollBar,  // vertical unless kStyleHorizontal
  GroupBox,
  Picture,  // image from resources (about box); text = image resource name
  Bar,      // empty owner-painted area (progress bar); paints through the dialog proc
};

enum Style : unsigned {
  kStyleNone = 0,
  kStyleSorted = 1u << 0,    // list/combo: keep items sorted (case-insensitive)
  kStyleMultiSel = 1u << 1,  // list: extended multiple selection
  kStyleTabStops = 1u << 2,  // list: expand tabs in item texts
  kStyleHScroll = 1u << 3,   // list: horizontal scroll bar; edit: auto-scroll horizontally
  kStylePassword = 1u << 4,  // edit: hidden text
  kStyleReadOnly = 1u << 5,
  kStyleDisabled = 1u << 6,
  kStyleHidden = 1u << 7,
  kStyleRight = 1u << 8,      // static: right-aligned
  kStyleCenter = 1u << 9,     // static: centred
  kStyleNoPrefix = 1u << 10,  // static: "&" is shown, not a mnemonic
  kStyleBorder = 1u << 11,
  kStyleTabStop = 1u << 12,
  kStyleGroup = 1u << 13,       // first control of a radio group
  kStyleHorizontal = 1u << 14,  // scroll bar orientation
  kStyleNotify = 1u << 15,
  kStyleAutoCheck = 1u << 16,  // radio/check toggles itself when clicked
  kStyleSunken = 1u << 17,     // static: sunken frame
  kStyleOpaque = 1u << 18,     // static: fills its own background; repaints stop at it
};

struct ControlSpec {
  ControlKind kind = ControlKind::Static;
  int id = -1;
  std::string text;
  unsigned style = kStyleNone;
  int x = 0, y = 0, w = 0, h = 0;  // pixels, parent client coordinates
};

Hwnd create_control(Hwnd parent, const ControlSpec& desc);
Hwnd item(Hwnd parent, int id);  // child control by id, 0 if none
int control_id(Hwnd ctrl);

void set_text(Hwnd h, std::string_view text);
std::string get_text(Hwnd h);
void set_item_text(Hwnd parent, int id, std::string_view text);
std::string get_item_text(Hwnd parent, int id);
void enable(Hwnd h, bool on);
bool is_enabled(Hwnd h);
void show(Hwnd h, bool on);
void move(Hwnd h, int x, int y, int w, int hgt);  // repaint included
void set_focus(Hwnd h);
// Moves the focus as the Tab key does (Shift+Tab when `backward`): the control then shows the
// keyboard focus as for Tab navigation.
void set_focus_by_key(Hwnd h, bool backward = false);
Hwnd focus();
void invalidate(Hwnd h);  // repaint later
void update_now(Hwnd h);  // repaint at once (status lines while an operation runs)
// Repaints at once unless this control was repainted that way less than kRepaintCoalesceMs ago;
// then an ordinary update, done when events are next processed (the loop or a wait's pump).
constexpr std::uint32_t kRepaintCoalesceMs = 15;
void update_now_coalesced(Hwnd h);

// Buttons
void set_check(Hwnd h, int state);  // 0 off, 1 on
int get_check(Hwnd h);
void set_default_button(Hwnd h, bool on);

// Edit fields
void edit_set_limit(Hwnd h, int max_chars);
void edit_append(Hwnd h, std::string_view text);  // caret to end, insert
void edit_select_all(Hwnd h);
void edit_copy(Hwnd h);  // selection (or all when none) to the clipboard
// Hides the text (true) or shows it in clear (false), keeping the text.
void edit_set_password(Hwnd h, bool hidden);

// Text colours of static and edit controls (status lines, marked log lines). kDefaultColor
// stands for the control's own colour.
constexpr Color kDefaultColor = 0xFF000000;
void set_text_color(Hwnd h, Color c);
Color text_color(Hwnd h);
// Multi-line edits: appends `text` (caret to the end) drawn bold in `color`.
void edit_append_marked(Hwnd h, std::string_view text, Color color);
// Draws the last line that holds text bold in `color`.
void edit_mark_last_line(Hwnd h, Color color);
// The colour line `line` (0-based) starts in; kDefaultColor when unmarked or absent.
Color edit_line_color(Hwnd h, int line);

// List boxes, drop-down lists and combo boxes share these. Indices are 0-based; -1 = none.
struct ListItem {
  std::string text;
  long value = 0;
};
int list_add(Hwnd h, std::string_view text, long value = 0);  // sorted lists insert in order
int list_insert(Hwnd h, int index, std::string_view text, long value = 0);  // -1 = at end
// Bulk insertion: one model update for the whole batch (100,000 entries stay fast).
void list_add_many(Hwnd h, std::vector<ListItem> items);
void list_delete(Hwnd h, int index);
void list_clear(Hwnd h);
int list_count(Hwnd h);
std::string list_text(Hwnd h, int index);
void list_set_value(Hwnd h, int index, long value);
long list_value(Hwnd h, int index);
int list_cur_sel(Hwnd h);  // single-selection lists and combos; multi: the caret item
void list_set_cur_sel(Hwnd h, int index);
std::vector<int> list_selection(Hwnd h);  // multi-selection lists, ascending
void list_set_sel(Hwnd h, int index, bool on);
int list_find_exact(Hwnd h, std::string_view text);   // case-insensitive, -1 when absent
int list_find_prefix(Hwnd h, std::string_view text);  // case-insensitive, -1 when absent
void list_set_horizontal_extent(Hwnd h, int pixels);
int list_horizontal_extent(Hwnd h);
void list_set_tab_stops(Hwnd h, const std::vector<int>& dialog_units);
void list_set_sorted(Hwnd h, bool on);
int list_top_index(Hwnd h);

// Scroll bars
void scroll_set_range(Hwnd h, int min, int max);
void scroll_set_pos(Hwnd h, int pos);
int scroll_pos(Hwnd h);

// Dragging out of a list box to the desktop's file manager (or to this program's own windows).
// When the user starts a drag, `offer` is asked for the local files that stand for the
// selection; they are offered as file URLs (text/uri-list), and a drop on one of this program's
// windows carries `tag` in Message::text. No files: no drag. Files still on their way: `ready`
// waits for them when another program asks for the URLs (at its drop), and false gives it none;
// a drop on this program's own windows does not wait.
struct DragOffer {
  std::vector<std::string> paths;
  std::string tag;
  std::function<bool()> ready;  // empty: the files are there
};
constexpr const char* kOwnDragFormat = "application/x-korvel-drag";
void enable_list_drag(Hwnd list, std::function<DragOffer()> offer);  // empty: no dragging
bool drag_active();  // a drag out of a list runs now

// Hooks a control's input before its default handling (keys, chars, mouse, focus). Return true
// to swallow the event. One hook per control; a new one replaces the old.
using ControlHook = std::function<bool(Hwnd ctrl, const Message&)>;
void hook_control(Hwnd ctrl, ControlHook hook);

// ---------------------------------------------------------------------------------------------
// Commands, timers

void post_command(Hwnd h, int id, long param = 0, std::string text = {});
// Delivers Msg::Command synchronously.
bool send_command(Hwnd h, int id, int code = kNotifyNone, long param = 0);
void set_timer(Hwnd h, int timer_id, int period_ms);
void kill_timer(Hwnd h, int timer_id);

// ---------------------------------------------------------------------------------------------
// Fonts and painting

using FontId = int;  // 0 = the default font
enum class StockFont { Default, SystemProportional, SystemFixed, AnsiVariable, AnsiFixed };
struct FontSpec {
  // Heights are pixels of a 96-dpi screen, as the settings store them; a screen of another
  // logical DPI gets them scaled (and Qt's device pixel ratio scales logical pixels on top).
  int height = -11;  // negative: character height in points-like pixels; positive: cell height
  int width = 0;     // average width, 0 = default
  int weight = 400;  // 100-900
  int pitch_family = 0;
  std::string face;  // "" = system default
  bool fixed_pitch = false;
};
struct FontMetrics {
  int avg_char_width = 8;
  int height = 16;
};

// Logical dots per inch of the primary screen (96 at the nominal size); sizes in logical pixels
// follow it, and Qt maps them to device pixels on a scaled screen.
int screen_logical_dpi();

FontId stock_font(StockFont which);
FontId create_font(const FontSpec& desc);
void delete_font(FontId f);
FontSpec font_spec(FontId f);  // the description it was created with, face resolved
FontMetrics font_metrics(FontId f);
int text_width(FontId f, std::string_view text);
void set_font(Hwnd h, FontId f);
FontId get_font(Hwnd h);
// Font chooser; returns true and updates `desc` when the user chose a font.
bool choose_font(Hwnd parent, FontSpec& desc);

enum class SysColor {
  ButtonFace,
  ButtonShadow,
  ButtonHighlight,
  ButtonText,
  Window,
  WindowText,
  Highlight,
  HighlightText,
  GrayText,
  WindowFrame
};
Color sys_color(SysColor c);
// Changes a system colour for the whole program, as a desktop theme does.
void set_sys_color(SysColor c, Color value);

class Canvas {
 public:
  void fill_rect(const Rect& r, Color c);
  void line(int x1, int y1, int x2, int y2, Color c, int width = 1);
  void rect_outline(const Rect& r, Color c);
  void text(int x, int y, std::string_view s, FontId font, Color c);  // y = top of the text
  void text_in(const Rect& r, std::string_view s, FontId font, Color c, bool right_aligned);
  void text_centred(const Rect& r, std::string_view s, FontId font, Color c);
  // Draws the part `src` of a registered image (empty src: all of it) with its top-left at x, y.
  void image(int x, int y, std::string_view name, const Rect& src = {});
  Size size() const;

  void* impl = nullptr;  // the toolkit's painter; set by the platform
};

// The pixels of a window's client area (of a control: the control). `render_pixels` paints it
// anew as it would paint now; `screen_pixels` reads what the screen shows (empty when the window
// is not shown). Both are empty for a dead handle.
struct Pixels {
  int w = 0, h = 0;
  std::vector<Color> data;  // row by row
  Color at(int x, int y) const { return data[static_cast<std::size_t>(y) * w + x]; }
  bool empty() const { return data.empty(); }
};
Pixels render_pixels(Hwnd h);
Pixels screen_pixels(Hwnd h);

// Inverts a rectangle of the window's client area on screen (drag feedback). Calling it again
// with the same rectangle restores it.
void invert_rect(Hwnd h, const Rect& r);

// ---------------------------------------------------------------------------------------------
// Cursors and the mouse

enum class CursorShape { Arrow, Wait, SplitH, SplitV, MyWait };
void set_cursor(CursorShape c);
void set_window_cursor(Hwnd h, CursorShape c);  // shape used while the pointer is over h
// The shape shown while the pointer is over h (a window's client area, a control, a list's items).
CursorShape cursor_shape(Hwnd h);
void capture_mouse(Hwnd h);
void release_mouse();
Hwnd mouse_capture();
bool key_down(int key);   // kKeyShift etc. via modifiers below
int current_modifiers();  // Modifier bits now held
void screen_from_client(Hwnd h, int& x, int& y);

// ---------------------------------------------------------------------------------------------
// Menus and accelerators

using Hmenu = int;  // 0 = none
Hmenu create_popup_menu();
void menu_append(Hmenu m, int id, std::string_view text);  // text "" = separator
void menu_append_submenu(Hmenu m, Hmenu sub, std::string_view text);
void menu_enable(Hmenu m, int id, bool on);
void menu_check(Hmenu m, int id, bool on);
void destroy_menu(Hmenu m);
// Shows the popup at screen x, y (its top edge there, its middle at x when `centred`); a chosen
// item arrives as Msg::Command (kMenuCommand) on `owner`.
void track_popup(Hmenu m, Hwnd owner, int x, int y, bool centred = false);
// Screen rectangle of the popup shown last (also when the test hook answered it).
Rect last_popup_rect();
// A menu bar for a top-level window.
void set_menu_bar(Hwnd h, Hmenu bar);

struct Accelerator {
  int key = 0;        // Key code or character code
  int modifiers = 0;  // Modifier bits
  int command = 0;
  bool is_char = false;  // true: `key` is a character ("<", ">")
};
// Delivered as Msg::Command with kAccelerator to the window while it (or a child) has focus.
void set_accelerators(Hwnd h, const std::vector<Accelerator>& table);
// Keys typed in `window` (a window without a table of its own) use the table of `owner`, whose
// procedure gets the commands, as one message loop applied one table to every window.
void set_accelerator_owner(Hwnd window, Hwnd owner);

// ---------------------------------------------------------------------------------------------
// Images held as data in src/resources (PNG bytes), shown by ControlKind::Picture controls whose
// text is the image name, and used for icons and cursors.
void register_image(std::string_view name, const unsigned char* png, std::size_t size);
Size image_size(std::string_view name);  // {0, 0} for an unknown name

// ---------------------------------------------------------------------------------------------
// Input as the toolkit would deliver it, for tests: the events go through the same handling
// (hooks, accelerators, default behaviour) as real ones.

// A key press (and release) on h, or on the widget that has the focus when h is 0. `text` is
// the character it types ("" for none; letters as typed, e.g. "a" or "<").
void simulate_key(Hwnd h, int key, int modifiers = 0, std::string_view text = {});
// Mouse event of type MouseDown, MouseUp, MouseMove, DoubleClick, RightDown or RightUp at
// client x, y.
void simulate_mouse(Hwnd h, Msg type, int x, int y, int modifiers = 0);
// A left click on a button, as the user would do it (state change and notification).
void simulate_click(Hwnd button);
// The close request of a top-level window's frame (the title bar's close box, Alt+F4).
void simulate_close(Hwnd h);
// Local files dropped on h at client x, y (only when h accepts drops); a `tag` makes it a drop
// of this program's own drag (see enable_list_drag).
void simulate_drop(Hwnd h, const std::vector<std::string>& paths, int x, int y,
                   std::string_view tag = {});

// ---------------------------------------------------------------------------------------------
// Screenshots

// Renders the window with its children into a PNG file; true on success.
bool grab_to_png(Hwnd h, const std::string& path);
// Several top-level windows in one PNG, each where it is on the screen relative to the others.
bool grab_windows_to_png(const std::vector<Hwnd>& windows, const std::string& path);
// A popup menu as it shows; with `open_submenu` >= 0 that submenu (counted among the menu's
// submenus) is drawn open beside its entry.
bool grab_menu_to_png(Hmenu m, const std::string& path, int open_submenu = -1);

}  // namespace plat
