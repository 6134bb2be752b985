// Rule sets for PC and Macintosh servers: name first with a directory marker, name last, the
// two-column KA9Q/NOS listing, names with a trailing slash, and the MAC Peter Server.
#include <string>

#include "engine/listing/host_type_numbers.h"
#include "engine/listing/listing_rules.h"

namespace {

// Ends the line at its first blank (if any) and returns what is left.
std::string_view EndAtFirstBlank(ListingLine& line) {
  std::string_view text = line.Text();
  std::size_t blank = text.find(' ');
  if (blank != std::string_view::npos) line.EndAt(static_cast<int>(blank));
  return line.Text();
}

bool EndsWithSlash(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// The front of a "name last" line: tabs become blanks, runs of blanks one blank, hyphens go.
std::string SqueezeInformation(std::string_view text) {
  std::string info;
  info.reserve(text.size());
  for (char c : text) {
    if (c == '\t') c = ' ';
    if (c == '-') continue;
    if (c == ' ' && !info.empty() && info.back() == ' ') continue;
    info += c;
  }
  return info;
}

// One KA9Q entry: a 13-column name, a trailing slash marking a directory.
void AddKa9qEntry(std::string_view name, std::string_view info, const ListingContext& ctx,
                  RemoteLists& out) {
  if (EndsWithSlash(name)) {
    name.remove_suffix(1);
    AddRemoteDirectory(out, name);
  } else {
    AddRemoteFile(out, ctx, name, info, 0);
  }
}

}  // namespace

void RuleNameFirstDirMarker(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  if (HasDirMarker(text)) {
    AddRemoteDirectory(out, EndAtFirstBlank(line));
    return;
  }
  if (text.starts_with("Files match") || text.starts_with("Directories match")) return;
  std::string_view name = EndAtFirstBlank(line);
  AddRemoteFile(out, ctx, name, line.From(14), 0);
}

void RuleNameLast(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  if (ctx.host_type == host::kPcTcp) line.EndAt(30);
  std::string_view text = line.TrimFrom(0);
  if (StartsWithNoCase(text, "Dirs:")) return;
  std::string_view name = LastWord(text);
  // OS/2 writes "size  attributes  date  time  name", and names may hold blanks: the name is
  // everything after the time.
  std::string_view marked = text;  // where a directory marker counts
  if (auto date = LocateDate(text, DateShapes::Dos); date && date->next < text.size()) {
    name = text.substr(date->next);
    marked = text.substr(0, date->next);
  }
  if (name.empty()) return;
  if (HasDirMarker(marked) || text.starts_with("drwx") || text.starts_with("dr-")) {
    AddRemoteDirectory(out, name);
    return;
  }
  std::string_view front = line.Column(name) > 0 ? EndBefore(line, name) : text.substr(0, 0);
  AddRemoteFile(out, ctx, name, SqueezeInformation(front), 0);
}

void RuleKa9qTwoColumns(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  if (Contains(line.Text(), "Disk size")) return;
  if (line.size() > 41) {
    line.EndAt(40);
    line.EndAt(54);
    std::string_view name = line.TrimFrom(41);
    if (!name.empty()) AddKa9qEntry(name, line.From(55), ctx, out);
  }
  if (line.Text().size() <= 12) return;
  line.EndAt(13);
  std::string_view name = line.TrimFrom(0);
  if (name.empty()) return;
  AddKa9qEntry(name, line.From(14), ctx, out);
}

void RuleNameWithSlash(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  if (line.Text().empty()) return;
  std::string_view name = ctx.host_type == host::kWinQvtNet ? EndAtFirstBlank(line) : line.Text();
  if (EndsWithSlash(name)) {
    name.remove_suffix(1);
    AddRemoteDirectory(out, name);
  } else {
    AddRemoteFile(out, ctx, name, std::nullopt, 0);
  }
}

void RuleMacPeter(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  if (text.size() <= 54 || (text[0] != 'd' && text[0] != '-')) return;
  // The name from column 54; Macintosh servers in other widths (folder lines without owner and
  // group, "Jan 15 14:05" dates) have it after the date.
  if (text[53] != ' ' || text[54] == ' ') {
    auto date = LocateDate(text, DateShapes::Unix);
    if (!date || date->next >= text.size()) return;
    std::string_view name = text.substr(date->next);
    if (text[0] == 'd') {
      AddRemoteDirectory(out, name);
    } else {
      AddRemoteFile(out, ctx, name, std::nullopt, 0);
    }
    return;
  }
  if (text[0] == 'd') {
    AddRemoteDirectory(out, line.From(54));
  } else {
    AddRemoteFile(out, ctx, line.From(54), std::nullopt, 0);
  }
}
