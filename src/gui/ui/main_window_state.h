// What belongs to one main window, the registry of the open ones, and the window whose event is
// being handled.
//
// Every main window has a MainWindow: its controls and layout, its masks, its local folder, the
// controls its log is shown in and its log window, its progress, its caption font, its view file.
// The state is made just before the window and goes after it: when the window is destroyed while
// an operation of it still runs below (a nested wait), the state stays until the last
// WindowScope that uses it has ended.
//
// Code that has a window handle looks its state up (GuiWindows().Find). Code that runs for a
// window but has no handle at hand (the engine's host calls, the dialogs) takes the window whose
// event is being handled: WNDPROC opens a WindowScope for every message, and tests open their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app/gui_host.h"
#include "gui/dialogs/progress.h"
#include "gui/ui/log_window.h"
#include "gui/ui/main_layout.h"
#include "platform/qt/window.h"

class FtpSession;
struct MessageLog;
struct ProgramSettings;
struct SessionProfile;
class WindowConnection;

// A main window's caption font: scaled to the window's own base units under "SCALE".
constexpr plat::FontId kNoFontApplied = -1;
struct CaptionFontState {
  int caption_by = -1;  // BY the scaled caption font was made for (-1 none)
  plat::FontId scaled_caption_font = 0;
  plat::FontId applied = kNoFontApplied;  // the font the window's statics were given last
};

class MainWindow {
 public:
  MainWindow();
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // 0 before the window's creation message and after its destruction.
  plat::Hwnd hwnd() const { return hwnd_; }
  // The control of a row of the table; 0 when it was not made or the window is gone.
  plat::Hwnd Control(int row) const;
  // A control of the window by its id.
  plat::Hwnd Item(int id) const { return plat::item(hwnd_, id); }

  // The profile, the settings (the program's, with the profile's two-level keys), the message
  // log and the transfer mode its buttons show, each the window's own. The first window works
  // with the program's (g_program: what start-up loaded, and what a command-line run in it
  // changes); every window opened while that one is open has its own.
  SessionProfile& profile();
  ProgramSettings& settings();
  MessageLog& log();
  char& shown_mode();
  // The firewall password typed in the window's session dialog, for its next logon.
  std::string& firewall_password();
  // A session of the window's own on this thread, connected to nothing (the program's for the
  // first window): what a window standing in for the main window works with in tests. The
  // window's server is behind its connection (window_connection.h).
  FtpSession& session();
  // It works with the program's state (above).
  bool has_program_state() const { return own_ == nullptr; }

  // The window's connection to its server (its own thread); made at the creation message.
  std::shared_ptr<WindowConnection> connection;

  MainLayoutState layout;
  std::string local_mask = kDefaultLocalMask;  // the local mask edit's buffer
  std::string remote_mask;                     // the remote one's, given to every listing
  // The local pane's folder, absolute: the window's own, not the process's current directory
  // (which the window never changes). The current directory when the state was made.
  std::string local_folder;
  LogControls log_controls;  // where the log's lines are shown
  LogWindowState log_window;
  ProgressState progress;
  CaptionFontState caption_font;
  std::string view_temp_file;         // the file every remote View is received into
  std::uint64_t listed_size = 0;      // item value of the entry last read from one of its lists
  bool connecting = false;            // the connect command runs (between two logon attempts too)
  std::string title_base = "KORVEL";  // its title without the profile (ShowWindowTitle)
  bool created = false;               // its creation message was handled

 private:
  friend class MainWindows;
  friend class WindowScope;
  struct OwnState;
  std::unique_ptr<OwnState> own_;  // nullptr: the program's
  plat::Hwnd hwnd_ = plat::kNoWindow;
  int scopes_ = 0;         // WindowScopes open on it
  bool released_ = false;  // its window is gone; it goes when the last scope ends
};

class MainWindows {
 public:
  // A state for a window about to be made; Attach gives it its handle (at the creation message).
  // It works with the program's state unless another window does already.
  MainWindow& Open();
  void Attach(MainWindow& window, plat::Hwnd hwnd);
  // Open and Attach at once, for a window made elsewhere (a test's plain window that stands in
  // for the main window: the owner of its dialogs and of the blocking-call timer).
  MainWindow& Adopt(plat::Hwnd hwnd);
  // The state of the main window `hwnd`; nullptr for any other handle and for 0.
  MainWindow* Find(plat::Hwnd hwnd) const;
  // The window is gone, or was never made: its state goes now, or when its last scope ends.
  void Release(MainWindow& window);
  // The states of the windows that are open, oldest first.
  std::vector<MainWindow*> All() const;

 private:
  friend class WindowScope;
  void Erase(MainWindow& window);
  std::vector<std::unique_ptr<MainWindow>> windows_;
};

// The GUI's registry, one per program.
MainWindows& GuiWindows();

// While it lives, `window` is the window whose event is being handled (the innermost scope's).
class WindowScope {
 public:
  explicit WindowScope(MainWindow& window);
  ~WindowScope();
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;
  static MainWindow* Innermost();

 private:
  MainWindow& window_;
  WindowScope* outer_;
};

// A dialog owned by a main window is handled for that window while it runs, however it was
// opened (a command of the window, or a test's call): the scope is opened when `owner` is a main
// window, and nothing is changed for any other owner (a dialog opened from another dialog).
class OwnerScope {
 public:
  explicit OwnerScope(plat::Hwnd owner);

 private:
  std::optional<WindowScope> scope_;
};

// The window of the innermost WindowScope; nullptr when no window's event is being handled.
MainWindow* CurrentWindow();
// The window's handle (0 when none), for dialogs and message boxes it owns.
plat::Hwnd CurrentWindowHandle();
// The message log store a line logged on the program's thread goes to (the engine's chooser,
// SetLogStoreChooser): the current window's, else (the last lines of a window whose state is
// going) that window's, else the oldest open window's, else the program's.
MessageLog& CurrentLogStore();
// The profile, settings, shown mode, firewall password and session where no window is at hand:
// the current window's, else the program's (a dialog opened with no main window, the start).
SessionProfile& CurrentProfile();
ProgramSettings& CurrentSettings();
char& CurrentShownMode();
std::string& CurrentFirewallPassword();
FtpSession& CurrentSession();
