// TEMPORARY until the listing, transfer, mainwindow and sessions areas land: declarations of the
// few symbols of theirs that the settings dialogs call. Each line moves to the owner's header
// once it is on main; the weak stand-ins are in src/ui/temporary_link_shims.cpp.
#pragma once

#include <string>

#include "platform/window.h"

// listing parser (listing area)
void ParseListing(const std::string& path);
// listing cache (transfer area)
extern std::string g_remote_current_dir;  // from the last PWD
extern std::string g_listing_file;        // current listing file
// main window (mainwindow area)
void RecreateRemoteFileList();
void RelayoutMainWindow(plat::Hwnd main);
void ChooseCustomListFont(plat::Hwnd owner);
// split positions of the main window for "LOC"
int MainSplitX();
int MainSplitY();
// associations (sessions area)
void OpenAssociateDialog(plat::Hwnd owner);
