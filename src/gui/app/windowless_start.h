// A start with no window: the command-line transfer run where there is no display (or
// --no-window asks for it), without the GUI toolkit ever being started.
#pragma once

#include <string>
#include <vector>

// Whether a window could be shown: a Qt platform chosen (QT_QPA_PLATFORM), or an X or Wayland
// display named (DISPLAY, WAYLAND_DISPLAY) that answers.
bool DisplayAvailable();

// Reads the settings and the start options as the windowed start does, then runs the transfer
// in `words` (after the start options) on a connection of its own, boxes on standard error.
// Returns the exit status: the run's, or 1 when the words hold no transfer (a window was
// asked for, and there is none to open).
int RunWithoutWindow(const std::vector<std::string>& words, bool asked);
