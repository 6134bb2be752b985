// The automatic-mode extension list (KORVEL.EXT): names ending in one of these go as ASCII.
#pragma once

#include <string>
#include <string_view>
#include <vector>

extern std::vector<std::string> g_extensions;  // entries, at most 9 characters each

// The list file is KORVEL.EXT (ProgramSettings::ext_path).
void LoadExtensionList(const std::string& ext_path);  // ".TXT" when the file is missing
bool SaveExtensionList(const std::string& ext_path);
// 1 when the name (or a command text ending in one) ends in an entry of the list in the file,
// else 0.
int IsAsciiName(const std::string& ext_path, std::string_view name);
