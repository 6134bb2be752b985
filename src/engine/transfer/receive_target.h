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
#pragma once

#include <cstdint>
#include <string>
#include <utility>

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
  // bytes or cannot be written.
  bool OpenResume(const std::string& path, std::uint64_t offset);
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
  // Why the last Open failed (a refused link, the error and the path); may be empty for
  // OpenResume.
  const std::string& refusal() const { return refusal_; }
  // The error number of the last failure to open or write (0 for a refused link).
  int error() const { return error_; }

 private:
  enum class Kind { Replace, CopyIntoLinks, InPlace };
  bool Resolve(const std::string& path);
  bool CreateTemp(unsigned mode);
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
  int error_ = 0;
};
