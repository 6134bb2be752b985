// Child process of the profile-save kill test: saves the two states of one profile in turn,
// for ever, until the test kills it.
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "session/profile_save_states.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_program.UseIniFile(argv[1]);
  const SessionProfile states[] = {ProfileStateA(), ProfileStateB()};
  for (unsigned i = 0;; ++i) {
    if (!SaveProfile(g_program.store, states[i % 2])) return 1;
  }
}
