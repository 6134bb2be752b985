// korvel-listing: parses a saved listing file with the program's own parser and prints one line
// per entry, "d" or "f", the name as the panes read it back, the item value and the information
// text, tab-separated. Users attach its output to bug reports about listings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/listing/host_type_numbers.h"
#include "engine/listing/listing_parser.h"
#include "engine/listing/mlsd_facts.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNoFile = 1;

int Usage() {
  std::fprintf(stderr,
               "usage: korvel-listing [-d REMOTE_DIR] [-u USER] [-v VLINK] [-c YYYY-MM] "
               "HOSTTYPE FILE\n"
               "  HOSTTYPE  6000-6037 (6000 = automatic detect: read with the UNIX rules), or\n"
               "            mlsd (the file holds MLSD output)\n"
               "  -d DIR    remote current directory (stripped from IBM VM and VMS names)\n"
               "  -u USER   session user name (stripped from IBM MVS/KNET data-set names)\n"
               "  -v 0|1    VLINK: symbolic links as files (0) or directories (1, default)\n"
               "  -c Y-M    the current year and month for dates without a year\n"
               "output: d|f TAB name TAB item value TAB information (tab as \\t, backslash as "
               "\\\\)\n");
  return kExitUsage;
}

// Tabs and backslashes inside a field are written as \t and \\ so that fields stay apart.
void PutField(std::string_view field) {
  for (char c : field) {
    if (c == '\t') {
      std::fputs("\\t", stdout);
    } else if (c == '\\') {
      std::fputs("\\\\", stdout);
    } else {
      std::fputc(c, stdout);
    }
  }
}

// What the panes read back from an entry: the text up to "\t| ", trailing blanks dropped; the
// rest after it is the information text.
void PrintEntry(char kind, const ListEntry& entry) {
  std::string_view text = entry.text;
  std::string_view info;
  if (std::size_t cut = text.find(kEntryInfoSeparator); cut != std::string_view::npos) {
    info = text.substr(cut + kEntryInfoSeparator.size());
    text = text.substr(0, cut);
  }
  std::fputc(kind, stdout);
  std::fputc('\t', stdout);
  PutField(TrimRight(text));
  std::printf("\t%lu\t", static_cast<unsigned long>(entry.value));
  PutField(info);
  std::fputc('\n', stdout);
}

bool ParseInt(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  ListingContext ctx;
  ctx.longdir = true;  // the information text is one of the fields
  std::string remote_dir, user;
  SetListingClock(ctx);
  ctx.vos_section = nullptr;  // a saved file starts outside any VOS section
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] != '\0' && argv[i][2] == '\0'; i += 2) {
    const char* value = argv[i + 1];
    long n = 0;
    switch (argv[i][1]) {
      case 'd':
        remote_dir = value;
        break;
      case 'u':
        user = value;
        break;
      case 'v':
        if (!ParseInt(value, n)) return Usage();
        ctx.vlink = n == 1;
        break;
      case 'c': {
        int year = 0, month = 0;
        if (std::sscanf(value, "%d-%d", &year, &month) != 2 || month < 1 || month > 12)
          return Usage();
        ctx.now_year = year - 1900;
        ctx.now_month = month;
        break;
      }
      default:
        return Usage();
    }
  }
  if (argc - i != 2) return Usage();
  if (std::strcmp(argv[i], "mlsd") == 0) {
    std::ifstream in(argv[i + 1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "korvel-listing: couldn't open %s for read.\n", argv[i + 1]);
      return kExitNoFile;
    }
    std::ostringstream data;
    data << in.rdbuf();
    RemoteLists lists;
    ParseMlsdBuffer(data.str(), ctx, lists);
    for (const ListEntry& d : lists.dirs) PrintEntry('d', d);
    for (const ListEntry& f : lists.files) PrintEntry('f', f);
    return 0;
  }
  long type = 0;
  if (!ParseInt(argv[i], type) || type < host::kFirst || type > host::kLast) return Usage();
  ctx.host_type = static_cast<HostType>(type);
  ctx.remote_dir = remote_dir;
  ctx.user = user;

  RemoteLists lists;
  if (!ParseListingFile(argv[i + 1], ctx, lists)) {
    std::fprintf(stderr, "korvel-listing: couldn't open %s for read.\n", argv[i + 1]);
    return kExitNoFile;
  }
  for (const ListEntry& d : lists.dirs) PrintEntry('d', d);
  for (const ListEntry& f : lists.files) PrintEntry('f', f);
  return 0;
}
