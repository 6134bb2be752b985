/*
 * Tells a start without a settings file from a later one and fills the new file from the settings
 * in memory, so the test must come before anything creates the file.
 */
#include "gui/app/first_start.h"

#include <vector>

#include "engine/log/message_log.h"
#include "engine/log/transfer_log.h"
#include "engine/program.h"
#include "engine/settings/config_store.h"
#include "engine/settings/settings.h"
#include "gui/app/config_loader.h"
#include "platform/net/ini.h"
#include "platform/qt/system.h"

bool IsFirstStart(const std::string& ini_path) {
  const std::string config = plat::config_dir();
  if (config.empty()) return false;
  // The paths are compared as text: an INI file in use from another folder gives false even when
  // the config folder has none.
  return ini_path == config + "/" + kIniFileName && !plat::file_exists(ini_path);
}

// The log keys are not in the settings struct, so they are read from the store, with 1 and
// KORVEL.LOG as defaults.
void WriteFirstStartSettings(ConfigStore& store) {
  const ProgramSettings& s = g_program.settings;
  // The options of the two options dialogs; block sizes and the two-level keys stay unwritten,
  // so a later version's better default reaches the user.
  const std::vector<plat::IniEntry> entries = {
      {"AUTOSTART", std::to_string(s.autostart)},
      {"VERBOSE", std::to_string(s.verbose)},
      {"HASH", std::to_string(s.hash)},
      {"tranrate", std::to_string(s.tranrate)},
      {"AUTOSAVE", std::to_string(s.autosave)},
      {"LONGDIR", std::to_string(s.longdir)},
      {"DBLCLK", std::to_string(s.dblclk)},
      {"LAYOUT", std::to_string(s.layout)},
      {"BONTOP", std::to_string(s.bontop)},
      {"FONT", std::to_string(s.font)},
      {"SCALE", std::to_string(s.scale)},
      {"VRFYDEL", std::to_string(s.vrfydel)},
      {"dolog", std::to_string(store.ReadConfigInt("dolog", 1))},
      {"logfile", store.ReadConfigText("logfile", "KORVEL.LOG", kLogFileNameMax + 1)},
  };
  // The folder has to exist before the write; if either step fails, the start goes on with the
  // values in memory.
  if (!plat::ensure_config_dir() || !store.ReplaceSection(kConfigSection, entries, {}))
    LogMessage("Could not write the default settings to %s", store.path().c_str());
}
