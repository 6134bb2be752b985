// The listing cache: remote listings kept in temporary files, keyed by the exact PWD path, and
// the listing retrieval (DoDirList) that fills the remote pane from them.
#pragma once

#include <string>
#include <vector>

#include "platform/qt/window.h"

constexpr int kListingCacheSlots = 19;
constexpr int kCacheNewSlot = 99;
constexpr std::size_t kRemoteDirMax = 250;
constexpr std::size_t kRemoteMaskMax = 19;
constexpr const char* kUndecipherable = "undecipherable";
constexpr const char* kListingPrefix = "DIR";

struct ListingCacheSlot {
  std::string directory;
  std::string file;
  bool has_directory = true;  // a slot whose text was not stored never matches
  bool has_file = true;
};

struct ListingCache {
  std::vector<ListingCacheSlot> slots;  // oldest first, at most 19
  std::string remote_mask;              // the remote pane's mask field
};

// The remote current directory as taken from the last PWD ("undecipherable" if none) and the
// current listing file (the listing shown in the remote pane; also g_listing_temp_file).
extern std::string g_remote_current_dir;
extern std::string g_listing_file;

extern ListingCache g_listing_cache;
void ResetListingCache();  // for tests: frees the cache, empties the texts

// Brings the remote pane up to date. cached: reuse a listing fetched earlier for the directory.
// cached non-zero: the cached form; 0: the fresh form.
void DoDirList(plat::Hwnd main_window, int cached);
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
