// The listing cache: remote listings kept in temporary files, keyed by the exact PWD path.
#pragma once

#include "platform/window.h"

// Fills a list (the drop-down of the directory prompt) with the cached remote directories.
void FillCachedDirList(plat::Hwnd list);
// Drops every cached listing and deletes its temporary file.
void FreeListingCache();
