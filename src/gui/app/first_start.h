// A new user's settings: at the first start, when KORVEL.INI is found nowhere and the config
// folder's copy is the one in use, the program-wide options are written there with their
// defaults, so the user has a file to find and edit.
#pragma once

#include <string>

class ConfigStore;

// True when `ini_path` is the config folder's KORVEL.INI and nothing of that name exists yet.
bool IsFirstStart(const std::string& ini_path);
// Writes the `_config_` options from g_program.settings (read just before from the absent file, so
// they hold the program's defaults) in one write of a new file (mode 0600).
void WriteFirstStartSettings(ConfigStore& store);
