// The windows on a screen scaled by two (QT_SCALE_FACTOR=2, as a HiDPI desktop sets it): the
// screenshot tool is run at both scales and every picture it writes has twice the width and the
// height in device pixels, so the whole layout and its fonts follow the scale instead of an
// assumed 96-dpi screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/child_process.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(KORVEL_BINARY_DIR) + "/bin/korvel-screenshots";

struct PngSize {
  unsigned w = 0, h = 0;
};

// Width and height from the PNG's header chunk; {0, 0} when it is not a PNG.
PngSize SizeOf(const fs::path& png) {
  std::ifstream in(png, std::ios::binary);
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (!in || head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return {};
  auto be = [&](int at) {
    return unsigned(head[at]) << 24 | unsigned(head[at + 1]) << 16 | unsigned(head[at + 2]) << 8 |
           unsigned(head[at + 3]);
  };
  return {be(16), be(20)};
}

fs::path Shots(const std::string& scale) {
  const fs::path dir = testdirs::NewDir("shots-x" + scale);
  fs::create_directories(dir / "out");
  testproc::Spawn s;
  s.argv = {kTool, (dir / "out").string()};
  s.env = {"QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=" + scale,
           "XDG_CONFIG_HOME=" + (dir / "config").string()};
  s.log_path = (dir / "tool.log").string();
  EXPECT_EQ(testproc::Run(s), 0) << "scale " << scale;
  return dir / "out";
}

TEST(ScreenScale, EveryWindowIsTwiceAsLargeInDevicePixelsAtScaleTwo) {
  const fs::path one = Shots("1"), two = Shots("2");
  int compared = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(one)) {
    if (e.path().extension() != ".png") continue;
    const fs::path rel = fs::relative(e.path(), one);
    const PngSize a = SizeOf(e.path()), b = SizeOf(two / rel);
    SCOPED_TRACE(rel.string());
    ASSERT_GT(a.w, 0u);
    // Top-level windows are placed by their outer size, and the offscreen platform adds its
    // frame in device pixels: a few pixels either way. Dialogs are sized by their contents.
    const std::string file = rel.filename().string();
    const unsigned slack =
        file.rfind("main-", 0) == 0 || file == "KORVELDBWNDC.png" || file == "KORVELQUEUE.png" ? 4
                                                                                               : 0;
    EXPECT_NEAR(double(b.w), 2.0 * a.w, slack);
    EXPECT_NEAR(double(b.h), 2.0 * a.h, slack);
    ++compared;
  }
  EXPECT_GE(compared, 12);  // every dialog and the main window's arrangements
}

}  // namespace
