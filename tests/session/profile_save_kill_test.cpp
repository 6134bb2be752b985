// A profile save killed at any point: a child process saves one profile over and over and is
// killed with SIGKILL at random moments. Every time, the profile reads back whole, either as it
// was or as saved; the other sections and the session-option keys are untouched; and the next
// start removes every temporary copy the killed writes left.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/app/config_loader.h"
#include "platform/net/ini.h"
#include "session/profile_save_states.h"
#include "support/test_dirs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Section = std::map<std::string, std::string>;

Section ReadSection(const std::string& ini, const std::string& name) {
  Section out;
  for (const std::string& key : plat::ini_key_names(ini, name))
    out[key] = plat::ini_read_string(ini, name, key, "");
  return out;
}

int TempCopies(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    n += e.path().filename().string().starts_with(".KORVEL.INI.") ? 1 : 0;
  return n;
}

TEST(ProfileSaveKill, EveryKillLeavesTheProfileAsBeforeOrAsSaved) {
  const fs::path dir = testdirs::NewDir("save-kill");
  const std::string ini = (dir / "KORVEL.INI").string();
  g_program.settings = ProgramSettings{};
  g_program.UseIniFile(ini);

  // The expected sections: each state saved once into the starting file.
  const std::string start_text =
      "[_config_]\nSESSION=work\nPASVMODE=0\n\n[other]\nHOST=other.example.org\nUID=o\n\n"
      "[work]\nRECU=1\nBELL=0\nCOMMENT=kept\n";
  auto section_after = [&](const SessionProfile& p) {
    std::ofstream(ini, std::ios::trunc) << start_text;
    EXPECT_TRUE(SaveProfile(g_program.store, p));
    return ReadSection(ini, "work");
  };
  const Section a = section_after(ProfileStateA());
  const Section b = section_after(ProfileStateB());
  ASSERT_NE(a, b);
  ASSERT_EQ(a.at("RECU"), "1");  // the session options' keys survive a save
  ASSERT_EQ(b.at("COMMENT"), "kept");
  const Section other = ReadSection(ini, "other");
  const Section config = ReadSection(ini, "_config_");

  std::mt19937 random(static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> delay_us(500, 20000);
  const std::string child = PROFILE_SAVE_LOOP;
  int left_behind = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0;
       round < 40 && std::chrono::steady_clock::now() - started < std::chrono::seconds(20);
       ++round) {
    SCOPED_TRACE(round);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(child.c_str()), const_cast<char*>(ini.c_str()), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv, environ), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;

    const Section now = ReadSection(ini, "work");
    EXPECT_TRUE(now == a || now == b) << "a half-written profile";
    EXPECT_EQ(ReadSection(ini, "other"), other);
    EXPECT_EQ(ReadSection(ini, "_config_"), config);
    left_behind += TempCopies(dir);
  }
  RecordProperty("temporary_copies_seen_after_kills", left_behind);

  // The next start clears what killed writes left.
  LoadConfiguration({"-i", ini});
  EXPECT_EQ(TempCopies(dir), 0);
}

}  // namespace
