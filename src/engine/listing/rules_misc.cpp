// Rule sets for minicomputers and other mainframes: VMS and RSX, OS-9, BULL GCOS, CDC Cyber,
// BULL CP-6, Tandem and Stratus VOS.
#include <algorithm>
#include <string>

#include "engine/listing/host_type_numbers.h"
#include "engine/listing/listing_rules.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The name is the line's last word; the line is ended before it unless it starts at column 0.
std::string_view TakeLastWord(ListingLine& line, std::string_view& rest) {
  // The name is a view into the line's own buffer, so it is found first and stays usable once the
  // line is ended in front of it.
  std::string_view name = LastWord(line.Text());
  rest = (!name.empty() && line.Column(name) > 0) ? EndBefore(line, name) : line.Text();
  return name;
}

// The part must be at most 3 characters: the subtraction is unsigned and would wrap to a huge
// count. "7" becomes two blanks and "7"; an empty part becomes three blanks.
void AppendPadded3(std::string& out, std::string_view part) {
  out.append(3 - part.size(), ' ');
  out += part;
}

std::string_view StripPrefix(std::string_view name, std::string_view dir) {
  if (!dir.empty() && name.starts_with(dir)) name.remove_prefix(dir.size());
  return name;
}

}  // namespace

void RuleVmsRsx(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  if (text.starts_with(" ")) return;  // the second line of a wrapped entry
  std::size_t semi = text.find(';');
  if (semi == std::string_view::npos) return;
  const int semi_col = static_cast<int>(semi);
  // This cut hides the version so that the ".DIR" test sees the bare name; for files the semicolon
  // is put back further down.
  line.EndAt(semi_col);
  std::string_view name = line.Text();
  // A bare ".DIR" fails the length test and is listed as a file, so a directory name is never
  // empty here.
  if (name.size() > 4 && name.ends_with(".DIR")) {
    name.remove_suffix(4);
    if (ctx.host_type == host::kRsx11m) {
      // A UIC directory: six digits become "[ggg,mmm]" (each group right-aligned in 3).
      std::string uic = "[";
      // "001002" gives "[001,002]". Names of 3 characters or fewer leave the second group blank,
      // and characters after the sixth are dropped.
      AppendPadded3(uic, name.substr(0, std::min<std::size_t>(3, name.size())));
      uic += ',';
      AppendPadded3(uic, name.size() > 3 ? name.substr(3, 3) : std::string_view{});
      uic += ']';
      AddRemoteDirectory(out, uic);
    } else {
      AddRemoteDirectory(out, StripPrefix(name, ctx.remote_dir));
    }
    return;
  }
  line.Put(semi_col, ';');
  text = line.Text();
  // The information starts at the field after the name and its version.
  std::size_t info_col = semi;
  while (info_col < text.size() && !IsBlankOrTab(text[info_col])) ++info_col;
  while (info_col < text.size() && IsBlankOrTab(text[info_col])) ++info_col;
  // The name keeps its version: ";" and digits, then the end.
  std::size_t end = semi;
  while (end < text.size() && (text[end] == ';' || IsDigit(text[end]))) ++end;
  // The search covers the whole line, so a blank before the semicolon also ends the name there.
  std::size_t blank = text.find_first_of(" \t");
  if (blank != std::string_view::npos && blank < end) end = blank;
  // With "LOGIN.COM;12  5", the semicolon is at 9, the name ends at 12 and the information starts
  // at 14. Both positions are worked out before this cut, because it overwrites the character at
  // 12.
  line.EndAt(static_cast<int>(end));
  std::string_view info = line.From(static_cast<int>(info_col));
  name = line.Text();
  if (ctx.host_type != host::kRsx11m) name = StripPrefix(name, ctx.remote_dir);
  AddRemoteFile(out, ctx, name, info, 0);
}

void RuleOs9(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  if (Contains(text, "Directory") || Contains(text, "Owner")) return;
  // The length test guards the index; a hyphen in the second column marks a line that holds no
  // entry.
  if (text.size() > 1 && text[1] == '-') return;
  std::string_view rest;
  std::string_view name = TakeLastWord(line, rest);
  if (line.At(26) == 'd') {
    AddRemoteDirectory(out, name);
  } else {
    AddRemoteFile(out, ctx, name, line.From(10), 0);
  }
}

void RuleBullGcos(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view rest;
  std::string_view name = TakeLastWord(line, rest);
  // The type test needs text in front of the name, so shorter lines are dropped. Types other than
  // "d" and "-" add nothing.
  if (rest.size() <= 3 || name.empty()) return;
  if (rest.starts_with(" d ")) {
    AddRemoteDirectory(out, name);
  } else if (rest.starts_with(" - ")) {
    AddRemoteFile(out, ctx, name, line.From(14), 0);
  }
}

void RuleCdcCyber(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  // More than 40 characters make columns 36 and 37 readable; a line with a digit in neither is not
  // taken as an entry.
  if (text.size() <= 40 || !(IsDigit(text[36]) || IsDigit(text[37]))) return;
  line.EndAt(14);
  text = line.Text();
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  AddRemoteFile(out, ctx, text.substr(start), std::nullopt, 0);
}

void RuleBullCp6(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  constexpr int kNameColumn = 43;
  std::string_view text = line.Text();
  // The length test comes first because it makes both text[2] and the name column valid.
  if (text.size() <= 44 || Contains(text, "t modified") || Contains(text, "s listed") ||
      text[2] == ':')
    return;
  // Blanks from the name column on are overwritten with line ends, which also stops the
  // information read from column 0 before the name. With blanks at 43 and 44, the name starts at
  // 45.
  int col = kNameColumn;
  while (col < line.size() && line.data()[col] == ' ') line.EndAt(col++);
  std::string_view name = line.From(col);
  std::size_t blank = name.find(' ');
  if (blank != std::string_view::npos) {
    line.EndAt(col + static_cast<int>(blank));
    // The earlier view still has its old length, so the name is read again after the cut.
    name = line.From(col);
  }
  AddRemoteFile(out, ctx, name, line.From(0), 0);
}

void RuleTandem(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  if (line.Text().starts_with("File")) return;
  // The name fills columns 0 to 9; column 10 is given up to the line end, so the information
  // starts at 11.
  line.EndAt(10);
  AddRemoteFile(out, ctx, line.TrimFrom(0), line.From(11), 0);
}

void RuleStratusVos(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  if (!ctx.vos_section) return;  // ParseListingBuffer always supplies one
  // A reference, so that the section set by one heading line still holds when later lines are
  // parsed.
  VosSection& section = *ctx.vos_section;
  std::string_view text = line.Text();
  if (text.starts_with("Files:")) {
    section = VosSection::Files;
    return;
  }
  if (text.starts_with("Dirs:")) {
    section = VosSection::Dirs;
    return;
  }
  if (text.starts_with("Links:")) {
    section = VosSection::Links;
    return;
  }
  // This test must follow the heading tests, since a bare heading is shorter than 20 characters
  // and would be lost.
  if (text.size() <= 20) return;
  std::string_view rest;
  std::string_view name = TakeLastWord(line, rest);
  switch (section) {
    case VosSection::Files:
      AddRemoteFile(out, ctx, name, rest, 0);
      break;
    case VosSection::Dirs:
      AddRemoteDirectory(out, name);
      break;
    case VosSection::Links: {
      rest = line.TrimFrom(0);
      // The last word was the link's target, so what remains ends in "->". Cutting those two
      // characters and trimming leaves the link's own name as the last word, which is taken
      // instead.
      if (rest.size() >= 2 && rest[rest.size() - 2] == '-') {  // "link ->"
        line.EndAt(static_cast<int>(rest.size()) - 2);
        line.TrimFrom(0);
        name = TakeLastWord(line, rest);
      }
      if (ctx.vlink) {
        AddRemoteDirectory(out, name);
      } else {
        AddRemoteFile(out, ctx, name, rest, 0);
      }
      break;
    }
    // Lines seen while no section is set are ignored, as their kind is unknown.
    case VosSection::None:
      break;
  }
}
