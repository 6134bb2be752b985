// The automatic-mode extension list (KORVEL.EXT): names ending in one of these go as ASCII.
#pragma once

#include <string>
#include <string_view>
#include <vector>

extern std::vector<std::string> g_extensions;  // entries, at most 9 characters each

void LoadExtensionList();  // from g_program.settings.ext_path; ".TXT" when the file is missing
bool SaveExtensionList();
// 1 when the name (or a command text ending in one) ends in an entry of the list, else 0.
int IsAsciiName(std::string_view name);
