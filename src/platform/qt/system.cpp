// Paths, temporary files, program start, sound, clipboard and system figures.
#include "platform/qt/system.h"

#include <canberra.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/net/files.h"
#include "platform/net/utf8.h"
#include "platform/qt/qt_internal.h"

extern char** environ;

namespace plat {
namespace detail {
namespace {

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Whether anything could play a sound: a sound server (PulseAudio, PipeWire), an ALSA
// configuration of the machine or the user, or an ALSA playback device. Without any, libcanberra
// would try ALSA's default device and ALSA write eight lines of errors on standard error.
bool SoundOutputReachable() {
  if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0')
    return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    const std::string dir(runtime);
    if (PathExists(dir + "/pulse/native") || PathExists(dir + "/pipewire-0")) return true;
  }
  if (PathExists("/etc/asound.conf")) return true;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    if (PathExists(std::string(home) + "/.asoundrc")) return true;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("pcmC") && name.ends_with("p")) return true;
  }
  return false;
}

// One canberra context for the whole run, made at the first cue; nullptr when sound is
// unavailable (no device: the cues are silent).
ca_context* Sound() {
  static ca_context* ctx = [] {
    if (!SoundOutputReachable()) return static_cast<ca_context*>(nullptr);
    ca_context* c = nullptr;
    if (ca_context_create(&c) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
    ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "KORVEL", CA_PROP_APPLICATION_ID, "korvel",
                            nullptr);
    return c;
  }();
  return ctx;
}

// Started programs are not waited for; their exits are collected at the next start so that
// they do not linger as zombies (no process-wide SIGCHLD change: others wait for children).
std::vector<pid_t>& Started() {
  static std::vector<pid_t> pids;
  return pids;
}
void ReapChildren() {
  auto& pids = Started();
  std::erase_if(pids, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
}

}  // namespace

QString DisplayQ(std::string_view raw) {
  QByteArrayView bytes(raw.data(), qsizetype(raw.size()));
  bool ascii = true;
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return QString::fromLatin1(bytes);
  if (valid_utf8(raw)) return QString::fromUtf8(bytes);
  QStringDecoder big5("Big5");
  if (big5.isValid()) {
    QString s = big5.decode(bytes);
    if (!big5.hasError()) return s;
  }
  return QString::fromLatin1(bytes);
}

}  // namespace detail

using namespace detail;

std::string display_text(std::string_view raw) { return FromQ(DisplayQ(raw)); }

bool start_program(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  ReapChildren();
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp reports a missing program as an error instead of a child that exits.
  // The signals KORVEL ignores for itself start at their defaults in the program it starts.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t reset;
  sigemptyset(&reset);
  sigaddset(&reset, SIGPIPE);
  sigaddset(&reset, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &reset);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  int rc = posix_spawnp(&pid, copy[0].c_str(), nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  Started().push_back(pid);
  return true;
}

bool play_wave_file(const std::string& path) {
  if (!file_exists(path)) return false;
  ca_context* c = Sound();
  if (!c) return false;
  return ca_context_play(c, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr) == CA_SUCCESS;
}

void beep(Beep kind) {
  const char* event = kind == Beep::Asterisk      ? "dialog-information"
                      : kind == Beep::Exclamation ? "dialog-warning"
                                                  : "bell";
  ca_context* c = Sound();
  if (c && ca_context_play(c, 0, CA_PROP_EVENT_ID, event, nullptr) == CA_SUCCESS) return;
  EnsureApp();
  QApplication::beep();
}

void clipboard_set_text(std::string_view text) {
  EnsureApp();
  QApplication::clipboard()->setText(ToQ(text));
}

std::uint64_t memory_available_kb() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value;
  }
  return 0;
}

std::uint64_t disk_free_kb(const std::string& path) {
  struct statvfs st;
  if (statvfs(path.empty() ? "." : path.c_str(), &st) != 0) return 0;
  return std::uint64_t(st.f_bavail) * st.f_frsize / 1024;
}

}  // namespace plat
