// KORVEL's entry point: the program's arguments are its command line.
#include <string>
#include <vector>

#include "app/startup.h"

int main(int argc, char** argv) {
  plat::init_app(argc, argv);
  std::vector<std::string> words(argv + 1, argv + argc);
  int rc = StartKorvel(words, plat::ShowCmd::Normal);
  if (rc != 0) return rc;
  return RunKorvel();
}
