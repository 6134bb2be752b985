// The local paths of a received tree's entries: every listed name becomes one plain name inside
// its folder, as a single receive reduces it, or is refused with the reason; and the check that
// a path lies under a folder, whatever its components say.
#include <gtest/gtest.h>

#include <string>

#include "engine/transfer/received_names_reduce.h"

namespace {

// Drives two path functions with literal tables and compares their exact results, touching no file
// on disk. The first table feeds each listed name to TreeEntryLocalPath and checks either a
// refusal or the resulting name and path. Single calls then vary the folder's spelling and the
// name shortening, and the last table puts LiesUnderFolder through paths inside and outside a
// folder. The cases share no state.
struct Case {
  // A std::string, not a char pointer, so that the five-byte name with an embedded NUL keeps its
  // last byte.
  std::string listed;
  // The same name can fare differently by this flag: "..." becomes "aaremote" as a file but is
  // refused as a folder.
  bool folder;
  const char* local;  // under "/dest"; nullptr = refused
};

TEST(TreeEntryPaths, EachListedNameIsReducedOrRefused) {
  const Case cases[] = {
      {"readme.txt", false, "readme.txt"},
      {"with blank.bin", false, "with blank.bin"},
      {"/etc/passwd", false, nullptr},
      {"../../../../x", false, nullptr},
      {"sub/x", false, nullptr},
      {"..\\x", false, nullptr},
      {"x\\..\\..\\y", false, nullptr},
      {"dir\\sub\\x.c", false, "x.c"},  // a DOS-style name: its last part, as a single receive
      {"e\x1b[31mred", false, "e_[31mred"},
      {"bell\x07\x7f", false, "bell__"},
      {std::string("nul\0x", 5), false, "nul_x"},
      {"-rf", false, "_rf"},
      {".bashrc", false, "bashrc"},
      {"...", false, "aaremote"},
      {"plain", true, "plain"},
      {"d\x1b", true, "d_"},
      {".git", true, "git"},
      {"-x", true, "_x"},
      {".", true, nullptr},
      {"..", true, nullptr},
      {"", true, nullptr},
      {"...", true, nullptr},
      {"../../d", true, nullptr},
      {"a/b", true, nullptr},
      {"a\\b", true, nullptr},
      {"/abs", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed.c_str());
    const TreeEntryPath p = TreeEntryLocalPath("/dest", c.listed, c.folder, false);
    if (c.local == nullptr) {
      EXPECT_FALSE(p.ok());
      // rfind from position 0 can match only at the very start, so this tests for a prefix.
      EXPECT_EQ(p.refusal.rfind("refused: ", 0), 0u) << p.refusal;
      EXPECT_TRUE(p.path.empty());
    } else {
      EXPECT_TRUE(p.ok()) << p.refusal;
      EXPECT_EQ(p.name, c.local);
      EXPECT_EQ(p.path, std::string("/dest/") + c.local);
      // "-rf" arrives as "_rf" and must be flagged; "readme.txt" is unchanged and must not be.
      EXPECT_EQ(p.altered, p.name != c.listed);
    }
  }
}

TEST(TreeEntryPaths, ShortNamesAndTheFolderForms) {
  // The last argument turns on shortening: eight characters of the base and three of the extension
  // remain.
  EXPECT_EQ(TreeEntryLocalPath("/dest", "VeryLongFileName.html", false, true).path,
            "/dest/VeryLong.htm");
  EXPECT_EQ(TreeEntryLocalPath("/dest/", "x", false, false).path, "/dest/x");
  EXPECT_EQ(TreeEntryLocalPath("/", "x", true, false).path, "/x");
  EXPECT_EQ(TreeEntryLocalPath("got", "x", false, false).path, "got/x");
  // An empty folder adds no slash, since "/x" would be an absolute path.
  EXPECT_EQ(TreeEntryLocalPath("", "x", false, false).path, "x");
  EXPECT_EQ(TreeEntryLocalPath(".", "x", false, false).path, "./x");
}

// Sharing leading text is not enough: "/destx/a" begins with "/dest" yet lies outside it.
TEST(TreeEntryPaths, APathLiesUnderAFolderOnlyThroughPlainComponents) {
  const struct {
    const char* folder;
    const char* path;
    bool under;
  } cases[] = {
      {"/dest", "/dest/a", true},
      {"/dest", "/dest/a/b c/d", true},
      {"/dest/", "/dest/a", true},
      {"/", "/a", true},
      {"got", "got/a", true},
      {"", "a/b", true},
      {".", "./a", true},
      {"/dest", "/dest", false},
      {"/dest", "/dest/", false},
      {"/dest", "/destx/a", false},
      {"/dest", "/dest/../x", false},
      {"/dest", "/dest/a/../../x", false},
      {"/dest", "/dest/./a", false},
      {"/dest", "/dest//a", false},
      {"/dest", "/other/a", false},
      {"got", "/got/a", false},
      {"", "/a", false},
      {"", "..", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LiesUnderFolder(c.folder, c.path), c.under) << c.folder << " " << c.path;
}

}  // namespace
