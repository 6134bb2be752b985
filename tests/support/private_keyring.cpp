/*
 * Runs a session bus and a keyring daemon of its own, so tests store secrets without touching the
 * user's keyring. Start() brings up the bus first, reads its address from its output, hands that
 * address to the daemon and waits until the daemon owns its name there. Only then does it set the
 * address in this process's environment, for code that looks up the session bus. Stop() ends both
 * in reverse order.
 */
#include "support/private_keyring.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/child_process.h"
#include "support/test_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace keyringtest {

namespace {

constexpr const char* kTestKeyringPassword = "korvel-keyring-test";
constexpr int kStartTimeoutMs = 10000;
constexpr int kPollMs = 20;

// The name is passed as $0 and quoted, so the shell does not parse it as part of the command.
bool Found(const char* program) {
  testproc::Spawn s;
  s.argv = {"sh", "-c", "command -v \"$0\"", program};
  return testproc::Run(s) == 0;
}

// Polls until done() holds or the time is up. The last call after the loop counts a success that
// came during the final sleep.
template <class Done>
bool WaitFor(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return done();
}

// The bus makes its socket inside socket_dir, and the open policy lets any client on it own names
// and send messages.
std::string BusConfig(const fs::path& socket_dir) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:dir=" +
         socket_dir.string() +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

}  // namespace

PrivateKeyring::~PrivateKeyring() { Stop(); }

bool PrivateKeyring::Start(std::string& error) {
  for (const char* program : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon", "secret-tool"}) {
    if (!Found(program)) {
      error = std::string(program) + " is not installed (scripts/install-deps installs it)";
      return false;
    }
  }
  const fs::path dir = testdirs::NewDir("keyring");
  dir_ = dir.string();
  for (const char* sub : {"bus", "run", "home", "data"}) fs::create_directories(dir / sub);
  // A runtime directory must be accessible to its owner alone, whatever the umask gave it.
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  testfiles::WriteBytes(dir / "bus.conf", BusConfig(dir / "bus"));
  testfiles::WriteBytes(dir / "unlock", kTestKeyringPassword);

  testproc::Spawn bus;
  // With --nofork the started process stays the bus itself, so bus_pid_ is the right one to stop.
  // Its address goes to standard output and so into bus.log.
  bus.argv = {"dbus-daemon", "--config-file=" + (dir / "bus.conf").string(), "--nofork",
              "--print-address=1"};
  bus.log_path = (dir / "bus.log").string();
  bus_pid_ = testproc::Start(bus);
  if (bus_pid_ < 0 || !WaitFor([&] {
        const std::string out = testfiles::ReadBytes(dir / "bus.log");
        const auto at = out.find("unix:");
        // The line end is required too, so an address still being written is not taken half done.
        // For "unix:path=/tmp/x\n" address_ becomes "unix:path=/tmp/x".
        const auto end = out.find('\n', at);
        if (at == std::string::npos || end == std::string::npos) return false;
        address_ = out.substr(at, end - at);
        return true;
      })) {
    error = "the private session bus did not start:\n" + log_text();
    return false;
  }

  testproc::Spawn daemon;
  daemon.argv = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"};
  daemon.env = {"HOME=" + (dir / "home").string(), "XDG_DATA_HOME=" + (dir / "data").string(),
                "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                "DBUS_SESSION_BUS_ADDRESS=" + address_};
  // The daemon reads the keyring password from standard input, so no prompt appears.
  daemon.stdin_path = (dir / "unlock").string();
  daemon.log_path = (dir / "keyring.log").string();
  keyring_pid_ = testproc::Start(daemon);
  // Asks the bus itself whether the secrets name has an owner: a running daemon process alone does
  // not show that it can answer requests.
  auto owned = [this] {
    testproc::Spawn ask;
    ask.argv = {"dbus-send",
                "--bus=" + address_,
                "--print-reply",
                "--dest=org.freedesktop.DBus",
                "/org/freedesktop/DBus",
                "org.freedesktop.DBus.NameHasOwner",
                "string:org.freedesktop.secrets"};
    std::string out;
    return testproc::Run(ask, "", &out) == 0 && out.find("boolean true") != std::string::npos;
  };
  if (keyring_pid_ < 0 || !WaitFor(owned)) {
    error = "gnome-keyring-daemon did not take its name on the private bus:\n" + log_text();
    return false;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  return true;
}

void PrivateKeyring::Stop() {
  testproc::Stop(keyring_pid_);
  // Forgotten at once, so a second Stop(), such as the destructor's, cannot signal a process that
  // has since been given the same pid.
  keyring_pid_ = -1;
  testproc::Stop(bus_pid_);
  bus_pid_ = -1;
}

int PrivateKeyring::SecretTool(const std::vector<std::string>& args, const std::string& input,
                               std::string* output) const {
  testproc::Spawn s;
  s.argv = {"secret-tool"};
  s.argv.insert(s.argv.end(), args.begin(), args.end());
  // The address is passed explicitly, so the tool talks to this bus whatever the environment says.
  s.env = {"DBUS_SESSION_BUS_ADDRESS=" + address_};
  s.log_path = dir_.empty() ? "" : dir_ + "/secret-tool.log";
  return testproc::Run(s, input, output);
}

std::string PrivateKeyring::log_text() const {
  if (dir_.empty()) return {};
  return "bus: " + testfiles::ReadBytes(fs::path(dir_) / "bus.log") +
         "\nkeyring: " + testfiles::ReadBytes(fs::path(dir_) / "keyring.log");
}

}  // namespace keyringtest
