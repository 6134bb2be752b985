// The remote pane: DoDirList, and the parse result put into the directory list 929 and the file
// list 931 in one batch each.
#include "gui/panes/remote_lists.h"

#include <unordered_set>

#include "engine/ftp/control_connection.h"
#include "engine/listing/host_type_numbers.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "platform/qt/system.h"

namespace {

bool HasRsxDirectories(MainWindow& window) {
  return HostTypeInForce(window.session()) == host::kRsx11m;
}

void ClearRemoteLists(plat::Hwnd main_window, bool dirs_too) {
  if (dirs_too) plat::list_clear(plat::item(main_window, ids::kRemoteDirList));
  plat::list_clear(plat::item(main_window, ids::kRemoteFileList));
}

std::vector<plat::ListItem> ListItems(std::vector<ListEntry>&& entries) {
  std::vector<plat::ListItem> items;
  items.reserve(entries.size());
  for (ListEntry& e : entries) items.push_back({std::move(e.text), e.value});
  return items;
}

}  // namespace

void DoDirList(plat::Hwnd main_window, int cached) {
  MainWindow* window = GuiWindows().Find(main_window);
  if (window == nullptr) return;
  const bool rsx = HasRsxDirectories(*window);
  ClearRemoteLists(main_window, !rsx);
  plat::Hwnd dir_line = window->Control(rows::kRemotePath);
  FtpSession& session = window->session();
  if (!session.conn.connected) {
    ClearRemoteLists(main_window, true);
    plat::set_text(dir_line, "");
    return;
  }
  ReadRemoteCurrentDir(session, cached);
  plat::set_text(dir_line, session.remote_current_dir);
  const Result result = FetchDirListing(session, cached);
  if (result) {
    ParseListing(main_window, session.listing_file);
    return;
  }
  if (!HasRsxDirectories(*window)) {
    plat::Hwnd dirs = plat::item(main_window, ids::kRemoteDirList);
    plat::list_clear(dirs);
    plat::list_add(dirs, "..");
  }
  plat::list_clear(plat::item(main_window, ids::kRemoteFileList));
  // The class of the server's refusal; 0 when no valid reply came (or this side failed).
  const int reply_class = result.kind() == ResultKind::kServerReply ? result.reply_code() / 100 : 0;
  LogMessage("DoDirList returned %u", static_cast<unsigned>(reply_class));
}

void FillRemoteLists(plat::Hwnd dir_list, plat::Hwnd file_list, RemoteLists&& lists) {
  plat::list_add_many(dir_list, ListItems(std::move(lists.dirs)));
  plat::list_add_many(file_list, ListItems(std::move(lists.files)));
  if (lists.widest > 0) {
    plat::FontId font = plat::get_font(file_list);
    int width = plat::text_width(font, plat::display_text(lists.widest_text));
    plat::list_set_horizontal_extent(file_list,
                                     12 * plat::font_metrics(font).avg_char_width + width);
  }
}

void ParseListing(plat::Hwnd main_window, const std::string& path) {
  MainWindow* window = GuiWindows().Find(main_window);
  if (window == nullptr) return;
  ListingContext ctx = CurrentListingContext(window->session());
  plat::Hwnd dir_list = plat::item(main_window, ids::kRemoteDirList);
  plat::Hwnd file_list = plat::item(main_window, ids::kRemoteFileList);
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
    std::erase_if(lists.dirs, [&](const ListEntry& d) { return !known.insert(d.text).second; });
  }
  FillRemoteLists(dir_list, file_list, std::move(lists));
}
