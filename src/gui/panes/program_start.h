// Starting the viewer, associated programs and local programs. Nothing goes through a shell: a
// command line is split into words (double quotes group) and the file is appended as one
// argument, whatever blanks, quotes or shell characters its name holds.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* kBuiltInViewer = "notepad";

// The two ways a file is shown or run; tests replace them to see the exact arguments.
struct ProgramLaunchers {
  std::function<bool(const std::vector<std::string>& argv)> start;  // plat::start_program
  std::function<bool(const std::string& path)> text_viewer;         // plat::show_text_viewer
};
void SetProgramLaunchers(ProgramLaunchers launchers);  // empty members restore the defaults
void ResetProgramLaunchers();

// The words of `command_line`, then `file` as one more argument.
std::vector<std::string> CommandWithFile(std::string_view command_line, const std::string& file);
// An association value: "^" stands for the file; everything from the "^" on is replaced by the
// path (glued to the word it stands in), otherwise the path is appended as a separate argument.
std::vector<std::string> AssociatedCommand(std::string_view value, const std::string& path);
// A name in the local folder `folder` (absolute) as an absolute path, so that a program never
// sees it as an option and the program search of the system never looks it up; an absolute name
// is kept as it is, and so is any name when there is no folder.
std::string AbsoluteLocalPath(const std::string& folder, const std::string& name);

bool StartArgv(const std::vector<std::string>& argv);
// The VIEWER setting on a file: "notepad" opens the built-in text viewer.
// `title` is for the built-in viewer's window (the remote name of a temporary copy).
bool StartViewer(const std::string& path, const std::string& title = {});
