#include "gui/ui/main_window_state.h"

#include <algorithm>

#include "engine/program.h"
#include "gui/ui/list_fonts.h"
#include "gui/ui/window_connection.h"
#include "platform/net/files.h"

namespace {

// The GUI runs on the program's thread alone; a queue worker's thread sees no window.
thread_local WindowScope* t_innermost = nullptr;

}  // namespace

MainWindow::~MainWindow() {
  // A loan or a `done` still running may keep the connection a moment longer: it must not
  // reach this window meanwhile.
  if (connection) connection->Detach();
  connection.reset();
  DeleteCaptionFont(caption_font);
}

plat::Hwnd MainWindow::Control(int row) const {
  if (row < 0 || row >= kChildControlCount) return plat::kNoWindow;
  return layout.controls[row];
}

SessionProfile& MainWindow::profile() { return g_program.profile; }
FtpSession& MainWindow::session() {
  FtpSession* lent = connection ? connection->lent_session() : nullptr;
  return lent != nullptr ? *lent : g_program.session();
}
MessageLog& MainWindow::log() { return g_program.log; }

MainWindow& MainWindows::Open() {
  windows_.push_back(std::make_unique<MainWindow>());
  windows_.back()->local_folder = plat::current_dir();
  return *windows_.back();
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
  std::erase_if(windows_, [&](const std::unique_ptr<MainWindow>& w) { return w.get() == &window; });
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
  MainWindow* w = CurrentWindow();
  return w != nullptr ? w->log() : g_program.log;
}

SessionProfile& CurrentProfile() {
  MainWindow* w = CurrentWindow();
  return w != nullptr ? w->profile() : g_program.profile;
}

FtpSession& CurrentSession() {
  MainWindow* w = CurrentWindow();
  return w != nullptr ? w->session() : g_program.session();
}
