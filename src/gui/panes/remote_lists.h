// The remote pane filled from the engine's listings: DoDirList (the listing asked of the window's
// connection, the two lists filled when it comes), ShowRemoteListing (a listing into the folder
// line and lists 929 and 931) and ParseListing (a listing file into the two lists).
#pragma once

#include <string>

struct RemoteLists;
struct RemoteListing;
class Result;
#include "platform/qt/window.h"

// Brings the remote pane up to date: the listing is asked of the main window's connection and
// shown when it comes. cached non-zero: the cached form (a listing fetched earlier for the
// folder is used again); 0: the fresh form. Not connected: the lists are emptied at once.
void DoDirList(plat::Hwnd main_window, int cached);
// The listing shown parsed again on the window's connection (nothing asked of the server) and
// shown: after the host type changed.
void ParseRemoteListingAgain(plat::Hwnd main_window);
// The remote pane as a listing of the window's connection left it: the folder line, the folder
// list (kept for 6019, otherwise starting with "..") and the file list; after a failure ".."
// alone; not connected, everything empty. Then the button states.
void ShowRemoteListing(plat::Hwnd main_window, const RemoteListing& listing, const Result& result);
// The remote pane: empties the lists (the directory list is kept for 6019 and otherwise starts
// with ".."), parses the file and fills lists 929 and 931 of the main window in one batch each.
void ParseListing(plat::Hwnd main_window, const std::string& path);
// Puts a parse result into the two list controls and sets the file list's scroll range.
void FillRemoteLists(plat::Hwnd dir_list, plat::Hwnd file_list, RemoteLists&& lists);
