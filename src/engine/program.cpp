/*
 * Holds the program-wide state object and its two bulk changes: adopting a settings file, and a
 * reset that leaves the host alone.
 */
#include "engine/program.h"

#include "engine/listing/listing_cache.h"

Program g_program;

void Program::UseIniFile(std::string path) {
  // Copied here before the next line moves it away.
  store = ConfigStore(path);
  settings.ini_path = std::move(path);
}

void Program::Reset() {
  store = ConfigStore();
  settings = ProgramSettings{};
  profile = SessionProfile{};
  log = MessageLog{};
  shown_mode = 'I';
  FreeListingCache(active_session);  // its temporary files go with it
  active_session = FtpSession();
}
