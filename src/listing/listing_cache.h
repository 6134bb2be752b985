// The listing cache: remote listings kept in temporary files, keyed by the exact PWD path, and
// the listing retrieval (DoDirList) that fills the remote pane from them.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

constexpr int kListingCacheSlots = 19;
constexpr int kCacheNewSlot = 99;
constexpr std::size_t kRemoteDirMax = 250;
constexpr std::size_t kRemoteMaskMax = 19;
constexpr const char* kUndecipherable = "undecipherable";
constexpr const char* kListingPrefix = "DIR";
// Rows of the main window's control table used here.
constexpr int kRemoteDirLineRow = 1;

struct ListingCacheSlot {
  std::string directory;
  std::string file;
  bool has_directory = true;  // a slot whose text was not stored never matches
  bool has_file = true;
};

struct ListingCache {
  std::vector<ListingCacheSlot> slots;  // oldest first, at most 19
  std::string remote_dir;               // as taken from the last PWD, "undecipherable" if none
  std::string remote_mask;              // the remote pane's mask field
  std::string current_file;             // the listing shown in the remote pane
};

extern ListingCache g_listing_cache;
void ResetListingCache();  // for tests: frees the cache, empties the texts

// Brings the remote pane up to date. cached: reuse a listing fetched earlier for the directory.
void DoDirList(plat::Hwnd main_window, bool cached);
// Makes the current listing file that of the slot for `dir` (its index) or a new slot's (99).
int FindOrAddListingFile(const std::string& dir);
// Drops every cached listing and deletes its temporary file.
void FreeListingCache();
// Fills a list (the drop-down of the directory prompt) with the cached remote directories,
// oldest first; returns their number.
int FillCachedDirList(plat::Hwnd list);
// The path between the first double (else single) quotes of a PWD reply line; "undecipherable"
// when the line has none; at most 250 characters.
std::string DirectoryFromPwdReply(const std::string& line);
