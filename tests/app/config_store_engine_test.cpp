// The settings file's one owner: writers on two threads, through one store or two stores of the
// same file, never lose each other's keys, and every write starts from the file as it is on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/session/session_profile.h"
#include "engine/settings/config_store.h"
#include "engine/settings/settings.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeysEach = 40;

std::string Key(char writer, int i) { return std::string(1, writer) + std::to_string(i); }

// Each writer's keys, all of them present afterwards.
void ExpectAllKeys(const ConfigStore& store, const std::vector<char>& writers) {
  for (char w : writers)
    for (int i = 0; i < kKeysEach; ++i)
      EXPECT_EQ(store.ReadConfigText(Key(w, i), "<lost>", 0), std::to_string(i))
          << "key " << Key(w, i);
}

TEST(ConfigStore, WritersOnTwoThreadsKeepEachOthersKeys) {
  const fs::path dir = testdirs::NewDir("config-store");
  const std::string ini = (dir / "KORVEL.INI").string();
  fs::create_directories(dir / "sub");
  fs::create_symlink(ini, dir / "link.ini");
  struct Case {
    const char* what;
    std::function<std::pair<ConfigStore*, ConfigStore*>(ConfigStore&, ConfigStore&)> pick;
    std::string second_path;  // the second store's name for the file
  };
  const Case cases[] = {
      {"one store", [](ConfigStore& a, ConfigStore&) { return std::make_pair(&a, &a); }, ini},
      {"two stores", [](ConfigStore& a, ConfigStore& b) { return std::make_pair(&a, &b); }, ini},
      {"two spellings", [](ConfigStore& a, ConfigStore& b) { return std::make_pair(&a, &b); },
       (dir / "sub" / ".." / "KORVEL.INI").string()},
      {"through a link", [](ConfigStore& a, ConfigStore& b) { return std::make_pair(&a, &b); },
       (dir / "link.ini").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(ini, std::ios::trunc) << "[_config_]\nVERBOSE=0\n";  // the link leads somewhere
    ConfigStore first(ini), second(c.second_path);
    auto [one, two] = c.pick(first, second);
    auto writer = [](ConfigStore* store, char name) {
      for (int i = 0; i < kKeysEach; ++i) store->WriteConfigText(Key(name, i), std::to_string(i));
    };
    std::thread t1(writer, one, 'a');
    std::thread t2(writer, two, 'b');
    t1.join();
    t2.join();
    ExpectAllKeys(ConfigStore(ini), {'a', 'b'});
  }
}

// A window saving a profile while another writes `_config_` (and removes a profile): every
// change of both is in the file afterwards.
TEST(ConfigStore, AProfileSaveAndOtherWritesAtOnceLoseNothing) {
  const std::string ini = (testdirs::NewDir("config-store-profiles") / "KORVEL.INI").string();
  ConfigStore window_a(ini), window_b(ini);
  window_b.WriteText("gone", "HOST", "old.example");
  std::thread saver([&window_a] {
    for (int i = 0; i < kKeysEach; ++i) {
      SessionProfile p;
      p.name = "site" + std::to_string(i);
      p.host = "h" + std::to_string(i) + ".example";
      p.user = "anonymous";
      SaveProfile(window_a, p, "comment " + std::to_string(i));
    }
  });
  std::thread other([&window_b] {
    for (int i = 0; i < kKeysEach; ++i) window_b.WriteConfigText(Key('b', i), std::to_string(i));
    DeleteProfile(window_b, "gone");
  });
  saver.join();
  other.join();
  const ConfigStore check(ini);
  ExpectAllKeys(check, {'b'});
  for (int i = 0; i < kKeysEach; ++i) {
    const std::string name = "site" + std::to_string(i);
    EXPECT_EQ(check.ReadText(name, "HOST", ""), "h" + std::to_string(i) + ".example") << name;
    EXPECT_EQ(check.ReadText(name, "COMMENT", ""), "comment " + std::to_string(i)) << name;
  }
  EXPECT_FALSE(SavedProfileName(check, "gone"));
}

TEST(ConfigStore, EachWriteStartsFromTheFileAsItIsOnDisk) {
  const std::string ini = (testdirs::NewDir("config-store-disk") / "KORVEL.INI").string();
  ConfigStore store(ini);
  ASSERT_TRUE(store.WriteConfigText("FIRST", "1"));
  EXPECT_EQ(store.ReadConfigText("FIRST", "", 0), "1");
  // Another program (or another process of this one) changes the file meanwhile.
  std::ofstream(ini, std::ios::app) << "[elsewhere]\nHOST=edited.example\n";
  ASSERT_TRUE(store.WriteConfigText("SECOND", "2"));
  EXPECT_EQ(store.ReadText("elsewhere", "HOST", ""), "edited.example");
  EXPECT_EQ(store.ReadConfigText("FIRST", "", 0), "1");
  EXPECT_EQ(store.ReadConfigText("SECOND", "", 0), "2");
}

TEST(ConfigStore, AStoreWithoutAFileReadsDefaultsAndWritesNothing) {
  ConfigStore none;
  EXPECT_EQ(none.ReadConfigInt("VERBOSE", 7), 7);
  EXPECT_EQ(none.ReadConfigText("MAILADDR", "x", 0), "x");
  EXPECT_FALSE(none.WriteConfigText("MAILADDR", "me@example"));
  EXPECT_FALSE(none.WriteInt(kConfigSection, "VERBOSE", 1));
  EXPECT_TRUE(none.SectionNames().empty());
}

}  // namespace
