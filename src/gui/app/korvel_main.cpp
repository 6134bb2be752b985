// KORVEL's entry point: the program's arguments are its command line.
#include <string>
#include <vector>

#include "cmdline/ftp_address.h"
#include "gui/app/gui_host.h"
#include "gui/app/interface_language.h"
#include "gui/app/profile_passwords.h"
#include "gui/app/startup.h"

int main(int argc, char** argv) {
  // Taken before the toolkit sees argv: it may remove its own options from the array.
  std::vector<std::string> words(argv + 1, argv + argc);
  // An address's password stays in `words` only: the process list shows the arguments.
  for (int i = 1; i < argc; ++i) {
    const TextSpan secret = AddressPasswordSpan(argv[i]);
    for (std::size_t k = secret.begin; k < secret.end; ++k) argv[i][k] = 'x';
  }
  plat::init_app(argc, argv);
  UseGuiHost();
  SetLocaleLanguage(LanguageFromEnvironment());
  UseKeyringForProfilePasswords();
  int rc = StartKorvel(words, plat::ShowCmd::Normal);
  if (rc != 0) return rc;
  return RunKorvel();
}
