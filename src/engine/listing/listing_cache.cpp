#include "engine/listing/listing_cache.h"

#include <cstdio>

#include "gui/app/startup.h"
#include "engine/ftp/control_connection.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "platform/qt/system.h"
#include "engine/session/session_profile.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"

ListingCache g_listing_cache;
std::string g_remote_current_dir;
std::string g_listing_file;

namespace {

bool HasRsxDirectories() { return g_profile.host_type == host::kRsx11m; }

void DropSlotFile(const ListingCacheSlot& slot) {
  if (slot.has_file && slot.file.size() > 3) std::remove(slot.file.c_str());
}

void ClearRemoteLists(plat::Hwnd main_window, bool dirs_too) {
  if (dirs_too) plat::list_clear(plat::item(main_window, ids::kRemoteDirList));
  plat::list_clear(plat::item(main_window, ids::kRemoteFileList));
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

int FillCachedDirList(plat::Hwnd list) {
  plat::list_clear(list);
  for (const ListingCacheSlot& slot : g_listing_cache.slots)
    if (slot.has_directory) plat::list_add(list, slot.directory);
  return static_cast<int>(g_listing_cache.slots.size());
}

void DoDirList(plat::Hwnd main_window, int cached) {
  const bool rsx = HasRsxDirectories();
  ClearRemoteLists(main_window, !rsx);
  plat::Hwnd dir_line = ControlAt(rows::kRemotePath);
  if (!g_conn.connected) {
    ClearRemoteLists(main_window, true);
    plat::set_text(dir_line, "");
    return;
  }
  g_remote_current_dir = kUndecipherable;
  if (!(cached && g_profile.host_type == host::kCdcCyber)) {
    if (PrintRemoteDir(g_conn.ctrl_skt) == 2)
      g_remote_current_dir = DirectoryFromPwdReply(g_conn.reply_line);
  }
  plat::set_text(dir_line, g_remote_current_dir);
  if (!g_caps.probed) ProbeRemoteHost(g_conn.ctrl_skt);
  int slot = FindOrAddListingFile(g_remote_current_dir);
  int result = 0;
  if (cached && slot != kCacheNewSlot) {
    LogMessage("[%u] using cache %s", static_cast<unsigned>(slot), g_listing_file.c_str());
    result = 2;
  } else {
    std::string command = "LIST " + g_listing_cache.remote_mask.substr(0, kRemoteMaskMax);
    while (!command.empty() && command.back() == ' ') command.pop_back();
    g_conn.aborted = 0;
    result = ListToFile(g_conn.ctrl_skt, command);
  }
  if (result == 2) {
    ParseListing(g_listing_file);
    return;
  }
  if (!HasRsxDirectories()) {
    plat::Hwnd dirs = plat::item(main_window, ids::kRemoteDirList);
    plat::list_clear(dirs);
    plat::list_add(dirs, "..");
  }
  plat::list_clear(plat::item(main_window, ids::kRemoteFileList));
  LogMessage("DoDirList returned %u", static_cast<unsigned>(result));
}
