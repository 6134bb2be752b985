#include "engine/transfer/received_names_reduce.h"

#include <cstdio>

#include "platform/net/utf8.h"

namespace {

constexpr std::size_t kBaseMax = 8;
constexpr std::size_t kExtMax = 3;
constexpr std::size_t kShortBaseCut = 5;
constexpr char kReplacement = '_';

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// A "/" (no Unix file name holds one) or a ".." component: whatever stood before the cut was an
// attempt to name another folder, and "a/x" and "b/x" must not silently become the same "x". A
// plain "\" cut (DOS and VMS style names) is the normal reduction and changes nothing.
bool HoldsPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('\\', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// After the last separator of either kind: a server's name may hold both, and whatever stands
// before the last one would name another folder.
std::string_view LastComponent(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\");
  std::string_view tail = cut == std::string_view::npos ? name : name.substr(cut + 1);
  const std::size_t first = tail.find_first_not_of('.');
  return first == std::string_view::npos ? std::string_view() : tail.substr(first);
}

// Control characters (NUL included) become "_", and so does a leading "-", which a program the
// file is later handed to would read as an option. Returns true when something changed.
bool ReplaceUnsafeCharacters(std::string& name) {
  bool changed = false;
  for (char& c : name) {
    if (IsControl(c)) {
      c = kReplacement;
      changed = true;
    }
  }
  if (!name.empty() && name[0] == '-') {
    name[0] = kReplacement;
    changed = true;
  }
  return changed;
}

// Cut to kLocalNameMax bytes, never inside a UTF-8 sequence.
bool CutToLimit(std::string& name) {
  if (name.size() <= kLocalNameMax) return false;
  name.resize(plat::utf8_cut(name, kLocalNameMax));
  return true;
}

std::string Join(const std::string& base, const std::string& ext) {
  return ext.empty() ? base : base + "." + ext;
}

void ReduceShort(const std::string& name, ReducedName& r) {
  std::size_t i = 0;
  for (; i < name.size() && name[i] != '.' && name[i] != ' ' && r.base.size() < kBaseMax; ++i)
    r.base += name[i] == ':' ? '_' : name[i];
  const std::string rest = name.substr(i);
  std::size_t e = rest.find('.');
  if (e == std::string::npos) e = rest.find(' ');
  if (e == std::string::npos) e = 0;
  while (e < rest.size() && (rest[e] == '.' || rest[e] == ' ')) ++e;
  for (; e < rest.size() && rest[e] != '.' && rest[e] != ' ' && rest[e] != ';' &&
         r.ext.size() < kExtMax;
       ++e)
    r.ext += rest[e];
  // A name that began with a blank would otherwise come out as a hidden ".ext".
  if (r.base.empty() && !r.ext.empty()) {
    r.base = kEmptyNameDefault;
    r.altered = true;
  }
  r.name = Join(r.base, r.ext);
}

void ReduceLong(const std::string& name, ReducedName& r) {
  r.name = name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    r.base = name;
  } else {
    r.base = name.substr(0, dot);
    r.ext = name.substr(dot + 1);
  }
}

}  // namespace

ReducedName ReduceRemoteName(std::string_view remote_name, bool short_names) {
  ReducedName r;
  std::string name(LastComponent(remote_name));
  r.altered = ReplaceUnsafeCharacters(name) || HoldsPath(remote_name);
  if (!short_names) r.altered = CutToLimit(name) || r.altered;
  if (short_names) {
    ReduceShort(name, r);
  } else {
    ReduceLong(name, r);
  }
  if (r.name.empty()) {
    // Nothing left ("", ".", "..", "dir/"): a made-up name, never the server's.
    r.name = r.base = kEmptyNameDefault;
    r.ext.clear();
    r.altered = true;
  }
  return r;
}

std::string CounterName(const ReducedName& r, unsigned n, bool short_names) {
  char counter[16];
  std::snprintf(counter, sizeof counter, "%03u", n);
  if (r.ext.empty()) return r.base + "." + counter;
  if (short_names && r.base.size() > kShortBaseCut)
    return r.base.substr(0, kShortBaseCut) + counter + "." + r.ext;
  return r.base + counter + "." + r.ext;
}

void NormaliseKnetBlanks(std::string& name) {
  while (!name.empty() && IsBlank(name.back())) name.pop_back();
  std::string out;
  std::size_t i = 0;
  while (i < name.size() && name[i] == ' ') ++i;
  for (; i < name.size(); ++i) {
    if (name[i] == ' ' && !out.empty() && out.back() == ' ') continue;
    out += name[i];
  }
  name = out;
}

namespace {

bool PlainComponent(std::string_view c) {
  return !c.empty() && c != "." && c != ".." && c.find('\0') == std::string_view::npos;
}

std::string_view WithoutTrailingSlashes(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

std::string JoinLocal(std::string_view folder, const std::string& name) {
  folder = WithoutTrailingSlashes(folder);
  if (folder.empty()) return name;
  if (folder == "/") return "/" + name;
  return std::string(folder) + "/" + name;
}

std::string FolderRefusal(std::string_view name) {
  if (name.empty()) return "refused: an empty folder name";
  if (name == "." || name == "..") return "refused: the folder name \"" + std::string(name) + "\"";
  if (name.find('/') != std::string_view::npos) return "refused: a folder name with a \"/\"";
  if (name.find('\\') != std::string_view::npos) return "refused: a folder name with a \"\\\"";
  if (LastComponent(name).empty()) return "refused: nothing is left of the folder name";
  return {};
}

}  // namespace

TreeEntryPath TreeEntryLocalPath(std::string_view local_folder, std::string_view remote_name,
                                 bool is_folder, bool short_names) {
  TreeEntryPath out;
  if (is_folder) {
    out.refusal = FolderRefusal(remote_name);
  } else if (HoldsPath(remote_name)) {
    out.refusal = remote_name.find('/') != std::string_view::npos
                      ? "refused: a file name with a \"/\""
                      : "refused: a file name with a \"..\" component";
  }
  if (!out.ok()) return out;
  const ReducedName reduced = ReduceRemoteName(remote_name, short_names);
  out.name = reduced.name;
  out.altered = reduced.altered || reduced.name != remote_name;
  out.path = JoinLocal(local_folder, out.name);
  // The reduction makes one plain name; this says so where it matters.
  if (!LiesUnderFolder(local_folder, out.path)) {
    out = TreeEntryPath{};
    out.refusal = "refused: no local name inside the folder";
  }
  return out;
}

bool LiesUnderFolder(std::string_view folder, std::string_view path) {
  folder = WithoutTrailingSlashes(folder);
  std::string_view rest = path;
  if (!folder.empty()) {
    if (rest.substr(0, folder.size()) != folder) return false;
    rest.remove_prefix(folder.size());
    if (folder != "/") {
      if (rest.empty() || rest[0] != '/') return false;
      rest.remove_prefix(1);
    }
  } else if (!rest.empty() && rest[0] == '/') {
    return false;
  }
  if (rest.empty()) return false;
  for (std::size_t start = 0;;) {
    const std::size_t end = rest.find('/', start);
    if (!PlainComponent(rest.substr(start, end - start))) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}
