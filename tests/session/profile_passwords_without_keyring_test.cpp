// Saved profile passwords when no keyring answers: with no session bus at all, and with a bus
// socket that accepts but never speaks. The "PWD" key is read and written in its stored form as
// before, the log says the password is stored only encoded, and nothing waits without end.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "gui/app/profile_passwords.h"
#include "platform/qt/keyring.h"
#include "support/ini_fixture.h"
#include "support/manual_clock.h"

namespace {

class PasswordsWithoutKeyring : public IniFixture {
 protected:
  void SetUp() override {
    IniFixture::SetUp();
    g_program.log = MessageLog{};
    UseKeyringForProfilePasswords();
  }
  void TearDown() override {
    SetProfilePasswordStore({});
    if (silent_ >= 0) ::close(silent_);
    IniFixture::TearDown();
  }
  // A Unix socket that takes connections and never answers, as a hung bus would.
  std::string SilentBus() {
    const std::string path = (dir_ / "silent-bus").string();
    silent_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(silent_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(silent_, 4), 0);
    return "unix:path=" + path;
  }
  static int LinesWith(const std::string& text) {
    int n = 0;
    for (const std::string& line : g_program.log.lines) n += line.find(text) != std::string::npos;
    return n;
  }
  int silent_ = -1;
};

TEST_F(PasswordsWithoutKeyring, ThePwdKeyIsUsedAsBeforeAndTheLogSaysSo) {
  struct Case {
    const char* what;
    bool silent_bus;  // else: no bus at all
  };
  for (const Case& c : {Case{"no session bus", false}, Case{"a bus that never answers", true}}) {
    SCOPED_TRACE(c.what);
    if (c.silent_bus)
      ::setenv("DBUS_SESSION_BUS_ADDRESS", SilentBus().c_str(), 1);
    else
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The keyring's deadline passes on the test's clock: a second for each slice of its wait.
    ftptest::ManualClock clock(std::chrono::seconds(1));
    g_program.log = MessageLog{};
    const std::string name = std::string("site ") + (c.silent_bus ? "b" : "a");
    PutIni("[" + name + "]\nHOST=h\nUID=u\nPWD=616365\n");

    SessionProfile p;
    p.name = name;
    LoadProfile(g_program.store, p, g_program.settings);
    EXPECT_EQ(p.password, "abc");
    EXPECT_EQ(p.password_stored, 1);
    EXPECT_EQ(LinesWith("stored only encoded"), 1);

    p.password = "abd";
    ASSERT_TRUE(SaveProfile(g_program.store, p));
    EXPECT_EQ(Read(name, "PWD"), "616366");
    EXPECT_FALSE(plat::keyring_available());
    EXPECT_EQ(LinesWith("stored only encoded"), 1) << "once per profile";
    EXPECT_EQ(FirewallPwdToSave("fw", "u", "abc", true), "616365");
    EXPECT_EQ(FirewallPasswordFromPwd("fw", "u", "616365"), "abc");
    // The silent bus was given up on at the keyring's deadline, not waited on for ever.
    if (c.silent_bus) EXPECT_GE(clock.Elapsed(), std::chrono::seconds(5));
  }
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
