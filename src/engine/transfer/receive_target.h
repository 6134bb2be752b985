// Where a received file is written. An existing file is never replaced until the receive has
// succeeded: the data goes into a hidden file beside the target, which takes the target's place
// (keeping its mode) only on Commit. On Abandon the target stays as it was and what arrived is
// kept beside it as NAME.part, so a later attempt can use it.
//
// The target's kind is respected: a FIFO or a character device is written in place, a file with
// more than one hard link gets the new content copied into it, so the links stay shared. A
// symbolic link is followed only when it belongs to the user, or its folder is the user's own
// and not shared (sticky and writable by everyone); every name is opened relative to its folder
// without following a link, so a check and the open after it cannot be raced.
//
// A receive may resume only from a NAME.part that is a private file of the user's: a regular
// file of the user's own, with no other link, that no other user may write. The hidden file of a
// receive is locked while it is in use; one that a killed run left (unlocked) goes back to
// NAME.part at the next receive of that name (RecoverHiddenParts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {
struct FileStatus;
}

class ReceiveTarget {
 public:
  ReceiveTarget() = default;
  ReceiveTarget(const ReceiveTarget&) = delete;
  ReceiveTarget& operator=(const ReceiveTarget&) = delete;
  ~ReceiveTarget();  // Abandon() when neither Commit nor Abandon ran

  // False when the target cannot be written (a directory, a read-only file, a folder that does
  // not exist or refuses new files, a link that may not be followed: that one is logged).
  // keep_partial false: a failed receive leaves no NAME.part (the program's own scratch files).
  bool Open(const std::string& path, bool keep_partial = true);
  // A resumed receive: the data is appended from byte `offset` of what an earlier receive left,
  // NAME.part (which then becomes the hidden file: Commit puts it in the target's place, Abandon
  // keeps it, grown, as NAME.part) or else the target itself when it is a plain file (appended in
  // place). Whatever either holds past `offset` is cut off. False when neither holds `offset`
  // bytes or cannot be written. A NAME.part that is not the user's private file is not used
  // (logged); resumed from, it gets the mode a new file would get.
  bool OpenResume(const std::string& path, std::uint64_t offset);
  // A resumed receive that brought the wrong data: the file goes back to its first `size` bytes
  // (what it held before), so Abandon keeps NAME.part, or the target itself, as it was.
  bool CutBackTo(std::uint64_t size);
  // One block; false on a write error (the text is in write_error()).
  bool Write(const char* data, std::size_t len);
  // The receive succeeded: the new content takes the target's place. False (logged) when that
  // failed; Abandon() then keeps the data as NAME.part.
  bool Commit();
  // The receive failed: the target stays as it was; the data that arrived, if any, is kept as
  // NAME.part and the log says where.
  void Abandon();

  // The path given to the next Open or OpenResume lies in a folder tree received into the
  // destination `root`: its folders are opened from there down, none through a symbolic link.
  void set_tree_root(std::string root) { tree_root_ = std::move(root); }

  std::uint64_t written() const { return written_; }
  const std::string& write_error() const { return write_error_; }
  // Why the last Open failed when it has a reason of its own (a refused link, a folder in the
  // way); empty when the system's error() says why, for failed_path().
  const std::string& refusal() const { return refusal_; }
  // The file the last Open could not make or write, and which of the two ("create", "write").
  const std::string& failed_path() const { return failed_path_; }
  const std::string& failed_action() const { return failed_action_; }
  // The error number of the last failure to open or write (0 for a refused link).
  int error() const { return error_; }

 private:
  enum class Kind { Replace, CopyIntoLinks, InPlace };
  bool Resolve(const std::string& path);
  bool CreateTemp(unsigned mode);
  bool AdoptPart(const std::string& part, const plat::FileStatus& target);
  std::string Shown(const std::string& name) const;  // the folder and a name, for the log
  void CloseAll();

  Kind kind_ = Kind::Replace;
  std::string dir_;   // the target's folder as given ("." for a bare name)
  std::string name_;  // the target's name in it
  std::string temp_;  // the hidden file the data goes to (Replace, CopyIntoLinks)
  int folder_ = -1;
  int fd_ = -1;         // where Write() goes
  int target_fd_ = -1;  // the hard-linked target, opened at Open
  bool old_exists_ = false;
  bool target_changed_ = false;  // a copy into the hard-linked target failed half way
  bool keep_partial_ = true;
  bool open_ = false;
  std::uint64_t written_ = 0;
  std::string write_error_;
  std::string tree_root_;
  std::string refusal_;
  std::string failed_path_;
  std::string failed_action_;
  int error_ = 0;
};

// NAME.part beside `path`, the target of a receive, as a resume would find it.
struct PartBeside {
  bool exists = false;
  bool usable = false;  // a private file of the user's: it may be resumed from
  std::uint64_t size = 0;
};
PartBeside FindPartBeside(const std::string& path);

// Folders looked through during a run of receives, each with the hidden files found in it, so
// that a run of many files in one folder reads the folder once (leftovers of other runs that
// end meanwhile wait for a later receive).
using HiddenPartScans = std::unordered_map<std::string, std::vector<std::string>>;

// The hidden files a killed receive of `path` left beside it (".korvel-NAME-XXXXXXXX.part",
// unlocked, the user's own and not empty): the largest becomes NAME.part when there is none,
// the others are removed. Each is logged. `scans` (may be null) is the run's record of folders.
void RecoverHiddenParts(const std::string& path, HiddenPartScans* scans = nullptr);
