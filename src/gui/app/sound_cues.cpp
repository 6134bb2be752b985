/*
 * Plays a wave file or a beep for a cue and counts error cues, so that one failure need not sound
 * twice. LoadSoundSettings fills the paths that PlayCue reads; they start as bare file names. A
 * count taken before an action goes to FailureCue once it has failed.
 */
#include "gui/app/sound_cues.h"

#include <cstdint>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/ui/main_window_state.h"
#include "platform/qt/system.h"

namespace {
constexpr std::size_t kWavePathSize = 256;
// Indexed by cue, like the two tables below, so all three must keep the cues' order.
constexpr const char* kWaveKeys[] = {"wav_connect", "wav_complete", "wav_error"};
constexpr const char* kWaveFiles[] = {"connect.wav", "complete.wav", "error.wav"};
constexpr plat::Beep kBeeps[] = {plat::Beep::Asterisk, plat::Beep::Default,
                                 plat::Beep::Exclamation};
}  // namespace

std::array<std::string, 3> g_wave_paths = {kWaveFiles[0], kWaveFiles[1], kWaveFiles[2]};

int LoadSoundSettings() {
  g_program.settings.usewave =
      static_cast<std::int16_t>(g_program.store.ReadConfigInt("usewave", 1));
  std::string program = plat::program_path();
  if (program.empty() || program.size() >= kWavePathSize) return 0;
  std::size_t slash = program.rfind('/');
  // The slash stays: "/opt/k/prog" gives "/opt/k/" and the default "/opt/k/connect.wav".
  std::string dir = slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
  for (int cue = kCueConnect; cue <= kCueError; ++cue) {
    g_wave_paths[cue] =
        g_program.store.ReadConfigText(kWaveKeys[cue], dir + kWaveFiles[cue], kWavePathSize);
  }
  return 1;
}

namespace {
unsigned g_error_cues = 0;
}

unsigned ErrorCuesPlayed() { return g_error_cues; }

void FailureCue(unsigned before) {
  if (CurrentSettings().bell && g_error_cues == before) PlayCue(kCueError);
}

void PlayCue(int cue) {
  if (cue < kCueConnect || cue > kCueError) return;
  // Counted before the sound is chosen, so a beep or an unplayable wave also keeps FailureCue
  // quiet.
  if (cue == kCueError) ++g_error_cues;
  if (CurrentSettings().usewave != 0 && plat::file_exists(g_wave_paths[cue])) {
    plat::play_wave_file(g_wave_paths[cue]);  // a file that will not play is not reported
    return;
  }
  plat::beep(kBeeps[cue]);
}
