// Reading MLSD and MLST lines into entries, and showing them as LIST entries are shown.
#include "engine/listing/mlsd_facts.h"

#include <ctime>
#include <limits>

namespace {

// Splits an MLSD listing at its line feeds, reads each line's facts and name into an MlsdEntry,
// and files that entry under directories or files. ParseMlstLine feeds the same line parser after
// taking off one blank. Facts are checked by strict readers that return nothing for a malformed
// value, so a bad size or time never turns into a wrong number. The display text goes through the
// formatters the LIST rules use, so both kinds of listing look alike.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, no sign, no blanks; nothing on overflow.
std::optional<std::uint64_t> ParseDecimal(std::string_view s) {
  // Without this test an empty value would read as 0, a real size, instead of as no size.
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap unnoticed. With
    // 1844674407370955161 read so far, a next digit 5 gives exactly the 64-bit maximum and passes,
    // while a 6 is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// "0644" gives 420, the same value as the C++ literal 0644. Six octal digits fit easily in an
// unsigned, so no overflow test is needed.
std::optional<unsigned> ParseOctalMode(std::string_view s) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '7') return std::nullopt;
    v = v * 8 + static_cast<unsigned>(c - '0');
  }
  return v;
}

// Does no checking: callers pass only characters already known to be digits, four at most, which
// cannot overflow.
unsigned Digits(std::string_view s) {
  unsigned v = 0;
  for (char c : s) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

bool IsLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table. ParseMlsdTime tests the month earlier in the
// same condition, and the order of those tests matters.
unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the year's end; January and February
  // belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the year is 1969, the era 4 and the day in
  // it 135080; 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void ApplyType(std::string_view value, MlsdEntry& e, bool& is_listed_dir) {
  e.link_target.clear();  // of a type fact before this one, which this one overrides
  if (EqualsNoCase(value, "file")) {
    e.kind = MlsdEntry::Kind::File;
  } else if (EqualsNoCase(value, "dir")) {
    e.kind = MlsdEntry::Kind::Dir;
  } else if (EqualsNoCase(value, "cdir") || EqualsNoCase(value, "pdir")) {
    is_listed_dir = true;
  } else if (StartsWithNoCase(value, "OS.unix=slink") ||
             StartsWithNoCase(value, "OS.unix=symlink")) {
    e.kind = MlsdEntry::Kind::Link;
    std::size_t colon = value.find(':');
    if (colon != std::string_view::npos) e.link_target = value.substr(colon + 1);
  } else {
    e.kind = MlsdEntry::Kind::Other;
  }
}

}  // namespace

std::optional<MlsdTime> ParseMlsdTime(std::string_view v) {
  if (v.size() < 14) return std::nullopt;
  for (std::size_t i = 0; i < 14; ++i)
    if (!IsDigit(v[i])) return std::nullopt;
  MlsdTime t;
  std::string_view fraction = v.substr(14);
  if (!fraction.empty()) {
    if (fraction[0] != '.' || fraction.size() < 2) return std::nullopt;
    fraction.remove_prefix(1);
    for (char c : fraction)
      if (!IsDigit(c)) return std::nullopt;
    std::string_view ms = fraction.substr(0, 3);
    t.millis = Digits(ms);
    // Scales a short fraction up: ".5" becomes 500 milliseconds. Digits after the third are cut
    // off, not rounded.
    for (std::size_t i = ms.size(); i < 3; ++i) t.millis *= 10;
  }
  t.year = Digits(v.substr(0, 4));
  t.month = Digits(v.substr(4, 2));
  t.day = Digits(v.substr(6, 2));
  t.hour = Digits(v.substr(8, 2));
  t.minute = Digits(v.substr(10, 2));
  t.second = Digits(v.substr(12, 2));
  // Up to 60 seconds: a leap second is a valid time-val.
  if (t.year < 1900 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 60)
    return std::nullopt;
  // A second of 60 simply runs into the next minute here.
  t.unix_seconds = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
                   static_cast<std::int64_t>(t.second);
  return t;
}

std::optional<MlsdEntry> ParseMlsdLine(std::string_view line) {
  // The LF has to go first, as the CR stands before it. Just one of each is taken; a further CR
  // stays in the name and makes the line invalid.
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank + 1 >= line.size()) return std::nullopt;
  std::string_view facts = line.substr(0, blank);
  // Starts exactly one character after the blank, so any further blanks belong to the name.
  std::string_view name = line.substr(blank + 1);
  // No name holds these: a CR or NUL would end or split the command that names it.
  if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return std::nullopt;
  MlsdEntry e;
  e.name = name;
  bool is_listed_dir = false;
  while (!facts.empty()) {
    std::size_t end = facts.find(';');
    std::string_view fact = facts.substr(0, end);
    facts = end == std::string_view::npos ? std::string_view{} : facts.substr(end + 1);
    // The first "=" divides the fact, so a value may contain more of them, as
    // "type=OS.unix=slink:/target" does. Facts with other keys are passed over, and a repeated
    // fact replaces the earlier value.
    std::size_t eq = fact.find('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    std::string_view key = fact.substr(0, eq);
    std::string_view value = fact.substr(eq + 1);
    if (EqualsNoCase(key, "type")) {
      ApplyType(value, e, is_listed_dir);
    } else if (EqualsNoCase(key, "size")) {
      e.size = ParseDecimal(value);
    } else if (EqualsNoCase(key, "modify")) {
      e.modify = ParseMlsdTime(value);
    } else if (EqualsNoCase(key, "perm")) {
      e.perm = value;
    } else if (EqualsNoCase(key, "UNIX.mode")) {
      e.unix_mode = ParseOctalMode(value);
    }
  }
  // Tested after the loop because the type may stand anywhere among the facts.
  if (is_listed_dir) return std::nullopt;
  return e;
}

std::optional<MlsdEntry> ParseMlstLine(std::string_view line) {
  if (!line.starts_with(' ')) return std::nullopt;
  // With the blank left in place, the line parser would see no facts and take all the rest as the
  // name.
  return ParseMlsdLine(line.substr(1));
}

std::string MlsdInfoText(const MlsdEntry& entry, bool local_time) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (entry.modify) {
    const MlsdTime& t = *entry.modify;
    std::tm tm{};
    bool converted = false;
    if (local_time) {
      auto when = static_cast<std::time_t>(t.unix_seconds);
      if (std::tm* local = std::localtime(&when)) {
        // Copied at once, because localtime returns storage that a later call may overwrite. If it
        // returns null, the UTC fields are shown instead.
        tm = *local;
        converted = true;
      }
    }
    if (converted) {
      year = static_cast<unsigned>(tm.tm_year);
      month = static_cast<unsigned>(tm.tm_mon + 1);
      day = static_cast<unsigned>(tm.tm_mday);
      hour = static_cast<unsigned>(tm.tm_hour);
      minute = static_cast<unsigned>(tm.tm_min);
    } else {
      // ParseMlsdTime accepts no year before 1900, so its results cannot wrap here; 2005 becomes
      // 105, matching tm_year above.
      year = t.year - 1900;  // years since 1900, as the clock gives them
      month = t.month;
      day = t.day;
      hour = t.hour;
      minute = t.minute;
    }
  }
  return FormatDateAndSize(year, month, day, hour, minute, entry.size.value_or(0));
}

std::string MlsdFileEntryText(const MlsdEntry& entry, bool longdir, bool local_time) {
  // The short form shows only the name, so no time is converted for it.
  if (!longdir) return FileEntryText(entry.name, std::nullopt, false);
  return FileEntryText(entry.name, MlsdInfoText(entry, local_time), true);
}

void AddMlsdEntry(RemoteLists& out, const ListingContext& ctx, const MlsdEntry& entry) {
  if (entry.name.empty() || entry.name == "." || entry.name == "..") return;
  // A link that is not listed as a directory goes on to the file list, as do devices and other
  // kinds.
  if (entry.kind == MlsdEntry::Kind::Dir || (entry.kind == MlsdEntry::Kind::Link && ctx.vlink)) {
    AddRemoteDirectory(out, entry.name);
    return;
  }
  // The item value is the 64-bit expected size; a link carries none (its size is the link's).
  std::uint64_t size = entry.size.value_or(0);
  if (entry.kind == MlsdEntry::Kind::Link) size = 0;
  ListEntry item;
  item.text = MlsdFileEntryText(entry, ctx.longdir);
  item.value =
      size > static_cast<std::uint64_t>(kMaxItemValue) ? kMaxItemValue : static_cast<long>(size);
  // The same record of the widest text that AddRemoteFile keeps, again made before the move.
  if (item.text.size() > out.widest) {
    out.widest = item.text.size();
    out.widest_text = item.text;
  }
  out.files.push_back(std::move(item));
}

void ParseMlsdBuffer(std::string_view data, const ListingContext& ctx, RemoteLists& out) {
  while (!data.empty()) {
    // A last line without LF is parsed too, so the data must hold whole lines: one split across
    // two calls would be read as two.
    std::size_t nl = data.find('\n');
    std::string_view line = data.substr(0, nl);
    data = nl == std::string_view::npos ? std::string_view{} : data.substr(nl + 1);
    if (auto entry = ParseMlsdLine(line)) AddMlsdEntry(out, ctx, *entry);
  }
}
