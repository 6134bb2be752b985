// The local destination of a received folder tree. Every folder below it is opened level by
// level from the destination down, never through a symbolic link, so that nothing of the tree is
// written elsewhere, whoever put a link in its way; the destination itself is followed when it
// is a link only under the rule for links (MayFollowLink). The folders above it are taken as
// the user named them.
#pragma once

#include <string>

#include "platform/net/local_file.h"

// Whether a symbolic link found in `folder` may be followed: it belongs to the user (the
// effective user the program runs as), or else the folder is the user's own and not shared
// (sticky and writable by everyone). Whatever the kernel's own protection of links is set to.
// When not, `why` says why ("not following another user's symbolic link in ...").
bool MayFollowLink(const plat::FileStatus& link, int folder, std::string& why);

// The folder `path` of a tree under the destination `root` (`path` is `root` itself, or `root`,
// "/" and plain components) as an open handle for the *at() calls of platform/net, which the
// caller closes. With `make`, the folders missing on the way are made (the destination too, with
// the folders above it, as mkdir -p does).
struct TreeFolder {
  int fd = -1;      // -1: not opened
  std::string why;  // why not, with the path
  int error = 0;    // the error number of the call that failed (0 for a refused link)
};
TreeFolder OpenTreeFolder(const std::string& root, const std::string& path, bool make);

// The folder the file `path` of the tree under `root` lies in, as OpenTreeFolder opens it.
TreeFolder OpenFolderOfTreeFile(const std::string& root, const std::string& path);

// What the file system holds at `path` of the tree under `root` (nothing when a folder on the
// way cannot be opened without following a link).
plat::FileStatus TreeEntryStatus(const std::string& root, const std::string& path);
