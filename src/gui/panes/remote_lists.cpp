// The remote pane: DoDirList, and the parse result put into the directory list 929 and the file
// list 931 in one batch each.
#include "gui/panes/remote_lists.h"

#include <memory>
#include <unordered_set>
#include <utility>

#include "engine/connection/ftp_connection.h"
#include "engine/connection/remote_file_system.h"
#include "engine/ftp/control_connection.h"
#include "engine/listing/host_type_numbers.h"
#include "engine/listing/listing_cache.h"
#include "engine/listing/listing_parser.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/ui/commands.h"
#include "gui/ui/control_ids.h"
#include "gui/ui/main_layout.h"
#include "gui/ui/main_window.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"
#include "platform/qt/system.h"

namespace {

// The file list is always emptied; `dirs_too` decides whether the folders gathered so far go as
// well.
void ClearRemoteLists(plat::Hwnd main_window, bool dirs_too) {
  if (dirs_too) plat::list_clear(plat::item(main_window, ids::kRemoteDirList));
  plat::list_clear(plat::item(main_window, ids::kRemoteFileList));
}

// Takes the entries over: the texts are moved out, so the caller must not use them afterwards.
std::vector<plat::ListItem> ListItems(std::vector<ListEntry>&& entries) {
  std::vector<plat::ListItem> items;
  items.reserve(entries.size());
  for (ListEntry& e : entries) items.push_back({std::move(e.text), e.value});
  return items;
}

// The parsed folders and files into the two lists: the folder list starts afresh with "..",
// or, for 6019, collects the folders of every listing since the logon, each once.
void FillFolderAndFileLists(plat::Hwnd dir_list, plat::Hwnd file_list, RemoteLists&& lists,
                            bool keep_dirs) {
  if (!keep_dirs) {
    plat::list_clear(dir_list);
    // Goes to the front of the parsed folders, so ".." is the first row of the freshly emptied
    // list.
    lists.dirs.insert(lists.dirs.begin(), ListEntry{"..", 0});
  }
  plat::list_clear(file_list);
  if (keep_dirs) {
    std::unordered_set<std::string> known;
    for (int i = 0, n = plat::list_count(dir_list); i < n; ++i)
      known.insert(plat::list_text(dir_list, i));
    // insert() reports false for a name already in the set, which drops folders shown earlier as
    // well as repeats within this listing. With A and B in the list, a listing of B, C, C adds
    // just one C.
    std::erase_if(lists.dirs, [&](const ListEntry& d) { return !known.insert(d.text).second; });
  }
  FillRemoteLists(dir_list, file_list, std::move(lists));
}

// Posts the listing to the window's connection and shows it when it comes.
void ListOnConnection(plat::Hwnd main_window, WindowConnection& connection,
                      std::shared_ptr<RemoteListing> listing, bool fresh) {
  // Both lambdas share ownership of the listing: the first has it filled, the second reads it
  // later, after this function has returned.
  connection.Run([listing, fresh](RemoteFileSystem& fs) { return fs.List(*listing, fresh); },
                 [main_window, listing](const Result& result) {
                   // The window may have been closed while the listing was under way.
                   if (plat::is_window(main_window))
                     ShowRemoteListing(main_window, *listing, result);
                 });
}

}  // namespace

// Returns before the listing is there; only the not connected case updates the pane within this
// call.
void DoDirList(plat::Hwnd main_window, int cached) {
  MainWindow* window = GuiWindows().Find(main_window);
  if (window == nullptr) return;
  WindowConnection* connection = window->connection.get();
  if (connection == nullptr || !connection->status().open) {
    // A made-up result sends this case through the same display code, which empties the pane.
    ShowRemoteListing(main_window, RemoteListing{}, Result::NotStarted("not connected"));
    return;
  }
  auto listing = std::make_shared<RemoteListing>();
  listing->mask = window->remote_mask;
  ListOnConnection(main_window, *connection, std::move(listing), cached == 0);
}

// Does nothing unless the connection is open and names a listing file, since that file is what
// there is to parse again.
void ParseRemoteListingAgain(plat::Hwnd main_window) {
  WindowConnection* connection = ConnectionOf(main_window);
  if (connection == nullptr || !connection->status().open ||
      connection->status().listing_file.empty())
    return;
  auto listing = std::make_shared<RemoteListing>();
  // Marks the request as a repeat parse; `fresh` stays false beside it.
  listing->again = true;
  ListOnConnection(main_window, *connection, std::move(listing), false);
}

// Safe to call with a default listing when the result is "not started", because that branch
// returns before the listing's directory or entries are used.
void ShowRemoteListing(plat::Hwnd main_window, const RemoteListing& listing, const Result& result) {
  const MainWindow* window = GuiWindows().Find(main_window);
  if (window == nullptr) return;
  // Whether folders accumulate comes from the listing itself, not from the session's present host
  // type, which may have changed since the request.
  const bool rsx = listing.folders_accumulate;
  const plat::Hwnd dir_list = plat::item(main_window, ids::kRemoteDirList);
  const plat::Hwnd file_list = plat::item(main_window, ids::kRemoteFileList);
  const plat::Hwnd dir_line = window->Control(rows::kRemotePath);
  ClearRemoteLists(main_window, !rsx);
  if (result.kind() == ResultKind::kNotStarted) {  // not connected
    // The call above kept the folders of an accumulating listing; without a connection they must
    // go too.
    ClearRemoteLists(main_window, true);
    plat::set_text(dir_line, "");
    UpdateButtonStates(main_window);
    return;
  }
  plat::set_text(dir_line, listing.directory);
  // A failed listing that accumulates folders takes neither branch: the folders gathered so far
  // stay, and the file list is already empty.
  if (result.ok()) {
    // The listing is const and the filling moves entries out, so it works on a copy.
    RemoteLists lists = listing.lists;
    FillFolderAndFileLists(dir_list, file_list, std::move(lists), rsx);
  } else if (!rsx) {
    // A failed listing leaves ".." alone, so the user can still move up.
    plat::list_clear(dir_list);
    plat::list_add(dir_list, "..");
  }
  UpdateButtonStates(main_window);
}

// Only appends: the callers clear the lists first, or keep the folder list on purpose. The entries
// are moved out, while the width fields stay readable below.
void FillRemoteLists(plat::Hwnd dir_list, plat::Hwnd file_list, RemoteLists&& lists) {
  plat::list_add_many(dir_list, ListItems(std::move(lists.dirs)));
  plat::list_add_many(file_list, ListItems(std::move(lists.files)));
  // With no widest text recorded the scroll range is left as it was. Otherwise it is that text's
  // width in the list's own font plus 12 average characters: 200 pixels of text and an average of
  // 7 give 84 + 200 = 284.
  if (lists.widest > 0) {
    plat::FontId font = plat::get_font(file_list);
    int width = plat::text_width(font, plat::display_text(lists.widest_text));
    plat::list_set_horizontal_extent(file_list,
                                     12 * plat::font_metrics(font).avg_char_width + width);
  }
}

// Parses within the call, using the window's session for the context, and leaves the folder line
// and the button states alone.
void ParseListing(plat::Hwnd main_window, const std::string& path) {
  MainWindow* window = GuiWindows().Find(main_window);
  if (window == nullptr) return;
  ListingContext ctx = CurrentListingContext(window->session());
  RemoteLists lists;
  // A failure is logged but does not return: the lists are still cleared and filled with whatever
  // `lists` holds.
  if (!ParseListingFile(path, ctx, lists)) {
    LogMessage("couldn't open %s for read.", path.c_str());
  }
  // Here the host type decides whether folders accumulate, as there is no RemoteListing to carry
  // the flag.
  FillFolderAndFileLists(plat::item(main_window, ids::kRemoteDirList),
                         plat::item(main_window, ids::kRemoteFileList), std::move(lists),
                         ctx.host_type == host::kRsx11m);
}
