// A local folder tree as queue items for sending: folders before files, each after its own
// folder; names with blanks and non-UTF-8 bytes kept; empty folders and empty files included;
// links to folders above not followed; special files and broken links reported.
#include "engine/transfer/local_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

std::map<std::string, const QueueItem*> ByRemote(const TransferQueue& q) {
  std::map<std::string, const QueueItem*> m;
  for (const QueueItem& i : q.items()) m[i.remote_path] = &i;
  return m;
}

TEST(LocalTree, FoldersComeFirstAndEveryItemAfterItsFolder) {
  const fs::path root = testdirs::NewDir("tree") / "site";
  const std::string odd = "caf\xe9 n\xa4\xa4";  // Latin-1 and Big5 bytes, not UTF-8
  fs::create_directories(root / "a b" / "deep");
  fs::create_directories(root / "empty");
  fs::create_directories(root / odd);
  Write(root / "index.html", "<html>");
  Write(root / "a b" / "zero", "");
  Write(root / "a b" / "deep" / "x.bin", std::string(5000, 'x'));
  Write(root / odd / (odd + ".txt"), "odd");

  TransferQueue q;
  const TreeWalkResult r = AddLocalTree(q, root.native(), "/pub/site");
  EXPECT_EQ(r.folders, 5u);
  EXPECT_EQ(r.files, 4u);
  EXPECT_EQ(r.bytes, 6u + 5000u + 3u);
  EXPECT_EQ(r.not_sent, 0u);

  bool file_seen = false;
  for (const QueueItem& i : q.items()) {
    EXPECT_EQ(i.direction, QueueDirection::kSend);
    if (i.kind == QueueItemKind::kFile) file_seen = true;
    EXPECT_FALSE(i.kind == QueueItemKind::kFolder && file_seen) << "folder after a file";
    if (i.folder != 0) {
      const QueueItem* f = q.Find(i.folder);
      ASSERT_NE(f, nullptr);
      EXPECT_LT(f->id, i.id);
      EXPECT_EQ(i.remote_path.rfind(f->remote_path + "/", 0), 0u) << i.remote_path;
    }
  }
  auto m = ByRemote(q);
  ASSERT_TRUE(m.count("/pub/site/a b/zero"));
  EXPECT_TRUE(m["/pub/site/a b/zero"]->size_known);
  EXPECT_EQ(m["/pub/site/a b/zero"]->size, 0u);
  EXPECT_EQ(m["/pub/site/a b/deep/x.bin"]->size, 5000u);
  ASSERT_TRUE(m.count("/pub/site/" + odd + "/" + odd + ".txt"));
  EXPECT_EQ(m["/pub/site/" + odd + "/" + odd + ".txt"]->local_path,
            (root / odd / (odd + ".txt")).native());
  ASSERT_TRUE(m.count("/pub/site/empty"));
  EXPECT_EQ(m["/pub/site/empty"]->kind, QueueItemKind::kFolder);
  EXPECT_EQ(m["/pub/site"]->id, r.root);
}

TEST(LocalTree, LinksIntoLoopsAreNotFollowedAndOddEntriesSaySo) {
  const fs::path root = testdirs::NewDir("links") / "t";
  const fs::path other = root.parent_path() / "other";
  fs::create_directories(root / "sub");
  fs::create_directories(other);
  Write(other / "o.txt", "o");
  Write(root / "sub" / "f", "f");
  fs::create_directory_symlink("..", root / "sub" / "up");     // back to the top: a loop
  fs::create_directory_symlink(root / "sub", root / "again");  // the same folder twice
  fs::create_directory_symlink(other, root / "elsewhere");     // a real folder elsewhere
  fs::create_symlink(root / "missing", root / "broken");
  fs::create_symlink(root / "sub" / "f", root / "flink");  // a link to a file: sent

  TransferQueue q;
  const TreeWalkResult r = AddLocalTree(q, root.native(), "up");
  auto m = ByRemote(q);
  // "again" and "sub" are one folder: whichever comes first is walked, the other is skipped.
  ASSERT_TRUE(m.count("up/again"));
  ASSERT_TRUE(m.count("up/sub"));
  EXPECT_NE(m["up/again"]->kind == QueueItemKind::kFolder,
            m["up/sub"]->kind == QueueItemKind::kFolder);
  EXPECT_EQ(m["up/again/up"] ? m["up/again/up"]->state : m["up/sub/up"]->state,
            QueueItemState::kSkipped);
  EXPECT_EQ(m["up/elsewhere/o.txt"]->state, QueueItemState::kWaiting);
  EXPECT_EQ(m["up/broken"]->state, QueueItemState::kFailed);
  EXPECT_EQ(m["up/flink"]->state, QueueItemState::kWaiting);
  EXPECT_EQ(m["up/flink"]->size, 1u);
  EXPECT_EQ(r.not_sent, 3u);  // the loop, the second way to sub, the broken link
  EXPECT_LT(q.items().size(), 20u);
}

TEST(LocalTree, AFolderThatCannotBeReadFailsItsItem) {
  TransferQueue q;
  const TreeWalkResult r = AddLocalTree(q, (testdirs::NewDir("none") / "gone").native(), "/x");
  EXPECT_EQ(q.Find(r.root)->state, QueueItemState::kFailed);
  EXPECT_FALSE(q.Summary().all_succeeded());
}

TEST(LocalTree, JoinRemotePath) {
  EXPECT_EQ(JoinRemotePath("/pub", "a"), "/pub/a");
  EXPECT_EQ(JoinRemotePath("/", "a"), "/a");
  EXPECT_EQ(JoinRemotePath("", "a"), "a");
  EXPECT_EQ(JoinRemotePath("dir/", "a b"), "dir/a b");
}

}  // namespace
