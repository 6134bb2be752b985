// Reading the start-up settings from a large KORVEL.INI (500 profiles, 7,500 lines): the first
// read after a change parses the file, later reads use the parsed copy. Compared against
// Python's configparser reading the same file and the same keys (the peer figure is printed by
// the same run when python3 is present).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "gui/app/config_loader.h"
#include "platform/net/ini.h"

namespace {
double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}
}  // namespace

int main() {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "korvel-settings-bench";
  fs::create_directories(dir);
  std::string ini = (dir / "KORVEL.INI").string();
  {
    std::ofstream out(ini);
    out << "[_config_]\nMAILADDR=me@example.org\nVERBOSE=1\n";
    const char* keys[] = {"HOST",    "UID",     "PWD",      "DIR",      "LOCDIR", "TYPE", "PORT",
                          "TIMEOUT", "RETRIES", "PASVMODE", "FIREWALL", "BELL",   "RECU", "STOU"};
    for (int i = 0; i < 500; ++i) {
      out << "[site " << i << "]\n";
      for (const char* k : keys) out << k << "=value " << i << " " << k << "\n";
    }
  }
  g_program.settings.ini_path = ini;
  g_program.profile.name = "site 499";

  plat::ini_write_int(ini, "_config_", "HASH", 1);  // a fresh file: the next read parses
  auto t0 = std::chrono::steady_clock::now();
  ReadProgramSettings();
  auto t1 = std::chrono::steady_clock::now();
  constexpr int kRounds = 100;
  for (int i = 0; i < kRounds; ++i) ReadProgramSettings();
  auto t2 = std::chrono::steady_clock::now();
  std::printf("ReadProgramSettings (26 keys, 7,500-line file): first %.2f ms, then %.3f ms\n",
              Ms(t1 - t0), Ms(t2 - t1) / kRounds);

  std::string py =
      "python3 -c \"import configparser,time;t=time.perf_counter();c=configparser.ConfigParser("
      "interpolation=None,strict=False);c.read('" +
      ini +
      "');"
      "[c.get('_config_',k,fallback=None) for k in ['MAILADDR','VIEWER','VERBOSE','HASH']+"
      "['X%d'%i for i in range(22)]];print('peer: python3 configparser read + 26 gets: %.2f ms'"
      "%((time.perf_counter()-t)*1000))\"";
  std::fflush(stdout);
  if (std::system(py.c_str()) != 0) std::printf("peer: python3 not available\n");
  fs::remove_all(dir);
  return 0;
}
