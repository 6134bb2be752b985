// A plain window standing in for the main window, for tests that call the engine with the GUI's
// host but open no main window: it has a window state (GuiWindows) and is the window whose events
// are handled while the object lives, so the progress dialog, the input dialogs and message boxes
// have their owner and the status lines their window (it has none of the main window's controls).
#pragma once

#include <functional>
#include <optional>

#include "gui/ui/main_window_state.h"
#include "platform/qt/window.h"

namespace guitest {

class StandInMainWindow {
 public:
  // `proc` answers the window's own messages (a timer, say); without one it handles none.
  explicit StandInMainWindow(plat::WindowProc proc = nullptr);
  // A window made from `desc` (its place and size; a procedure that handles nothing when it has
  // none).
  explicit StandInMainWindow(plat::WindowSpec desc);
  ~StandInMainWindow();
  StandInMainWindow(const StandInMainWindow&) = delete;
  StandInMainWindow& operator=(const StandInMainWindow&) = delete;

  plat::Hwnd hwnd() const { return hwnd_; }
  MainWindow& state() { return *state_; }

 private:
  plat::Hwnd hwnd_ = plat::kNoWindow;
  MainWindow* state_ = nullptr;
  std::optional<WindowScope> handling_;
};

// The state and the scope of a real main window made by the test (CreateMainWindow): the window
// whose events are handled while the object lives, as if the test's calls came from one of its
// commands.
class HandlingMainWindow {
 public:
  explicit HandlingMainWindow(plat::Hwnd main);
  MainWindow& state() { return *state_; }

 private:
  MainWindow* state_;
  WindowScope handling_;
};

// The state of the main window `main`; fails the test (and throws nothing) when there is none.
MainWindow& StateOf(plat::Hwnd main);
// The oldest main window still open (the one StartKorvel made); 0 when none is.
plat::Hwnd FirstMainWindow();

}  // namespace guitest
