// Saved profile passwords in a real Secret Service: gnome-keyring-daemon on a private session bus
// started for this test process (the developer's own keyring is never reached). What the keyring
// holds is read back with secret-tool, independently of the program's own code.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/log/message_log.h"
#include "engine/program.h"
#include "gui/app/profile_passwords.h"
#include "platform/qt/keyring.h"
#include "support/ini_fixture.h"
#include "support/private_keyring.h"

namespace {

keyringtest::PrivateKeyring* g_keyring = nullptr;

class ProfileKeyring : public IniFixture {
 protected:
  static void SetUpTestSuite() {
    g_keyring = new keyringtest::PrivateKeyring;
    std::string error;
    if (!g_keyring->Start(error)) start_error_ = error;
  }
  static void TearDownTestSuite() {
    delete g_keyring;
    g_keyring = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(start_error_.empty()) << start_error_;
    IniFixture::SetUp();
    g_program.log = MessageLog{};
    UseKeyringForProfilePasswords();
    profile_ = {};
    profile_.name =
        "work " + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    profile_.host = "ftp.example.org";
    profile_.user = "alice";
    profile_.password = "s3cret pass";
    profile_.password_stored = 1;
  }
  void TearDown() override {
    plat::keyring_remove_profile(profile_.name);
    SetProfilePasswordStore({});
    IniFixture::TearDown();
  }
  // The password secret-tool finds for the profile under the host and user; "<none>" if none.
  std::string InKeyring(const std::string& host, const std::string& user) const {
    std::string out;
    const int rc = g_keyring->SecretTool(
        {"lookup", "application", "korvel", "profile", profile_.name, "host", host, "user", user},
        "", &out);
    return rc == 0 ? out : "<none>";
  }
  // How many items the keyring holds for the profile, whatever host and user.
  int ItemsOfProfile() const {
    std::string out;
    g_keyring->SecretTool({"search", "--all", "application", "korvel", "profile", profile_.name},
                          "", &out);
    int n = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) n += line.rfind("[/", 0) == 0;
    return n;
  }
  SessionProfile Loaded() const {
    SessionProfile p;
    p.name = profile_.name;
    LoadProfile(g_program.store, p, g_program.settings);
    return p;
  }
  static bool LogHas(const std::string& text) {
    for (const std::string& line : g_program.log.lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  static std::string start_error_;
  SessionProfile profile_;
};
std::string ProfileKeyring::start_error_;

TEST_F(ProfileKeyring, ASavedPasswordLivesInTheKeyringNotInTheFile) {
  ASSERT_TRUE(plat::keyring_available()) << g_keyring->log_text();
  ASSERT_TRUE(SaveProfile(g_program.store, profile_));
  EXPECT_EQ(Read(profile_.name, "PWD"), "<absent>");
  EXPECT_EQ(IniText().find("s3cret"), std::string::npos);
  EXPECT_EQ(InKeyring("ftp.example.org", "alice"), "s3cret pass");

  const SessionProfile back = Loaded();
  EXPECT_EQ(back.password, "s3cret pass");
  EXPECT_EQ(back.password_stored, 1);
  EXPECT_FALSE(LogHas("stored only encoded"));
}

TEST_F(ProfileKeyring, AnEncodedPasswordMovesIntoTheKeyringAtTheFirstSave) {
  PutIni("[" + profile_.name + "]\nHOST=ftp.example.org\nUID=alice\nPWD=616365\n");
  SessionProfile p = Loaded();
  EXPECT_EQ(p.password, "abc");  // read from the file while the keyring has none
  EXPECT_EQ(p.password_stored, 1);
  EXPECT_EQ(InKeyring("ftp.example.org", "alice"), "<none>");

  ASSERT_TRUE(SaveProfile(g_program.store, p));
  EXPECT_EQ(Read(profile_.name, "PWD"), "<absent>");
  EXPECT_EQ(InKeyring("ftp.example.org", "alice"), "abc");
  EXPECT_EQ(Loaded().password, "abc");
}

TEST_F(ProfileKeyring, TheKeyringFollowsTheProfile) {
  struct Step {
    const char* what;
    std::int16_t stored;
    const char* user;
    int items;             // the profile's items in the keyring afterwards
    const char* password;  // what a load then gives
  };
  const Step steps[] = {
      {"saved", 1, "alice", 1, "s3cret pass"},
      {"saved for another user", 1, "bob", 1, "s3cret pass"},  // the old user's item goes
      {"no longer stored", 0, "bob", 0, ""},
      {"stored again", 1, "bob", 1, "s3cret pass"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    profile_.password_stored = s.stored;
    profile_.user = s.user;
    ASSERT_TRUE(SaveProfile(g_program.store, profile_));
    EXPECT_EQ(ItemsOfProfile(), s.items);
    EXPECT_EQ(Loaded().password, s.password);
    EXPECT_EQ(Read(profile_.name, "PWD"), "<absent>");
  }
  DeleteProfile(g_program.store, profile_.name);
  EXPECT_EQ(ItemsOfProfile(), 0);
  EXPECT_EQ(plat::ini_section_names(g_program.settings.ini_path), std::vector<std::string>{});
}

TEST_F(ProfileKeyring, TheFirewallPasswordLivesInTheKeyringToo) {
  auto firewall_items = [] {
    std::string out;
    g_keyring->SecretTool({"search", "--all", "application", "korvel", "profile", "FIREWALL"}, "",
                          &out);
    return out.find("secret = gate pass") != std::string::npos;
  };
  EXPECT_EQ(FirewallPwdToSave("fw.example.org", "carol", "gate pass", true), std::nullopt);
  EXPECT_TRUE(firewall_items());
  EXPECT_EQ(FirewallPasswordFromPwd("fw.example.org", "carol", ""), "gate pass");
  // An old encoded "PWD" is still read when the keyring has none for that user.
  EXPECT_EQ(FirewallPasswordFromPwd("fw.example.org", "dave", "616365"), "abc");
  EXPECT_EQ(FirewallPwdToSave("fw.example.org", "carol", "gate pass", false), std::nullopt);
  EXPECT_FALSE(firewall_items());
  EXPECT_EQ(FirewallPasswordFromPwd("fw.example.org", "carol", ""), std::nullopt);
}

}  // namespace
