// The dispatcher is a table: command number -> handler. Cancel comes before everything, and
// while an operation is busy only exit and close act.
#include "gui/ui/commands.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "cmdline/command_line.h"
#include "engine/connection/remote_file_system.h"
#include "engine/ftp/control_connection.h"
#include "engine/listing/listing_cache.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/config_loader.h"
#include "gui/app/startup.h"
#include "gui/panes/associations.h"
#include "gui/panes/pane_lists.h"
#include "gui/panes/pane_operations.h"
#include "gui/panes/pane_transfers.h"
#include "gui/panes/program_start.h"
#include "gui/panes/remote_lists.h"
#include "gui/ui/button_rules.h"
#include "gui/ui/connect.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/input_dialogs.h"
#include "gui/ui/list_fonts.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/new_window.h"
#include "gui/ui/options_dialogs.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

namespace {

constexpr int kHelpContents = 0;
constexpr int kHelpMainWindow = 140;
constexpr int kHelpSite = 700;
constexpr int kHelpQuote = 710;
constexpr int kListCached = 1;
constexpr int kDblClkTransfer = 0;
constexpr int kDblClkView = 1;

using Handler = void (*)(MainWindow&, const plat::Message&);
struct CommandEntry {
  int command;
  Handler run;
  bool arrow_after;  // set the ordinary cursor again afterwards
};

bool Confirmed(int result) { return result == plat::kIdOk; }

// Ctrl or Shift held with a transfer arrow turns the name prompt the other way.
bool ModifierHeld() {
  // Either key alone is enough, as is both together: the test is for any bit of the combined mask.
  return (plat::current_modifiers() & (plat::kModCtrl | plat::kModShift)) != 0;
}

// An empty local edit gives an empty mask here; the local pane then lists "*.*".
void CopyLocalMask(MainWindow& w) {
  const std::string text = plat::get_item_text(w.hwnd(), ids::kLocalMask);
  // Longer text is cut to kLocalMaskChars, counted in bytes of the string, and not refused.
  w.local_mask = text.substr(0, std::min(text.size(), kLocalMaskChars));
}
void CopyRemoteMask(MainWindow& w) {
  SetRemoteMask(w, plat::get_item_text(w.hwnd(), ids::kRemoteMask));
}

// Calls the window procedure directly instead of posting, so Exit is handled as a Close message
// would be, and before this function returns.
void RequestClose(plat::Hwnd hwnd) {
  plat::Message close;
  close.type = plat::Msg::Close;
  WNDPROC(hwnd, close);
}

// The modifier keys are read first, so that what was held at the click counts even if the keys are
// let go during the work that follows. The button rules run again after the transfer call, since
// it may have changed the lists or their selections.
void Send(MainWindow& w) {
  const bool held = ModifierHeld();
  UpdateButtonStates(w.hwnd());
  SendSelectedFiles(w.hwnd(), held);
  UpdateButtonStates(w.hwnd());
}
void Recv(MainWindow& w) {
  const bool held = ModifierHeld();
  UpdateButtonStates(w.hwnd());
  RecvSelectedFiles(w.hwnd(), held);
  UpdateButtonStates(w.hwnd());
}

}  // namespace

// Marks the mode buttons from shown_mode(), which can differ from the fixed mode in the settings
// while the mode is chosen by extension. 'L' shares the Binary mark with 'I', and any other letter
// but 'A' leaves both unmarked. The Auto mark is independent and follows amode. A handle that is
// not a registered window is ignored.
void ShowMode(plat::Hwnd hwnd) {
  MainWindow* window = GuiWindows().Find(hwnd);
  if (window == nullptr) return;
  const char mode = window->shown_mode();
  plat::set_check(plat::item(hwnd, ids::kModeAscii), mode == 'A');
  plat::set_check(plat::item(hwnd, ids::kModeBinary), mode == 'I' || mode == 'L');
  plat::set_check(plat::item(hwnd, ids::kModeAuto), window->settings().amode != 0);
}

namespace {

// A double click in a file list acts by DBLCLK; every other notification runs the list's rule.
void FileListEvent(MainWindow& w, const plat::Message& msg, int side) {
  const int list = side == kLocalSide ? ids::kLocalFileList : ids::kRemoteFileList;
  // The double-click choice is read from the program's settings. A value that is neither 0 nor 1
  // matches no branch here, so with 2 a double click merely refreshes the buttons, as a single
  // click does.
  if (msg.code == plat::kListDoubleClick && g_program.settings.dblclk == kDblClkTransfer) {
    side == kLocalSide ? Send(w) : Recv(w);
    plat::set_cursor(plat::CursorShape::Arrow);
  } else if (msg.code == plat::kListDoubleClick && g_program.settings.dblclk == kDblClkView) {
    // The last argument tells the two uses of PaneViewOrExec apart: 1 views the file, 0 executes
    // it, as the View and Exec entries of the table show.
    PaneViewOrExec(w, side, 1);
    plat::set_cursor(plat::CursorShape::Arrow);
  } else {
    ApplyListRule(w.hwnd(), list);
  }
}

// A command the user typed or picked from the FTP menu, sent as it is; its reply is in the log,
// which is all it is for.
void RunRawCommand(MainWindow& w, std::string command) {
  // Without a connection the command is dropped silently.
  if (!w.connection) return;
  // The job holds its own copy of the text, so it does not depend on the parameter of this call
  // still existing when it runs.
  w.connection->Run([command](RemoteFileSystem& fs) { return fs.RawCommand(command); },
                    [](const Result&) {});
}

// LIST or NLST into the listing file, shown in the viewer when the listing came whole.
void RunListingViewer(MainWindow& w, const char* command) {
  if (!w.connection) return;
  // Carries the file name from the job to the completion function. Both hold a share of the
  // string, so it lives until the last of them is gone, however long after this call that is.
  auto file = std::make_shared<std::string>();
  w.connection->Run(
      [file, command = std::string(command)](RemoteFileSystem& fs) {
        // RawListing gives a value and a result. The value goes into the shared string only on
        // success, and the result alone is returned to Run, which hands it to the completion
        // function; a failed listing therefore starts no viewer.
        ResultOf<std::string> listed = fs.RawListing(command);
        if (listed.ok()) *file = std::move(listed.value);
        return listed.result;
      },
      [file](const Result& result) {
        if (result.ok()) StartViewer(*file);
      });
}

// Command 7654: the command-line transfer runs on the window's connection, made afresh for it;
// the window is busy meanwhile (Cancel and a close stop the run). At its end the program exits,
// or the window stays open on the folder the run went into, its connection logged on there.
void StartCommandLineRun(plat::Hwnd hwnd, const std::shared_ptr<CommandLineRun>& run) {
  // The connection is looked up again from the handle, because this runs from the idle callback
  // and the window may have lost its connection since the command arrived. In that case the run is
  // ended and the exit command posted, just as when it could not start.
  WindowConnection* connection = ConnectionOf(hwnd);
  if (connection == nullptr) {
    run->End();
    plat::post_command(hwnd, ids::kExit);
    return;
  }
  // Renew comes before Run, so that the transfer finds a connection set up with the run's
  // configuration and not with the one the window used before.
  connection->Renew(run->config(), {});
  connection->Run([run](RemoteFileSystem& fs) { return run->Transfer(fs); },
                  [hwnd, run](const Result&) {
                    // End() closes the run and also decides what follows: any value but
                    // kRunStayOpen posts the exit command, whether or not the transfer succeeded,
                    // since the transfer's own result is not looked at here.
                    if (run->End() != kRunStayOpen) {
                      plat::post_command(hwnd, ids::kExit);
                      return;
                    }
                    // The 1 is the value of kListCached. The buttons are updated after the lists,
                    // because the rules read the rows and selections that the listing leaves.
                    DoDirList(hwnd, 1);
                    UpdateButtonStates(hwnd);
                  });
}

void RunCommandLineHere(MainWindow& w, const plat::Message& msg) {
  const plat::Hwnd hwnd = w.hwnd();
  // The message text is the command line to run. The run is shared because it has to outlive this
  // handler: the callbacks for idle, transfer and completion each keep a share of it.
  auto run = std::make_shared<CommandLineRun>(msg.text);
  // A run that is already over after construction, or a window without a connection, has nothing
  // to wait for, so it goes straight to the exit command.
  if (run->ended() || !w.connection) {
    run->End();
    plat::post_command(hwnd, ids::kExit);
    return;
  }
  // A connection is renewed only once it has let go of what it did before.
  w.connection->WhenIdle([hwnd, run] { StartCommandLineRun(hwnd, run); });
}

// One entry per command id. FindCommand returns the first match, so a second entry with the same
// id would never run. A button and a menu item that do the same thing have separate ids and need
// an entry each. The handlers capture nothing, which is what lets them convert to the plain
// function pointer in CommandEntry. Cancel has no entry, because DispatchCommand deals with it
// before the table is searched.
const CommandEntry kCommands[] = {
    {ids::kLocalDirList,
     [](MainWindow& h, const plat::Message& m) {
       // A double click enters the directory; any other notification, such as a changed selection,
       // only updates the button that depends on the current row.
       m.code == plat::kListDoubleClick ? PaneChangeDir(h, kLocalSide)
                                        : ApplyLocalDirRule(h.hwnd());
     },
     false},
    {ids::kRemoteDirList,
     [](MainWindow& h, const plat::Message& m) {
       if (m.code == plat::kListDoubleClick) {
         PaneChangeDir(h, kRemoteSide);
         // Set here and not through arrow_after, which would reset the cursor after every
         // notification of the list and not just after a double click.
         plat::set_cursor(plat::CursorShape::Arrow);
       } else {
         ApplyRemoteDirRule(h.hwnd());
       }
     },
     false},
    {ids::kLocalFileList, [](MainWindow& h, const plat::Message& m) { FileListEvent(h, m, 0); },
     false},
    {ids::kRemoteFileList, [](MainWindow& h, const plat::Message& m) { FileListEvent(h, m, 1); },
     false},
    {ids::kLocalChgDir,
     [](MainWindow& h, const plat::Message&) {
       // The edit is read before the pane changes directory, so that a mask typed since the last
       // listing already applies to the new one.
       CopyLocalMask(h);
       PaneChangeDir(h, kLocalSide);
     },
     false},
    {ids::kRemoteChgDir,
     [](MainWindow& h, const plat::Message&) {
       CopyRemoteMask(h);
       PaneChangeDir(h, kRemoteSide);
     },
     true},
    {ids::kLocalMkDir, [](MainWindow& h, const plat::Message&) { PaneMakeDir(h, kLocalSide); },
     false},
    {ids::kRemoteMkDir, [](MainWindow& h, const plat::Message&) { PaneMakeDir(h, kRemoteSide); },
     false},
    {ids::kLocalRmDir, [](MainWindow& h, const plat::Message&) { PaneRemoveDir(h, kLocalSide); },
     false},
    {ids::kRemoteRmDir, [](MainWindow& h, const plat::Message&) { PaneRemoveDir(h, kRemoteSide); },
     false},
    {ids::kSendFiles, [](MainWindow& h, const plat::Message&) { Send(h); }, true},
    {ids::kRecvFiles, [](MainWindow& h, const plat::Message&) { Recv(h); }, true},
    {ids::kLocalView, [](MainWindow& h, const plat::Message&) { PaneViewOrExec(h, 0, 1); }, true},
    {ids::kRemoteView, [](MainWindow& h, const plat::Message&) { PaneViewOrExec(h, 1, 1); }, true},
    {ids::kLocalExec, [](MainWindow& h, const plat::Message&) { PaneViewOrExec(h, 0, 0); }, true},
    {ids::kRemoteExec, [](MainWindow& h, const plat::Message&) { PaneViewOrExec(h, 1, 0); }, true},
    {ids::kLocalRefresh,
     [](MainWindow& h, const plat::Message&) {
       CopyLocalMask(h);
       PaneRefresh(h, kLocalSide);
     },
     false},
    {ids::kRemoteRefresh,
     [](MainWindow& h, const plat::Message&) {
       CopyRemoteMask(h);
       PaneRefresh(h, kRemoteSide);
     },
     true},
    {ids::kLocalDelete, [](MainWindow& h, const plat::Message&) { PaneDelete(h, kLocalSide); },
     false},
    {ids::kRemoteDelete, [](MainWindow& h, const plat::Message&) { PaneDelete(h, kRemoteSide); },
     false},
    {ids::kLocalRename, [](MainWindow& h, const plat::Message&) { PaneRename(h, kLocalSide); },
     false},
    {ids::kRemoteRename, [](MainWindow& h, const plat::Message&) { PaneRename(h, kRemoteSide); },
     false},
    {ids::kLocalDirInfo, [](MainWindow& h, const plat::Message&) { PaneDirInfo(h, kLocalSide); },
     false},
    {ids::kRemoteDirInfo, [](MainWindow& h, const plat::Message&) { PaneDirInfo(h, kRemoteSide); },
     false},
    {ids::kModeAscii,
     [](MainWindow& h, const plat::Message&) {
       // A fixed mode also switches the automatic choice off. amode has to be cleared before
       // ShowMode, which reads it for the Auto mark.
       UseTransferMode('A');
       h.settings().amode = 0;
       ShowMode(h.hwnd());
     },
     false},
    {ids::kModeBinary,
     [](MainWindow& h, const plat::Message&) {
       UseTransferMode('I');
       h.settings().amode = 0;
       ShowMode(h.hwnd());
     },
     false},
    {ids::kModeAuto,
     [](MainWindow& h, const plat::Message&) {
       ProgramSettings& s = h.settings();
       // Any nonzero value counts as on, so 1 becomes 0 and 0 becomes 1.
       s.amode = s.amode ? 0 : 1;
       // Off again: the fixed mode applies, not the last one chosen by extension.
       if (!s.amode) h.shown_mode() = s.mode;
       ShowMode(h.hwnd());
     },
     false},
    {ids::kShowMode, [](MainWindow& h, const plat::Message&) { ShowMode(h.hwnd()); }, false},
    {ids::kConnect,
     [](MainWindow& h, const plat::Message&) {
       ConnectCommand(h, ids::kConnect);
       h.layout.reset_split_on_resize = true;
     },
     false},
    {ids::kMenuConnect,
     [](MainWindow& h, const plat::Message&) {
       ConnectCommand(h, ids::kMenuConnect);
       h.layout.reset_split_on_resize = true;
     },
     false},
    {ids::kMenuClose, [](MainWindow& h, const plat::Message&) { DisconnectCommand(h); }, false},
    {ids::kMenuNewWindow, [](MainWindow& h, const plat::Message&) { NewWindowCommand(h); }, false},
    {ids::kLogWindow, [](MainWindow& h, const plat::Message&) { OpenLogWindow(h.hwnd()); }, false},
    {ids::kMenuShowLog, [](MainWindow& h, const plat::Message&) { OpenLogWindow(h.hwnd()); },
     false},
    {ids::kHelp, [](MainWindow&, const plat::Message&) { ShowHelp(kHelpContents); }, false},
    {ids::kOptions,
     [](MainWindow& h, const plat::Message&) {
       RunOptionsDialog(h.hwnd());
       ApplyListFont(h.hwnd());
       // Posted and not called, so it comes back through DispatchCommand as a command of its own.
       // The configuration handed over for this command dates from before the dialog opened; the
       // posted one has it handed over again, unless the window is connecting or busy by then.
       plat::post_command(h.hwnd(), ids::kShowMode);
     },
     false},
    {ids::kMenuOptions,
     [](MainWindow& h, const plat::Message&) {
       RunOptionsDialog(h.hwnd());
       ApplyListFont(h.hwnd());
       plat::post_command(h.hwnd(), ids::kShowMode);
     },
     false},
    {ids::kAbout, [](MainWindow& h, const plat::Message&) { ShowAboutBox(h.hwnd()); }, false},
    {ids::kMenuAbout, [](MainWindow& h, const plat::Message&) { ShowAboutBox(h.hwnd()); }, false},
    {ids::kExit, [](MainWindow& h, const plat::Message&) { RequestClose(h.hwnd()); }, false},
    {ids::kMenuAssociate,
     [](MainWindow& h, const plat::Message&) { OpenAssociateDialog(h.hwnd()); }, false},
    {ids::kMenuCwd,
     [](MainWindow& h, const plat::Message&) {
       std::string dir;
       // The prompt comes first, so it appears even without a connection; the answer is then
       // discarded.
       if (!Confirmed(InputText(kHelpDirName, &dir, res::Text(res::Str::kPromptRemoteDir))) ||
           !h.connection)
         return;
       h.connection->Run([dir](RemoteFileSystem& fs) { return fs.ChangeDir(dir); },
                         [](const Result&) {});
     },
     false},
    {ids::kMenuPwd,
     [](MainWindow& h, const plat::Message&) {
       if (!h.connection) return;
       // Only the result is passed on, not the directory itself, because the server's reply in the
       // log is what the user asked for.
       h.connection->Run([](RemoteFileSystem& fs) { return fs.CurrentDir().result; },
                         [](const Result&) {});
     },
     false},
    {ids::kMenuHelpCmd, [](MainWindow& h, const plat::Message&) { RunRawCommand(h, "HELP"); },
     false},
    {ids::kMenuSyst, [](MainWindow& h, const plat::Message&) { RunRawCommand(h, "SYST"); }, false},
    {ids::kMenuSite,
     [](MainWindow& h, const plat::Message&) {
       std::string site;
       if (Confirmed(InputText(kHelpSite, &site, res::Text(res::Str::kPromptSite))))
         RunRawCommand(h, "SITE " + site);
     },
     false},
    {ids::kMenuQuote,
     [](MainWindow& h, const plat::Message&) {
       std::string command;
       if (Confirmed(InputText(kHelpQuote, &command, res::Text(res::Str::kPromptCommand))))
         RunRawCommand(h, command);
     },
     false},
    {ids::kMenuList, [](MainWindow& h, const plat::Message&) { RunListingViewer(h, "LIST"); },
     false},
    {ids::kMenuNlst, [](MainWindow& h, const plat::Message&) { RunListingViewer(h, "NLST"); },
     false},
    {ids::kMenuRetr,
     [](MainWindow& h, const plat::Message&) {
       std::string name;
       // A confirmed but empty name is treated like a cancelled prompt and starts no transfer.
       if (Confirmed(InputText(kHelpRemoteName, &name, res::Text(res::Str::kPromptRemoteName))) &&
           !name.empty())
         RecvOneFile(h, name);
     },
     false},
    {ids::kMenuStor,
     [](MainWindow& h, const plat::Message&) {
       std::string name;
       if (Confirmed(InputText(kHelpLocalName, &name, res::Text(res::Str::kPromptLocalName))) &&
           !name.empty())
         SendOneFile(h, name);
     },
     false},
    {ids::kCommandLineTransfer,
     [](MainWindow& h, const plat::Message& m) { RunCommandLineHere(h, m); }, false},
};

// Searches the table from the top and returns a pointer into it, which stays valid for the life of
// the program, or null for an unknown id.
const CommandEntry* FindCommand(int command) {
  const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                               [command](const CommandEntry& e) { return e.command == command; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

// Returns true when the command is dealt with, which includes commands dropped because the window
// is busy. The route is settled before the table is searched, so handlers run only in a window
// that was not busy when the command arrived.
bool DispatchCommand(MainWindow& window, const plat::Message& msg) {
  const plat::Hwnd hwnd = window.hwnd();
  switch (RouteCommand(msg.id, WindowBusy(&window))) {
    case CommandRoute::Cancel:
      // With no connection there is nothing to stop, yet the command still counts as handled.
      if (window.connection) window.connection->Cancel();
      return true;
    case CommandRoute::ForcedClose:
      // When ForceCloseConnection returns false, neither the close nor the relisting follows, and
      // the window stays as it is.
      if (ForceCloseConnection(hwnd)) {
        if (msg.id == ids::kExit) {
          RequestClose(hwnd);
        } else {
          DoDirList(hwnd, kListCached);  // not connected any more: the remote lists are emptied
        }
      }
      return true;
    case CommandRoute::Ignore:
      // A window of its own, with its own connection: also while this one is busy.
      if (msg.id == ids::kMenuNewWindow) NewWindowCommand(window);
      return true;
    case CommandRoute::Dispatch:
      break;
  }
  if (const CommandEntry* entry = FindCommand(msg.id)) {
    // The command's work is done with the profile and settings as they are now.
    if (!window.connecting) HandConnectionConfig(window);
    // A handler may close its own window. After it returns only the table entry is read, never the
    // window, and that order should be kept.
    entry->run(window, msg);
    if (entry->arrow_after) plat::set_cursor(plat::CursorShape::Arrow);
    return true;
  }
  // The status scroll bar has no id of its own: its line steps scroll the status lines.
  if (msg.code == plat::kScrollLineUp || msg.code == plat::kScrollLineDown) {
    // Up is one line back, -1, and down one line forward, 1. This is reached only when the id
    // matched no entry of the table.
    ScrollStatusLines(msg.code == plat::kScrollLineUp ? -1 : 1);
    return true;
  }
  return false;
}

}  // namespace

// Cancel is tested before busy, so it takes the same route in both states. Exit shows the
// difference for the rest: in an idle window it is dispatched through the table, in a busy one it
// becomes a forced close. Everything else is ignored while busy.
CommandRoute RouteCommand(int command, bool busy) {
  if (command == ids::kCancel) return CommandRoute::Cancel;
  if (!busy) return CommandRoute::Dispatch;
  if (command == ids::kExit || command == ids::kMenuClose) return CommandRoute::ForcedClose;
  return CommandRoute::Ignore;
}

// Cancel is named separately because the table has no entry for it.
bool IsMainCommand(int command) { return command == ids::kCancel || FindCommand(command); }

// Sets up a new window in answer to its Create message. The connection is opened first, before the
// panes are filled and before the drops and the timer can bring in work that may need it.
static void OnMainWindowCreate(MainWindow& window) {
  OpenWindowConnection(window);
  const plat::Hwnd hwnd = window.hwnd();
  FtpSession& session = window.session();
  InstallMainWindowInput(hwnd);
  FillLocalPane(window);
  DoDirList(hwnd, kListCached);  // not connected: clears the remote lists
  ShowMode(hwnd);
  // The listing file's name is all that is needed now; the view file is reused by every View.
  session.listing_file = plat::temp_file_name(kListingPrefix);
  // An empty name, which leaves nothing to delete, is not passed on to remove.
  if (!session.listing_file.empty()) std::remove(session.listing_file.c_str());
  session.listing_temp_file = session.listing_file;
  window.view_temp_file = plat::temp_file_name("DSP");
  plat::accept_drops(hwnd, true);
  // The timer's messages come back to HandleMainWindowMessage, which compares the id before it
  // calls OnKeepAliveTimer.
  plat::set_timer(hwnd, kKeepAliveTimerId, kKeepAliveTickMs);
}

// Returns true for a message that is dealt with here and false to leave it to the caller. The
// window is looked up for every message, so one that arrives for a handle not in the list of
// windows, whether too early or too late, is left alone.
bool HandleMainWindowMessage(plat::Hwnd hwnd, const plat::Message& msg) {
  MainWindow* found = GuiWindows().Find(hwnd);
  if (found == nullptr) return false;
  MainWindow& window = *found;
  switch (msg.type) {
    case plat::Msg::Create:
      OnMainWindowCreate(window);
      return true;
    case plat::Msg::Command:
      return DispatchCommand(window, msg);
    case plat::Msg::Timer:
      if (msg.id == kKeepAliveTimerId) OnKeepAliveTimer(hwnd);
      return true;
    case plat::Msg::KeyDown:
      // Every key press is reported as handled, although only F1 and F2 do anything.
      if (msg.param == plat::kKeyF1) ShowHelp(kHelpContents);
      if (msg.param == plat::kKeyF2) ShowHelp(kHelpMainWindow);
      return true;
    case plat::Msg::DoubleClick:
      // A double click outside the status frame is consumed without effect.
      if (InsideStatusFrame(window, msg.x, msg.y)) OpenLogWindow(hwnd);
      return true;
    case plat::Msg::RightUp: {
      // The FTP menu opens when the right button is released.
      int x = msg.x, y = msg.y;
      // The message carries client coordinates and the menu needs screen ones; x and y are
      // converted in place, which is why they are copies.
      plat::screen_from_client(hwnd, x, y);
      ShowFtpMenu(hwnd, x, y);
      return true;
    }
    // Consumed without action, since the menu waits for the button's release.
    case plat::Msg::RightDown:
      return true;
    case plat::Msg::ContextMenu:
      // The menu key: the platform offers the system-menu items there.
      return false;
    case plat::Msg::DropFiles:
      // Only a drop with an empty text is refused while the window is busy; one that carries text
      // goes on to DropOnMainWindow in either state.
      if (WindowBusy(&window) && msg.text.empty()) {
        LogLine("Busy!! File(s) ignored.");
      } else {
        DropOnMainWindow(hwnd, msg);
      }
      return true;
    case plat::Msg::Close:
      // The window reference must not be used after this call, as closing may have ended the
      // window.
      CloseMainWindow(hwnd);
      return true;
    default:
      return false;
  }
}
