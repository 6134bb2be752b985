#include "gui/ui/main_window_state.h"

#include <algorithm>

#include "engine/listing/listing_cache.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/ui/list_fonts.h"
#include "gui/ui/window_connection.h"
#include "platform/net/files.h"

namespace {

// The GUI runs on the program's thread alone; a queue worker's thread sees no window.
thread_local WindowScope* t_innermost = nullptr;
// The log of a window whose state is going: the last lines its connection posted go there.
MessageLog* g_closing_log = nullptr;

}  // namespace

// What a window that does not work with the program's state has of its own.
struct MainWindow::OwnState {
  SessionProfile profile;
  ProgramSettings settings;
  MessageLog log;
  char shown_mode = 'I';
  FtpSession session;  // connected to nothing: what the window keeps for the connect
};

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() {
  // A loan or a `done` still running may keep the connection a moment longer: it must not
  // reach this window meanwhile.
  if (connection) connection->Detach();
  MessageLog* const outer = g_closing_log;
  g_closing_log = &log();  // not another window's, which has a log of its own
  connection.reset();
  g_closing_log = outer;
  DeleteCaptionFont(caption_font);
  if (own_) FreeListingCache(own_->session);
}

plat::Hwnd MainWindow::Control(int row) const {
  if (row < 0 || row >= kChildControlCount) return plat::kNoWindow;
  return layout.controls[row];
}

SessionProfile& MainWindow::profile() { return own_ ? own_->profile : g_program.profile; }

ProgramSettings& MainWindow::settings() {
  if (!own_) return g_program.settings;
  // The program-wide ones as the program has them now (an options dialog of any window).
  own_->settings = WithProfileLevelOf(g_program.settings, own_->settings);
  return own_->settings;
}

MessageLog& MainWindow::log() { return own_ ? own_->log : g_program.log; }
char& MainWindow::shown_mode() { return own_ ? own_->shown_mode : g_program.shown_mode; }

FtpSession& MainWindow::session() { return own_ ? own_->session : g_program.session(); }

std::string& MainWindow::firewall_password() {
  return (own_ ? own_->session : g_program.session()).firewall_password;
}

MainWindow& MainWindows::Open() {
  const bool program_state_taken =
      std::any_of(windows_.begin(), windows_.end(),
                  [](const std::unique_ptr<MainWindow>& w) { return w->has_program_state(); });
  windows_.push_back(std::make_unique<MainWindow>());
  MainWindow& window = *windows_.back();
  if (program_state_taken) {
    window.own_ = std::make_unique<MainWindow::OwnState>();
    window.own_->settings = g_program.settings;
    window.own_->log.verbose = g_program.log.verbose;
  }
  window.local_folder = plat::current_dir();
  return window;
}

void MainWindows::Attach(MainWindow& window, plat::Hwnd hwnd) { window.hwnd_ = hwnd; }

MainWindow& MainWindows::Adopt(plat::Hwnd hwnd) {
  MainWindow& window = Open();
  Attach(window, hwnd);
  return window;
}

MainWindow* MainWindows::Find(plat::Hwnd hwnd) const {
  if (hwnd == plat::kNoWindow) return nullptr;
  for (const auto& w : windows_)
    if (w->hwnd_ == hwnd && !w->released_) return w.get();
  return nullptr;
}

void MainWindows::Release(MainWindow& window) {
  window.released_ = true;
  window.hwnd_ = plat::kNoWindow;
  if (window.scopes_ == 0) Erase(window);
}

std::vector<MainWindow*> MainWindows::All() const {
  std::vector<MainWindow*> out;
  for (const auto& w : windows_)
    if (!w->released_) out.push_back(w.get());
  return out;
}

void MainWindows::Erase(MainWindow& window) {
  const auto it =
      std::find_if(windows_.begin(), windows_.end(),
                   [&](const std::unique_ptr<MainWindow>& w) { return w.get() == &window; });
  if (it == windows_.end()) return;
  // Out of the registry first: what its going runs (its connection's last lines) may look
  // through the registry, which must be whole meanwhile.
  std::unique_ptr<MainWindow> going = std::move(*it);
  windows_.erase(it);
  going.reset();
}

MainWindows& GuiWindows() {
  static MainWindows windows;
  return windows;
}

WindowScope::WindowScope(MainWindow& window) : window_(window), outer_(t_innermost) {
  ++window_.scopes_;
  t_innermost = this;
}

WindowScope::~WindowScope() {
  if (t_innermost == this) {
    t_innermost = outer_;
  } else {
    // Ended out of order (a test's scopes): the ones opened after it stay, without it.
    for (WindowScope* s = t_innermost; s != nullptr; s = s->outer_) {
      if (s->outer_ == this) {
        s->outer_ = outer_;
        break;
      }
    }
  }
  if (--window_.scopes_ == 0 && window_.released_) GuiWindows().Erase(window_);
}

OwnerScope::OwnerScope(plat::Hwnd owner) {
  if (MainWindow* window = GuiWindows().Find(owner)) scope_.emplace(*window);
}

MainWindow* WindowScope::Innermost() {
  return t_innermost != nullptr ? &t_innermost->window_ : nullptr;
}

MainWindow* CurrentWindow() { return WindowScope::Innermost(); }

plat::Hwnd CurrentWindowHandle() {
  const MainWindow* w = CurrentWindow();
  return w != nullptr ? w->hwnd() : plat::kNoWindow;
}

MessageLog& CurrentLogStore() {
  if (MainWindow* w = CurrentWindow()) return w->log();
  if (g_closing_log != nullptr) return *g_closing_log;
  // A line of no window's event: the oldest open window's, so someone shows it.
  const std::vector<MainWindow*> open = GuiWindows().All();
  return open.empty() ? g_program.log : open.front()->log();
}

SessionProfile& CurrentProfile() {
  MainWindow* w = CurrentWindow();
  return w != nullptr ? w->profile() : g_program.profile;
}

ProgramSettings& CurrentSettings() {
  MainWindow* w = CurrentWindow();
  return w != nullptr ? w->settings() : g_program.settings;
}

char& CurrentShownMode() {
  MainWindow* w = CurrentWindow();
  return w != nullptr ? w->shown_mode() : g_program.shown_mode;
}

std::string& CurrentFirewallPassword() {
  MainWindow* w = CurrentWindow();
  return w != nullptr ? w->firewall_password() : g_program.session().firewall_password;
}

FtpSession& CurrentSession() {
  MainWindow* w = CurrentWindow();
  return w != nullptr ? w->session() : g_program.session();
}
