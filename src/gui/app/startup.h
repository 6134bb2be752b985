// Start-up, the message loop and shutdown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/listing/listing_cache.h"
#include "platform/qt/window.h"

constexpr const char* kClassName = "KORVEL";
constexpr const char* kVersionText = "0.1.0";
constexpr const char* kNoticeText = "Copyright (c) 2026 the KORVEL developers";

struct Placement {
  int x = 10, y = 10, w = 500, h = 440;
  int split_x = 0, split_y = 0;  // 0 = the layout chooses
};

// Program-wide start-up state: the first main window's placement, the mode of the run and the
// folder the program was started in.
struct StartupState {
  Placement placement;
  // Width, height and splitters as used at creation (the layout compares against them).
  int start_w = 0, start_h = 0, start_split_x = 0, start_split_y = 0;
  bool command_line_mode = false;
  std::string startup_dir;  // a profile's local directory "origdir" means this
  std::string rest;         // the command line left after the options
};
extern StartupState g_startup;
void ResetStartupState();

// The two temporary files deleted when a main window closes: the current listing file (the
// session's listing_temp_file, kept by the listing cache) and the window's view file. Their
// owners set the names when they make them.

// "LOC": x, y, width, height, split_x, split_y, each taken only when the commas say so.
Placement ParseLocation(std::string_view loc);

// Writes "WINSOCK.DLL: ..." and "KORVEL <version>, <notice>" and loads the sound settings.
int WriteStartupBanner();

// Everything up to the message loop: socket layer, settings, placement, the main window, the
// banner and the first posted command. Returns 0 to go on, else the exit code.
int StartKorvel(const std::vector<std::string>& words, plat::ShowCmd show);
// The message loop and the release after it; returns the quit code.
int RunKorvel();
// A main window's close request: closes the connection politely, destroys the window, writes
// "SESSION", deletes the two temporary files and posts the quit message.
void CloseMainWindow(plat::Hwnd hwnd);
