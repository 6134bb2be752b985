#include "engine/transfer/tree_destination.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/transfer/received_names_reduce.h"

namespace {

// "a/b/c" -> "a/b" and "c"; "c" -> "." and "c"; "/c" -> "/" and "c".
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = path.substr(0, cut == 0 ? 1 : cut);
    name = path.substr(cut + 1);
  }
}

// The failure of the call just made, on `shown`.
TreeFolder Failed(const std::string& shown) {
  TreeFolder f;
  f.error = plat::file_error();
  f.why = shown + ": " + plat::file_error_text(f.error);
  return f;
}

// Why `name` in `folder` did not open as a folder without following a link (the call just made).
TreeFolder NotAFolder(int folder, const std::string& name, const std::string& shown) {
  TreeFolder f = Failed(shown);
  const plat::FileStatus st = plat::status_at(folder, name);
  if (st.kind == plat::FileKind::Symlink) {
    f.why = "symbolic link not followed: " + shown;
  } else if (st.kind != plat::FileKind::None && st.kind != plat::FileKind::Directory) {
    f.why = "not a folder: " + shown;
  }
  return f;
}

// `name` in `folder` opened as a folder without following a link; made first when it is missing
// and `make` says so.
TreeFolder OpenLevel(int folder, const std::string& name, bool make, const std::string& shown) {
  TreeFolder f;
  f.fd = plat::folder_open_at(folder, name);
  if (f.fd >= 0) return f;
  if (plat::file_error() != ENOENT || !make) return NotAFolder(folder, name, shown);
  if (!plat::make_folder_at(folder, name) && plat::file_error() != EEXIST) return Failed(shown);
  f.fd = plat::folder_open_at(folder, name);
  return f.fd >= 0 ? f : NotAFolder(folder, name, shown);
}

// The destination itself: the folders above it as the user named them (made when missing with
// `make`), and the destination under the rule for links when it is one.
TreeFolder OpenRoot(const std::string& root, bool make) {
  std::string parent, name;
  SplitPath(root, parent, name);
  if (name.empty() || name == "." || name == "..") {
    TreeFolder f;
    f.fd = plat::folder_open(root);
    return f.fd >= 0 ? f : Failed(root);
  }
  if (make) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
  }
  const int above = plat::folder_open(parent);
  if (above < 0) return Failed(parent);
  TreeFolder f = OpenLevel(above, name, make, root);
  const int entry = f.fd < 0 ? plat::entry_open_at(above, name) : -1;
  const plat::FileStatus st = entry >= 0 ? plat::status_of(entry) : plat::FileStatus{};
  if (st.kind == plat::FileKind::Symlink) {
    // The link that is checked is the link that is read.
    std::string why, target;
    if (!MayFollowLink(st, above, why)) {
      f.why = why + ": " + root;
      f.error = 0;
    } else if (!plat::read_link_of(entry, target) ||
               (f.fd = plat::folder_open_from(above, target)) < 0) {
      f = Failed(root);
    } else {
      f.why.clear();
    }
  }
  plat::close_file(entry);
  plat::close_file(above);
  return f;
}

}  // namespace

bool MayFollowLink(const plat::FileStatus& link, int folder, std::string& why) {
  if (link.owned_by_user) return true;
  if (plat::folder_is_shared(folder)) {
    why = "not following another user's symbolic link in a shared folder";
    return false;
  }
  if (!plat::status_of(folder).owned_by_user) {
    why = "not following another user's symbolic link in a folder of another user";
    return false;
  }
  return true;
}

TreeFolder OpenTreeFolder(const std::string& root, const std::string& path, bool make) {
  const bool is_root = path == root;
  if (!is_root && !LiesUnderFolder(root, path)) {
    TreeFolder f;
    f.why = "not inside the destination " + root + ": " + path;
    return f;
  }
  TreeFolder at = OpenRoot(root, make);
  if (at.fd < 0 || is_root) return at;
  // Then each level below it.
  for (std::size_t start = root == "/" ? 1 : root.size() + 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    TreeFolder next = OpenLevel(at.fd, path.substr(start, end - start), make, path.substr(0, end));
    plat::close_file(at.fd);
    at = next;
    if (at.fd < 0) break;
    start = end + 1;
  }
  return at;
}

TreeFolder OpenFolderOfTreeFile(const std::string& root, const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  return OpenTreeFolder(root, folder, false);
}

plat::FileStatus TreeEntryStatus(const std::string& root, const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  const TreeFolder f = OpenTreeFolder(root, folder, false);
  if (f.fd < 0) return {};
  const plat::FileStatus st = plat::status_at(f.fd, name);
  plat::close_file(f.fd);
  return st;
}
