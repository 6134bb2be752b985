/*
 * Maps file extensions to command lines kept in an ini file and runs files through them.
 * RunAssociated splits a name into candidate extensions and looks them up in turn; if none is
 * stored it opens the dialog, then looks again before it starts the command. The dialog and its
 * callers share g_initial_extension: a caller sets or clears it before the dialog opens,
 * InitDialog shows it, and OK overwrites it with the text of the field. A dialog result of 1 means
 * that OK accepted the fields, 0 that it closed without writing.
 */
#include "gui/panes/associations.h"

#include <cctype>
#include <set>
#include <vector>

#include "engine/text/strings.h"
#include "gui/panes/program_start.h"
#include "gui/resources/associate_dialog.h"
#include "gui/ui/input_dialogs.h"
#include "platform/net/ini.h"
#include "platform/qt/dialog.h"
#include "platform/qt/system.h"

std::string g_initial_extension;

namespace {

std::string ToLower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed: tolower is undefined for negative values, which bytes
  // above 127 give where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsProgramExtension(std::string_view ext) {
  const std::string lower = ToLower(ext);
  return lower == "exe" || lower == "com" || lower == "bat" || lower == "pif";
}

// Both an empty extension and one without an entry leave the program field empty, so no program of
// an earlier extension stays on show.
void ShowAssociationOf(plat::Hwnd dlg, const std::string& extension) {
  plat::set_item_text(dlg, res::kAssocProgram,
                      extension.empty() ? std::string() : ReadAssociation(extension));
}

void FillAssociateLists(plat::Hwnd dlg) {
  const plat::Hwnd ext_list = plat::item(dlg, res::kAssocExtension);
  const plat::Hwnd prog_list = plat::item(dlg, res::kAssocProgram);
  // Program paths keep their case: on this file system another case names another program.
  std::set<std::string> programs;
  for (const std::string& key : plat::ini_key_names(AssociationStorePath(), kAssociationSection)) {
    const std::string value = ReadAssociation(key);
    // A key without a value counts as no association, here as in StoredAssociationOf.
    if (value.empty()) continue;
    plat::list_add(ext_list, ToLower(key));
    // "less ^.txt" is offered as "less". Without a blank, find gives npos and substr keeps the
    // whole value.
    const std::string program = value.substr(0, value.find(' '));
    // insert reports false for a program already seen, so one shared by several extensions is
    // listed once.
    if (programs.insert(program).second) plat::list_add(prog_list, program);
  }
}

}  // namespace

std::string AssociationStorePath() { return plat::config_dir() + "/" + kAssociationFile; }

std::string ReadAssociation(std::string_view extension) {
  return plat::ini_read_string(AssociationStorePath(), kAssociationSection, extension, "",
                               kAssociationValueMax + 1);
}

bool WriteAssociation(std::string_view extension, std::string_view value) {
  // The folder has to exist before the ini file can be written into it; if it cannot be made,
  // nothing is written.
  if (!plat::ensure_config_dir()) return false;
  return plat::ini_write_string(AssociationStorePath(), kAssociationSection, extension, value);
}

// For "txt", "less" becomes "less ^.txt", "less ^" becomes "less ^.txt", and "less -n ^.txt" comes
// back unchanged.
std::string AssociationValue(std::string_view extension, std::string_view program) {
  std::string value(program);
  const std::size_t caret = value.find('^');
  if (caret == std::string::npos) {
    value += " ^.";
    value += extension;
  } else if (value.find(extension) == std::string::npos) {
    // Everything from the "^" on is dropped, options after it included: "view ^.c -n" for "txt"
    // becomes "view ^.txt".
    value.resize(caret);
    value += "^.";
    value += extension;
  }
  return value;
}

namespace {
// The file name without its directory and without the leading dots of a hidden file.
std::string_view NamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t start = name.find_first_not_of('.');
  // ".bashrc" gives "bashrc", which has no dot left and so no extension; a name of dots alone
  // gives an empty part.
  return start == std::string_view::npos ? std::string_view() : name.substr(start);
}
// "tar.gz" before "gz": the longest form with an association wins.
std::string StoredAssociationOf(const std::vector<std::string>& forms) {
  for (const std::string& form : forms) {
    std::string value = ReadAssociation(form);
    if (!value.empty()) return value;
  }
  return {};
}
}  // namespace

std::string FileExtension(std::string_view path) {
  const std::vector<std::string> forms = ExtensionForms(path);
  return forms.empty() ? std::string() : forms.front();
}

std::vector<std::string> ExtensionForms(std::string_view path) {
  const std::string_view name = NamePart(path);
  std::vector<std::string> forms;
  if (name.empty() || name.back() == '.') return forms;  // nothing follows the last "."
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos;
       dot = name.find('.', dot + 1)) {
    // A dot followed by another dot starts no form: "a..b" gives just "b".
    if (dot + 1 < name.size() && name[dot + 1] != '.') forms.emplace_back(name.substr(dot + 1));
  }
  return forms;
}

void OpenAssociateDialog(plat::Hwnd owner) {
  // The variable still holds the extension of the last use, which would otherwise show up in the
  // field.
  g_initial_extension.clear();
  plat::run_dialog(res::AssociateDialogTemplate(), owner, KV_ASSOCIATEMSGPROC);
}

void RunAssociated(plat::Hwnd owner, const std::string& path, bool may_start_itself) {
  const std::vector<std::string> forms = ExtensionForms(path);
  if (forms.empty()) return;
  // Only the last form decides whether the file is a program: "setup.v2.exe" counts as "exe", not
  // as "v2.exe".
  const std::string& ext = forms.back();
  if (may_start_itself && (IsProgramExtension(ext) || plat::is_executable_file(path))) {
    StartArgv({path});
    return;
  }
  std::string value = StoredAssociationOf(forms);
  if (value.empty()) {
    // The short form is proposed, "gz" for "a.tar.gz"; the user may type "tar.gz" instead, which
    // the second lookup finds first.
    g_initial_extension = ext;
    if (plat::run_dialog(res::AssociateDialogTemplate(), owner, KV_ASSOCIATEMSGPROC) != 1) return;
    // Read from the store again, because OK may have saved an association for quite another
    // extension; then nothing is started.
    value = StoredAssociationOf(forms);
    if (value.empty()) return;
  }
  StartArgv(AssociatedCommand(value, path));
}

bool KV_ASSOCIATEMSGPROC(plat::Hwnd dlg, const plat::Message& msg) {
  if (AnswerControlColour(dlg, msg)) return true;
  switch (msg.type) {
    case plat::Msg::InitDialog:
      CentreDialog(dlg);
      // The combo box reports no focus loss of its own; its hook sees it.
      plat::hook_control(plat::item(dlg, res::kAssocExtension),
                         [dlg](plat::Hwnd ctrl, const plat::Message& m) {
                           // dlg is captured by value because the hook runs after this call has
                           // returned.
                           if (m.type == plat::Msg::KillFocus)
                             ShowAssociationOf(dlg, plat::get_text(ctrl));
                           return false;
                         });
      plat::set_item_text(dlg, res::kAssocExtension, g_initial_extension);
      FillAssociateLists(dlg);
      // Set once more after the fill, so the field ends up with the initial extension whatever
      // adding items did to its text.
      plat::set_item_text(dlg, res::kAssocExtension, g_initial_extension);
      if (!g_initial_extension.empty()) ShowAssociationOf(dlg, g_initial_extension);
      return true;
    case plat::Msg::KeyDown:
      if (msg.param == plat::kKeyF1 || msg.param == plat::kKeyF2) {
        ShowHelp(kAssociateHelpTopic);
        return true;
      }
      return false;
    case plat::Msg::Close:
      plat::end_dialog(dlg, 0);
      return true;
    case plat::Msg::Command:
      break;
    default:
      return false;
  }
  // Only Command messages get this far; the ids below mean nothing for the other types.
  switch (msg.id) {
    case res::kAssocExtension: {
      const plat::Hwnd combo = plat::item(dlg, res::kAssocExtension);
      if (msg.code == plat::kEditKillFocus || msg.code == plat::kKillFocus) {
        ShowAssociationOf(dlg, plat::get_text(combo));
      } else if (msg.code == plat::kComboSelChange) {
        ShowAssociationOf(dlg, plat::list_text(combo, plat::list_cur_sel(combo)));
      }
      return true;
    }
    case 1: {
      // Extensions are kept whole ("html", "tar.gz"); the program field keeps its limit.
      g_initial_extension = plat::get_item_text(dlg, res::kAssocExtension);
      std::string program = plat::get_item_text(dlg, res::kAssocProgram);
      // Cut before AssociationValue adds its part, so the stored value can be longer than the
      // limit: 78 characters plus " ^.txt" make 84.
      if (program.size() > kAssociationProgramMax) program.resize(kAssociationProgramMax);
      // A key with "=", a bracket or a blank (a file name may hold them) could not be read back.
      const bool usable_key = g_initial_extension.find_first_of("=[]; \t") == std::string::npos;
      // Unusable input closes the dialog with 0, just as Cancel does, so RunAssociated gives up
      // without a second lookup.
      if (g_initial_extension.empty() || program.empty() || !usable_key) {
        plat::end_dialog(dlg, 0);
        return true;
      }
      WriteAssociation(g_initial_extension, AssociationValue(g_initial_extension, program));
      plat::end_dialog(dlg, 1);
      return true;
    }
    case 2:
      plat::end_dialog(dlg, 0);
      return true;
    case res::kAssocBrowse:
      BrowseForProgram(dlg);
      return true;
    case res::kAssocHelp:
      ShowHelp(kAssociateHelpTopic);
      return true;
    default:
      return false;
  }
}

void BrowseForProgram(plat::Hwnd dlg) {
  // The chooser leaves the process's current directory alone. The path keeps its case: a
  // lower-cased path would name another file here. Programs here rarely have an extension, so
  // "All Files" matches names without a dot too.
  const std::optional<std::string> chosen = plat::open_file_dialog(
      dlg, res::Text(res::Str::kBrowseTitle), res::Text(res::Str::kBrowseFilter));
  if (!chosen || chosen->empty()) return;
  // Only the field changes; the store is written when OK is pressed.
  plat::set_item_text(dlg, res::kAssocProgram, *chosen);
}
