// File associations: an extension mapped to a command line in which "^" stands for the file,
// kept in the section "Extensions" of system.ini in the config folder, and the dialog that
// edits them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/window.h"

constexpr const char* kAssociationSection = "Extensions";
constexpr const char* kAssociationFile = "system.ini";
constexpr std::size_t kAssociationValueMax = 255;
constexpr std::size_t kAssociationProgramMax = 78;
constexpr int kAssociateHelpTopic = 530;

extern std::string g_initial_extension;  // shared with DLG_ASSOCIATE

std::string AssociationStorePath();
std::string ReadAssociation(std::string_view extension);
bool WriteAssociation(std::string_view extension, std::string_view value);
// The OK rule: no "^" gets " ^.ext" appended; a "^" part not naming the extension becomes "^.ext".
std::string AssociationValue(std::string_view extension, std::string_view program);
// Everything after the first "." of the file name ("" when none); leading dots of a hidden
// file's name start no extension.
std::string FileExtension(std::string_view path);
// The extensions a file may be associated by, longest first: "a.tar.gz" gives "tar.gz", "gz".
// The last one is the name's own extension, from its last ".".
std::vector<std::string> ExtensionForms(std::string_view path);

void OpenAssociateDialog(plat::Hwnd owner);
// Runs a file: a program itself when `may_start_itself` and it is one (execute permission, or
// exe/com/bat/pif), otherwise through its association (asking for one when there is none).
// A file just downloaded is passed with `may_start_itself` false.
void RunAssociated(plat::Hwnd owner, const std::string& path, bool may_start_itself);
bool KV_ASSOCIATEMSGPROC(plat::Hwnd dlg, const plat::Message& msg);
void BrowseForProgram(plat::Hwnd dlg);
