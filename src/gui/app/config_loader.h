// Locating KORVEL.INI, KORVEL.HLP and KORVEL.EXT, the "-i" and "-p" start options, and the
// program settings read at start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MainWindow;
struct SessionProfile;

constexpr const char* kIniFileName = "KORVEL.INI";
constexpr const char* kHelpFileName = "KORVEL.HLP";
constexpr const char* kExtFileName = "KORVEL.EXT";

// What the start options asked for. A command line is a list of words (the program's
// arguments); the rest is the words after the options, joined by single blanks.
struct StartOptions {
  bool has_ini = false;
  std::string ini_name;  // the word after "-i" ("" when none followed)
  bool has_profile = false;
  std::string profile;       // the word after "-p", at most 79 characters
  bool profile_cut = false;  // the given name was longer and has been cut
  // One more main window for each "-n", with the profile named after it ("" when none
  // followed: the start profile); at most 79 characters each.
  std::vector<std::string> new_windows;
  std::string rest;  // "" = nothing left
};

// "-i" is recognised only as the first word, "-p" only as the first word after "-i" and its
// name. Both compare their first two characters without regard to case, so "-ifoo bar" takes
// "bar" as the name, as the option word runs up to the first blank. "-n [NAME]" (any number, the
// word "-n" or "-N" itself) only when such groups are all the words after those: a NAME cannot
// start with "-" nor hold ":", "/" or "\", and a line with anything else is a transfer's, left
// whole in `rest`.
StartOptions ParseStartOptions(const std::vector<std::string>& words);

// Current directory, then beside the program, then the config folder (not checked; the INI
// functions create it on the first write); the bare name when no config folder can be had.
std::string LocateProgramFile(std::string_view name);

// Locates the files, applies the options (with their message boxes), reads the settings and the
// start profile. Returns the rest of the command line ("" when nothing is left); the profiles of
// the windows "-n" asked for go to `new_windows`.
std::string LoadConfiguration(const std::vector<std::string>& words,
                              std::vector<std::string>* new_windows = nullptr);

// The `_config_` reads of the start, in file-table order (two-level keys for g_program.profile).
void ReadProgramSettings();
// Loads a profile from the settings file for the current window (its two-level keys go into the
// window's settings, the program's when no window is at hand) and shows its transfer mode.
void LoadCurrentProfile(SessionProfile& profile);
// The fixed transfer mode chosen by the user (a profile's MODE, the session options, the main
// window's mode buttons): kept as the current window's setting and shown (its shown mode);
// transfers use it unless AMODE decides.
void UseTransferMode(char mode);
// A window opened after the first: the profile `name` loaded from the settings file as its own
// (as the start loads the start profile), its two-level keys over the program's defaults.
void LoadWindowProfile(MainWindow& window, const std::string& name);
