// Private-profile files. The file is read whole on every call (KORVEL.INI is small) and kept as
// its original lines, so a write changes only the lines it must and everything else, comments and
// unreadable junk included, goes back byte for byte.
#include "platform/net/ini.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace plat {
namespace {

constexpr mode_t kNewFileMode = 0600;
constexpr mode_t kNewDirMode = 0700;
constexpr mode_t kOthersMayRead = 0077;
constexpr std::size_t kTempSuffixChars = 6;  // mkstemp's XXXXXX
constexpr int kCopyAttempts = 3;

std::function<void(const std::string&)>& NoticeHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

void Notice(const std::string& text) {
  if (NoticeHook()) NoticeHook()(text);
}

struct Line {
  std::string raw;    // as in the file, without the line end
  bool crlf = false;  // the line ended in CR LF
};

struct IniFile {
  std::vector<Line> lines;
  bool exists = false;
  bool readable = true;
  bool final_newline = true;  // the last line had a line end
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// "[name]" (blanks allowed around); the name without the brackets, or nullopt.
std::optional<std::string_view> SectionName(std::string_view raw) {
  std::string_view t = Trim(raw);
  if (t.empty() || t.front() != '[') return std::nullopt;
  std::size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

bool IsComment(std::string_view t) { return !t.empty() && (t.front() == ';' || t.front() == '#'); }

// "key=value"; false for comments, blank lines and lines without '='.
bool SplitKey(std::string_view raw, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(raw);
  if (t.empty() || IsComment(t)) return false;
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return !key.empty();
}

IniFile Parse(const std::string& path) {
  IniFile f;
  std::error_code ec;
  f.exists = std::filesystem::exists(path, ec);
  if (!f.exists) return f;
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path, ec)) {
    f.readable = false;
    return f;
  }
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) {
    f.readable = false;
    return f;
  }
  const std::string text = all.str();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    Line line;
    if (nl == std::string::npos) {
      line.raw = text.substr(pos);
      f.final_newline = false;
      pos = text.size();
    } else {
      line.raw = text.substr(pos, nl - pos);
      pos = nl + 1;
    }
    if (!line.raw.empty() && line.raw.back() == '\r') {
      line.raw.pop_back();
      line.crlf = true;
    }
    f.lines.push_back(std::move(line));
  }
  return f;
}

// Lines [begin, end) of the first section of that name: begin = its header, end = the next
// header or the end of the file. begin = npos when the section is absent.
struct Span {
  std::size_t begin = std::string::npos, end = 0;
};

Span FindSection(const IniFile& f, std::string_view section_in, std::size_t from = 0) {
  const std::string_view section = Trim(section_in);
  Span s;
  for (std::size_t i = from; i < f.lines.size(); ++i) {
    auto name = SectionName(f.lines[i].raw);
    if (!name) continue;
    if (s.begin != std::string::npos) {
      s.end = i;
      return s;
    }
    if (EqualNoCase(*name, section)) s.begin = i;
  }
  if (s.begin != std::string::npos) s.end = f.lines.size();
  return s;
}

std::size_t FindKey(const IniFile& f, const Span& s, std::string_view key) {
  for (std::size_t i = s.begin + 1; i < s.end; ++i) {
    std::string_view k, v;
    if (SplitKey(f.lines[i].raw, k, v) && EqualNoCase(k, key)) return i;
  }
  return std::string::npos;
}

// The parsed file, kept while the file on disk is the same one: reading the settings is many
// small reads of one file, and each would parse a large KORVEL.INI again. A write replaces the
// file (a new inode) and an outside edit or chmod changes its size or times, so either reparses.
struct CacheEntry {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  std::shared_ptr<const IniFile> file;
};

bool SameFile(const CacheEntry& e, const struct stat& st) {
  return e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
         e.mtime.tv_sec == st.st_mtim.tv_sec && e.mtime.tv_nsec == st.st_mtim.tv_nsec &&
         e.ctime.tv_sec == st.st_ctim.tv_sec && e.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

std::map<std::string, CacheEntry>& Cache() {
  static std::map<std::string, CacheEntry> cache;
  return cache;
}
// Queue workers read settings on threads of their own (a logon through a firewall, the
// certificate store).
std::mutex g_cache_mutex;

std::shared_ptr<const IniFile> Load(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    Cache().erase(path);
    return std::make_shared<const IniFile>(Parse(path));
  }
  auto it = Cache().find(path);
  if (it != Cache().end() && SameFile(it->second, st)) return it->second.file;
  CacheEntry e{st.st_dev,  st.st_ino,  st.st_size,
               st.st_mtim, st.st_ctim, std::make_shared<const IniFile>(Parse(path))};
  auto file = e.file;
  Cache()[path] = std::move(e);
  return file;
}

std::optional<std::string> Lookup(const std::string& file, std::string_view section,
                                  std::string_view key) {
  auto loaded = Load(file);
  const IniFile& f = *loaded;
  Span s = FindSection(f, section);
  if (s.begin == std::string::npos) return std::nullopt;
  std::size_t i = FindKey(f, s, key);
  if (i == std::string::npos) return std::nullopt;
  std::string_view k, v;
  SplitKey(f.lines[i].raw, k, v);
  return std::string(v);
}

// True when the section holds nothing but its header and blank lines.
bool SectionEmpty(const IniFile& f, const Span& s) {
  for (std::size_t i = s.begin + 1; i < s.end; ++i) {
    if (!Trim(f.lines[i].raw).empty()) return false;
  }
  return true;
}

void EraseSpan(IniFile& f, const Span& s) {
  f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(s.begin),
                f.lines.begin() + static_cast<std::ptrdiff_t>(s.end));
}

// The temporary copy's name beside `target`: ".NAME.XXXXXX".
std::string TempPattern(const std::filesystem::path& dir, const std::filesystem::path& target) {
  return (dir / ("." + target.filename().string() + ".XXXXXX")).string();
}

std::filesystem::path RealTarget(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(file);
  if (fs::is_symlink(target, ec)) {
    fs::path real = fs::canonical(target, ec);
    if (!ec) target = real;
  }
  return target;
}

// Writes the lines to a temporary file beside the target and renames it over the target, so
// the old file stays whole until the new one is complete. The copy is locked while it is
// written, so a later start can tell a copy left by a killed run from one being written.
bool Store(const std::string& file, const IniFile& f) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = RealTarget(file);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  if (!fs::exists(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) return false;
    ::chmod(dir.c_str(), kNewDirMode);
  }
  mode_t mode = kNewFileMode;
  bool tightened = false;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    // The file holds passwords: a copy others can read is not written again.
    if (mode & kOthersMayRead) {
      mode = kNewFileMode;
      tightened = true;
    }
  }

  const std::string tmpl = TempPattern(dir, target);
  std::vector<char> name;
  int fd = -1;
  // Another start's clean-up may take a copy in the instant between its creation and its lock;
  // then the name no longer leads to it, and a new copy is made.
  for (int attempt = 0; attempt < kCopyAttempts && fd < 0; ++attempt) {
    name.assign(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::flock(fd, LOCK_EX);  // best effort: a file system without locks still gets its writes
    struct stat mine {
    }, named{};
    if (::fstat(fd, &mine) != 0 || ::lstat(name.data(), &named) != 0 ||
        mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return false;
  std::string text;
  for (std::size_t i = 0; i < f.lines.size(); ++i) {
    text += f.lines[i].raw;
    bool last = i + 1 == f.lines.size();
    if (!last || f.final_newline) text += f.lines[i].crlf ? "\r\n" : "\n";
  }
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (ok) ok = ::rename(name.data(), target.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  ::close(fd);  // after the rename, so the copy stays locked until it is in place
  {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    Cache().erase(file);
  }
  if (ok && tightened) {
    char old_mode[8];
    std::snprintf(old_mode, sizeof old_mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    Notice(std::string("Written with mode 0600 (was ") + old_mode +
           ", others could read it): " + target.string());
  }
  return ok;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Names that would change the file's structure if written as they are.
bool BadSection(std::string_view s) {
  return Trim(s).empty() || HasLineBreak(s) || s.find(']') != s.npos;
}
bool BadKey(std::string_view k) {
  std::string_view t = Trim(k);
  return t.empty() || HasLineBreak(k) || k.find('=') != k.npos || t.front() == '[' || IsComment(t);
}

}  // namespace

std::string ini_read_string(const std::string& file, std::string_view section, std::string_view key,
                            std::string_view def, std::size_t size) {
  std::optional<std::string> v = Lookup(file, section, key);
  std::string out = v ? *v : std::string(def);
  if (size > 0 && out.size() > size - 1) out.resize(size - 1);
  return out;
}

unsigned ini_read_int(const std::string& file, std::string_view section, std::string_view key,
                      int def) {
  std::optional<std::string> v = Lookup(file, section, key);
  if (!v || v->empty()) return static_cast<std::uint16_t>(def);
  std::string_view s = *v;
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::uint32_t n = 0;  // wraps like the old 32-bit conversion
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) n = n * 10u + (s[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<std::uint16_t>(n);
}

bool ini_write_string(const std::string& file, std::string_view section, std::string_view key,
                      std::optional<std::string_view> value) {
  if (BadSection(section) || BadKey(key) || (value && HasLineBreak(*value))) return false;
  IniFile f = *Load(file);        // a copy to change
  if (!f.readable) return false;  // never replace a file whose lines we could not read
  std::string_view name = Trim(key);
  Span s = FindSection(f, section);
  if (!value) {
    if (s.begin == std::string::npos) return true;
    // Every copy of the key goes, so the removed key reads as the default afterwards.
    bool found = false;
    for (std::size_t i = FindKey(f, s, name); i != std::string::npos; i = FindKey(f, s, name)) {
      f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(i));
      --s.end;
      found = true;
    }
    if (!found) return true;
    if (SectionEmpty(f, s)) EraseSpan(f, s);
    return Store(file, f);
  }
  bool crlf = !f.lines.empty() && f.lines.front().crlf;
  if (s.begin == std::string::npos) {
    if (!f.lines.empty() && !Trim(f.lines.back().raw).empty()) f.lines.push_back({"", crlf});
    f.lines.push_back({"[" + std::string(Trim(section)) + "]", crlf});
    f.lines.push_back({std::string(name) + "=" + std::string(*value), crlf});
    f.final_newline = true;
    return Store(file, f);
  }
  std::size_t i = FindKey(f, s, name);
  if (i != std::string::npos) {
    // Keep the key's spelling as the file has it.
    std::string_view k, v;
    SplitKey(f.lines[i].raw, k, v);
    f.lines[i].raw = std::string(k) + "=" + std::string(*value);
    return Store(file, f);
  }
  std::size_t at = s.end;
  while (at > s.begin + 1 && Trim(f.lines[at - 1].raw).empty()) --at;
  if (at == f.lines.size()) f.final_newline = true;
  f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at),
                 Line{std::string(name) + "=" + std::string(*value), crlf});
  return Store(file, f);
}

bool ini_write_int(const std::string& file, std::string_view section, std::string_view key,
                   int value) {
  char buf[10];
  std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(static_cast<std::uint16_t>(value)));
  return ini_write_string(file, section, key, std::string_view(buf));
}

bool ini_remove_section(const std::string& file, std::string_view section) {
  IniFile f = *Load(file);  // a copy to change
  if (!f.readable) return false;
  bool changed = false;
  for (Span s = FindSection(f, section); s.begin != std::string::npos;
       s = FindSection(f, section)) {
    EraseSpan(f, s);
    changed = true;
  }
  if (!changed) return true;
  while (!f.lines.empty() && Trim(f.lines.back().raw).empty()) f.lines.pop_back();
  f.final_newline = true;
  return Store(file, f);
}

std::vector<std::string> ini_section_names(const std::string& file) {
  auto loaded = Load(file);
  const IniFile& f = *loaded;
  std::vector<std::string> out;
  for (const Line& l : f.lines) {
    auto name = SectionName(l.raw);
    if (!name) continue;
    bool seen = false;
    for (const std::string& o : out) seen = seen || EqualNoCase(o, *name);
    if (!seen) out.emplace_back(*name);
  }
  return out;
}

std::vector<std::string> ini_key_names(const std::string& file, std::string_view section) {
  auto loaded = Load(file);
  const IniFile& f = *loaded;
  std::vector<std::string> out;
  Span s = FindSection(f, section);
  if (s.begin == std::string::npos) return out;
  for (std::size_t i = s.begin + 1; i < s.end; ++i) {
    std::string_view k, v;
    if (SplitKey(f.lines[i].raw, k, v)) out.emplace_back(k);
  }
  return out;
}

bool ini_replace_section(const std::string& file, std::string_view section_in,
                         const std::vector<IniEntry>& entries,
                         const std::vector<std::string_view>& owned_keys) {
  if (BadSection(section_in)) return false;
  for (const IniEntry& e : entries) {
    if (BadKey(e.key) || HasLineBreak(e.value)) return false;
  }
  IniFile f = *Load(file);  // a copy to change
  if (!f.readable) return false;
  const std::string_view section = Trim(section_in);
  auto owned = [&](std::string_view key) {
    for (const IniEntry& e : entries)
      if (EqualNoCase(Trim(e.key), key)) return true;
    for (std::string_view k : owned_keys)
      if (EqualNoCase(k, key)) return true;
    return false;
  };
  bool crlf = !f.lines.empty() && f.lines.front().crlf;
  std::vector<Line> body;
  body.push_back({"[" + std::string(section) + "]", crlf});
  for (const IniEntry& e : entries)
    body.push_back({std::string(Trim(e.key)) + "=" + e.value, crlf});

  Span first = FindSection(f, section);
  std::size_t at = f.lines.size();
  if (first.begin != std::string::npos) {
    at = first.begin;
    for (std::size_t i = first.begin + 1; i < first.end; ++i) {
      std::string_view k, v;
      if (SplitKey(f.lines[i].raw, k, v) && owned(k)) continue;
      body.push_back(f.lines[i]);
    }
    EraseSpan(f, first);
    // Later copies of the section go as well: only the first one was ever read.
    for (Span s = FindSection(f, section, at); s.begin != std::string::npos;
         s = FindSection(f, section, at))
      EraseSpan(f, s);
  } else {
    if (!f.lines.empty() && !Trim(f.lines.back().raw).empty()) f.lines.push_back({"", crlf});
    at = f.lines.size();
  }
  if (at == f.lines.size()) f.final_newline = true;
  f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), body.begin(), body.end());
  return Store(file, f);
}

int ini_remove_stale_copies(const std::string& file) {
  namespace fs = std::filesystem;
  fs::path target = RealTarget(file);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = "." + target.filename().string() + ".";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n.size() != prefix.size() + kTempSuffixChars || !n.starts_with(prefix)) continue;
    const int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {
    }, now{};
    // Only this user's regular files, and only when no writer holds the lock.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(::dirfd(d), e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_ino == st.st_ino && now.st_dev == st.st_dev &&
        ::unlinkat(::dirfd(d), e->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}

void ini_set_notice_hook(std::function<void(const std::string&)> hook) {
  NoticeHook() = std::move(hook);
}

}  // namespace plat
