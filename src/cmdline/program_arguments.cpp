#include "cmdline/program_arguments.h"

#include <cctype>
#include <optional>
#include <string_view>

namespace {

// The start options compare their first two characters without regard to case ("-ifoo" is
// "-i"), as the start-up's reading of them does.
bool IsStartOption(const std::string& word, char letter) {
  return word.size() >= 2 && word[0] == '-' &&
         std::tolower(static_cast<unsigned char>(word[1])) == letter;
}

bool IsNewWindowWord(const std::string& word) { return word == "-n" || word == "-N"; }

bool StartsWithAsk(const std::string& word) {
  if (word.size() < 4 || word[0] != '-') return false;
  const char* ask = "ask";
  for (std::size_t i = 0; i < 3; ++i)
    if (std::tolower(static_cast<unsigned char>(word[i + 1])) != ask[i]) return false;
  return true;
}

// A word that looks like an option: a dash and a letter ("-" alone and "-1" are names).
bool LooksLikeOption(const std::string& word) {
  return word.size() >= 2 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1]));
}

// "-n [NAME]" groups, each NAME neither an option nor a path or address: what the start takes
// as more windows when they are all the words left.
bool OnlyNewWindowGroups(const std::vector<std::string>& words, std::size_t at) {
  if (at >= words.size()) return false;
  while (at < words.size()) {
    if (!IsNewWindowWord(words[at++])) return false;
    if (at < words.size() && !IsNewWindowWord(words[at])) {
      const std::string& name = words[at++];
      if (name.front() == '-' || name.find_first_of(":/\\") != std::string::npos) return false;
    }
  }
  return true;
}

struct LongOption {
  std::string_view name;
  std::string_view value;  // what the value is, for the message when it is missing; "" = none
};
constexpr LongOption kLongOptions[] = {
    {"help", ""},           {"version", ""},       {"no-window", ""},        {"recursive", ""},
    {"ini", "a file name"}, {"profile", "a name"}, {"parallel", "a number"}, {"exists", "a word"},
    {"ask-password", ""},
};

std::optional<LongOption> FindLongOption(std::string_view name) {
  for (const LongOption& o : kLongOptions)
    if (o.name == name) return o;
  return std::nullopt;
}

// The long forms given, taken off the words.
struct LongForms {
  std::optional<std::string> ini, profile, parallel, exists;
  bool recursive = false;
  bool ask_password = false;
};

// Checks the classic words for options in a place where nothing reads them; sets the action
// for -h, -V and a misplaced or unknown option.
void CheckClassicWords(const std::vector<std::string>& words, std::size_t literal_from,
                       ProgramArguments& o) {
  std::size_t at = 0;
  if (at < words.size() && IsStartOption(words[at], 'i')) at += 2;
  if (at < words.size() && IsStartOption(words[at], 'p')) at += 2;
  if (OnlyNewWindowGroups(words, at)) return;
  if (at < words.size() && StartsWithAsk(words[at])) return;  // the typed line replaces the rest
  for (std::size_t k = at; k < words.size() && k < literal_from; ++k) {
    const std::string& w = words[k];
    if (w == "-r" || w.starts_with("-ascii")) continue;
    if (w == "-P" || w == "-exists") {
      ++k;  // its value
      continue;
    }
    if (w == "-h") {
      o.action = ProgramArguments::Action::kHelp;
      return;
    }
    if (w == "-V") {
      o.action = ProgramArguments::Action::kVersion;
      return;
    }
    if (!LooksLikeOption(w)) continue;
    o.action = ProgramArguments::Action::kUsageError;
    const bool misplaced =
        IsStartOption(w, 'i') || IsStartOption(w, 'p') || IsNewWindowWord(w) || StartsWithAsk(w);
    o.error = misplaced ? "option " + w + " is not in its place" : "unknown option " + w;
    return;
  }
}

}  // namespace

ProgramArguments ReadProgramArguments(const std::vector<std::string>& args) {
  ProgramArguments o;
  LongForms forms;
  std::vector<std::string> classic;
  std::size_t literal_from = std::string::npos;  // words after "--" are names, never options
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty()) continue;
    if (literal_from != std::string::npos || !arg.starts_with("--")) {
      classic.push_back(arg);
      continue;
    }
    if (arg == "--") {
      literal_from = classic.size();
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string_view name =
        std::string_view(arg).substr(2, eq == arg.npos ? arg.npos : eq - 2);
    const std::optional<LongOption> option = FindLongOption(name);
    if (!option) {
      o.action = ProgramArguments::Action::kUsageError;
      o.error = "unknown option " + arg.substr(0, eq);
      return o;
    }
    std::optional<std::string> value;
    if (!option->value.empty()) {
      if (eq != arg.npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (!value || value->empty()) {
        o.action = ProgramArguments::Action::kUsageError;
        o.error = "option --" + std::string(name) + " needs " + std::string(option->value);
        return o;
      }
    } else if (eq != arg.npos) {
      o.action = ProgramArguments::Action::kUsageError;
      o.error = "option --" + std::string(name) + " takes no value";
      return o;
    }
    if (name == "help" || name == "version") {
      o.action =
          name == "help" ? ProgramArguments::Action::kHelp : ProgramArguments::Action::kVersion;
      return o;
    }
    if (name == "no-window") o.no_window = true;
    if (name == "recursive") forms.recursive = true;
    if (name == "ask-password") forms.ask_password = true;
    if (name == "ini") forms.ini = value;
    if (name == "profile") forms.profile = value;
    if (name == "parallel") forms.parallel = value;
    if (name == "exists") forms.exists = value;
  }
  CheckClassicWords(classic, literal_from, o);
  if (o.action != ProgramArguments::Action::kRun) return o;

  // The classic start options stand at the front; a long form takes its place there.
  std::size_t at = 0;
  std::vector<std::string> ini, profile;
  if (at < classic.size() && IsStartOption(classic[at], 'i')) {
    ini.assign(classic.begin() + at, classic.begin() + std::min(at + 2, classic.size()));
    at += ini.size();
  }
  if (at < classic.size() && IsStartOption(classic[at], 'p')) {
    profile.assign(classic.begin() + at, classic.begin() + std::min(at + 2, classic.size()));
    at += profile.size();
  }
  if ((forms.ini && !ini.empty()) || (forms.profile && !profile.empty())) {
    o.action = ProgramArguments::Action::kUsageError;
    o.error = forms.ini && !ini.empty() ? "the settings file is given twice (-i and --ini)"
                                        : "the profile is given twice (-p and --profile)";
    return o;
  }
  if (forms.ini) ini = {"-i", *forms.ini};
  if (forms.profile) profile = {"-p", *forms.profile};
  o.words = ini;
  o.words.insert(o.words.end(), profile.begin(), profile.end());
  o.words.insert(o.words.end(), classic.begin() + at, classic.end());
  // The tree options go last: "-P" written first would be read as the profile option.
  if (forms.recursive) o.words.push_back("-r");
  if (forms.parallel) o.words.insert(o.words.end(), {"-P", *forms.parallel});
  if (forms.exists) o.words.insert(o.words.end(), {"-exists", *forms.exists});
  if (forms.ask_password) {
    // The transfer reads it as a word of its own; without a transfer there is no logon to ask for.
    const std::size_t first = ini.size() + profile.size();
    if (first >= o.words.size() || OnlyNewWindowGroups(o.words, first)) {
      o.action = ProgramArguments::Action::kUsageError;
      o.error = "option --ask-password needs a transfer";
      return o;
    }
    o.words.push_back("--ask-password");
  }
  return o;
}

std::string ProgramUsageText() {
  return "Usage: korvel [OPTION]... host:path [local:path] [-ascii]\n"
         "       korvel [OPTION]... local:path host:path [-ascii]\n"
         "       korvel [OPTION]... -r host:/dir [local:/dir] [-P N] [-exists WORD]\n"
         "       korvel [-i FILE] [-p NAME] [-n [NAME]]...\n"
         "Runs one transfer and ends, or without a transfer opens the two-pane window.\n"
         "host is a saved profile's name or a host name; "
         "ftp://[user[:password]@]host[:port]/path,\n"
         "ftps:// and ftpes:// addresses may stand for host:path (the path is then relative to\n"
         "the login folder).\n"
         "\n"
         "  -i, --ini FILE        the settings file instead of KORVEL.INI (-i as the first word)\n"
         "  -p, --profile NAME    the saved profile to start with (-p first, or right after\n"
         "                        -i FILE; -P there is read as -p too)\n"
         "  -n [NAME]             one more main window, with profile NAME (no transfer)\n"
         "  -ascii                transfer in ASCII; without it the transfer is binary\n"
         "  -ask                  ask for the command line (as the first word of the transfer)\n"
         "  -r, --recursive       a folder with everything in it\n"
         "  -P, --parallel N      connections for a folder, 1 to 10 (default 4)\n"
         "  -exists, --exists WORD  a target that exists: overwrite (default), newer, resume,\n"
         "                        rename or skip\n"
         "      --ask-password    type the password for the logon (on the terminal, not shown)\n"
         "      --no-window       run the transfer without a window even on a display (it does\n"
         "                        so anyway when there is no display)\n"
         "  -h, --help            print this help and exit\n"
         "  -V, --version         print the version and exit\n"
         "      --                the words after it are names, never options\n"
         "\n"
         "The long options may stand anywhere on the line. Without a display (DISPLAY and\n"
         "WAYLAND_DISPLAY unset or not answering, no QT_QPA_PLATFORM) a transfer runs without\n"
         "a window, its messages on standard error.\n"
         "Exit status:\n"
         "  0        the transfer worked\n"
         "  1        another failure (a folder with no window, no password typed)\n"
         "  2        the line cannot be read\n"
         "  3        the logon was refused\n"
         "  4        the host was not reached, or did not answer in time\n"
         "  5        the server's certificate was not trusted, or TLS failed\n"
         "  6        the remote file is missing or was refused\n"
         "  7        a local file or folder could not be read or written\n"
         "  8        the transfer failed after it began\n"
         "  9        some files of a tree failed\n"
         "  130, 143 stopped by SIGINT or SIGTERM\n";
}
