// The listing cache: remote listings kept in temporary files, keyed by the exact PWD path, and
// the listing retrieval the remote pane is filled from (gui/panes/remote_lists.h).
#pragma once

#include <string>
#include <vector>

#include "engine/result.h"

class FtpSession;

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
  bool mlsd = false;  // the file holds an MLSD listing
};

struct ListingCache {
  std::vector<ListingCacheSlot> slots;  // oldest first, at most 19
  std::string remote_mask;              // the remote pane's mask field
};

// The session keeps its listing cache (listing_cache), the remote current directory as taken
// from the last PWD (remote_current_dir, "undecipherable" if none), the current listing file
// (listing_file, the listing shown in the remote pane) and the listing file deleted when the
// program ends (listing_temp_file).

// The remote current directory from PWD into session.remote_current_dir ("undecipherable" when
// the reply names none); the cached form on a CDC Cyber does not ask.
void ReadRemoteCurrentDir(FtpSession& session, int cached);
// The listing of the remote current directory in the current listing file: cached non-zero
// reuses one fetched earlier, 0 lists again. Ok when the file holds the listing, else the
// listing's failed result.
Result FetchDirListing(FtpSession& session, int cached);
// What the current listing file holds now, MLSD facts or LIST text: ListToFile, its one
// writer, says so after each listing; ListingFileIsMlsd reads it back.
void MarkListingFile(FtpSession& session, bool mlsd);
bool ListingFileIsMlsd(const FtpSession& session);
// Makes the current listing file that of the slot for `dir` (its index) or a new slot's (99).
int FindOrAddListingFile(FtpSession& session, const std::string& dir);
// Drops every cached listing and deletes its temporary file.
void FreeListingCache(FtpSession& session);
// The cached remote directories, oldest first (the drop-down of the directory prompt), and the
// number of slots in use.
std::vector<std::string> CachedDirectories(const FtpSession& session);
int CachedSlotCount(const FtpSession& session);
// The path between the first double (else single) quotes of a PWD reply line; "undecipherable"
// when the line has none; at most 250 characters.
std::string DirectoryFromPwdReply(const std::string& line);
