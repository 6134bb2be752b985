/*
 * Finds out the remote directory and supplies its listing from a temporary file kept for the
 * session. The directory text set by ReadRemoteCurrentDir is the key FetchDirListing looks up, so
 * it has to be current before a fetch. The lookup makes one slot's file the session's listing
 * file, and later steps find the slot again by that file name. CurrentListingContext then gathers
 * what the parser needs to read the file.
 */
#include "engine/listing/listing_cache.h"

#include <cstdio>

#include "engine/ftp/control_connection.h"
#include "engine/ftp/ftp_session.h"
#include "engine/ftp/server_extensions.h"
#include "engine/listing/host_types.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "platform/net/files.h"

namespace {

void DropSlotFile(const ListingCacheSlot& slot) {
  if (slot.has_file && slot.file.size() > 3) std::remove(slot.file.c_str());
}

constexpr int kReplyUnknownCommand = 500;
constexpr int kReplyBadArguments = 501;
constexpr int kReplyNotImplemented = 502;

// The section is parser state kept in the session, so one left from an earlier listing would carry
// over into the next file.
void ResetParserSection(FtpSession& session) {
  session.listing_parser.vos_section = VosSection::None;
}

}  // namespace

std::string DirectoryFromPwdReply(const std::string& line) {
  std::size_t q = line.find('"');
  if (q == std::string::npos) q = line.find('\'');
  if (q == std::string::npos) return kUndecipherable;
  // The cut to 250 comes before the search for the closing quote, so a longer path yields its
  // first 250 characters. For 257 "/pub" is current, the result is /pub.
  std::string dir = line.substr(q + 1, kRemoteDirMax);
  std::size_t end = dir.find('"');
  if (end == std::string::npos) end = dir.find('\'');
  if (end != std::string::npos) dir.resize(end);
  return dir;
}

int FindOrAddListingFile(FtpSession& session, const std::string& dir) {
  ResetParserSection(session);
  auto& slots = session.listing_cache.slots;
  // An undecipherable directory matches no slot, as two such replies may mean different
  // directories.
  if (dir != kUndecipherable) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].has_directory && slots[i].has_file && slots[i].directory == dir) {
        session.listing_file = slots[i].file;
        session.listing_temp_file = session.listing_file;
        return static_cast<int>(i);
      }
    }
  }
  // With 19 slots in use the oldest goes first, so the push below brings the count back to 19.
  // Indexes thus stay at 18 or less and cannot be mistaken for 99.
  if (static_cast<int>(slots.size()) > kListingCacheSlots - 1) {
    DropSlotFile(slots.front());
    slots.erase(slots.begin());
  }
  ListingCacheSlot slot;
  slot.directory = dir;
  slot.file = plat::temp_file_name(kListingPrefix);
  slot.has_file = !slot.file.empty();
  // Copied before the slot is moved into the list, which may leave its strings empty.
  session.listing_file = slot.file;
  session.listing_temp_file = session.listing_file;
  slots.push_back(std::move(slot));
  return kCacheNewSlot;
}

void FreeListingCache(FtpSession& session) {
  for (const ListingCacheSlot& slot : session.listing_cache.slots) DropSlotFile(slot);
  session.listing_cache.slots.clear();
}

std::vector<std::string> CachedDirectories(const FtpSession& session) {
  std::vector<std::string> dirs;
  for (const ListingCacheSlot& slot : session.listing_cache.slots)
    if (slot.has_directory) dirs.push_back(slot.directory);
  return dirs;
}

int CachedSlotCount(const FtpSession& session) {
  return static_cast<int>(session.listing_cache.slots.size());
}

void ReadRemoteCurrentDir(FtpSession& session, int cached) {
  session.remote_current_dir = kUndecipherable;
  // Without a PWD the directory stays undecipherable, so the next fetch takes a new slot and lists
  // again.
  if (!(cached && HostTypeInForce(session) == host::kCdcCyber)) {
    const ResultOf<std::string> pwd = PrintRemoteDir(session);
    if (pwd.ok()) session.remote_current_dir = pwd.value;
  }
}

Result FetchDirListing(FtpSession& session, int cached) {
  if (!session.caps.probed) ProbeRemoteHost(session);
  // With cached 0 a matching slot is still chosen, and the new listing goes to its file.
  int slot = FindOrAddListingFile(session, session.remote_current_dir);
  if (cached && slot != kCacheNewSlot) {
    LogMessage("[%u] using cache %s", static_cast<unsigned>(slot), session.listing_file.c_str());
    return Result::Ok();
  }
  std::string mask = session.listing_cache.remote_mask.substr(0, kRemoteMaskMax);
  while (!mask.empty() && mask.back() == ' ') mask.pop_back();
  // MLSD takes no mask: a listing asked for with one stays LIST.
  if (mask.empty() && UseMachineListings(session)) {
    session.conn.aborted = 0;
    Result result = ListToFile(session, "MLSD");
    if (result) return result;
    // A failure that is not a server reply counts as 0, so it is returned without trying LIST.
    const int code = result.kind() == ResultKind::kServerReply ? result.reply_code() : 0;
    if (!(code == kReplyUnknownCommand || code == kReplyNotImplemented ||
          code == kReplyBadArguments))
      return result;
    session.caps.mlsd_refused = 1;
    LogLine("MLSD refused: LIST from now on");
  }
  std::string command = mask.empty() ? std::string("LIST") : "LIST " + mask;
  session.conn.aborted = 0;
  return ListToFile(session, command);
}

void MarkListingFile(FtpSession& session, bool mlsd) {
  for (ListingCacheSlot& s : session.listing_cache.slots)
    if (s.has_file && s.file == session.listing_file) s.mlsd = mlsd;
}

bool ListingFileIsMlsd(const FtpSession& session) {
  for (const ListingCacheSlot& s : session.listing_cache.slots)
    if (s.has_file && s.file == session.listing_file) return s.mlsd;
  return false;
}

ListingContext CurrentListingContext(FtpSession& session) {
  ListingContext ctx;
  const ConnectionConfig& config = session.config();
  ctx.host_type = static_cast<HostType>(HostTypeInForce(session));
  ctx.vlink = config.settings.vlink == 1;
  ctx.longdir = config.settings.longdir != 0;
  ctx.remote_dir = session.remote_current_dir;
  ctx.user = config.profile.user;
  SetListingClock(ctx);
  // A pointer into the session, so the section persists between contexts and the session must
  // outlive this one.
  ctx.vos_section = &session.listing_parser.vos_section;
  ctx.mlsd = ListingFileIsMlsd(session);
  return ctx;
}
