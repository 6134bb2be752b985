// The shared firewall settings: what the session dialog writes is what the logon reads, the
// password is kept only when asked, and an unset section reads as the defaults.
#include <gtest/gtest.h>

#include <string>

#include "engine/session/firewall_settings.h"
#include "engine/settings/config_store.h"
#include "platform/net/ini.h"
#include "support/program_fixture.h"
#include "support/test_dirs.h"

namespace {

class FirewallSettingsTest : public ProgramTest {
 protected:
  std::string ini_ = (testdirs::NewDir("firewall") / "KORVEL.INI").string();
  ConfigStore store_{ini_};
};

TEST_F(FirewallSettingsTest, WhatIsSavedIsReadBack) {
  FirewallSettings fw;
  fw.host = "proxy.example";
  fw.user = "fwuser";
  fw.type = 3;
  fw.port = 2121;
  ASSERT_TRUE(SaveFirewallSettings(store_, fw, "fw secret", true));
  FirewallSettings back = ReadFirewallSettings(store_);
  EXPECT_EQ(back.host, "proxy.example");
  EXPECT_EQ(back.user, "fwuser");
  EXPECT_EQ(back.type, 3);
  EXPECT_EQ(back.port, 2121);
  ASSERT_TRUE(back.saved_password.has_value());
  EXPECT_EQ(*back.saved_password, "fw secret");
  EXPECT_EQ(plat::ini_read_string(ini_, "FIREWALL", "PWD", "", 80).find("fw secret"),
            std::string::npos)
      << "the password is not stored in the clear";

  // Saved again without keeping the password: the old one goes.
  ASSERT_TRUE(SaveFirewallSettings(store_, fw, "fw secret", false));
  EXPECT_FALSE(ReadFirewallSettings(store_).saved_password.has_value());
  EXPECT_EQ(plat::ini_read_string(ini_, "FIREWALL", "PWD", "", 80), "");
}

TEST_F(FirewallSettingsTest, AnUnsetSectionReadsAsTheDefaults) {
  const FirewallSettings fw = ReadFirewallSettings(store_, 990);
  EXPECT_EQ(fw.host, "");
  EXPECT_EQ(fw.user, "");
  EXPECT_FALSE(fw.saved_password.has_value());
  EXPECT_EQ(fw.port, 990);
  EXPECT_EQ(fw.type, kDefaultFirewallType);
}

}  // namespace
