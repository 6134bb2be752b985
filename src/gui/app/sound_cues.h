// The three sound cues: a wave file when "usewave" is on and the file exists, else a beep.
// Callers test "BELL" before asking for a cue (the command-line transfer does not).
#pragma once

#include <array>
#include <string>

#include "engine/host.h"  // SoundCue

extern std::array<std::string, 3> g_wave_paths;  // at most 255 characters each

// Reads "usewave" and the three wave paths (default: beside the program); 0 when the program's
// own path cannot be had (the bare default names are kept, relative to the current directory).
int LoadSoundSettings();
void PlayCue(int cue);
// How many error cues were asked for so far. A failed action plays the error cue only when the
// code below it did not already play one since `before` was taken.
unsigned ErrorCuesPlayed();
void FailureCue(unsigned before);
