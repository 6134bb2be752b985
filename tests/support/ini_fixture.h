// A fresh KORVEL.INI (and KORVEL.EXT) in a temporary folder for each test, with reset settings,
// profile and scripting queue.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/program.h"
#include "engine/session/session_profile.h"
#include "engine/settings/settings.h"
#include "platform/net/ini.h"
#include "platform/qt/dialog.h"
#include "support/program_fixture.h"
#include "support/test_dirs.h"

class IniFixture : public ProgramTest {
 protected:
  void SetUp() override {
    // This comes first because it resets the program's settings, which would discard paths set
    // earlier.
    ProgramTest::SetUp();
    dir_ = testdirs::NewDir("ini");
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    g_program.UseIniFile((dir_ / "KORVEL.INI").string());
    g_program.settings.ext_path = (dir_ / "KORVEL.EXT").string();
    plat::script_clear();
    plat::script_clear_seen();
  }
  void TearDown() override {
    // Checked before the queue is cleared, since afterwards a leftover answer could no longer be
    // noticed.
    EXPECT_EQ(plat::script_pending(), 0u) << "an answer was not used";
    plat::script_clear();
    std::filesystem::remove_all(dir_);
    ProgramTest::TearDown();
  }
  // Replaces the whole file; the temporary stream closes at the end of the statement, so the text
  // is written out before the next call reads it.
  void PutIni(const std::string& text) { std::ofstream(g_program.settings.ini_path) << text; }
  // Reads the file itself, not the settings in memory, with its line endings untouched; a file
  // that can't be opened gives an empty string.
  std::string IniText() const {
    std::ifstream in(g_program.settings.ini_path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // "<absent>" when the key is missing.
  std::string Read(const std::string& section, const std::string& key) const {
    return g_program.store.ReadText(section, key, "<absent>");
  }
  std::filesystem::path dir_;
};
