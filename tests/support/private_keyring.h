// A private Secret Service for keyring tests: a D-Bus session bus of its own (a configuration of
// its own: one socket in the test process's folder, no service activation) with
// gnome-keyring-daemon on it, unlocked with a known test password, its keyrings in that folder.
// Start() points this process's DBUS_SESSION_BUS_ADDRESS at it, so the developer's own keyring
// is never reached.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace keyringtest {

class PrivateKeyring {
 public:
  PrivateKeyring() = default;
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // False with the reason when a program is missing or the daemon does not come up.
  bool Start(std::string& error);
  void Stop();
  const std::string& address() const { return address_; }
  // secret-tool on this bus: its exit status, its standard output in *output.
  int SecretTool(const std::vector<std::string>& args, const std::string& input = "",
                 std::string* output = nullptr) const;
  std::string log_text() const;

 private:
  std::string dir_;
  std::string address_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
};

}  // namespace keyringtest
