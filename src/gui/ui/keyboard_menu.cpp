// Keyboard and mouse behaviour added to every child control of the main window (TABPROC), the
// FTP popup menu, the accelerator table and the two system-menu items.
#include <string>
#include <utility>
#include <vector>

#include "engine/ftp/control_connection.h"
#include "engine/listing/listing_cache.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/remote_lists.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"

namespace {

// Turns the keys, right clicks and focus losses of a main window's child controls into commands, a
// popup menu or a focus move. TABPROC finds the window through the control's parent, then tries
// F1, Tab, the pane keys and Enter in a mask edit, in that order. Pane keys find the ids of their
// pane in a table and act by sending a command or a list notification. The popup menu is a single
// handle, built on first use and kept until DestroyFtpMenu. InstallMainWindowInput prepares the
// menu, sets the accelerators and gives the log window its way to the popup.
constexpr int kHelpContents = 0;
constexpr int kListFresh = 0;
constexpr char kCharTab = '\t';

// Zero means not built. DestroyFtpMenu puts it back to zero, so a later FtpMenu call builds a new
// menu instead of returning a dead handle.
plat::Hmenu g_ftp_menu = 0;

struct MenuRow {
  int command;  // 0 = separator
  const char* text;
  res::Str localized = res::Str::kCount;  // when set, the text comes from the string table
  // kCount serves as "no string given". The lookup runs when a menu is built, not when the tables
  // are initialised.
  const char* Text() const { return localized == res::Str::kCount ? text : res::Text(localized); }
};

const MenuRow kConnectionMenu[] = {{ids::kMenuConnect, "", res::Str::kMainConnect},
                                   {ids::kMenuClose, "", res::Str::kMenuClose},
                                   {ids::kMenuNewWindow, "", res::Str::kMenuNewWindow},
                                   {0, ""},
                                   {ids::kExit, "", res::Str::kMainExit}};
// These rows carry literal text because FTP verbs are the same in every interface language.
const MenuRow kFtpCommandsMenu[] = {{ids::kMenuCwd, "CWD"},
                                    {ids::kMenuPwd, "PWD"},
                                    {ids::kMenuHelpCmd, "HELP"},
                                    {ids::kMenuSyst, "SYST"},
                                    {ids::kMenuSite, "SITE"},
                                    {ids::kMenuQuote, "QUOTE"},
                                    {0, ""},
                                    {ids::kMenuList, "LIST"},
                                    {ids::kMenuNlst, "NLST"},
                                    {0, ""},
                                    {ids::kMenuRetr, "RETR"},
                                    {ids::kMenuStor, "STOR"}};
const MenuRow kMainMenuTail[] = {{ids::kMenuAssociate, "", res::Str::kMenuAssociate},
                                 {ids::kMenuOptions, "", res::Str::kMenuOptions},
                                 {ids::kMenuShowLog, "", res::Str::kMenuShowLog},
                                 {ids::kHelp, "", res::Str::kMainHelp},
                                 {ids::kMenuAbout, "", res::Str::kMenuAbout}};
constexpr int kMenuTitleId = 1;  // the disabled title item

// N is deduced from the table, so a new row needs no count elsewhere. The handle is not kept here:
// FtpMenu attaches it as a submenu.
template <std::size_t N>
plat::Hmenu BuildMenu(const MenuRow (&rows)[N]) {
  const plat::Hmenu menu = plat::create_popup_menu();
  for (const MenuRow& row : rows) plat::menu_append(menu, row.command, row.Text());
  return menu;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. N appears twice: with Alt it cancels, with Ctrl it opens a new window.
const std::vector<plat::Accelerator>& AcceleratorTable() {
  static const std::vector<plat::Accelerator> table = {
      {'<', 0, ids::kRecvFiles, true},       {'>', 0, ids::kSendFiles, true},
      {'A', plat::kModAlt, ids::kAbout},     {'C', plat::kModAlt, ids::kConnect},
      {'H', plat::kModAlt, ids::kHelp},      {'L', plat::kModAlt, ids::kLogWindow},
      {'N', plat::kModAlt, ids::kCancel},    {'O', plat::kModAlt, ids::kOptions},
      {'R', plat::kModAlt, ids::kRecvFiles}, {'S', plat::kModAlt, ids::kSendFiles},
      {'X', plat::kModAlt, ids::kExit},      {'N', plat::kModCtrl, ids::kMenuNewWindow}};
  return table;
}

// The keys of a file manager in the four lists of both panes. Each acts through the command or
// notification the buttons and double clicks send, so the busy rule and DBLCLK apply as usual.
struct PaneLists {
  int dirs, files;
  int delete_cmd, rmdir_cmd, rename_cmd, refresh_cmd;
};
constexpr PaneLists kPaneLists[] = {{ids::kLocalDirList, ids::kLocalFileList, ids::kLocalDelete,
                                     ids::kLocalRmDir, ids::kLocalRename, ids::kLocalRefresh},
                                    {ids::kRemoteDirList, ids::kRemoteFileList, ids::kRemoteDelete,
                                     ids::kRemoteRmDir, ids::kRemoteRename, ids::kRemoteRefresh}};

// Null for a control in neither pane, such as a mask edit. That keeps Backspace, Delete and Ctrl+A
// as ordinary editing keys there.
const PaneLists* PaneOf(int list_id) {
  for (const PaneLists& pane : kPaneLists)
    if (pane.dirs == list_id || pane.files == list_id) return &pane;
  return nullptr;
}

void Notify(plat::Hwnd main, int list_id, int code) { plat::send_command(main, list_id, code); }

// Enter: what a double click on the current item does.
void OpenCurrent(plat::Hwnd main, const PaneLists&, int list_id) {
  Notify(main, list_id, plat::kListDoubleClick);
}

// Backspace: the ".." entry of the directory list, opened as a double click opens it.
void OpenParent(plat::Hwnd main, const PaneLists& pane, int) {
  // The directory list is looked up by id, so Backspace works from the file list too.
  const plat::Hwnd dirs = plat::item(main, pane.dirs);
  const int up = plat::list_find_exact(dirs, "..");
  if (up < 0) return;
  // The notification carries no row, so the entry must be selected before it is sent.
  plat::list_set_cur_sel(dirs, up);
  Notify(main, pane.dirs, plat::kListDoubleClick);
}

// The focused list decides: the directory list sends the remove-directory command, the file list
// the delete command.
void DeleteSelection(plat::Hwnd main, const PaneLists& pane, int list_id) {
  plat::send_command(main, list_id == pane.dirs ? pane.rmdir_cmd : pane.delete_cmd);
}

void RenameCurrent(plat::Hwnd main, const PaneLists& pane, int list_id) {
  // F2 in the directory list does nothing, yet RunPaneKey still reports it as handled.
  if (list_id == pane.files) plat::send_command(main, pane.rename_cmd);
}

void RefreshPane(plat::Hwnd main, const PaneLists& pane, int) {
  plat::send_command(main, pane.refresh_cmd);
}

void SelectAllFiles(plat::Hwnd main, const PaneLists& pane, int) {
  const plat::Hwnd files = plat::item(main, pane.files);
  // The index -1 addresses every row. The file list is filled with the selection even when the key
  // came from the directory list.
  plat::list_set_sel(files, -1, true);
  Notify(main, pane.files, plat::kListSelChange);  // the button rule of the file list
}

struct PaneKey {
  int key;
  int modifiers;
  void (*run)(plat::Hwnd main, const PaneLists& pane, int list_id);
};
constexpr PaneKey kPaneKeys[] = {
    {plat::kKeyReturn, 0, OpenCurrent},     {plat::kKeyBack, 0, OpenParent},
    {plat::kKeyDelete, 0, DeleteSelection}, {plat::kKeyF2, 0, RenameCurrent},
    {plat::kKeyF5, 0, RefreshPane},         {'A', plat::kModCtrl, SelectAllFiles}};

// True means that a key matched, not that something happened: Backspace without a ".." entry also
// gives true.
bool RunPaneKey(plat::Hwnd main, int list_id, const plat::Message& msg) {
  const PaneLists* pane = PaneOf(list_id);
  if (pane == nullptr) return false;
  for (const PaneKey& k : kPaneKeys) {
    // Modifiers must match exactly, so Shift+Delete or Ctrl+Enter runs nothing here and goes on to
    // the rest of TABPROC.
    if (k.key != msg.param || k.modifiers != msg.modifiers) continue;
    k.run(main, *pane, list_id);
    return true;
  }
  return false;
}

void MoveFocus(const MainWindow& window, plat::Hwnd from, bool backward) {
  const std::vector<plat::Hwnd>& order = window.layout.tab_order;
  int start = -1;
  // One flag for each tab stop, at the same index as in the order, because NextTabStop sees only
  // flags and positions.
  std::vector<bool> usable(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == from) start = static_cast<int>(i);
    usable[i] = plat::is_visible(order[i]) && plat::is_enabled(order[i]);
  }
  // A control outside the tab order has no neighbour to move to, so the focus stays.
  if (start < 0) return;
  plat::set_focus_by_key(order[NextTabStop(usable, start, backward)], backward);
}

}  // namespace

// Walks round the ring from the current stop and returns the first usable one, or the start if
// there is no other. With usable = {yes, no, yes, no}, forward from 2 tries 3, then wraps to 0 and
// returns 0; backward from 0 tries 3, then returns 2.
int NextTabStop(const std::vector<bool>& usable, int from, bool backward) {
  const int n = static_cast<int>(usable.size());
  if (n == 0 || from < 0 || from >= n) return from;
  for (int step = 1; step < n; ++step) {
    // Adding n keeps the left side of % from going negative, which in C++ would give a negative
    // index.
    const int i = backward ? (from - step + n) % n : (from + step) % n;
    if (usable[i]) return i;
  }
  return from;
}

plat::Hmenu FtpMenu() {
  if (g_ftp_menu == 0) {
    g_ftp_menu = plat::create_popup_menu();
    plat::menu_append(g_ftp_menu, kMenuTitleId, res::Text(res::Str::kMenuTitle));
    // The title is an ordinary item, disabled so that it reads as a heading and cannot be chosen.
    plat::menu_enable(g_ftp_menu, kMenuTitleId, false);
    plat::menu_append(g_ftp_menu, 0, "");
    plat::menu_append_submenu(g_ftp_menu, BuildMenu(kConnectionMenu),
                              res::Text(res::Str::kMenuConnection));
    plat::menu_append_submenu(g_ftp_menu, BuildMenu(kFtpCommandsMenu),
                              res::Text(res::Str::kMenuFtpCommands));
    // These rows go straight into the top level, so they are appended here and not through
    // BuildMenu.
    for (const MenuRow& row : kMainMenuTail) plat::menu_append(g_ftp_menu, row.command, row.Text());
  }
  return g_ftp_menu;
}

void DestroyFtpMenu() {
  if (g_ftp_menu != 0) plat::destroy_menu(g_ftp_menu);
  g_ftp_menu = 0;
}

void ShowFtpMenu(plat::Hwnd owner, int screen_x, int screen_y) {
  plat::track_popup(FtpMenu(), owner, screen_x, screen_y, true);
}

bool TABPROC(plat::Hwnd ctrl, const plat::Message& msg) {
  MainWindow* found = GuiWindows().Find(plat::parent_of(ctrl));
  if (found == nullptr) return false;
  MainWindow& window = *found;
  // The scope object has a name so that it lives until the handler returns; an unnamed temporary
  // would end on this line.
  const WindowScope handling(window);
  const plat::Hwnd main = window.hwnd();
  const int id = plat::control_id(ctrl);
  switch (msg.type) {
    case plat::Msg::KillFocus:
      // Leaving a mask edit stores its text without listing again. The result is false, so the
      // control still gets its own focus handling.
      if (id == ids::kRemoteMask) SetRemoteMask(window, plat::get_text(ctrl));
      if (id == ids::kLocalMask) SetLocalMask(window, plat::get_text(ctrl));
      return false;
    case plat::Msg::KeyDown:
      if (msg.param == plat::kKeyF1) {
        const int row = ControlRowOf(window, ctrl);
        // A control without a row in the table falls back to the contents page. Plain F1 shows the
        // contents too; only Ctrl+F1 uses the control's own context.
        const int context =
            row < 0 ? kHelpContents : static_cast<int>(kChildControlTable[row].help_context);
        ShowHelp((msg.modifiers & plat::kModCtrl) ? context : kHelpContents);
        return true;
      }
      if (msg.param == plat::kKeyTab) {
        MoveFocus(window, ctrl, (msg.modifiers & plat::kModShift) != 0);
        return true;
      }
      // Enter in a list ends here. Enter in a mask edit passes through, because PaneOf does not
      // know the mask ids.
      if (RunPaneKey(main, id, msg)) return true;
      // Enter in a mask edit lists again: a command, ignored while an operation is busy.
      if (msg.param == plat::kKeyReturn && !WindowBusy(&window)) {
        if (id == ids::kRemoteMask) {
          // Enter does not move the focus, so KillFocus has not stored the text yet; the mask must
          // be set before the listing starts.
          SetRemoteMask(window, plat::get_text(ctrl));
          DoDirList(main, kListFresh);
          plat::set_focus(ctrl);
        } else if (id == ids::kLocalMask) {
          SetLocalMask(window, plat::get_text(ctrl));
          FillLocalPane(window);
        }
      }
      return false;
    case plat::Msg::Char:
      return msg.param == kCharTab;  // the move was made on the key itself
    case plat::Msg::RightDown:
      return true;  // the menu comes with the release
    case plat::Msg::RightUp: {
      int x = msg.x, y = msg.y;
      // Mouse positions arrive relative to the control and are converted in place, since the popup
      // takes screen positions.
      plat::screen_from_client(ctrl, x, y);
      ShowFtpMenu(main, x, y);
      return true;
    }
    case plat::Msg::ContextMenu:
      // The menu key shows the FTP menu; the right button's own request is the release's.
      if (msg.code == 1) ShowFtpMenu(main, msg.x, msg.y);
      return true;
    default:
      return false;
  }
}

void InstallMainWindowInput(plat::Hwnd hwnd) {
  // Builds the menu ahead of the first right click; a call for a further window finds it already
  // built.
  FtpMenu();
  plat::set_accelerators(hwnd, AcceleratorTable());
  // The lambda captures nothing and gets the owner as an argument, so it does not depend on this
  // window staying open.
  g_show_ftp_popup = [](plat::Hwnd owner, int x, int y) { ShowFtpMenu(owner, x, y); };
}
