// The reduction of a remote name to one plain local name, without settings or files, so it can
// be fuzzed on its own. Whatever the server sends, the result is a single name inside the
// current local folder: no "/", not "." or "..", not empty, no control characters, no leading
// "-", at most kLocalNameMax bytes.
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
