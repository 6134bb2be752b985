// Machine-readable listings (MLSD and MLST, RFC 3659): one line of facts and a name.
//
//   type=file;size=1234;modify=20050302180600;perm=adfrw;UNIX.mode=0644; read me.txt
//
// Fact names compare without regard to case; the name is everything after the first blank that
// follows the facts, byte for byte (leading blanks, ";", "=" and any other bytes included).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/listing/listing_parser.h"

// A modification time from the "modify" fact, in UTC.
struct MlsdTime {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  unsigned millis = 0;            // the fraction, to milliseconds
  std::int64_t unix_seconds = 0;  // the same instant in seconds since 1970-01-01 UTC
};

struct MlsdEntry {
  enum class Kind { File, Dir, Link, Other };  // Other: devices, pipes, "unknown" and the like
  Kind kind = Kind::File;                      // an entry without a type fact is a file
  std::string name;
  std::optional<std::uint64_t> size;  // "size" (a directory's "sizd" is not a file size)
  std::optional<MlsdTime> modify;
  std::string perm;                   // "perm" letters as sent, e.g. "adfrw"
  std::optional<unsigned> unix_mode;  // "UNIX.mode", octal, e.g. 0644
  std::string link_target;            // "type=OS.unix=slink:/target" gives the target
};

// One MLSD line (a trailing CR LF or LF is dropped). Nothing for the directory itself and its
// parent ("cdir", "pdir") and for a line that is not an entry: no blank before the name, an
// empty name, a name holding CR, LF or NUL, a fact without "=" or without a name. A "size",
// "modify" or "UNIX.mode" value out of its form is left out; the entry stays.
std::optional<MlsdEntry> ParseMlsdLine(std::string_view line);
// The entry line of an MLST reply, which starts with one blank before the facts.
std::optional<MlsdEntry> ParseMlstLine(std::string_view line);

// "YYYYMMDDHHMMSS" with an optional ".sss" fraction; nothing when out of range.
std::optional<MlsdTime> ParseMlsdTime(std::string_view value);

// The date-and-size text a LIST entry shows, "%02u%02u%02u %02u:%02u %10lu", from the
// modification time (in the local time zone, or in UTC when `local_time` is false; zeros when
// the entry has none) and the size (0 when none is given).
std::string MlsdInfoText(const MlsdEntry& entry, bool local_time = true);
// The file list entry text for it: long form with the information text when `longdir` is on.
std::string MlsdFileEntryText(const MlsdEntry& entry, bool longdir, bool local_time = true);

// Adds the entry to the lists as the LIST rules would: directories to the directory list,
// links to it too when VLINK is on (as files of no size when it is off), everything else to
// the file list with its size as item value. The names "." and ".." are not added.
void AddMlsdEntry(RemoteLists& out, const ListingContext& ctx, const MlsdEntry& entry);
// Every line of an MLSD listing (LF or CR LF ends a line; lines have no length limit).
void ParseMlsdBuffer(std::string_view data, const ListingContext& ctx, RemoteLists& out);
