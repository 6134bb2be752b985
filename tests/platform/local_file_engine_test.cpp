// The last local-file error is per thread: queue workers open files side by side, and one
// worker's failure must not change the reason another one reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/net/local_file.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

TEST(LocalFileError, EachThreadKeepsItsOwnLastError) {
  const fs::path dir = testdirs::NewDir("local-file-error");
  fs::create_directories(dir);
  std::ofstream(dir / "taken") << "x";
  const int folder = plat::folder_open(dir.native());
  ASSERT_GE(folder, 0);

  std::promise<void> failed_here, failed_there;
  int seen_here = 0;
  std::thread here([&] {
    EXPECT_LT(plat::create_new_at(folder, "taken", 0600), 0);  // EEXIST on this thread
    failed_here.set_value();
    failed_there.get_future().wait();  // the other thread fails meanwhile, with ENOENT
    seen_here = plat::file_error();
  });
  failed_here.get_future().wait();
  std::thread there([&] {
    EXPECT_LT(plat::open_for_write_at(folder, "missing"), 0);
    EXPECT_EQ(plat::file_error(), ENOENT);
    failed_there.set_value();
  });
  there.join();
  here.join();
  EXPECT_EQ(seen_here, EEXIST);
  plat::close_file(folder);
  fs::remove_all(dir);
}

}  // namespace
