/*
 * Turns a command line and a file into a list of arguments and starts it, or shows the file in the
 * built-in viewer. The command line is split first and the path added afterwards, so the path
 * itself is never split. StartViewer chooses between the two ways; external programs go through
 * StartArgv, and both ask the shared launchers for a replacement before they call the platform.
 */
#include "gui/panes/program_start.h"

#include <cctype>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "engine/text/text_case.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

namespace {

// One set for the whole process, made on first use; the reference lets the setters replace what
// the starters read.
ProgramLaunchers& Launchers() {
  static ProgramLaunchers launchers;
  return launchers;
}

}  // namespace

// Replaces both members together, so one left empty drops an earlier replacement too.
void SetProgramLaunchers(ProgramLaunchers launchers) { Launchers() = std::move(launchers); }
void ResetProgramLaunchers() { Launchers() = {}; }

std::vector<std::string> CommandWithFile(std::string_view command_line, const std::string& file) {
  std::vector<std::string> argv = plat::split_command_line(command_line);
  argv.push_back(file);
  return argv;
}

// Only the first "^" counts, and text after it is dropped: `prog "^.txt"` with /a b gives {prog,
// /a b}.
std::vector<std::string> AssociatedCommand(std::string_view value, const std::string& path) {
  const std::size_t caret = value.find('^');
  if (caret == std::string_view::npos) return CommandWithFile(value, path);
  std::string_view head = value.substr(0, caret);
  // A quote opened just before the "^" ("prog \"^.txt\"") only grouped the file name.
  const bool quoted = !head.empty() && head.back() == '"';
  // Left in, this quote would reach the splitter without its closing partner.
  if (quoted) head.remove_suffix(1);
  std::vector<std::string> argv = plat::split_command_line(head);
  // Gluing needs a word that ends right at the "^". For "prog ^" the blank makes the path its own
  // argument; for "^" alone the path becomes the only word, the program itself.
  const bool glued =
      !quoted && !head.empty() && head.back() != ' ' && head.back() != '\t' && !argv.empty();
  if (glued) {
    argv.back() += path;  // "--file=^" gives "--file=/path"
  } else {
    argv.push_back(path);
  }
  return argv;
}

std::string AbsoluteLocalPath(const std::string& folder, const std::string& name) {
  if ((!name.empty() && name[0] == '/') || folder.empty()) return name;
  // The root folder "/" gives "/a.txt", not "//a.txt".
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool StartArgv(const std::vector<std::string>& argv) {
  // Checked before the replacement launcher, so that one never sees an empty program name either.
  if (argv.empty() || argv[0].empty()) return false;
  if (Launchers().start) return Launchers().start(argv);
  return plat::start_program(argv);
}

bool StartViewer(const std::string& path, const std::string& title) {
  const std::vector<std::string> words = plat::split_command_line(g_program.settings.viewer);
  // A blank setting means the built-in viewer too. The name counts only as a lone word, in any
  // case: "notepad -x" is started as an external program.
  if (words.empty() || (words.size() == 1 && EqualsNoCase(words[0], kBuiltInViewer))) {
    if (Launchers().text_viewer) return Launchers().text_viewer(path);
    return plat::show_text_viewer(path, title);
  }
  return StartArgv(CommandWithFile(g_program.settings.viewer, path));
}
