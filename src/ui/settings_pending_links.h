// The other areas' symbols that the settings dialogs call, from their owners' headers.
#pragma once

#include "listing/listing_cache.h"
#include "listing/listing_parser.h"
#include "panes/associations.h"
#include "ui/main_layout.h"

void ChooseCustomListFont(plat::Hwnd owner);  // ui/list_fonts.h (its kFontCustom differs)

// split positions of the main window for "LOC"
inline int MainSplitX() { return g_main_layout.split_x; }
inline int MainSplitY() { return g_main_layout.split_y; }
