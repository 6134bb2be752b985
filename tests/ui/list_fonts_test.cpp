// List font choice: the "FONT" mapping and the custom font description read from KORVEL.INI.
#include "gui/ui/list_fonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Each fixture test writes a small INI text with Put, loads it through ReadListFontSettings into
// the global settings, then checks the stored font number and the description that
// CustomFontSpecFromSettings builds from them. The mapping test needs no file and calls
// ListFontKindFor directly.
class ListFontSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testdirs::NewDir("fonts");
    fs::create_directories(dir_);
    // The reset must come before UseIniFile, because ini_path is itself a settings field and would
    // be wiped.
    g_program.settings = ProgramSettings{};
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next read; a second call replaces the file.
  void Put(const std::string& text) { std::ofstream(g_program.settings.ini_path) << text; }
  fs::path dir_;
};

// Only 0 to 4 have their own rows; numbers outside that range, negative ones included, fall back
// to AnsiFixed.
TEST(ListFontKind, EveryFontValue) {
  struct Case {
    int font;
    ListFontKind kind;
  };
  const Case cases[] = {
      {0, ListFontKind::SystemProportional},
      {1, ListFontKind::SystemFixed},
      {2, ListFontKind::AnsiVariable},
      {3, ListFontKind::AnsiFixed},
      {4, ListFontKind::Custom},
      {5, ListFontKind::AnsiFixed},
      {7, ListFontKind::AnsiFixed},
      {-1, ListFontKind::AnsiFixed},
      {65535, ListFontKind::AnsiFixed},
  };
  for (const Case& c : cases) EXPECT_EQ(ListFontKindFor(c.font), c.kind) << c.font;
}

TEST_F(ListFontSettingsTest, NoKeysGiveAnElevenPixelCourierNew) {
  Put("[_config_]\nFONT=4\n");
  ReadListFontSettings();
  EXPECT_EQ(g_program.settings.font, 4);
  const plat::FontSpec desc = CustomFontSpecFromSettings();
  EXPECT_EQ(desc.height, -11);
  EXPECT_EQ(desc.width, 0);
  EXPECT_EQ(desc.weight, 400);
  // 49 is 0x31: the low two bits hold 1, fixed pitch, which agrees with the flag below.
  EXPECT_EQ(desc.pitch_family, 49);
  EXPECT_TRUE(desc.fixed_pitch);
  EXPECT_EQ(desc.face, "Courier New");
}

TEST_F(ListFontSettingsTest, StoredKeysAsWrittenByTheFontChoice) {
  Put("[_config_]\nFONT=7\nFHEIGHT=65525\nFWIDTH=6\nFWEIGHT=700\nFPITCH=290\n"
      "FNAME=An Extremely Long Face Name For A Font\n");
  ReadListFontSettings();
  // The unknown number is stored unchanged and only the mapping falls back; the custom description
  // is still filled from the other keys.
  EXPECT_EQ(g_program.settings.font, 7);
  EXPECT_EQ(ListFontKindFor(g_program.settings.font), ListFontKind::AnsiFixed);
  const plat::FontSpec desc = CustomFontSpecFromSettings();
  EXPECT_EQ(desc.height, -11) << "65525 is -11 as a signed 16-bit value";
  EXPECT_EQ(desc.width, 6);
  EXPECT_EQ(desc.weight, 700);
  EXPECT_EQ(desc.pitch_family, 290 & 0xFF);  // low 8 bits: 0x22, variable pitch, swiss
  EXPECT_FALSE(desc.fixed_pitch);
  EXPECT_EQ(desc.face, "An Extremely Long Face Name Fo");  // 30 characters
}

// An absent key gives 1, unlike an unknown number, which maps to AnsiFixed. The height is read
// regardless: 65520 - 65536 = -16.
TEST_F(ListFontSettingsTest, MissingFontKeyIsTheFixedSystemFont) {
  Put("[_config_]\nFHEIGHT=65520\n");
  ReadListFontSettings();
  EXPECT_EQ(g_program.settings.font, 1);
  EXPECT_EQ(ListFontKindFor(g_program.settings.font), ListFontKind::SystemFixed);
  EXPECT_EQ(CustomFontSpecFromSettings().height, -16);
}

}  // namespace
