// Rule sets for the UNIX long listing and its relatives: NetWare, Microsoft NT (both of its
// layouts), SI NT FTPD and the 8.3-column PC servers.
#include "engine/listing/listing_rules.h"

namespace {

bool IsDirLetter(char c) { return c == 'd' || c == 'D'; }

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

}  // namespace

void RuleUnixLong(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  if (StartsWithNoCase(text, "total")) return;
  constexpr int kNameField = 9, kSizeField = 5;
  std::size_t starts[kNameField];
  std::string_view name;
  bool is_short = FieldStarts(text, kNameField, starts) < kNameField;
  if (!is_short) name = text.substr(starts[kNameField - 1]);
  if (name.empty()) {
    name = LastWord(text);
    is_short = true;
  }
  if (name.empty()) return;
  char first = text[0];
  if (IsDirLetter(first) || (ctx.vlink && (first == 'l' || first == 'L')) || HasDirMarker(text)) {
    AddRemoteDirectory(out, CutAtArrow(DropTrailingSlash(name)));
    return;
  }
  int col = line.Column(name);
  std::string_view front = col > 0 ? text.substr(0, col - 1) : std::string_view(text.data(), 0);
  name = CutAtArrow(name);
  std::uint32_t size = 0;
  if (!is_short) {
    size = ReadValue32(front.substr(starts[kSizeField - 1]));  // field 5 lies before the name
  } else if (auto field = FieldAt(front, kSizeField)) {
    size = ReadValue32(*field);
  }
  // A link's size is that of the link itself, not of the file it names: the entry shows it, but
  // carries no size a receive or its progress could expect.
  const std::uint32_t file_size = first == 'l' || first == 'L' ? 0 : size;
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
  std::uint32_t size = 0;
  if (auto field = FieldAt(front, 5)) size = ReadValue32(*field);
  if (ctx.longdir) {
    AddRemoteFile(out, ctx, name, FormatListingDate(front, 8, 6, 7, 9, 5, ctx), size);
  } else {
    AddRemoteFile(out, ctx, name, std::nullopt, size);
  }
}

void RuleMicrosoftNt(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  if (text.empty()) return;
  char first = text[0];
  bool unix_style = first == 'd' || first == '-';
  int name_col = unix_style ? 59 : 39;
  std::string_view name =
      static_cast<int>(text.size()) > name_col - 1 ? line.From(name_col) : LastWord(text);
  if (name.empty()) return;
  if (HasDirMarker(text) || first == 'd') {
    AddRemoteDirectory(out, name);
    return;
  }
  int col = line.Column(name);
  std::string_view front = col > 0 ? text.substr(0, col - 1) : std::string_view(text.data(), 0);
  std::uint32_t size = 0;
  if (front.size() > 35) size = ReadValue32(front.substr(unix_style ? 30 : 24));
  NtDateLayout layout = first == '-' ? NtDateLayout::Unix : NtDateLayout::Dos;
  if (ctx.longdir) {
    AddRemoteFile(out, ctx, name, FormatNtDate(front, layout, ctx), size);
  } else {
    AddRemoteFile(out, ctx, name, std::nullopt, size);
  }
}

void RuleSiNtFtpd(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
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
