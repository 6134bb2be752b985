#include "gui/app/config_loader.h"

#include <cstdint>

#include "engine/host.h"
#include "engine/listing/host_type_numbers.h"
#include "engine/log/message_log.h"
#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "engine/transfer/transfer_engine.h"
#include "gui/app/first_start.h"
#include "gui/ui/main_window_state.h"
#include "platform/net/files.h"
#include "platform/net/ini.h"

namespace {

constexpr std::size_t kSessionSize = 80;
constexpr std::size_t kMailAddrSize = 128;
constexpr std::size_t kViewerSize = 121;
// A shorter name after "-i", including none at all, counts as not found without a look at the
// disk.
constexpr std::size_t kMinIniNameChars = 2;
constexpr int kDefaultTimeout = 65;

// The letter must be given in lower case: subtracting 32 yields its ASCII capital, so 'i' (105)
// also matches 'I' (73).
bool IsOption(const std::string& word, char letter) {
  return word.size() >= 2 && word[0] == '-' && (word[1] == letter || word[1] == letter - 32);
}

// "-n" is a word of its own (either case): no transfer option starts with it, and "-nX" stays
// a transfer's word.
bool IsNewWindowWord(const std::string& word) { return word == "-n" || word == "-N"; }

// A word after "-n" that a transfer could mean (an option, an address "host:path" or
// "ftp://...", a "local:" name, a path) is never taken as a profile's name.
bool CanNameProfile(const std::string& word) {
  return word.front() != '-' && word.find_first_of(":/\\") == std::string::npos;
}

// Empty words are skipped so that no double blank appears; a start index at or past the end gives
// "".
std::string Join(const std::vector<std::string>& words, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (words[i].empty()) continue;
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

std::string WithName(std::string dir, std::string_view name) {
  // An existing trailing slash is not doubled. An empty folder would give a path at the root,
  // which is why LocateProgramFile tests the config folder for emptiness before calling this.
  if (dir.empty() || dir.back() != '/') dir += '/';
  dir += name;
  return dir;
}

// "<what> %s, using %s" with both names (which may hold '%' themselves).
std::string UsingMessage(const char* what, const std::string& given, const std::string& used) {
  return std::string(what) + " " + given + ", using " + used;
}

}  // namespace

StartOptions ParseStartOptions(const std::vector<std::string>& words_in) {
  StartOptions o;
  std::vector<std::string> words;
  for (const std::string& w : words_in) {
    if (!w.empty()) words.push_back(w);
  }
  std::size_t at = 0;
  if (at < words.size() && IsOption(words[at], 'i')) {
    o.has_ini = true;
    ++at;
    if (at < words.size()) o.ini_name = words[at++];
  }
  if (at < words.size() && IsOption(words[at], 'p')) {
    o.has_profile = true;
    ++at;
    if (at < words.size()) o.profile = TrimProfileName(words[at++]);
    if (o.profile.size() > kProfileTextMax) {
      o.profile.resize(kProfileTextMax);
      o.profile_cut = true;
    }
  }
  // "-n [NAME]" groups are taken only when they are all that is left: with anything else the
  // words are a transfer's, untouched.
  std::vector<std::string> windows;
  std::size_t k = at;
  bool only_windows = k < words.size();
  while (only_windows && k < words.size()) {
    if (!IsNewWindowWord(words[k])) {
      only_windows = false;
      break;
    }
    ++k;
    std::string name;
    if (k < words.size() && !IsNewWindowWord(words[k])) {
      if (!CanNameProfile(words[k])) {
        only_windows = false;
        break;
      }
      name = TrimProfileName(words[k++]);
      if (name.size() > kProfileTextMax) name.resize(kProfileTextMax);
    }
    windows.push_back(std::move(name));
  }
  if (only_windows) {
    o.new_windows = std::move(windows);
    at = k;
  }
  o.rest = Join(words, at);
  return o;
}

std::string LocateProgramFile(std::string_view name) {
  std::string here = WithName(plat::current_dir(), name);
  if (plat::file_exists(here)) {
    // A file in the current folder may have been put there by someone else (a shared or
    // unpacked folder): it holds settings, passwords and the ASCII extensions.
    if (IsOwnSettingsFile(here)) return here;
  }
  std::string program = plat::program_path();
  std::size_t slash = program.rfind('/');
  std::string beside = slash == std::string::npos
                           ? std::string(name)
                           : program.substr(0, slash + 1) + std::string(name);
  if (!program.empty() && plat::file_exists(beside)) return beside;
  std::string config = plat::config_dir();
  if (config.empty()) return std::string(name);
  return WithName(config, name);
}

void ReadProgramSettings() {
  ProgramSettings& s = g_program.settings;
  const ConfigStore& store = g_program.store;
  const std::string& profile = g_program.profile.name;
  s.mail_addr = store.ReadConfigText("MAILADDR", "", kMailAddrSize);
  s.viewer = store.ReadConfigText("VIEWER", "notepad", kViewerSize);
  s.verbose = static_cast<std::int16_t>(store.ReadConfigInt("VERBOSE", 0));
  // Two-level as well: the session options dialog stores it with the profile.
  s.hash = static_cast<std::int16_t>(store.ReadTwoLevelInt(profile, "HASH", 1));
  s.recu = static_cast<std::int16_t>(store.ReadTwoLevelInt(profile, "RECU", 0));
  s.stou = static_cast<std::int16_t>(store.ReadTwoLevelInt(profile, "STOU", 0));
  s.bell = static_cast<std::int16_t>(store.ReadTwoLevelInt(profile, "BELL", 1));
  s.prompt = static_cast<std::int16_t>(store.ReadTwoLevelInt(profile, "PROMPT", 0));
  s.doupdate = static_cast<std::int16_t>(store.ReadTwoLevelInt(profile, "DOUPDATE", 1));
  s.sortlbx = static_cast<std::int16_t>(store.ReadTwoLevelInt(profile, "SORTLBX", 0));
  s.tranrate = static_cast<std::int16_t>(store.ReadConfigInt("tranrate", 0));
  s.autosave = static_cast<std::int16_t>(store.ReadConfigInt("AUTOSAVE", 0));
  s.longdir = static_cast<std::int16_t>(store.ReadConfigInt("LONGDIR", 0));
  s.dblclk = static_cast<std::int16_t>(store.ReadConfigInt("DBLCLK", 0));
  s.autostart = static_cast<std::int16_t>(store.ReadConfigInt("AUTOSTART", 1));
  s.layout = static_cast<std::int16_t>(store.ReadConfigInt("LAYOUT", 0));
  s.bontop = static_cast<std::int16_t>(store.ReadConfigInt("BONTOP", 0));
  s.font = static_cast<std::int16_t>(store.ReadConfigInt("FONT", 1));
  s.scale = static_cast<std::int16_t>(store.ReadConfigInt("SCALE", 0));
  s.vrfydel = static_cast<std::int16_t>(store.ReadConfigInt("VRFYDEL", 1));
  // Block sizes: unsigned 32-bit in the file, 80..1048576 (the transfer engine's rule).
  s.rbp = ReadBlockSizeKey(store, "RBP", kDefaultRecvBlockSize);
  s.sbp = ReadBlockSizeKey(store, "SBP", kDefaultSendBlockSize);
  s.shortnames = static_cast<std::int16_t>(store.ReadConfigInt("SHORTNAMES", 0));
  s.keeptime = static_cast<std::int16_t>(store.ReadConfigInt("KEEPTIME", 1) != 0 ? 1 : 0);
  s.language = static_cast<std::int16_t>(store.ReadConfigInt("LANGUAGE", 0));
  // A negative value (above 32767 in the file) is no interval at all.
  s.keepalive =
      static_cast<std::int16_t>(store.ReadConfigInt("KEEPALIVE", kDefaultKeepAliveSeconds));
  if (s.keepalive < 0) s.keepalive = 0;
  g_program.log.verbose = s.verbose != 0;
}

void LoadCurrentProfile(SessionProfile& profile) {
  ProgramSettings& settings = CurrentSettings();
  LoadProfile(g_program.store, profile, settings);
  CurrentShownMode() = settings.mode;  // the profile's mode is the one its transfers use
}

void UseTransferMode(char mode) {
  ProgramSettings& settings = CurrentSettings();
  settings.mode = TransferModeFromCode(static_cast<unsigned char>(mode));
  CurrentShownMode() = settings.mode;
}

void LoadWindowProfile(MainWindow& window, const std::string& name) {
  const WindowScope loading(window);
  SessionProfile& profile = window.profile();
  profile = SessionProfile{};
  profile.name = name;
  profile.host_type = host::kAuto;
  profile.timeout = kDefaultTimeout;
  if (!profile.name.empty()) {
    if (std::string problem = ProfileNameProblem(profile.name); !problem.empty()) {
      LogMessage("Profile \"%s\" not used: %s", profile.name.c_str(), problem.c_str());
      profile.name.clear();
    }
  }
  // The two-level keys are read over the program's defaults, not over another profile's values.
  CopyProfileLevelSettings(ProgramSettings{}, window.settings());
  LoadCurrentProfile(profile);
}

std::string LoadConfiguration(const std::vector<std::string>& words,
                              std::vector<std::string>* new_windows) {
  g_program.profile.name.clear();
  g_program.profile.user.clear();
  g_program.profile.password.clear();
  g_program.profile.remote_dir.clear();
  g_program.profile.host_type = host::kAuto;
  g_program.profile.timeout = kDefaultTimeout;
  g_program.settings.mail_addr.clear();
  g_program.settings.viewer.clear();

  StartOptions o = ParseStartOptions(words);
  if (new_windows != nullptr) *new_windows = o.new_windows;
  if (o.has_ini) {
    const std::string& name = o.ini_name;
    if (name.size() < kMinIniNameChars || !plat::file_exists(name)) {
      g_program.UseIniFile(LocateProgramFile(kIniFileName));
      // Through the front end: without a window it goes to standard error.
      ProgramHost().ShowMessageBox(
          {UsingMessage("Failed to locate", name, g_program.settings.ini_path), "KORVEL"});
    } else if (name.front() == '/') {
      g_program.UseIniFile(name);
    } else {
      std::string absolute = WithName(plat::current_dir(), name);
      g_program.UseIniFile(plat::file_exists(absolute) ? absolute : name);
    }
  } else {
    g_program.UseIniFile(LocateProgramFile(kIniFileName));
  }
  plat::ini_set_notice_hook([](const std::string& text) { LogLine(text); });
  const bool first_start = IsFirstStart(g_program.settings.ini_path);
  // Copies a killed run left beside the file hold its passwords: they go now.
  if (int stale = plat::ini_remove_stale_copies(g_program.settings.ini_path); stale > 0)
    LogMessage("Removed %d temporary copies of %s left by an interrupted write", stale,
               g_program.settings.ini_path.c_str());
  g_program.settings.hlp_path = LocateProgramFile(kHelpFileName);
  g_program.settings.ext_path = LocateProgramFile(kExtFileName);

  if (o.has_profile) {
    g_program.profile.name = o.profile;
    // A longer name cannot be a saved profile's; say which name is used instead.
    if (o.profile_cut)
      LogMessage("Profile name cut to %zu characters: %s", kProfileTextMax, o.profile.c_str());
  } else {
    g_program.profile.name = g_program.store.ReadConfigText("SESSION", "", kSessionSize);
  }
  // A name such as "_config_" would make the session options write into that section.
  if (!g_program.profile.name.empty()) {
    if (std::string problem = ProfileNameProblem(g_program.profile.name); !problem.empty()) {
      LogMessage("Profile \"%s\" not used: %s", g_program.profile.name.c_str(), problem.c_str());
      g_program.profile.name.clear();
    }
  }
  ReadProgramSettings();
  if (first_start) WriteFirstStartSettings(g_program.store);
  LoadCurrentProfile(g_program.profile);
  return o.rest;
}
