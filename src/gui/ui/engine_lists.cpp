/*
 * Fills list controls from engine data and reads a host type back. Host types travel as the number
 * attached to each entry, so the reader doesn't depend on the displayed text or on the entry's
 * position.
 */
#include "gui/ui/engine_lists.h"

#include "engine/listing/host_type_numbers.h"
#include "engine/listing/listing_cache.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "gui/ui/main_window_state.h"
#include "gui/ui/window_connection.h"

void ListProfiles(plat::Hwnd list) {
  plat::list_clear(list);
  for (const std::string& name : ProfileNames(g_program.store)) plat::list_add(list, name);
}

void FillHostTypeList(plat::Hwnd list, int current) {
  for (int type = host::kFirst; type <= host::kLast; ++type)
    plat::list_add(list, HostTypeName(type), type);
  // Must follow the loop: the entry is looked up by its text among those just added.
  plat::list_set_cur_sel(list, plat::list_find_exact(list, HostTypeName(current)));
}

void FillHostTypeList(plat::Hwnd list) { FillHostTypeList(list, CurrentProfile().host_type); }

HostType ReadHostTypeChoice(plat::Hwnd list) {
  int sel = plat::list_cur_sel(list);
  if (sel < 0) return host::kAuto;
  long value = plat::list_value(list, sel);
  // A number outside the table's range falls back to kAuto, as no selection does, so the cast only
  // sees values from kFirst to kLast.
  if (value < host::kFirst || value > host::kLast) return host::kAuto;
  return static_cast<HostType>(value);
}

int FillCachedDirList(plat::Hwnd list) {
  plat::list_clear(list);
  // The window's connection's; with no main window, the program's own session's.
  const MainWindow* window = CurrentWindow();
  const std::vector<std::string> dirs = window != nullptr && window->connection
                                            ? window->connection->status().listed_dirs
                                            : CachedDirectories(g_program.session());
  for (const std::string& dir : dirs) plat::list_add(list, dir);
  return static_cast<int>(dirs.size());
}
