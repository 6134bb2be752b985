// The engine's lists put into list controls: profile names, host types, cached directories.
#pragma once

#include "engine/listing/host_types.h"
#include "platform/qt/window.h"

// Every profile of KORVEL.INI (not `_config_`), in file order.
void ListProfiles(plat::Hwnd list);
// Adds the 38 host-type names in table order to a list or combo control, each carrying its
// number, and selects the entry whose text is the name of `current`.
void FillHostTypeList(plat::Hwnd list, int current);
void FillHostTypeList(plat::Hwnd list);  // current = the current profile's host type
// The number attached to the selected entry, 6000 when nothing is selected.
HostType ReadHostTypeChoice(plat::Hwnd list);
// The directories of the listing cache of the main window's connection (of the program's own
// session where there is no main window), oldest first; returns how many there are.
int FillCachedDirList(plat::Hwnd list);
