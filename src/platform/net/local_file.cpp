// Local files through *at() calls on a folder descriptor, with O_NOFOLLOW on every open.
#include "platform/net/local_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace plat {
namespace {

// Per thread, like errno: queue workers open files side by side.
thread_local int g_file_error = 0;

// Must run right after the failing call, before close or anything else that can change errno.
// Success never clears the saved value, so it only means something after a failure on the same
// thread.
bool Fail() {
  g_file_error = errno;
  return false;
}

FileStatus FromStat(const struct stat& st) {
  FileStatus s;
  if (S_ISREG(st.st_mode)) {
    s.kind = FileKind::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    s.kind = FileKind::Directory;
  } else if (S_ISLNK(st.st_mode)) {
    s.kind = FileKind::Symlink;
  } else if (S_ISFIFO(st.st_mode)) {
    s.kind = FileKind::Fifo;
  } else if (S_ISCHR(st.st_mode)) {
    s.kind = FileKind::CharDevice;
  } else {
    s.kind = FileKind::Other;
  }
  // Drops the type bits and keeps setuid, setgid and sticky: 0100644 becomes 0644.
  s.mode = st.st_mode & 07777;
  s.links = st.st_nlink;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  s.owned_by_user = st.st_uid == ::geteuid();
  return s;
}

}  // namespace

// Follows a symbolic link in the last component, unlike folder_open_at.
int folder_open(const std::string& path) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail();
  return fd;
}

FileStatus status_at(int folder, const std::string& name) {
  struct stat st {};
  // A link is described itself, not its target.
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    Fail();
    return {};
  }
  return FromStat(st);
}

FileStatus status_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Fail();
    return {};
  }
  return FromStat(st);
}

bool folder_is_shared(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return Fail();
  // Both bits are needed, as in a 1777 folder; plain 0777 gives false, and so does a failed fstat.
  return (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
}

bool read_link_at(int folder, const std::string& name, std::string& target) {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlinkat(folder, name.c_str(), buf.data(), buf.size());
  if (n < 0) return Fail();
  // readlinkat writes no terminating zero, so the length has to come from n.
  target.assign(buf.data(), static_cast<std::size_t>(n));
  return true;
}

int folder_open_at(int folder, const std::string& name) {
  // O_NOFOLLOW guards only the last component, so `name` should be a single entry and not a path
  // with slashes.
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail();
  return fd;
}

int folder_open_from(int folder, const std::string& path) {
  const int fd = ::openat(folder, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail();
  return fd;
}

bool make_folder_at(int folder, const std::string& name) {
  // The umask still cuts 0777 down; an entry that already exists is a failure (EEXIST).
  if (::mkdirat(folder, name.c_str(), 0777) != 0) return Fail();
  return true;
}

int entry_open_at(int folder, const std::string& name) {
  // O_PATH with O_NOFOLLOW pins the entry itself, even a link, without opening its contents. The
  // descriptor serves status_of and read_link_of, but not reads or writes.
  const int fd = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail();
  return fd;
}

// The empty name makes readlinkat read the link that `entry` itself refers to, so it must come
// from entry_open_at.
bool read_link_of(int entry, std::string& target) { return read_link_at(entry, "", target); }

bool error_is_disk_full(int error) { return error == ENOSPC || error == EDQUOT; }

int create_new_at(int folder, const std::string& name, unsigned mode) {
  // O_EXCL fails on whatever already has the name, a dangling link included. The umask applies to
  // `mode`; set_mode sets exact bits.
  const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
  if (fd < 0) Fail();
  return fd;
}

int open_for_write_at(int folder, const std::string& name) {
  // Neither creates nor truncates: the old contents stay until the caller changes them.
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail();
    return -1;
  }
  // Non-blocking only for the open (a FIFO without a reader); writes wait as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  // Left non-blocking, a full pipe would give EAGAIN, which write_all takes for a failure.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Fail();
    ::close(fd);
    return -1;
  }
  return fd;
}

int open_for_read_at(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail();
  return fd;
}

bool lock_exclusive(int fd) {
  // A lock held elsewhere fails at once instead of waiting; only an interrupted call is repeated.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return Fail();
  return true;
}

std::vector<std::string> folder_names(int folder, std::string_view prefix) {
  std::vector<std::string> names;
  // A fresh open has its own read position, and closedir can close it while the caller's `folder`
  // stays open.
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    Fail();
    return names;
  }
  DIR* d = ::fdopendir(fd);  // takes the descriptor
  if (d == nullptr) {
    Fail();
    ::close(fd);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != ".." && name.substr(0, prefix.size()) == prefix)
      names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

// Write may take only part: if 4 of 10 bytes go, data moves on by 4 and len drops to 6.
bool write_all(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    if (n == 0) {
      // A zero return sets no errno, so one is supplied for Fail to save.
      errno = EIO;
      return Fail();
    }
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

// Works by explicit offsets from 0, so neither descriptor's file position matters or moves.
bool copy_contents(int from, int to) {
  std::vector<char> buf(1 << 20);
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(from, buf.data(), buf.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          ::pwrite(to, buf.data() + done, static_cast<std::size_t>(n - done), offset + done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return Fail();
      }
      done += w;
    }
    offset += n;
  }
  // Cuts the old tail of a longer destination: 3 bytes copied over 10 leave 3.
  if (::ftruncate(to, offset) != 0) return Fail();
  return true;
}

bool set_mode(int fd, unsigned mode) {
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return Fail();
  return true;
}

bool resize_and_seek_end(int fd, std::uint64_t size) {
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return Fail();
  // ftruncate does not move the position; after a resize to 1000 the next write lands at 1000.
  if (::lseek(fd, 0, SEEK_END) < 0) return Fail();
  return true;
}

bool set_modify_time(const std::string& path, std::int64_t unix_seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Access time becomes now, and tv_sec is ignored with UTIME_NOW.
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = static_cast<time_t>(unix_seconds);
  times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return Fail();
  return true;
}

bool rename_at(int folder, const std::string& from, const std::string& to) {
  // An existing `to` is replaced in one step.
  if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0) return Fail();
  return true;
}

bool remove_at(int folder, const std::string& name) {
  if (::unlinkat(folder, name.c_str(), 0) != 0) return Fail();
  return true;
}

bool close_file(int fd) {
  if (fd < 0) return true;
  // On Linux the descriptor is already gone after EINTR; closing again could hit one another
  // thread just opened.
  if (::close(fd) != 0 && errno != EINTR) return Fail();
  return true;
}

int file_error() { return g_file_error; }

std::string file_error_text(int error) { return std::strerror(error); }

void ignore_write_signals() {
  // With these ignored, a write past the size limit or into a broken pipe fails with EFBIG or
  // EPIPE instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace plat
