// Dialogs built from templates held as data, message boxes, common dialogs and the test hook
// that answers modal dialogs opened in the middle of an operation.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/window.h"

namespace plat {

// One control of a dialog template. Positions are dialog units: x and w in quarters of the
// average character width, y and h in eighths of the character height of the dialog font.
struct DialogItem {
  ControlKind kind = ControlKind::Static;
  int id = -1;
  const char* text = "";
  int x = 0, y = 0, w = 0, h = 0;
  unsigned style = kStyleNone;
};

struct DialogTemplate {
  const char* name = "";  // resource name, "DLG_INPUT", also the screenshot file name
  const char* caption = "";
  int w = 0, h = 0;  // client size in dialog units
  std::vector<DialogItem> items;
};

// Dialog procedures receive Msg::InitDialog, Msg::Command (control notifications; id 1 = OK,
// 2 = Cancel / Escape), Msg::Close, Msg::Timer and Msg::Paint (for kind Bar controls, with id).
using DialogProc = std::function<bool(Hwnd dlg, const Message&)>;

// Modal: returns the value given to end_dialog (Cancel via Escape or the close box gives 2
// unless the procedure handles id 2 itself), or -1 when the dialog could not be created.
int run_dialog(const DialogTemplate& t, Hwnd parent, DialogProc proc);
// Modeless: returns the dialog's handle; it lives until destroy_window or end_dialog. It is
// shown without taking the focus (shown again with plat::show, the same).
Hwnd create_dialog(const DialogTemplate& t, Hwnd parent, DialogProc proc);
void end_dialog(Hwnd dlg, int result);
// Pixel size of one dialog unit box for the dialog font: {avg char width, char height}.
FontMetrics dialog_base_units();
// Centre a dialog on its parent (or the screen).
void centre_window(Hwnd dlg, Hwnd over);
// The texts of a window's labels, buttons, check boxes, radio buttons and group frames that do
// not fit their control at its font (a layout check for tests and screenshots).
std::vector<std::string> clipped_texts(Hwnd window);

// ---------------------------------------------------------------------------------------------
// Message boxes

enum MbFlags : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbButtonsMask = 0xF,
  kMbIconStop = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconExclamation = 0x30,
  kMbIconInformation = 0x40,
  kMbIconMask = 0xF0,
  kMbDefButton2 = 0x100,
  kMbDefButton3 = 0x200,
};

enum DialogResult {
  kIdOk = 1,
  kIdCancel = 2,
  kIdAbort = 3,
  kIdRetry = 4,
  kIdIgnore = 5,
  kIdYes = 6,
  kIdNo = 7,
};

// With no screen (headless, not answered by the test hook) the caption and text go to standard
// error and the default button is returned at once.
int message_box(Hwnd parent, std::string_view text, std::string_view caption, unsigned flags);

// The message boxes' button texts in the interface language (Chinese until set).
struct MessageBoxTexts {
  std::string ok = "確定", cancel = "取消", yes = "是(&Y)", no = "否(&N)", retry = "重試(&R)",
              abort = "中止(&A)", ignore = "略過(&I)";
};
void set_message_box_texts(const MessageBoxTexts& texts);

// ---------------------------------------------------------------------------------------------
// Test scripting hook: a queue of answers. When a modal dialog or message box opens and the
// queue is not empty, the first answer is taken: for a dialog its control settings are applied
// after Msg::InitDialog, `before_press` runs, then the button `press` is "clicked" (delivered as
// Msg::Command to the procedure, exactly as a real click); for a message box `press` is returned.
struct ScriptedAnswer {
  std::string expect;  // dialog template name or "MessageBox"; empty = whatever opens
  std::vector<std::pair<int, std::string>> texts;  // set_item_text(id, text); id 0 without
                                                   // such a control: the first edit field
  std::vector<std::pair<int, int>> checks;         // set_check(id, state)
  std::vector<std::pair<int, int>> selections;     // list_set_cur_sel(id, index)
  std::function<void(Hwnd dlg)> before_press;      // free-form steps
  int press = kIdOk;
  // When set, the dialog or message box is rendered into this PNG just before the press (a
  // message box is then built and laid out as it would be shown, even without a screen).
  std::string grab_png;
};
// Besides dialog templates the hook answers: "FileOpen" (open_file_dialog; texts id 0 = the
// path, press 1), "ChooseFont" (choose_font; texts id 0 = face, id 1 = height, press 1) and
// "PopupMenu" (track_popup and the context menu; press = the chosen command id). These three are
// taken only by an answer that names them. Without a screen an unanswered dialog is cancelled
// (as by Escape) and a popup menu chooses nothing.
void script_push(ScriptedAnswer a);
void script_clear();
std::size_t script_pending();
// What the hook saw, one entry per dialog or message box opened: "DLG_INPUT" or
// "MessageBox:<caption>:<text>".
const std::vector<std::string>& script_seen();
void script_clear_seen();

// ---------------------------------------------------------------------------------------------
// Common dialogs and auxiliary windows

// File-open chooser; the chosen absolute path, or nothing when cancelled.
std::optional<std::string> open_file_dialog(Hwnd parent, std::string_view title,
                                            std::string_view filter);
// Help window showing an HTML page; reuses one window.
void show_help_html(std::string_view title, std::string_view html);
void close_help();
// A link clicked in the help window goes to this handler with its href (none: links do nothing).
void set_help_link_handler(std::function<void(const std::string& href)> handler);
// Follows a link of the help window as a click on it does (for tests); false when no help
// window is open.
bool follow_help_link(const std::string& href);
// Title of the open help window, UTF-8; "" when none is open.
std::string help_window_title();
// Renders the open help window into a PNG (for screenshots); false when none is open.
bool grab_help_to_png(const std::string& path);
// Read-only text viewer window for a local file (the built-in "notepad").
// `title` names what is shown (a remote file viewed through a temporary copy); "" = the file name.
bool show_text_viewer(const std::string& path, std::string_view title = {});
// Renders the text viewer opened last into a PNG (for tests and screenshots); false when none.
bool grab_text_viewer_to_png(const std::string& path);
// The text viewer opened last while it is shown, else 0.
Hwnd text_viewer();
// Title of the text viewer opened last, UTF-8; "" when none is open.
std::string text_viewer_title();

}  // namespace plat
