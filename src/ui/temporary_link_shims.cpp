// TEMPORARY until listing, transfer, mainwindow and sessions land: weak stand-ins so that the
// settings dialogs link and their tests run; the real definitions override them.
#include <string>

#include "listing/host_types.h"
#include "ui/settings_pending_links.h"

#define KORVEL_SHIM __attribute__((weak))

// TEMPORARY until listing lands
KORVEL_SHIM void ParseListing(const std::string&) {}
KORVEL_SHIM void FillHostTypeList(plat::Hwnd list, int current) {
  plat::list_add(list, "Automatic detect", 6000);
  for (int i = 0; i < plat::list_count(list); ++i)
    if (plat::list_value(list, i) == current) plat::list_set_cur_sel(list, i);
}
// TEMPORARY until transfer lands
KORVEL_SHIM std::string g_remote_current_dir;
KORVEL_SHIM std::string g_listing_file;
// TEMPORARY until mainwindow lands
KORVEL_SHIM void RecreateRemoteFileList() {}
KORVEL_SHIM void RelayoutMainWindow(plat::Hwnd) {}
KORVEL_SHIM void ChooseCustomListFont(plat::Hwnd) {}
KORVEL_SHIM int MainSplitX() { return 0; }
KORVEL_SHIM int MainSplitY() { return 0; }
// TEMPORARY until sessions lands
KORVEL_SHIM void OpenAssociateDialog(plat::Hwnd) {}
// TEMPORARY until platform lands
namespace plat {
KORVEL_SHIM void edit_set_password(Hwnd, bool) {}
}  // namespace plat
