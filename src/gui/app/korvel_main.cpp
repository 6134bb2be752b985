// KORVEL's entry point: the program's arguments are its command line.
#include <cstdio>
#include <string>
#include <vector>

#include "cmdline/ftp_address.h"
#include "cmdline/program_arguments.h"
#include "gui/app/gui_host.h"
#include "gui/app/interface_language.h"
#include "gui/app/profile_passwords.h"
#include "gui/app/startup.h"
#include "gui/app/windowless_start.h"

int main(int argc, char** argv) {
  // Taken before the toolkit sees argv: it may remove its own options from the array.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // An address's password stays in `args` only: the process list shows the arguments.
  for (int i = 1; i < argc; ++i) {
    const TextSpan secret = AddressPasswordSpan(argv[i]);
    for (std::size_t k = secret.begin; k < secret.end; ++k) argv[i][k] = 'x';
  }
  // Help, the version and a line that cannot be read never need the toolkit or a display.
  const ProgramArguments options = ReadProgramArguments(args);
  switch (options.action) {
    case ProgramArguments::Action::kHelp:
      std::fputs(ProgramUsageText().c_str(), stdout);
      return 0;
    case ProgramArguments::Action::kVersion:
      std::printf("%s %s\n%s\n", kProgramCommandName, kVersionText, kNoticeText);
      return 0;
    case ProgramArguments::Action::kUsageError:
      std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgramCommandName,
                   options.error.c_str(), kProgramCommandName);
      return kUsageExitStatus;
    case ProgramArguments::Action::kRun:
      break;
  }
  SetLocaleLanguage(LanguageFromEnvironment());
  UseKeyringForProfilePasswords();
  // Where nothing can be shown, the transfer runs before any part of the toolkit starts.
  if (options.no_window || !DisplayAvailable())
    return RunWithoutWindow(options.words, options.no_window);
  plat::init_app(argc, argv);
  UseGuiHost();
  int rc = StartKorvel(options.words, plat::ShowCmd::Normal);
  if (rc != 0) return rc;
  return RunKorvel();
}
