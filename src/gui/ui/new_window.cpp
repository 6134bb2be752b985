/*
 * Opens a further main window and keeps the titles of the open ones distinct. The window is
 * created first, then its profile is loaded into its state, its list is rebuilt, and it is shown.
 * Titles are rebuilt from each window's stored title_base, so they can be refreshed at any time.
 */
#include "gui/ui/new_window.h"

#include <vector>

#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/text/strings.h"
#include "gui/app/config_loader.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "platform/qt/dialog.h"

namespace {

constexpr int kNewWindowOffset = 32;  // each further window this far down and right

}  // namespace

plat::Rect NewWindowPlacement(plat::Hwnd from, int n) {
  plat::Rect r = plat::window_rect(from);
  r.x += kNewWindowOffset * n;
  r.y += kNewWindowOffset * n;
  return r;
}

plat::Hwnd OpenNewMainWindow(const std::string& profile_name, const plat::Rect& placement) {
  const plat::Hwnd hwnd = CreateMainWindow(placement.x, placement.y, placement.w, placement.h);
  // Find gives nullptr for a zero handle too, so one test covers a failed creation.
  MainWindow* window = GuiWindows().Find(hwnd);
  if (window == nullptr) {
    plat::message_box(CurrentWindowHandle(), res::Text(res::Str::kBoxWindowCreationFailed), "",
                      plat::kMbOk | plat::kMbIconExclamation);
    return plat::kNoWindow;
  }
  // Makes the new window the current one, so that code asking for the current profile or settings
  // while it loads gets this window's.
  const WindowScope opening(*window);
  LoadWindowProfile(*window, profile_name);
  // Its remote list sorted as its profile says, its mode buttons showing the profile's mode.
  RecreateRemoteFileList(*window);
  plat::post_command(hwnd, ids::kShowMode);
  plat::show_window(hwnd, plat::ShowCmd::Normal);
  RefreshWindowTitles();
  // Posted, not called, so connecting starts after this function has returned.
  if (window->settings().autostart != 0) plat::post_command(hwnd, ids::kConnect);
  return hwnd;
}

void NewWindowCommand(MainWindow& from) {
  static_cast<void>(OpenNewMainWindow(from.profile().name, NewWindowPlacement(from.hwnd(), 1)));
}

void ShowWindowTitle(MainWindow& window, const std::string& base) {
  window.title_base = base;
  std::string title = base;
  const std::string& profile = window.profile().name;
  if (GuiWindows().All().size() > 1 && !profile.empty()) title += " [" + profile + "]";
  plat::set_text(window.hwnd(), title);
}

void RefreshWindowTitles() {
  for (MainWindow* window : GuiWindows().All()) ShowWindowTitle(*window, window->title_base);
}
