#include "engine/transfer/receive_target.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/log/message_log.h"
#include "engine/transfer/tree_destination.h"
#include "platform/net/local_file.h"

namespace {

constexpr int kMaxLinkHops = 40;
constexpr int kTempAttempts = 100;
constexpr std::size_t kTempNameStem = 200;  // the hidden name stays under 255 bytes
constexpr unsigned kNewFileMode = 0666;     // less the umask
constexpr unsigned kPrivateMode = 0600;
constexpr unsigned kPermissionBits = 0777;
constexpr unsigned kOthersWrite = 0002;
constexpr const char* kPartSuffix = ".part";
constexpr const char* kTempPrefix = ".korvel-";
constexpr std::size_t kTempSuffixDigits = 8;

// "a/b" gives "a" and "b", "/b" gives "/" and "b", and "b" gives "." and "b". A trailing slash
// leaves the name empty, which Resolve refuses.
void Split(const std::string& path, std::string& dir, std::string& name) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) {
    dir.assign(1, '.');
    name = path;
  } else {
    dir = path.substr(0, cut == 0 ? 1 : cut);
    name = path.substr(cut + 1);
  }
}

// Describes the last file error, so it has to be called before another file operation can replace
// it.
std::string ErrorText() { return plat::file_error_text(plat::file_error()); }

// What a receive may go on from, or give back as NAME.part: a regular file of the user's own with
// no other link (a hard link planted as NAME.part would have the receive cut and append to the
// file it shares), which other users may not write.
bool IsPrivateFile(const plat::FileStatus& st) {
  return st.kind == plat::FileKind::Regular && st.owned_by_user && st.links == 1 &&
         (st.mode & kOthersWrite) == 0;
}

std::string InFolder(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// ".korvel-" NAME "-" eight hex digits ".part", as CreateTemp names them.
bool IsHiddenPartOf(const std::string& entry, const std::string& prefix) {
  const std::size_t suffix = std::char_traits<char>::length(kPartSuffix);
  if (entry.size() != prefix.size() + kTempSuffixDigits + suffix ||
      entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - suffix, suffix, kPartSuffix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + kTempSuffixDigits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

}  // namespace

PartBeside FindPartBeside(const std::string& path) {
  PartBeside found;
  std::string dir, name;
  Split(path, dir, name);
  if (name.empty()) return found;
  const int folder = plat::folder_open(dir);
  if (folder < 0) return found;
  const plat::FileStatus st = plat::status_at(folder, name + kPartSuffix);
  plat::close_file(folder);
  found.exists = st.kind != plat::FileKind::None;
  found.usable = IsPrivateFile(st);
  found.size = st.size;
  return found;
}

void RecoverHiddenParts(const std::string& path, HiddenPartScans* scans) {
  std::string dir, name;
  Split(path, dir, name);
  // A longer name is cut in the hidden name: another name's leftovers could look the same.
  if (name.empty() || name == "." || name == ".." || name.size() > kTempNameStem) return;
  const int folder = plat::folder_open(dir);
  if (folder < 0) return;
  struct Left {
    std::string name;
    int fd;
    std::uint64_t size;
  };
  std::vector<Left> left;
  // A target that is a link is received beside what it names; nothing to recover here.
  if (plat::status_at(folder, name).kind != plat::FileKind::Symlink) {
    const std::string prefix = kTempPrefix + name + "-";
    std::vector<std::string> hidden;
    if (scans == nullptr) {
      hidden = plat::folder_names(folder, prefix);
    } else {
      auto it = scans->find(dir);
      if (it == scans->end())
        it = scans->emplace(dir, plat::folder_names(folder, kTempPrefix)).first;
      // This name's are taken out: it is not received twice in a run.
      std::vector<std::string>& all = it->second;
      for (auto e = all.begin(); e != all.end();) {
        if (e->compare(0, prefix.size(), prefix) == 0) {
          hidden.push_back(std::move(*e));
          e = all.erase(e);
        } else {
          ++e;
        }
      }
    }
    for (const std::string& entry : hidden) {
      if (!IsHiddenPartOf(entry, prefix)) continue;
      const int fd = plat::open_for_read_at(folder, entry);
      if (fd < 0) continue;
      const plat::FileStatus st = plat::status_of(fd);
      // A receive under way holds the lock. An empty one may be a receive's that has just made
      // it and not yet locked it: left alone (it holds nothing to recover anyway).
      if (!IsPrivateFile(st) || st.size == 0 || !plat::lock_exclusive(fd)) {
        plat::close_file(fd);
        continue;
      }
      left.push_back({entry, fd, st.size});
    }
  }
  std::sort(left.begin(), left.end(), [](const Left& a, const Left& b) { return a.size > b.size; });
  const std::string part = name + kPartSuffix;
  bool part_exists = plat::status_at(folder, part).kind != plat::FileKind::None;
  for (const Left& l : left) {
    if (!part_exists && plat::rename_at(folder, l.name, part)) {
      part_exists = true;
      LogMessage("%s, left by a receive that was stopped, is kept as %s (%llu bytes)",
                 InFolder(dir, l.name).c_str(), InFolder(dir, part).c_str(),
                 static_cast<unsigned long long>(l.size));
    } else if (plat::remove_at(folder, l.name)) {
      LogMessage("%s, left by a receive that was stopped, is removed: %s exists",
                 InFolder(dir, l.name).c_str(), InFolder(dir, part).c_str());
    }
    plat::close_file(l.fd);  // the lock goes with it
  }
  plat::close_file(folder);
}

ReceiveTarget::~ReceiveTarget() {
  if (open_) Abandon();
  CloseAll();
}

// The fields go back to -1 so that a later call cannot close a number that has since been given to
// another file.
void ReceiveTarget::CloseAll() {
  plat::close_file(fd_);
  plat::close_file(target_fd_);
  plat::close_file(folder_);
  fd_ = target_fd_ = folder_ = -1;
}

std::string ReceiveTarget::Shown(const std::string& name) const { return InFolder(dir_, name); }

// Follows the target's links under the rule for links (MayFollowLink); leaves folder_ open on
// the folder of the entry that is no link (or does not exist). In a tree, the target's folder is
// opened from the destination down without following any link.
bool ReceiveTarget::Resolve(const std::string& path) {
  refusal_.clear();
  error_ = 0;
  Split(path, dir_, name_);
  for (int hops = 0;; ++hops) {
    if (name_.empty() || name_ == "." || name_ == "..") return false;
    if (hops == 0 && !tree_root_.empty()) {
      const TreeFolder f = OpenTreeFolder(tree_root_, dir_, false);
      folder_ = f.fd;
      if (folder_ < 0) {
        refusal_ = f.why;
        error_ = f.error;
        LogMessage("%s", f.why.c_str());
        return false;
      }
    } else {
      folder_ = plat::folder_open(dir_);
      if (folder_ < 0) return false;
    }
    if (plat::status_at(folder_, name_).kind != plat::FileKind::Symlink) return true;
    // The link that is checked is the link that is read.
    const int link = plat::entry_open_at(folder_, name_);
    const plat::FileStatus st = plat::status_of(link);
    if (link >= 0 && st.kind != plat::FileKind::Symlink) {
      plat::close_file(link);  // no longer a link: Open looks at what it is now
      return true;
    }
    std::string why, target;
    bool ok = link >= 0;
    if (ok && !MayFollowLink(st, folder_, why)) {
      refusal_ = why + ": " + Shown(name_);
      LogMessage("%s", refusal_.c_str());
      ok = false;
    } else if (ok &&
               (hops == kMaxLinkHops || !plat::read_link_of(link, target) || target.empty())) {
      refusal_ = Shown(name_) + ": symbolic link not followed (" +
                 (hops == kMaxLinkHops ? std::string("too many links") : ErrorText()) + ")";
      LogMessage("%s", refusal_.c_str());
      ok = false;
    }
    plat::close_file(link);
    if (!ok) return false;
    plat::close_file(folder_);
    folder_ = -1;
    const std::string next = target[0] == '/' ? target : Shown(target);
    Split(next, dir_, name_);
  }
}

bool ReceiveTarget::CreateTemp(unsigned mode) {
  thread_local std::mt19937 rng{std::random_device{}()};  // one per queue worker
  const std::string stem = name_.substr(0, kTempNameStem);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rng()));
    const std::string candidate = kTempPrefix + stem + "-" + suffix + kPartSuffix;
    fd_ = plat::create_new_at(folder_, candidate, mode);
    if (fd_ >= 0) {
      temp_ = candidate;
      plat::lock_exclusive(fd_);  // in use: not a killed run's leftover
      return true;
    }
    if (plat::file_error() != EEXIST) return false;
  }
  return false;
}

bool ReceiveTarget::Open(const std::string& path, bool keep_partial) {
  CloseAll();
  open_ = false;
  written_ = 0;
  target_changed_ = false;
  write_error_.clear();
  temp_.clear();
  keep_partial_ = keep_partial;
  failed_path_ = path;
  failed_action_ = "create";
  if (path.empty() || !Resolve(path)) {
    if (refusal_.empty() && (name_.empty() || name_ == "." || name_ == "..")) {
      error_ = 0;
      refusal_ = "not a file name: " + path;
    } else if (refusal_.empty()) {
      error_ = plat::file_error();  // the folder it goes into: missing, not a folder, locked
    }
    CloseAll();
    return false;
  }
  const plat::FileStatus st = plat::status_at(folder_, name_);
  old_exists_ = st.kind != plat::FileKind::None;
  bool ok = false;
  switch (st.kind) {
    case plat::FileKind::None:
      kind_ = Kind::Replace;
      ok = CreateTemp(kNewFileMode);
      break;
    case plat::FileKind::Regular: {
      // Opening for writing neither creates nor truncates: it proves the file may be written.
      const int probe = plat::open_for_write_at(folder_, name_);
      if (probe < 0 || plat::status_of(probe).kind != plat::FileKind::Regular) {
        plat::close_file(probe);
        break;
      }
      if (st.links > 1) {
        kind_ = Kind::CopyIntoLinks;
        target_fd_ = probe;
        ok = CreateTemp(kPrivateMode);
      } else {
        plat::close_file(probe);
        kind_ = Kind::Replace;
        // The permission bits only: new content from a server never inherits set-user-ID.
        ok = CreateTemp(kPrivateMode) && plat::set_mode(fd_, st.mode & kPermissionBits);
      }
      break;
    }
    case plat::FileKind::Fifo:
    case plat::FileKind::CharDevice:
      kind_ = Kind::InPlace;
      fd_ = plat::open_for_write_at(folder_, name_);
      if (fd_ < 0 && st.kind == plat::FileKind::Fifo && plat::file_error() == ENXIO)
        LogMessage("no program reads from the FIFO %s", Shown(name_).c_str());
      ok = fd_ >= 0 && plat::status_of(fd_).kind == st.kind;
      break;
    default:  // a directory, a block device, a socket
      break;
  }
  if (!ok) {
    error_ = plat::file_error();
    if (st.kind == plat::FileKind::Directory) {
      refusal_ = "a folder is in the way: " + Shown(name_);
    } else if (st.kind == plat::FileKind::Symlink || st.kind == plat::FileKind::Other) {
      error_ = 0;
      refusal_ = "not a file to write: " + Shown(name_);
    } else {
      // The system's reason, for the name the data was to go to.
      failed_path_ = Shown(name_);
      if (old_exists_) failed_action_ = "write";
    }
    if (!temp_.empty()) plat::remove_at(folder_, temp_);
    temp_.clear();
    CloseAll();
    return false;
  }
  open_ = true;
  return true;
}

bool ReceiveTarget::OpenResume(const std::string& path, std::uint64_t offset) {
  CloseAll();
  open_ = false;
  written_ = 0;
  target_changed_ = false;
  write_error_.clear();
  temp_.clear();
  keep_partial_ = true;
  if (path.empty() || !Resolve(path)) {
    CloseAll();
    return false;
  }
  const plat::FileStatus target = plat::status_at(folder_, name_);
  old_exists_ = target.kind != plat::FileKind::None;
  const std::string part = name_ + kPartSuffix;
  const plat::FileStatus partial = plat::status_at(folder_, part);
  const bool private_part = IsPrivateFile(partial);
  if (partial.kind != plat::FileKind::None && !private_part)
    LogMessage(
        "%s is not a private file of this user (another owner, other links, or others may write "
        "it): not resumed from",
        Shown(part).c_str());
  bool ok = false;
  if (private_part && partial.size >= offset) {
    ok = AdoptPart(part, target);
  } else if (target.kind == plat::FileKind::Regular && target.links <= 1 && target.size >= offset) {
    kind_ = Kind::InPlace;
    fd_ = plat::open_for_write_at(folder_, name_);
    ok = fd_ >= 0 && plat::status_of(fd_).kind == plat::FileKind::Regular;
  }
  if (ok) ok = plat::resize_and_seek_end(fd_, offset);
  if (!ok) {
    if (!temp_.empty()) plat::rename_at(folder_, temp_, part);  // the partial file as it was
    temp_.clear();
    CloseAll();
    return false;
  }
  written_ = offset;
  open_ = true;
  return true;
}

// NAME.part becomes the hidden file. The hidden name is made first, so that the move cannot
// clash; it shows the mode a new file gets here (the target's permission bits, or what the umask
// leaves), which the partial file then takes: the finished file is the user's, as a new one. The
// partial file is opened, checked and locked before it moves, so the check is on what is written
// and no other run takes it for a leftover meanwhile.
bool ReceiveTarget::AdoptPart(const std::string& part, const plat::FileStatus& target) {
  kind_ = Kind::Replace;
  const bool target_mode = target.kind == plat::FileKind::Regular;
  if (!CreateTemp(target_mode ? kPrivateMode : kNewFileMode)) return false;
  const unsigned mode = (target_mode ? target.mode : plat::status_of(fd_).mode) & kPermissionBits;
  plat::close_file(fd_);
  fd_ = plat::open_for_write_at(folder_, part);
  const bool adopted = fd_ >= 0 && IsPrivateFile(plat::status_of(fd_)) &&
                       plat::lock_exclusive(fd_) && plat::rename_at(folder_, part, temp_);
  if (!adopted) {
    plat::close_file(fd_);
    fd_ = -1;
    plat::remove_at(folder_, temp_);
    temp_.clear();
    return false;
  }
  return plat::set_mode(fd_, mode);  // on failure the caller moves it back
}

bool ReceiveTarget::CutBackTo(std::uint64_t size) {
  if (!open_ || fd_ < 0 || !plat::resize_and_seek_end(fd_, size)) return false;
  written_ = size;
  return true;
}

bool ReceiveTarget::Write(const char* data, std::size_t len) {
  if (fd_ < 0) return false;
  if (!plat::write_all(fd_, data, len)) {
    error_ = plat::file_error();
    write_error_ = ErrorText();
    return false;
  }
  written_ += len;
  return true;
}

// Each path clears the open flag only once the new content is in place; on a false return the
// caller can still Abandon.
bool ReceiveTarget::Commit() {
  if (!open_) return false;
  if (kind_ == Kind::InPlace) {
    // Closing can report a write error that was held back until then, so its result counts as part
    // of the write.
    const bool closed = plat::close_file(fd_);
    fd_ = -1;
    if (!closed) {
      LogMessage("write to %s failed: %s", Shown(name_).c_str(), ErrorText().c_str());
      return false;
    }
    open_ = false;
    CloseAll();
    return true;
  }
  if (kind_ == Kind::CopyIntoLinks) {
    const bool copied = plat::copy_contents(fd_, target_fd_);
    const bool closed = plat::close_file(target_fd_);
    target_fd_ = -1;
    if (!copied || !closed) {
      // The target may be partly overwritten by now. The flag stops Abandon from logging that it
      // was not changed, and the hidden file still holds all the received data.
      target_changed_ = true;
      LogMessage("copying the received data into %s failed: %s", Shown(name_).c_str(),
                 ErrorText().c_str());
      return false;
    }
    plat::close_file(fd_);
    fd_ = -1;
    // Removed only after the copy and the close succeeded, since until then it is the one complete
    // copy of the new data.
    plat::remove_at(folder_, temp_);
    open_ = false;
    CloseAll();
    return true;
  }
  const bool closed = plat::close_file(fd_);
  fd_ = -1;
  // Both names are in the same open folder, so this is a plain rename: the target's name leads to
  // either the old file or the finished new one.
  if (!closed || !plat::rename_at(folder_, temp_, name_)) {
    LogMessage("%s could not take the place of %s: %s", Shown(temp_).c_str(), Shown(name_).c_str(),
               ErrorText().c_str());
    return false;
  }
  open_ = false;
  CloseAll();
  return true;
}

void ReceiveTarget::Abandon() {
  if (!open_) return;
  // Cleared first, so a second call or the destructor finds nothing left to do.
  open_ = false;
  plat::close_file(fd_);
  fd_ = -1;
  // There is no hidden file in this case, and what was written in place stays.
  if (kind_ == Kind::InPlace) {
    CloseAll();
    return;
  }
  // Nothing worth keeping: either no byte arrived or the caller asked for no leftovers.
  if (written_ == 0 || !keep_partial_) {
    plat::remove_at(folder_, temp_);
  } else {
    const std::string part = name_ + kPartSuffix;
    // If the rename fails the data stays under its hidden name, and the log line gives that name
    // instead.
    const bool renamed = plat::rename_at(folder_, temp_, part);
    LogMessage("partial file kept as %s (%llu bytes)", Shown(renamed ? part : temp_).c_str(),
               static_cast<unsigned long long>(written_));
    if (old_exists_ && !target_changed_)
      LogMessage("the existing %s was not changed", Shown(name_).c_str());
  }
  CloseAll();
}
