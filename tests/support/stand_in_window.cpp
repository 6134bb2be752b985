/*
 * Registers a plain window as a main window, makes it the one whose events are being handled, and
 * undoes both in reverse order when the object ends; StateOf and FirstMainWindow look up such
 * registered windows.
 */
#include "support/stand_in_window.h"

#include <gtest/gtest.h>

namespace guitest {

namespace {

plat::WindowSpec PlainWindow(plat::WindowProc proc) {
  plat::WindowSpec desc;
  desc.class_name = "KORVELTEST";
  desc.title = "KORVEL";
  desc.proc = std::move(proc);
  return desc;
}

}  // namespace

StandInMainWindow::StandInMainWindow(plat::WindowProc proc)
    : StandInMainWindow(PlainWindow(std::move(proc))) {}

StandInMainWindow::StandInMainWindow(plat::WindowSpec desc) {
  if (!desc.proc) desc.proc = [](plat::Hwnd, const plat::Message&) { return false; };
  hwnd_ = plat::create_window(desc);
  state_ = &GuiWindows().Adopt(hwnd_);
  handling_.emplace(*state_);
}

StandInMainWindow::~StandInMainWindow() {
  // Comes first, while the window, its state and the handling scope still exist.
  ResetProgress(*state_);
  handling_.reset();
  GuiWindows().Release(*state_);
  plat::destroy_window(hwnd_);
}

HandlingMainWindow::HandlingMainWindow(plat::Hwnd main)
    : state_(&StateOf(main)), handling_(*state_) {}

MainWindow& StateOf(plat::Hwnd main) {
  MainWindow* window = GuiWindows().Find(main);
  if (window != nullptr) return *window;
  ADD_FAILURE() << "no main window state for window " << main;
  // Static, so the reference returned after a failure stays valid for the caller.
  static MainWindow none;
  return none;
}

plat::Hwnd FirstMainWindow() {
  const std::vector<MainWindow*> open = GuiWindows().All();
  return open.empty() ? plat::kNoWindow : open.front()->hwnd();
}

}  // namespace guitest
