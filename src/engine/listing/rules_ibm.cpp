// Rule sets for IBM systems: VM/CMS file lists, AS/400 members, MVS data sets and members,
// MVS/KNET, the R1000 and Spartacus KNET.
#include <cstring>
#include <string>

#include "engine/listing/listing_rules.h"

namespace {

constexpr int kCmsNameColumns = 18;
constexpr int kMvsNameColumn = 54;
constexpr int kMvsMemberWidth = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits "first-word rest": the word ends at the first blank or tab.
struct FirstWord {
  std::string_view word, rest;
};
FirstWord SplitFirstWord(ListingLine& line) {
  std::string_view text = line.Text();
  std::size_t sep = text.find_first_of(" \t");
  if (sep == std::string_view::npos) return {text, {}};
  line.EndAt(static_cast<int>(sep));
  return {line.Text(), line.From(static_cast<int>(sep) + 1)};
}

std::string_view SkipBlanks(std::string_view s) {
  std::size_t i = s.find_first_not_of(' ');
  return i == std::string_view::npos ? s.substr(s.size()) : s.substr(i);
}

}  // namespace

void RuleIbmVm(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  char kept = line.size() > kCmsNameColumns ? line.data()[kCmsNameColumns] : '\0';
  line.EndAt(kCmsNameColumns);
  std::string_view text = line.TrimFrom(0);
  // "NAME     TYPE" becomes "NAME.TYPE": the first blank turns into a dot, the blanks after it
  // are removed by moving the rest of the line up.
  std::size_t blank = text.find(' ');
  if (blank != std::string_view::npos) {
    char* buf = line.data();
    buf[blank] = '.';
    std::size_t next = blank + 1;
    while (next < text.size() && buf[next] == ' ') ++next;
    std::memmove(buf + blank + 1, buf + next, text.size() - next + 1);  // with the end mark
    text = line.Text();
  }
  if (text.empty() || text[0] == ' ' || text[0] == '\t') return;
  std::string_view dir = ctx.remote_dir;
  if (!dir.empty() && text.starts_with(dir)) {
    std::optional<std::string_view> info;
    if (text.size() == kCmsNameColumns) {
      line.Put(kCmsNameColumns, kept);
      std::string_view whole = line.Text();
      std::size_t sep = whole.find(' ');
      if (sep != std::string_view::npos) {
        line.EndAt(static_cast<int>(sep));
        info = line.From(static_cast<int>(sep) + 1);
      }
    } else {
      info = line.From(kCmsNameColumns + 1);
    }
    AddRemoteFile(out, ctx, SubFrom(line.Text(), dir.size()), info, 0);
    return;
  }
  std::string_view info = line.From(kCmsNameColumns + 1);
  // Bytes of 128 and above count as control characters here, as with a signed char.
  signed char first = static_cast<signed char>(text[0]);
  if (first != '.' && first > ' ') {
    AddRemoteFile(out, ctx, text, info, 0);
    return;
  }
  std::string name;
  for (char c : SkipBlanks(TrimRight(text.substr(1))))
    if (c != ' ') name += c;
  AddRemoteFile(out, ctx, name, info, 0);
}

void RuleIbmAs400(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::size_t mem = line.Text().find("*MEM");
  if (mem == std::string_view::npos) return;
  line.EndAt(static_cast<int>(mem));
  AddRemoteFile(out, ctx, LastWord(line.Text()), std::nullopt, 0);
}

void RuleIbmMvs(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  bool data_set = text.size() > kMvsNameColumn && !text.starts_with("Migrated") &&
                  !Contains(text, "Not Direct Acc") && !Contains(text, " VSAM ") &&
                  !Contains(text, "Lrecl") && text[0] != ' ';
  if (data_set) {
    if (Contains(text, " PO ")) {
      AddRemoteDirectory(out, line.From(kMvsNameColumn));
    } else if (text[kMvsMemberWidth] == ' ' && IsDigit(text[kMvsMemberWidth + 1])) {
      line.EndAt(kMvsMemberWidth);
      AddRemoteFile(out, ctx, line.Text(), line.From(kMvsMemberWidth + 1), 0);
    } else {
      line.EndAt(kMvsNameColumn - 1);
      AddRemoteFile(out, ctx, line.From(kMvsNameColumn), line.Text(), 0);
    }
    return;
  }
  if (text.starts_with(" ")) return;
  if (text.size() > kMvsMemberWidth && text[kMvsMemberWidth] != ' ') return;
  line.EndAt(kMvsMemberWidth);
  AddRemoteFile(out, ctx, line.Text(), std::nullopt, 0);
}

void RuleIbmMvsKnet(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  auto [name, rest] = SplitFirstWord(line);
  std::string_view user = ctx.user;
  if (!user.empty() && name.size() > user.size() && name[user.size()] == '.' &&
      StartsWithNoCase(name, user)) {
    name.remove_prefix(user.size() + 1);
  }
  if (Contains(rest, " PO ")) {
    AddRemoteDirectory(out, name);
  } else {
    AddRemoteFile(out, ctx, name, rest, 0);
  }
}

void RuleIbmR1000(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  auto [name, rest] = SplitFirstWord(line);
  rest = SkipBlanks(rest);
  if (Contains(rest, "DIRECTORY") || Contains(rest, "WORLD")) {
    AddRemoteDirectory(out, name);
  } else if (!Contains(rest, "SESSION")) {
    AddRemoteFile(out, ctx, name, rest, 0);
  }
}

void RuleSpartacusKnet(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  constexpr int kNameEnd = 23;
  line.EndAt(kNameEnd);
  std::string_view name = SkipBlanks(line.TrimFrom(0));
  if (name.size() <= 1) return;
  AddRemoteFile(out, ctx, name, SkipBlanks(line.From(kNameEnd + 1)), 0);
}
