// Rule sets for IBM systems: VM/CMS file lists, AS/400 members, MVS data sets and members,
// MVS/KNET, the R1000 and Spartacus KNET.
#include <algorithm>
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
  // A directory of the shared file system: file type DIR ("SUBDIR   DIR   -   ...").
  if (std::string_view text = line.Text(); !text.empty() && text[0] != ' ') {
    std::size_t blank = text.find(' ');
    std::size_t type_at = text.find_first_not_of(' ', blank);
    if (type_at != std::string_view::npos && type_at < kCmsNameColumns) {
      std::string_view type = text.substr(type_at);
      type = type.substr(0, type.find(' '));
      if (type == "DIR") {
        line.EndAt(static_cast<int>(blank));
        AddRemoteDirectory(out, line.Text());
        return;
      }
    }
  }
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

namespace {

// The object types of an AS/400 listing that name directories and stream files.
bool IsAs400Folder(std::string_view type) {
  return type == "*DIR" || type == "*FLR" || type == "*LIB";
}
bool IsAs400StreamFile(std::string_view type) { return type == "*STMF" || type == "*DOC"; }

}  // namespace

void RuleIbmAs400(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  // Today's servers write "owner [size date time] *TYPE name"; the name may hold blanks.
  std::size_t star = 0;
  while ((star = text.find(" *", star)) != std::string_view::npos) {
    ++star;
    std::size_t type_end = text.find(' ', star);
    if (type_end == std::string_view::npos) break;
    std::string_view type = text.substr(star, type_end - star);
    std::size_t name_at = text.find_first_not_of(' ', type_end);
    if (name_at == std::string_view::npos) break;
    std::string_view name = text.substr(name_at);
    if (type == "*MEM") {
      AddRemoteFile(out, ctx, name, std::nullopt, 0);
      return;
    }
    if (IsAs400Folder(type)) {
      if (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
      AddRemoteDirectory(out, name);
      return;
    }
    if (IsAs400StreamFile(type)) {
      std::string_view front = TrimRight(text.substr(0, star));
      std::uint64_t size = 0;
      if (auto field = FieldAt(front, 2)) size = ReadValue64(*field);
      line.EndAt(static_cast<int>(front.size()));
      AddRemoteFile(out, ctx, name, line.Text(), size);
      return;
    }
  }
  // Members listed name first: "... QCLSRC.FILE/MBR1.MBR *MEM".
  std::size_t mem = text.find("*MEM");
  if (mem == std::string_view::npos) return;
  line.EndAt(static_cast<int>(mem));
  AddRemoteFile(out, ctx, LastWord(line.Text()), std::nullopt, 0);
}

namespace {

// "JOB01906", "TSU01830", "STC00042" or, past 99999 jobs, "J0123456".
bool IsJesJobId(std::string_view w) {
  auto digits = [](std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), IsDigit);
  };
  if (w.size() != 8) return false;
  if (w.starts_with("JOB") || w.starts_with("TSU") || w.starts_with("STC"))
    return digits(w.substr(3));
  return (w[0] == 'J' || w[0] == 'T' || w[0] == 'S') && digits(w.substr(1));
}

// The data-set organisation of a data-set line names a partitioned data set.
bool IsPartitioned(std::string_view text) {
  return Contains(text, " PO ") || Contains(text, " PO-E ");
}

}  // namespace

void RuleIbmMvs(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  std::string_view text = line.Text();
  // JES spool (SITE FILETYPE=JES): "JOBNAME  JOBID    OWNER ..." then one line per job, whose
  // job id is the name to retrieve.
  if (text.starts_with("JOBNAME ")) return;
  if (std::size_t blank = text.find(' '); blank != std::string_view::npos && text[0] != ' ') {
    std::size_t id_at = text.find_first_not_of(' ', blank);
    if (id_at != std::string_view::npos) {
      std::size_t id_end = std::min(text.find(' ', id_at), text.size());
      if (IsJesJobId(text.substr(id_at, id_end - id_at))) {
        line.EndAt(static_cast<int>(id_end));
        std::optional<std::string_view> info;
        if (id_end < text.size()) info = SkipBlanks(line.From(static_cast<int>(id_end) + 1));
        AddRemoteFile(out, ctx, line.From(static_cast<int>(id_at)), info, 0);
        return;
      }
    }
  }
  // A data set migrated by HSM: "Migrated   USER.OLD"; retrieving it recalls it.
  if (text.starts_with("Migrated ")) {
    AddRemoteFile(out, ctx, LastWord(text), std::nullopt, 0);
    return;
  }
  bool data_set = text.size() > kMvsNameColumn && !text.starts_with("Migrated") &&
                  !Contains(text, "Not Direct Acc") && !Contains(text, " VSAM ") &&
                  !Contains(text, "Lrecl") && text[0] != ' ';
  if (data_set) {
    // The name from column 54, unless the columns have moved (a wider Lrecl, "PO-E"): then the
    // data set name is the last word, as names hold no blanks.
    bool at_column = text[kMvsNameColumn - 1] == ' ' && text[kMvsNameColumn] != ' ';
    if (IsPartitioned(text)) {
      AddRemoteDirectory(out, at_column ? line.From(kMvsNameColumn) : LastWord(text));
    } else if (text[kMvsMemberWidth] == ' ' && IsDigit(text[kMvsMemberWidth + 1])) {
      line.EndAt(kMvsMemberWidth);
      AddRemoteFile(out, ctx, line.Text(), line.From(kMvsMemberWidth + 1), 0);
    } else if (at_column) {
      line.EndAt(kMvsNameColumn - 1);
      AddRemoteFile(out, ctx, line.From(kMvsNameColumn), line.Text(), 0);
    } else {
      std::string_view name = LastWord(text);
      if (line.Column(name) == 0) return;  // one word: no name after the columns
      std::string_view front = TrimRight(text.substr(0, line.Column(name)));
      line.EndAt(static_cast<int>(front.size()));
      AddRemoteFile(out, ctx, name, line.Text(), 0);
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
