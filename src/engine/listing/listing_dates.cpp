// Finding the date fields of a listing line by their shape, for lines whose columns are not
// where the host type's rule set expects them (owners with blanks, a missing group, device
// numbers, ISO or four-digit-year dates).
#include <array>

#include "engine/listing/listing_rules.h"

namespace {

constexpr int kMaxTokens = 32;

struct Token {
  std::size_t start, len;
};

// Blank-separated words (a tab belongs to its word, as in FieldAt).
int Tokenize(std::string_view line, std::array<Token, kMaxTokens>& tokens, int max = kMaxTokens) {
  int n = 0;
  std::size_t p = 0;
  while (n < max) {
    while (p < line.size() && line[p] == ' ') ++p;
    if (p >= line.size()) break;
    std::size_t start = p;
    while (p < line.size() && line[p] != ' ') ++p;
    tokens[n++] = {start, p - start};
  }
  return n;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

unsigned Number(std::string_view s) {
  unsigned v = 0;
  for (char c : s) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

// "Jan".."Dec", three letters in any case.
unsigned MonthToken(std::string_view s) {
  return s.size() == 3 ? static_cast<unsigned>(MonthFromName(s)) : 0;
}

bool DayToken(std::string_view s, unsigned& day) {
  if (s.size() > 2 || !AllDigits(s)) return false;
  day = Number(s);
  return day >= 1 && day <= 31;
}

bool YearToken(std::string_view s, unsigned& year) {
  if (s.size() != 4 || !AllDigits(s)) return false;
  year = Number(s);
  return year >= 1900 && year <= 2099;
}

// "H:MM" or "HH:MM", optionally ":SS" and a fraction ("18:06:44.609887708"); `tail` gets what
// follows the minutes and seconds (an "AM" or "PM" written on).
bool TimeToken(std::string_view s, unsigned& hour, unsigned& minute, std::string_view* tail) {
  std::size_t colon = s.find(':');
  if (colon != 1 && colon != 2) return false;
  if (!AllDigits(s.substr(0, colon)) || s.size() < colon + 3) return false;
  if (!AllDigits(s.substr(colon + 1, 2))) return false;
  hour = Number(s.substr(0, colon));
  minute = Number(s.substr(colon + 1, 2));
  if (hour > 23 || minute > 59) return false;
  std::string_view rest = s.substr(colon + 3);
  if (rest.size() >= 3 && rest[0] == ':' && AllDigits(rest.substr(1, 2))) {
    rest.remove_prefix(3);
    if (!rest.empty() && (rest[0] == '.' || rest[0] == ',')) {
      std::size_t i = 1;
      while (i < rest.size() && IsDigit(rest[i])) ++i;
      rest.remove_prefix(i);
    }
  }
  if (tail) {
    *tail = rest;
    return true;
  }
  return rest.empty();
}

bool HalfDayToken(std::string_view s, bool& pm) {
  if (EqualsNoCase(s, "am") || EqualsNoCase(s, "a")) {
    pm = false;
    return true;
  }
  if (EqualsNoCase(s, "pm") || EqualsNoCase(s, "p")) {
    pm = true;
    return true;
  }
  return false;
}

void ApplyHalfDay(unsigned& hour, bool pm) {
  if (pm && hour < 12) hour += 12;
  if (!pm && hour == 12) hour = 0;
}

// "+0100", "-0500": the zone ls --full-time writes after the time.
bool ZoneToken(std::string_view s) {
  return s.size() == 5 && (s[0] == '+' || s[0] == '-') && AllDigits(s.substr(1));
}

// "2005-03-02"
bool IsoDateToken(std::string_view s, unsigned& year, unsigned& month, unsigned& day) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  if (!YearToken(s.substr(0, 4), year) || !AllDigits(s.substr(5, 2))) return false;
  if (!DayToken(s.substr(8, 2), day)) return false;
  month = Number(s.substr(5, 2));
  return month >= 1 && month <= 12;
}

// "01-15-95" or "01-15-2005" (month first, as DOS and OS/2 servers write it).
bool DosDateToken(std::string_view s, LocatedDate& d) {
  if ((s.size() != 8 && s.size() != 10) || s[2] != '-' || s[5] != '-') return false;
  if (!AllDigits(s.substr(0, 2)) || !AllDigits(s.substr(3, 2)) || !AllDigits(s.substr(6)))
    return false;
  d.month = Number(s.substr(0, 2));
  d.day = Number(s.substr(3, 2));
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return false;
  d.year = Number(s.substr(6));
  d.year_form = s.size() == 10 ? YearForm::Full : YearForm::TwoDigits;
  return true;
}

// The date starting at token i in one of the shapes; the index past its last token, or 0.
int MatchAt(std::string_view line, const std::array<Token, kMaxTokens>& t, int n, int i,
            DateShapes shapes, LocatedDate& d) {
  auto tok = [&](int k) { return line.substr(t[k].start, t[k].len); };
  d = LocatedDate{};
  if (shapes == DateShapes::Unix) {
    if (i + 2 < n && (d.month = MonthToken(tok(i))) && DayToken(tok(i + 1), d.day)) {
      d.month_named = true;
      int k = i + 2;
      unsigned year = 0;
      if (TimeToken(tok(k), d.hour, d.minute, nullptr)) {
        d.year_form = YearForm::None;  // a date within the last months
        return k + 1;
      }
      if (!YearToken(tok(k), year)) return 0;
      d.year = year;
      d.year_form = YearForm::Full;
      ++k;
      // Some servers write the time after the year ("Jan 15 1996 10:30 am").
      std::string_view tail;
      unsigned hour = 0, minute = 0;
      if (k < n && TimeToken(tok(k), hour, minute, &tail)) {
        bool pm = false;
        if (!tail.empty() && !HalfDayToken(tail, pm)) return k;  // not a time: the name
        ++k;
        if (tail.empty() && k < n && HalfDayToken(tok(k), pm)) ++k;
        ApplyHalfDay(hour, pm);
        d.hour = hour;
        d.minute = minute;
      }
      return k;
    }
    if (IsoDateToken(tok(i), d.year, d.month, d.day)) {
      d.year_form = YearForm::Full;
      int k = i + 1;
      if (k < n && TimeToken(tok(k), d.hour, d.minute, nullptr)) {
        ++k;
        if (k < n && ZoneToken(tok(k))) ++k;
      }
      return k;
    }
    return 0;
  }
  // DOS and OS/2: "01-15-95  02:05PM", "01-15-2005 14:05", "12-18-96   5:50 pm"
  if (i + 1 >= n || !DosDateToken(tok(i), d)) return 0;
  std::string_view tail;
  if (!TimeToken(tok(i + 1), d.hour, d.minute, &tail)) return 0;
  bool pm = false;
  if (!tail.empty()) {
    if (!HalfDayToken(tail.substr(0, 1), pm) ||
        !(tail.size() == 1 || EqualsNoCase(tail.substr(1), "M")))
      return 0;
    ApplyHalfDay(d.hour, pm);
    return i + 2;
  }
  if (i + 2 < n && HalfDayToken(tok(i + 2), pm)) {
    ApplyHalfDay(d.hour, pm);
    return i + 3;
  }
  return i + 2;
}

}  // namespace

std::optional<LocatedDate> LocateDate(std::string_view line, DateShapes shapes) {
  std::array<Token, kMaxTokens> t;
  int n = Tokenize(line, t);
  // A UNIX-style date follows the size (or a device's numbers), never the first word.
  const int first = shapes == DateShapes::Unix ? 1 : 0;
  for (int i = first; i < n; ++i) {
    if (shapes == DateShapes::Unix) {
      std::string_view prev = line.substr(t[i - 1].start, t[i - 1].len);
      if (!IsDigit(prev.back())) continue;
    }
    LocatedDate d;
    int past = MatchAt(line, t, n, i, shapes, d);
    if (!past) continue;
    d.first_token = i;
    d.tokens = past - i;
    d.start = t[i].start;
    d.end = t[past - 1].start + t[past - 1].len;
    d.next = past < n ? t[past].start : line.size();
    if (shapes == DateShapes::Unix && i >= 1) {
      // The size before the date; a device lists "major, minor" there instead of a size.
      std::string_view prev = line.substr(t[i - 1].start, t[i - 1].len);
      bool device = prev.find(',') != std::string_view::npos ||
                    (i >= 2 && line[t[i - 2].start + t[i - 2].len - 1] == ',');
      d.size = device ? 0 : ReadValue64(prev);
    }
    return d;
  }
  return std::nullopt;
}

std::optional<LocatedDate> DateAtColumn(std::string_view line, std::size_t col, DateShapes shapes) {
  if (col >= line.size()) return std::nullopt;
  // A date spans at most five words; one more tells whether a time follows the year.
  std::array<Token, kMaxTokens> t;
  std::string_view from = line.substr(col);
  int n = Tokenize(from, t, 6);
  LocatedDate d;
  int past = MatchAt(from, t, n, 0, shapes, d);
  if (!past) return std::nullopt;
  d.first_token = -1;  // not counted from the line's start
  d.tokens = past;
  d.start = col;
  d.end = col + t[past - 1].start + t[past - 1].len;
  d.next = past < n ? col + t[past].start : line.size();
  return d;
}

std::string FormatLocatedDate(const LocatedDate& d, std::uint64_t size, const ListingContext& ctx,
                              YearStyle style) {
  unsigned year = 0;
  switch (d.year_form) {
    case YearForm::None:
      year = ctx.now_month < static_cast<int>(d.month) ? ctx.now_year - 1 : ctx.now_year;
      break;
    case YearForm::TwoDigits:
      year = d.year;
      break;
    case YearForm::Full:
      if (style == YearStyle::AsWritten) {
        year = d.year;
      } else if (style == YearStyle::LastTwoDigits) {
        year = d.year % 100;
      } else {
        year = d.year - 1900;
      }
      break;
  }
  return FormatDateAndSize(year, d.month, d.day, d.hour, d.minute, size);
}
