// The line buffer, the text routines and the date formatters the rule sets share, and the two
// routines that append entries to the sink.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/listing/host_type_numbers.h"
#include "engine/listing/listing_parser.h"

// Gives the rule sets a line they can cut up in place, turns its words into numbers, months and
// dates, and appends the results to the remote lists. A rule picks fields by number or column, has
// a date formatter build the information text, and hands name, text and size to AddRemoteFile, or
// a bare name to AddRemoteDirectory. The views that the line and text routines return point into
// the caller's characters, so they last no longer than those do. The lists also remember their
// widest file entry, which has to be reset together with the entries.
void RemoteLists::Clear() {
  dirs.clear();
  files.clear();
  widest = 0;
  widest_text.clear();
}

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The years, months, days, hours and minutes of the information text.
struct DateParts {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// Year of a time-of-day date: this year, or the last one when the month lies ahead.
unsigned YearOfRecentDate(unsigned month, const ListingContext& ctx) {
  // With the clock in March (3), a line dated Nov (11) gets the year before, while Jan or Mar
  // keeps this year. Month 0, from a name that was not recognised, never lies ahead and keeps this
  // year too.
  int year = ctx.now_year;
  if (ctx.now_month < static_cast<int>(month)) --year;
  return static_cast<unsigned>(year);
}

// printf's "%0*u" and "%*lu" without printf: this runs once per file entry of a long listing.
void AppendNumber(std::string& out, unsigned long v, std::size_t width, char pad) {
  // Digits are collected lowest first and copied out backwards; 24 places hold the 20 digits of
  // the largest 64-bit value. The do loop runs at least once, so 0 still gives one digit.
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  // The width is a minimum only: 5 at width 2 becomes "05", but 105 stays "105".
  if (n < width) out.append(width - n, pad);
  while (n) out += digits[--n];
}

std::string_view Sub(std::string_view s, std::size_t pos) {
  return pos < s.size() ? s.substr(pos) : std::string_view{};
}

}  // namespace

// The year is printed as given, so callers choose its form. For 95, 1, 15, 14, 5 and a size of
// 1234 the text starts "950115 14:05 " and ends with the size right-aligned in ten columns, 23
// characters in all.
std::string FormatDateAndSize(unsigned year, unsigned month, unsigned day, unsigned hour,
                              unsigned minute, std::uint64_t size) {
  std::string text;
  text.reserve(32);
  AppendNumber(text, year, 2, '0');
  AppendNumber(text, month, 2, '0');
  AppendNumber(text, day, 2, '0');
  text += ' ';
  AppendNumber(text, hour, 2, '0');
  text += ':';
  AppendNumber(text, minute, 2, '0');
  text += ' ';
  AppendNumber(text, size, 10, ' ');
  return text;
}

namespace {
std::string FormatDateAndSize(const DateParts& d, std::uint64_t size) {
  // The leading "::" is needed: inside this namespace the plain name finds the two-argument
  // overload first, and the lookup would stop there.
  return ::FormatDateAndSize(d.year, d.month, d.day, d.hour, d.minute, size);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The line buffer

void ListingLine::Assign(std::string_view piece) {
  // The piece is cut to the buffer's limit, then at the first NUL, and only then trimmed, so that
  // blanks in front of a NUL go as well. Leading blanks stay, because the rules count columns from
  // the start of the line.
  std::size_t n = std::min<std::size_t>(piece.size(), kLinePieceMax);
  const void* nul = std::memchr(piece.data(), '\0', n);
  if (nul) n = static_cast<const char*>(nul) - piece.data();
  while (n > 0 && IsTrimmed(piece[n - 1])) --n;
  std::memcpy(buf_, piece.data(), n);
  buf_[n] = '\0';
  // The length is fixed here. EndAt only writes a NUL into the buffer and leaves this value alone,
  // so the text behind an end mark can still be reached.
  size_ = static_cast<int>(n);
}

// Gives the text from a column up to the next end mark or the end of the line. After EndAt(8),
// From(0) yields the first eight characters and From(9) what followed the cut, which is how a rule
// splits a line into name and information without copying.
std::string_view ListingLine::From(int col) const {
  if (col < 0 || col >= size_) return {};
  const char* start = buf_ + col;
  const void* end = std::memchr(start, '\0', static_cast<std::size_t>(size_ - col));
  std::size_t len = end ? static_cast<const char*>(end) - start : size_ - col;
  return {start, len};
}

// Looks only at the text before the first end mark; a column past it reads as NUL even if
// characters remain there.
char ListingLine::At(int col) const {
  std::string_view t = Text();
  return (col >= 0 && col < static_cast<int>(t.size())) ? t[col] : '\0';
}

// Overwrites the character at the column, so a rule that needs it again must save it first and
// restore it with Put. A column outside the line is ignored.
void ListingLine::EndAt(int col) {
  if (col >= 0 && col < size_) buf_[col] = '\0';
}

void ListingLine::Put(int col, char c) {
  if (col >= 0 && col < size_) buf_[col] = c;
}

// Trims by placing an end mark after the last character kept, so later reads of the line see the
// shorter text too. With nothing to trim the buffer is left untouched.
std::string_view ListingLine::TrimFrom(int col) {
  std::string_view t = From(col);
  std::string_view trimmed = TrimRight(t);
  if (trimmed.size() < t.size()) EndAt(col + static_cast<int>(trimmed.size()));
  return trimmed;
}

// ---------------------------------------------------------------------------------------------
// Text routines

std::string_view TrimRight(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && IsTrimmed(text[n - 1])) --n;
  return text.substr(0, n);
}

void TrimRight(std::string& text) { text.resize(TrimRight(std::string_view(text)).size()); }

// Field 1 starts at column 0 even when the line begins with a blank, and only blanks separate
// fields, not tabs. "a  bc d" with a count of 3 gives the starts 0, 3 and 6; with a count of 5 it
// still returns 3, and the places after that in the array are not written.
int FieldStarts(std::string_view line, int count, std::size_t* starts) {
  if (count < 1) return 0;
  starts[0] = 0;
  std::size_t p = 0;
  const std::size_t n = line.size();
  int found = 1;
  while (found < count) {
    while (p < n && line[p] != ' ') ++p;
    while (p < n && line[p] == ' ') ++p;
    if (p >= n) break;
    starts[found++] = p;
  }
  return found;
}

// Numbers fields from 1, as FieldStarts does, but returns everything from the field to the end of
// the line, not the one word. An empty line still has a field 1, which is empty.
std::optional<std::string_view> FieldAt(std::string_view line, int n) {
  if (n < 1) return std::nullopt;
  std::size_t pos = 0;
  for (int field = 1; field < n; ++field) {
    while (pos < line.size() && line[pos] != ' ') ++pos;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) return std::nullopt;
  }
  return line.substr(pos);
}

std::string_view LastWord(std::string_view line) {
  line = TrimRight(line);
  if (line.empty()) return line;
  // A tab counts as the separator only when the line has no blank at all: "a b\tc" gives "b\tc".
  // The loop below also skips tabs that directly follow the last blank.
  std::size_t sep = line.rfind(' ');
  if (sep == std::string_view::npos) sep = line.rfind('\t');
  if (sep == std::string_view::npos) return line;
  while (sep < line.size() && (line[sep] == ' ' || line[sep] == '\t')) ++sep;
  return line.substr(sep);
}

bool Contains(std::string_view text, std::string_view key) {
  return text.find(key) != std::string_view::npos;
}

bool HasDirMarker(std::string_view line) {
  // One pass over the line: every marker starts with a blank or "<" followed by D or d.
  const std::size_t n = line.size();
  // The shortest markers are five characters long, so no start is tried with fewer than that left.
  // A line that ends in " DIR" therefore does not match, as the closing blank is part of the
  // marker.
  for (std::size_t i = 0; i + 4 < n; ++i) {
    char c = line[i];
    if (c != ' ' && c != '<') continue;
    char d = line[i + 1];
    if (d != 'D' && d != 'd') continue;
    std::string_view at = line.substr(i);
    if (c == ' ') {
      if (at.starts_with(" DIR ") || at.starts_with(" dir ") || at.starts_with(" Dir "))
        return true;
    } else if (at.starts_with("<DIR>") || at.starts_with("<DIRECTORY>") ||
               at.starts_with("<dir>")) {
      return true;
    }
  }
  return false;
}

// Drops the target of a symbolic link: "current -> rel/2" becomes "current". The first arrow
// counts.
std::string_view CutAtArrow(std::string_view name) {
  std::size_t p = name.find(" ->");
  return p == std::string_view::npos ? name : name.substr(0, p);
}

namespace {
std::uint32_t ReadValueWrapped(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // The index moves past either sign, but only a minus sets the flag; "-5" then comes out as
  // 4294967291, its value modulo 2^32.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint32_t value = 0;  // unsigned: overflow wraps instead of being undefined
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  return negative ? 0u - value : value;
}
}  // namespace

// Keeps the low 16 bits, so 65541 reads as 5. Reading stops at the first character that is no
// digit, which lets callers pass the rest of a line; text without leading digits gives 0.
std::uint16_t ReadValue16(std::string_view text) {
  return static_cast<std::uint16_t>(ReadValueWrapped(text));
}
std::uint32_t ReadValue32(std::string_view text) { return ReadValueWrapped(text); }

// Takes no sign, unlike the two narrower readers: "-5" gives 0.
std::uint64_t ReadValue64(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint64_t>(text[i] - '0');
  return value;
}

// Compares the first three letters without regard to case, so "JANUARY" gives 1. The result 0
// means no month and is printed as "00".
int MonthFromName(std::string_view text) {
  if (text.size() < 3) return 0;
  for (int m = 0; m < 12; ++m)
    if (StartsWithNoCase(text, kMonths[m])) return m + 1;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Date formatters

std::string FormatListingDate(std::string_view line, int year_field, int month_field, int day_field,
                              int time_field, int size_field, const ListingContext& ctx) {
  // The field starts once, rather than one walk per field.
  constexpr int kMaxDateField = 32;
  std::size_t starts[kMaxDateField];
  // The highest field wanted decides how far the line is walked. The word after the time counts
  // too, because it may be the am/pm mark.
  int last = std::max({year_field, month_field, day_field, time_field + 1, size_field});
  int found = FieldStarts(line, std::min(last, kMaxDateField), starts);
  auto field = [&](int n) -> std::optional<std::string_view> {
    // Field numbers below 1, or beyond those found, yield nothing, and the part of the date they
    // stand for stays 0.
    if (n < 1 || n > found) return std::nullopt;
    return line.substr(starts[n - 1]);
  };
  DateParts d;
  if (auto f = field(month_field)) d.month = MonthFromName(*f);
  if (auto f = field(day_field)) d.day = ReadValue16(*f);
  auto time = field(time_field);
  // This host type has the year in a field of its own, with a time beside it; for the others one
  // field holds either a time or a year.
  if (ctx.host_type == host::kNetWare4) {
    if (auto f = field(year_field)) d.year = ReadValue16(*f);
    if (time) {
      if (time->size() > 2 && (*time)[2] == ':') {
        d.hour = ReadValue16(*time);
        d.minute = ReadValue16(Sub(*time, 3));
      } else if (time->size() > 1 && (*time)[1] == ':') {
        d.hour = ReadValue16(*time);
        d.minute = ReadValue16(Sub(*time, 2));
      }
      auto half = field(time_field + 1);
      if (half && !half->empty() && LowerAscii((*half)[0]) == 'p') d.hour += 12;
    }
  } else if (time) {
    // A colon in the third place means a time of day, as in "14:05", so the year must be worked
    // out from the clock. Otherwise the field is a year: "1995" gives 95.
    if (time->size() > 2 && (*time)[2] == ':') {
      d.year = YearOfRecentDate(d.month, ctx);
      d.hour = ReadValue16(*time);
      d.minute = ReadValue16(Sub(*time, 3));
    } else {
      d.year = ReadValue16(Sub(*time, 2));  // the last two digits of a four-digit year
    }
  }
  std::uint64_t size = 0;
  if (auto f = field(size_field)) size = ReadValue64(*f);
  return FormatDateAndSize(d, size);
}

namespace {
// Up to `n` characters from `col`, leading blanks skipped, stopping at a blank or the end.
std::string_view CopyWord(std::string_view line, std::size_t col, std::size_t n) {
  std::string_view s = Sub(line, col);
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::size_t start = i;
  while (i < s.size() && i - start < n && s[i] != ' ') ++i;
  return s.substr(start, i - start);
}
}  // namespace

std::string FormatNtDate(std::string_view line, NtDateLayout layout, const ListingContext& ctx) {
  char size_text[24];
  if (layout == NtDateLayout::Dos) {
    std::string info;
    // The line has month, day and year at columns 0, 3 and 6, and they are copied in the order
    // year, month, day: "01-15-95" becomes "950115".
    info += CopyWord(line, 6, 2);
    info += CopyWord(line, 0, 2);
    info += CopyWord(line, 3, 2);
    info += ' ';
    std::string_view time = Sub(line, 10).substr(0, std::min<std::size_t>(7, Sub(line, 10).size()));
    if (time.size() > 6 && time[2] == ':' && time[6] == 'M') {
      unsigned hour = ReadValue16(time);
      unsigned minute = ReadValue16(time.substr(3));
      // "02:05PM" becomes 14:05; the test keeps 12 PM at 12.
      if (time[5] == 'P' && hour < 12) hour += 12;
      char hm[16];
      std::snprintf(hm, sizeof hm, "%02u:%02u", hour, minute);
      info += hm;
    } else {
      info += time.substr(0, std::min(time.size(), time.find(' ')));
    }
    std::snprintf(size_text, sizeof size_text, " %10lu",
                  static_cast<unsigned long>(ReadValue64(Sub(line, 20))));
    return info + size_text;
  }
  // The other layout has fixed columns as well: size from 29, month at 46, day at 50, time or year
  // from 53. A year is right-aligned there, so column 56 holds its last two digits, just where a
  // time has its minutes.
  DateParts d;
  d.month = MonthFromName(Sub(line, 46));
  d.day = ReadValue16(Sub(line, 50));
  std::string_view time = Sub(line, 53);
  if (time.size() > 2 && time[2] == ':') {
    d.year = YearOfRecentDate(d.month, ctx);
    d.hour = ReadValue16(time);
    d.minute = ReadValue16(Sub(line, 56));
  } else {
    d.year = ReadValue16(Sub(line, 56));
  }
  return FormatDateAndSize(d, ReadValue64(Sub(line, 29)));
}

// ---------------------------------------------------------------------------------------------
// Adding entries

void AddRemoteDirectory(RemoteLists& out, std::string_view name) {
  if (name.empty() || name == "." || name == "..") return;
  out.dirs.push_back({std::string(name), 0});
}

std::string FileEntryText(std::string_view name, std::optional<std::string_view> info,
                          bool longdir) {
  std::string text;
  if (longdir && info) {
    text.reserve(std::max<std::size_t>(name.size(), kLongFormNameWidth) + 3 + info->size());
    text = name;
    // Short names are padded so that the information texts line up; a longer name is kept and
    // pushes its information to the right.
    if (text.size() < kLongFormNameWidth) text.resize(kLongFormNameWidth, ' ');
    text += kEntryInfoSeparator;
    text += *info;
  } else {
    text = name;
  }
  // The limit applies to both forms, and in the long form it is the end of the information that is
  // lost first.
  if (text.size() > kEntryTextMax) text.resize(kEntryTextMax);
  return text;
}

void AddRemoteFile(RemoteLists& out, const ListingContext& ctx, std::string_view name,
                   std::optional<std::string_view> info, std::uint64_t size) {
  if (name.empty()) return;
  ListEntry entry;
  entry.text = FileEntryText(name, info, ctx.longdir);
  // A size too large for the item value is held at the maximum, not wrapped by the cast.
  entry.value = size > kMaxItemValue ? kMaxItemValue : static_cast<long>(size);
  // Must come before the move below, which takes the text out of the entry. Of several entries
  // with equal length the first stays the widest.
  if (entry.text.size() > out.widest) {
    out.widest = entry.text.size();
    out.widest_text = entry.text;
  }
  out.files.push_back(std::move(entry));
}
