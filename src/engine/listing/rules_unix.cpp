// Rule sets for the UNIX long listing and its relatives: NetWare, Microsoft NT (both of its
// layouts), SI NT FTPD and the 8.3-column PC servers.
#include "engine/listing/listing_rules.h"

namespace {

bool IsDirLetter(char c) { return c == 'd' || c == 'D'; }
bool IsLinkLetter(char c) { return c == 'l' || c == 'L'; }

// A link line "name -> target" gives the link's own name; in any other line " ->" belongs to
// the name ("-rw-r--r-- ... notes -> old.txt" is a file of that name).
std::string_view LinkOwnNameIf(char type, std::string_view name) {
  return IsLinkLetter(type) ? CutAtArrow(name) : name;
}

std::string_view DropTrailingSlash(std::string_view name) {
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  return name;
}

// A link line "... name -> target": ends the line at " ->" and gives the link's own name.
std::string_view LinkOwnName(ListingLine& line) {
  std::string_view rest = line.Text();
  std::size_t arrow = rest.find(" ->");
  if (arrow == std::string_view::npos) return {};
  line.EndAt(static_cast<int>(arrow));
  return LastWord(line.Text());
}

// The UNIX rule's layout: the date in fields 6 to 8 and a name in field 9.
bool HasUnixRuleShape(const std::optional<LocatedDate>& date) {
  return date && date->month_named && date->first_token == 5 && date->tokens == 3;
}

// A dated UNIX-style line whose date is not in fields 6 to 8 (owners or groups with blanks, a
// missing group or link count, device numbers, ISO dates, a time after the year): the name
// follows the date, the size precedes it.
void AddLocatedUnixEntry(ListingLine& line, const LocatedDate& date, const ListingContext& ctx,
                         RemoteLists& out) {
  std::string_view text = line.Text();
  char first = text[0];
  std::string_view name = LinkOwnNameIf(first, text.substr(date.next));
  if (IsDirLetter(first) || (ctx.vlink && IsLinkLetter(first)) ||
      HasDirMarker(text.substr(0, date.next))) {
    AddRemoteDirectory(out, DropTrailingSlash(name));
    return;
  }
  const bool sized = !IsLinkLetter(first);  // a link's size is the link's, not its target's
  if (!ctx.longdir) {
    AddRemoteFile(out, ctx, name, std::nullopt, sized ? date.size : 0);
    return;
  }
  // A year in the time position keeps the rule's reading (its last two digits); an ISO date
  // carries its whole year.
  YearStyle style = date.month_named ? YearStyle::LastTwoDigits : YearStyle::Since1900;
  AddRemoteFile(out, ctx, name, FormatLocatedDate(date, date.size, ctx, style),
                sized ? date.size : 0);
}

}  // namespace

void RuleUnixLong(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  if (StartsWithNoCase(text, "total")) return;
  constexpr int kNameField = 9, kSizeField = 5, kMonthField = 6;
  std::size_t starts[kNameField];
  std::string_view name;
  bool is_short = FieldStarts(text, kNameField, starts) < kNameField;
  // Where the date is not in fields 6 to 8, field 9 is no name: the name follows the date.
  // (The check of fields 6 to 8 comes first: it is the common case and the cheaper one.)
  bool rule_shape = false;
  if (!is_short) {
    auto date = DateAtColumn(text, starts[kMonthField - 1], DateShapes::Unix);
    rule_shape = date && date->month_named && date->tokens == 3;
  }
  if (!rule_shape) {
    if (auto date = LocateDate(text, DateShapes::Unix);
        date && !HasUnixRuleShape(date) && date->next < text.size()) {
      AddLocatedUnixEntry(line, *date, ctx, out);
      return;
    }
  }
  if (!is_short) name = text.substr(starts[kNameField - 1]);
  if (name.empty()) {
    name = LastWord(text);
    is_short = true;
  }
  if (name.empty()) return;
  char first = text[0];
  if (IsDirLetter(first) || (ctx.vlink && IsLinkLetter(first)) || HasDirMarker(text)) {
    AddRemoteDirectory(out, LinkOwnNameIf(first, DropTrailingSlash(name)));
    return;
  }
  int col = line.Column(name);
  std::string_view front = col > 0 ? text.substr(0, col - 1) : std::string_view(text.data(), 0);
  name = LinkOwnNameIf(first, name);
  std::uint64_t size = 0;
  if (!is_short) {
    size = ReadValue64(front.substr(starts[kSizeField - 1]));  // field 5 lies before the name
  } else if (auto field = FieldAt(front, kSizeField)) {
    size = ReadValue64(*field);
  }
  // A link's size is that of the link itself, not of the file it names: the entry shows it, but
  // carries no size a receive or its progress could expect.
  const std::uint64_t file_size = first == 'l' || first == 'L' ? 0 : size;
  if (is_short) {
    AddRemoteFile(out, ctx, name, front, 0);
  } else if (ctx.longdir) {
    AddRemoteFile(out, ctx, name, FormatListingDate(front, 8, 6, 7, 8, 5, ctx), file_size);
  } else {
    AddRemoteFile(out, ctx, name, std::nullopt, file_size);  // the date text would not be shown
  }
}

void RuleNetWare(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  if (StartsWithNoCase(text, "total")) return;
  // The rule's layout: "Jan 15 1996 10:30 am" in fields 6 to 10. NetWare servers also write
  // "Jan 16 18:53" or "Jan 16 1997" after the owner alone, and owners can hold blanks: then
  // the name follows the date wherever it is.
  if (auto date = LocateDate(text, DateShapes::Unix);
      date && !(date->month_named && date->first_token == 5 && date->tokens == 5) &&
      date->next < text.size()) {
    std::string_view name = text.substr(date->next);
    if (IsDirLetter(text[0])) {
      AddRemoteDirectory(out, name);
      return;
    }
    const std::uint64_t size = date->size;
    if (ctx.longdir) {
      AddRemoteFile(out, ctx, name, FormatLocatedDate(*date, date->size, ctx, YearStyle::AsWritten),
                    size);
    } else {
      AddRemoteFile(out, ctx, name, std::nullopt, size);
    }
    return;
  }
  std::string_view name;
  if (auto field = FieldAt(text, 11); field && !field->empty()) {
    name = *field;
  } else {
    name = LastWord(text);
  }
  if (name.empty()) return;
  if (IsDirLetter(text[0])) {
    AddRemoteDirectory(out, name);
    return;
  }
  int col = line.Column(name);
  std::string_view front = col > 0 ? text.substr(0, col - 1) : std::string_view(text.data(), 0);
  std::uint64_t size = 0;
  if (auto field = FieldAt(front, 5)) size = ReadValue64(*field);
  if (ctx.longdir) {
    AddRemoteFile(out, ctx, name, FormatListingDate(front, 8, 6, 7, 9, 5, ctx), size);
  } else {
    AddRemoteFile(out, ctx, name, std::nullopt, size);
  }
}

namespace {

// The DOS layout the NT rule reads by columns: "01-15-95  02:05PM", the size or "<DIR>" ending
// by column 37, the name from column 39.
bool HasNtDosShape(std::string_view text, const std::optional<LocatedDate>& date) {
  return date && date->start == 0 && date->end == 17 && text.size() > 39 && text[38] == ' ';
}

// The NT UNIX-style layout: the date from column 46, the name from column 59.
bool HasNtUnixShape(std::string_view text, const std::optional<LocatedDate>& date) {
  return date && date->month_named && date->start == 46 && date->next == 59 && text.size() > 58 &&
         text[45] == ' ';
}

// A DOS-style line in another layout: four-digit years, times without AM/PM, other widths.
// After the date come "<DIR>" or the size, then the name.
void AddLocatedNtDosEntry(ListingLine& line, const LocatedDate& date, const ListingContext& ctx,
                          RemoteLists& out) {
  std::string_view text = line.Text();
  std::string_view rest = text.substr(date.next);
  std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return;  // no name after the size
  std::string_view size_word = rest.substr(0, blank);
  std::size_t name_at = rest.find_first_not_of(' ', blank);
  if (name_at == std::string_view::npos) return;
  std::string_view name = rest.substr(name_at);
  if (HasDirMarker(size_word) || EqualsNoCase(size_word, "<DIR>")) {
    AddRemoteDirectory(out, name);
    return;
  }
  std::uint64_t size = ReadValue64(size_word);
  if (ctx.longdir) {
    AddRemoteFile(out, ctx, name, FormatLocatedDate(date, size, ctx, YearStyle::Since1900), size);
  } else {
    AddRemoteFile(out, ctx, name, std::nullopt, size);
  }
}

}  // namespace

void RuleMicrosoftNt(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  if (text.empty()) return;
  char first = text[0];
  // A link line is UNIX-style too; it lists the link's own name.
  bool unix_style = first == 'd' || first == '-' || first == 'l';
  // Lines that are not in the rule's fixed columns: the name follows the date.
  const DateShapes shapes = unix_style ? DateShapes::Unix : DateShapes::Dos;
  auto at_rule_column = DateAtColumn(text, unix_style ? 46 : 0, shapes);
  if (unix_style ? !HasNtUnixShape(text, at_rule_column) : !HasNtDosShape(text, at_rule_column)) {
    auto date = LocateDate(text, shapes);
    if (unix_style && date && date->next < text.size()) {
      AddLocatedUnixEntry(line, *date, ctx, out);
      return;
    }
    if (!unix_style && date) {
      AddLocatedNtDosEntry(line, *date, ctx, out);
      return;
    }
  }
  int name_col = unix_style ? 59 : 39;
  std::string_view name =
      static_cast<int>(text.size()) > name_col - 1 ? line.From(name_col) : LastWord(text);
  if (name.empty()) return;
  if (first == 'l') {
    name = CutAtArrow(name);
    if (ctx.vlink) {
      AddRemoteDirectory(out, name);
      return;
    }
  }
  if (HasDirMarker(text) || first == 'd') {
    AddRemoteDirectory(out, name);
    return;
  }
  int col = line.Column(name);
  std::string_view front = col > 0 ? text.substr(0, col - 1) : std::string_view(text.data(), 0);
  std::uint64_t size = 0;
  if (front.size() > 35 && first != 'l') size = ReadValue64(front.substr(unix_style ? 30 : 24));
  NtDateLayout layout =
      first == 'd' || first == '-' || first == 'l' ? NtDateLayout::Unix : NtDateLayout::Dos;
  if (ctx.longdir) {
    AddRemoteFile(out, ctx, name, FormatNtDate(front, layout, ctx), size);
  } else {
    AddRemoteFile(out, ctx, name, std::nullopt, size);
  }
}

void RuleSiNtFtpd(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  // A name with blanks after a date: the last word alone would be only its tail.
  std::string_view whole = line.Text();
  if (auto date = LocateDate(whole, DateShapes::Unix); date && date->next < whole.size()) {
    std::string_view text = whole;
    std::string_view name = LinkOwnNameIf(text[0], text.substr(date->next));
    if (name.find(' ') != std::string_view::npos) {
      line.EndAt(static_cast<int>(date->next) - 1);
      std::string_view front = line.Text();
      char first = front[0];
      if (IsDirLetter(first) || (ctx.vlink && first == 'l') || HasDirMarker(front)) {
        AddRemoteDirectory(out, DropTrailingSlash(name));
      } else {
        AddRemoteFile(out, ctx, name, front, 0);
      }
      return;
    }
  }
  std::string_view name = LastWord(line.Text());
  if (name.empty()) return;
  std::string_view rest = line.Column(name) > 0 ? EndBefore(line, name) : line.Text();
  if (rest.size() <= 3) return;
  char first = rest[0];
  if (IsDirLetter(first) || (ctx.vlink && first == 'l') || HasDirMarker(rest)) {
    name = DropTrailingSlash(name);
    if (Contains(rest, " ->")) name = LinkOwnName(line);
    AddRemoteDirectory(out, name);
    return;
  }
  if (!ctx.vlink && first == 'l' && Contains(rest, " ->")) {
    name = LinkOwnName(line);
    if (name.empty()) return;
    rest = line.Column(name) > 0 ? EndBefore(line, name) : std::string_view(name.data(), 0);
  } else {
    rest = line.Text();
  }
  AddRemoteFile(out, ctx, name, rest, 0);
}

void RuleEightThreeColumns(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  if (text.size() <= 13 || text[0] == ' ' || text[0] == '.') return;
  line.EndAt(12);
  std::string name;
  if (line.At(9) == ' ') {
    name = line.Text();
  } else {
    line.Put(8, '.');
    std::string_view whole = line.Text();  // columns 0 to 11
    if (whole[7] == ' ') {
      std::string_view base = whole.substr(0, 8);
      std::string_view ext = whole.substr(9);
      name.assign(base.substr(0, base.find(' ')));
      name += '.';
      name += ext.substr(0, ext.find(' '));
    } else {
      name = whole;
    }
  }
  if (HasDirMarker(line.From(13))) {
    AddRemoteDirectory(out, name);
  } else {
    AddRemoteFile(out, ctx, name, line.From(14), 0);
  }
}
