// libFuzzer target: remote names through the local-name reduction, long and 8.3, with the counter
// forms. Built by scripts/fuzz (target "names") under AddressSanitizer and
// UndefinedBehaviorSanitizer, and replayed over its seeds by the tests. Every result must be one
// plain name inside the current folder; and, with long names, two inputs that give the same name
// without either being marked as changed must have had the same last component and no "/" or
// ".." component, so two different unsafe names never silently become one file. The same names
// as entries of a remote tree, files and folders, under several destination folders: each is
// refused or becomes the folder, "/" and one such plain name, never a path outside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/transfer/received_names_reduce.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckPlain(const std::string& name) {
  Check(!name.empty() && name != "." && name != "..");
  Check(name.size() <= kLocalNameMax + 4);  // a counter may add up to 4 bytes
  Check(name[0] != '-' && name[0] != '.');
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    Check(c != '/' && c != '\\' && u >= 0x20 && u != 0x7F);
  }
}

void CheckReduced(const ReducedName& r, bool short_names) {
  CheckPlain(r.name);
  for (unsigned n : {0u, 1u, 98u}) CheckPlain(CounterName(r, n, short_names));
}

// What the reduction keeps of a name when it changes nothing: the text after the last separator,
// leading dots skipped.
std::string_view Component(std::string_view s) {
  const std::size_t cut = s.find_last_of("/\\");
  if (cut != std::string_view::npos) s.remove_prefix(cut + 1);
  const std::size_t first = s.find_first_not_of('.');
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

// A "/" or a ".." component means the server's name named another folder: the result must be
// marked as changed, or "a/x" and "b/x" would silently be the same file.
bool HoldsPath(std::string_view s) {
  if (s.find('/') != std::string_view::npos) return true;
  for (std::size_t start = 0; start <= s.size();) {
    std::size_t end = s.find('\\', start);
    if (end == std::string_view::npos) end = s.size();
    if (s.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Destination folders as a user gives them: absolute, with a trailing slash, relative, the root.
constexpr std::string_view kFolders[] = {"/home/user/dest", "/home/user/dest/", "dest/sub", "/",
                                         "."};

std::string_view FolderPart(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

// Whether `path` is the folder, "/" and components none of which is empty, "." or "..": it
// cannot name anything outside the folder, whatever the components are.
bool Under(std::string_view folder, std::string_view path) {
  folder = FolderPart(folder);
  const std::string prefix = folder == "/" ? "/" : std::string(folder) + "/";
  if (!path.starts_with(prefix)) return false;
  path.remove_prefix(prefix.size());
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view c = path.substr(start, end - start);
    if (c.empty() || c == "." || c == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool IsFolderNameRefused(std::string_view s) {
  return s.empty() || s == "." || s == ".." || s.find_first_of("/\\") != std::string_view::npos;
}

// A remote tree's entry as a local path: refused, or the folder, "/" and one plain name that the
// single receive's reduction makes of the listed name. A folder named ".", ".." or with a slash
// or a backslash, and a file whose name names another folder, are always refused.
void CheckTreeEntry(std::string_view name, bool is_folder, bool short_names) {
  for (std::string_view folder : kFolders) {
    const TreeEntryPath r = TreeEntryLocalPath(folder, name, is_folder, short_names);
    if (!r.ok()) {
      Check(r.path.empty());
      continue;
    }
    Check(is_folder ? !IsFolderNameRefused(name) : !HoldsPath(name));
    CheckPlain(r.name);
    Check(r.name == ReduceRemoteName(name, short_names).name);
    if (!r.altered) Check(r.name == name);
    const std::string_view f = FolderPart(folder);
    Check(r.path == (f == "/" ? "/" : std::string(f) + "/") + r.name);
    Check(Under(folder, r.path) && LiesUnderFolder(folder, r.path));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t split = size > 1 ? data[0] % size : 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view a = input.substr(0, split), b = input.substr(split);

  for (bool short_names : {false, true}) {
    const ReducedName ra = ReduceRemoteName(a, short_names);
    const ReducedName rb = ReduceRemoteName(b, short_names);
    CheckReduced(ra, short_names);
    CheckReduced(rb, short_names);
    const ReducedName again = ReduceRemoteName(a, short_names);
    Check(again.name == ra.name && again.altered == ra.altered);
    if (!short_names) {
      if (!ra.altered) Check(ra.name == Component(a) && !HoldsPath(a));
      if (ra.name == rb.name && !ra.altered && !rb.altered) Check(Component(a) == Component(b));
    }
  }
  for (bool short_names : {false, true}) {
    for (bool is_folder : {false, true}) {
      CheckTreeEntry(a, is_folder, short_names);
      CheckTreeEntry(b, is_folder, short_names);
    }
  }
  // Any path the check accepts lies under the folder.
  for (std::string_view folder : kFolders)
    if (LiesUnderFolder(folder, input)) Check(Under(folder, input));
  std::string knet(input);
  NormaliseKnetBlanks(knet);
  CheckReduced(ReduceRemoteName(knet, false), false);
  return 0;
}
