// ParseListing for the remote pane: the session's context, and the parse result put into the
// directory list 929 and the file list 931 in one batch each.
#include <unordered_set>

#include "engine/settings/settings.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "platform/qt/system.h"
#include "engine/session/session_profile.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_window.h"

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

void FillRemoteLists(plat::Hwnd dir_list, plat::Hwnd file_list, RemoteLists&& lists) {
  plat::list_add_many(dir_list, std::move(lists.dirs));
  plat::list_add_many(file_list, std::move(lists.files));
  if (lists.widest > 0) {
    plat::FontId font = plat::get_font(file_list);
    int width = plat::text_width(font, plat::display_text(lists.widest_text));
    plat::list_set_horizontal_extent(file_list,
                                     12 * plat::font_metrics(font).avg_char_width + width);
  }
}

void ParseListing(const std::string& path) {
  ListingContext ctx = CurrentListingContext();
  plat::Hwnd dir_list = plat::item(g_main_window, ids::kRemoteDirList);
  plat::Hwnd file_list = plat::item(g_main_window, ids::kRemoteFileList);
  const bool keep_dirs = ctx.host_type == host::kRsx11m;
  RemoteLists lists;
  if (!keep_dirs) {
    plat::list_clear(dir_list);
    lists.dirs.push_back({"..", 0});
  }
  plat::list_clear(file_list);
  if (!ParseListingFile(path, ctx, lists)) {
    LogMessage("couldn't open %s for read.", path.c_str());
  }
  if (keep_dirs) {
    // The RSX directory list collects the directories of every listing since the logon; a
    // directory listed again is not added twice.
    std::unordered_set<std::string> known;
    for (int i = 0, n = plat::list_count(dir_list); i < n; ++i)
      known.insert(plat::list_text(dir_list, i));
    std::erase_if(lists.dirs,
                  [&](const plat::ListItem& d) { return !known.insert(d.text).second; });
  }
  FillRemoteLists(dir_list, file_list, std::move(lists));
}
