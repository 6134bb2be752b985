// The reduction of a remote name to one plain local name, and of an entry of a remote tree to a
// local path under its folder, without settings or files, so they can be fuzzed on their own.
// Whatever the server sends, the result is a single name inside the current local folder: no
// "/", not "." or "..", not empty, no control characters, no leading "-", at most
// kLocalNameMax bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr const char* kEmptyNameDefault = "aaremote";
constexpr int kUniqueAttempts = 99;
// Room below the file system's 255 bytes for a counter and the ".part" of a partial receive.
constexpr std::size_t kLocalNameMax = 240;

struct ReducedName {
  std::string name;
  std::string base;  // the parts the counter forms are built from
  std::string ext;
  // A character had to be replaced, the name was cut, it held a "/" or a ".." component, or
  // nothing was left of it: the name is not the server's, so it must not silently replace a
  // file of that name.
  bool altered = false;
};

// The whole last path component (after the last "/" or "\"), leading dots skipped; with
// short_names the 8.3 reduction of it.
ReducedName ReduceRemoteName(std::string_view remote_name, bool short_names);
// The n-th alternative for a name that exists: "base.NNN", "baseNNN.ext", or with short names
// and a base over 5 characters "basexNNN.ext" (the first five characters of the base).
std::string CounterName(const ReducedName& reduced, unsigned n, bool short_names);
// KNET names: trailing white space dropped, leading blanks skipped, inner runs of blanks single.
void NormaliseKnetBlanks(std::string& name);

// One entry of a remote folder tree as a local path: the local path of the folder it is listed
// in, "/", and one plain name made from the listed name. A file's name goes through
// ReduceRemoteName, as a single receive's does, and is refused when it names another folder (a
// "/" or a ".." component). A folder's name is refused when it is empty, "." or "..", or holds a
// "/" or a "\": reduced, it would be walked as another folder (the parent again); any other
// folder name is reduced the same way, and refused when nothing is left of it. The path always
// lies under the folder (LiesUnderFolder).
struct TreeEntryPath {
  std::string path;      // empty when refused
  std::string name;      // the local name alone
  std::string refusal;   // why the name was refused; empty when it was not
  bool altered = false;  // the local name differs from the listed one
  bool ok() const { return refusal.empty(); }
};
TreeEntryPath TreeEntryLocalPath(std::string_view local_folder, std::string_view remote_name,
                                 bool is_folder, bool short_names);
// True when `path` is `folder`, "/", and one or more plain components (none empty, "." or
// ".."): whatever the components name, the path cannot leave the folder.
bool LiesUnderFolder(std::string_view folder, std::string_view path);
