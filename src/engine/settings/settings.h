// Program-wide settings: the `_config_` section of KORVEL.INI, with the two-level keys that a
// profile's section overrides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr const char* kConfigSection = "_config_";
constexpr int kDefaultKeepAliveSeconds = 60;

struct ProgramSettings {
  // Located at start.
  std::string ini_path;  // KORVEL.INI
  std::string hlp_path;  // KORVEL.HLP
  std::string ext_path;  // KORVEL.EXT

  // `_config_` keys (texts hold at most size-1 characters).
  std::string mail_addr;           // "MAILADDR" 127
  std::string viewer = "notepad";  // "VIEWER" 120
  std::int16_t verbose = 0;        // "VERBOSE"
  std::int16_t hash = 1;           // "HASH"
  std::int16_t tranrate = 0;       // "tranrate": 0 bits/s, 1 bytes/s
  std::int16_t autosave = 0;       // "AUTOSAVE"
  std::int16_t longdir = 0;        // "LONGDIR"
  std::int16_t dblclk = 0;         // "DBLCLK": 0 transfer, 1 view, 2 nothing
  std::int16_t autostart = 1;      // "AUTOSTART"
  std::int16_t layout = 0;         // "LAYOUT"
  std::int16_t bontop = 0;         // "BONTOP"
  std::int16_t font = 1;           // "FONT" 0-4
  std::int16_t scale = 0;          // "SCALE"
  std::int16_t vrfydel = 1;        // "VRFYDEL"
  std::uint32_t rbp = 1048576;     // "RBP" receive block size (kDefaultRecvBlockSize)
  std::uint32_t sbp = 65536;       // "SBP" send block size (kDefaultSendBlockSize)
  std::int16_t usewave = 1;        // "usewave" (also two-level at profile load)
  std::int16_t keeptime = 1;       // "KEEPTIME": received files get the server's modification time
  std::int16_t fheight = -11, fwidth = 0, fweight = 400, fpitch = 49;  // custom list font
  std::string fname = "Courier New";                                   // "FNAME" 31

  // Two-level keys (profile section overrides `_config_`).
  std::int16_t recu = 0;      // "RECU"
  std::int16_t stou = 0;      // "STOU"
  std::int16_t bell = 1;      // "BELL"
  std::int16_t prompt = 0;    // "PROMPT"
  std::int16_t doupdate = 1;  // "DOUPDATE"
  std::int16_t sortlbx = 0;   // "SORTLBX"
  char mode = 'I';            // "MODE": 65 'A', 73 'I', 76 'L'
  std::int16_t amode = 0;     // "AMODE"
  std::int16_t vlink = 1;     // "VLINK"
  std::int16_t firewall = 0;  // "FIREWALL"
  std::int16_t pasvmode = 0;  // "PASVMODE"

  std::int16_t shortnames = 0;  // "SHORTNAMES": 8.3 names for received files
  std::int16_t language = 0;    // "LANGUAGE": 0 as the locale says, 1 Chinese, 2 English
  // "KEEPALIVE": seconds an idle logged-on connection waits before a NOOP; 0 = none.
  std::int16_t keepalive = kDefaultKeepAliveSeconds;
};

// The front end keeps the settings it shows (the program's, and each window's with its profile's
// keys); a connection works with the copy in its ConnectionConfig. KORVEL.INI itself is read and
// written through a ConfigStore.

// The settings a profile decides (the two-level keys, HASH, and the profile's firewall and passive
// flags): `to` takes these from `from` and keeps everything else.
void CopyProfileLevelSettings(const ProgramSettings& from, ProgramSettings& to);
// `program` with the profile-level settings of `window`: what a window with a profile of its
// own works with, the program-wide ones always as the program has them now.
ProgramSettings WithProfileLevelOf(const ProgramSettings& program, const ProgramSettings& window);

// True when `path` is the user's own regular file that neither group nor others may write to;
// otherwise the log says it is not used. A file someone else could have planted or could change
// is never read for settings, passwords or trust.
bool IsOwnSettingsFile(const std::string& path);
