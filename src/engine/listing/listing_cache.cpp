#include "engine/listing/listing_cache.h"

#include <cstdio>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "platform/net/files.h"

ListingCache g_listing_cache;
std::string g_remote_current_dir;
std::string g_listing_file;
std::string g_listing_temp_file;

namespace {

void DropSlotFile(const ListingCacheSlot& slot) {
  if (slot.has_file && slot.file.size() > 3) std::remove(slot.file.c_str());
}

void ResetParserSection() { g_listing_parser.vos_section = VosSection::None; }

}  // namespace

void ResetListingCache() {
  FreeListingCache();
  g_listing_cache = {};
  g_remote_current_dir.clear();
  g_listing_file.clear();
}

std::string DirectoryFromPwdReply(const std::string& line) {
  std::size_t q = line.find('"');
  if (q == std::string::npos) q = line.find('\'');
  if (q == std::string::npos) return kUndecipherable;
  std::string dir = line.substr(q + 1, kRemoteDirMax);
  std::size_t end = dir.find('"');
  if (end == std::string::npos) end = dir.find('\'');
  if (end != std::string::npos) dir.resize(end);
  return dir;
}

int FindOrAddListingFile(const std::string& dir) {
  ResetParserSection();
  auto& slots = g_listing_cache.slots;
  if (dir != kUndecipherable) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].has_directory && slots[i].has_file && slots[i].directory == dir) {
        g_listing_file = slots[i].file;
        g_listing_temp_file = g_listing_file;
        return static_cast<int>(i);
      }
    }
  }
  if (static_cast<int>(slots.size()) > kListingCacheSlots - 1) {
    DropSlotFile(slots.front());
    slots.erase(slots.begin());
  }
  ListingCacheSlot slot;
  slot.directory = dir;
  slot.file = plat::temp_file_name(kListingPrefix);
  slot.has_file = !slot.file.empty();
  g_listing_file = slot.file;
  g_listing_temp_file = g_listing_file;
  slots.push_back(std::move(slot));
  return kCacheNewSlot;
}

void FreeListingCache() {
  for (const ListingCacheSlot& slot : g_listing_cache.slots) DropSlotFile(slot);
  g_listing_cache.slots.clear();
}

std::vector<std::string> CachedDirectories() {
  std::vector<std::string> dirs;
  for (const ListingCacheSlot& slot : g_listing_cache.slots)
    if (slot.has_directory) dirs.push_back(slot.directory);
  return dirs;
}

int CachedSlotCount() { return static_cast<int>(g_listing_cache.slots.size()); }

void ReadRemoteCurrentDir(FtpSession& session, int cached) {
  g_remote_current_dir = kUndecipherable;
  if (!(cached && g_profile.host_type == host::kCdcCyber)) {
    const FtpReply pwd = PrintRemoteDir(session);
    if (pwd.reply_class == 2) g_remote_current_dir = DirectoryFromPwdReply(pwd.text);
  }
}

int FetchDirListing(FtpSession& session, int cached) {
  if (!g_caps.probed) ProbeRemoteHost(session);
  int slot = FindOrAddListingFile(g_remote_current_dir);
  if (cached && slot != kCacheNewSlot) {
    LogMessage("[%u] using cache %s", static_cast<unsigned>(slot), g_listing_file.c_str());
    return 2;
  }
  std::string command = "LIST " + g_listing_cache.remote_mask.substr(0, kRemoteMaskMax);
  while (!command.empty() && command.back() == ' ') command.pop_back();
  session.conn.aborted = 0;
  return ListToFile(session, command);
}

ListingContext CurrentListingContext() {
  ListingContext ctx;
  ctx.host_type = static_cast<HostType>(g_profile.host_type);
  ctx.vlink = g_settings.vlink == 1;
  ctx.longdir = g_settings.longdir != 0;
  ctx.remote_dir = g_remote_current_dir;
  ctx.user = g_profile.user;
  SetListingClock(ctx);
  ctx.vos_section = &g_listing_parser.vos_section;
  return ctx;
}
