// The remote pane filled from the engine's listings: DoDirList (PWD, the cached or fresh listing,
// the two lists) and ParseListing (a listing file into lists 929 and 931).
#pragma once

#include <string>

struct RemoteLists;
#include "platform/qt/window.h"

// Brings the remote pane up to date. cached: reuse a listing fetched earlier for the directory.
// cached non-zero: the cached form; 0: the fresh form.
void DoDirList(plat::Hwnd main_window, int cached);
// The remote pane: empties the lists (the directory list is kept for 6019 and otherwise starts
// with ".."), parses the file and fills lists 929 and 931 of the main window in one batch each.
void ParseListing(plat::Hwnd main_window, const std::string& path);
// Puts a parse result into the two list controls and sets the file list's scroll range.
void FillRemoteLists(plat::Hwnd dir_list, plat::Hwnd file_list, RemoteLists&& lists);
