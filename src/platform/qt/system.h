// Starting programs, sound, clipboard, system figures and the text drawn for server bytes.
// (Paths and temporary files are in platform/net/files.h, the clock in platform/net/clock.h,
// both included here.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/clock.h"
#include "platform/net/files.h"

namespace plat {

// Starts a program directly (no shell): argv[0] looked up on PATH. True when it started.
bool start_program(const std::vector<std::string>& argv);
// Sound through libcanberra: a wave file by path (asynchronous), or a theme event.
bool play_wave_file(const std::string& path);
enum class Beep { Default, Asterisk, Exclamation };
void beep(Beep kind);

void clipboard_set_text(std::string_view text);

// For the about box.
std::uint64_t memory_available_kb();
std::uint64_t disk_free_kb(const std::string& path);

// UTF-8 when valid, else Big5, else Latin-1: the text to draw for bytes from a server.
std::string display_text(std::string_view raw);

}  // namespace plat
