// libFuzzer target: MLSD and MLST lines through the facts reader, the entry texts and the lists.
// Built by scripts/fuzz (target "mlsd") under AddressSanitizer and UndefinedBehaviorSanitizer,
// and replayed over its seeds by the tests. The input is the listing; every line must give
// either nothing or an entry whose name is the server's bytes after the facts, whose time is a
// real calendar instant (checked against the standard library's calendar), and whose texts
// keep the lists' limits.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/listing/listing_parser.h"
#include "engine/listing/mlsd_facts.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckTime(const MlsdTime& t) {
  using namespace std::chrono;
  const year_month_day date{year{static_cast<int>(t.year)}, month{t.month}, day{t.day}};
  Check(date.ok() && t.year >= 1900 && t.year <= 9999);
  Check(t.hour <= 23 && t.minute <= 59 && t.second <= 60 && t.millis <= 999);
  const std::int64_t seconds = sys_days{date}.time_since_epoch().count() * 86400LL +
                               t.hour * 3600LL + t.minute * 60LL + t.second;
  Check(seconds == t.unix_seconds);
}

// "%02u%02u%02u %02u:%02u %10lu": digits, a blank, "HH:MM", a blank, the right-aligned size.
void CheckInfoText(const std::string& info, const MlsdEntry& e) {
  Check(info.size() >= 23);
  const std::size_t colon = info.find(':');
  Check(colon != std::string::npos && colon >= 9 && info[colon - 3] == ' ');
  for (std::size_t i = 0; i < colon - 3; ++i) Check(info[i] >= '0' && info[i] <= '9');
  const std::string size_text = std::to_string(e.size.value_or(0));
  Check(info.ends_with(size_text) && info[colon + 3] == ' ');
}

void CheckEntry(std::string_view line, const MlsdEntry& e) {
  std::string_view bare = line;
  if (bare.ends_with('\n')) bare.remove_suffix(1);
  if (bare.ends_with('\r')) bare.remove_suffix(1);
  const std::size_t blank = bare.find(' ');
  Check(blank != std::string_view::npos);
  Check(e.name == bare.substr(blank + 1));  // the name byte for byte
  Check(!e.name.empty() &&
        e.name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  if (e.modify) CheckTime(*e.modify);
  if (e.unix_mode) Check(*e.unix_mode <= 0777777);
  if (e.kind != MlsdEntry::Kind::Link) Check(e.link_target.empty());

  Check(ParseMlstLine(" " + std::string(line)).has_value());
  CheckInfoText(MlsdInfoText(e, false), e);
  CheckInfoText(MlsdInfoText(e, true), e);
  for (bool longdir : {false, true}) {
    const std::string text = MlsdFileEntryText(e, longdir, false);
    Check(text.size() <= static_cast<std::size_t>(kEntryTextMax));
    Check(std::string_view(e.name).substr(0, text.size()) ==
          std::string_view(text).substr(0, e.name.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto t = ParseMlsdTime(input)) CheckTime(*t);

  for (bool vlink : {false, true}) {
    ListingContext ctx;
    ctx.vlink = vlink;
    ctx.longdir = true;
    ctx.mlsd = true;
    std::size_t dirs = 0, files = 0;
    std::string_view rest = input;
    while (!rest.empty()) {
      const std::size_t nl = rest.find('\n');
      const std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
      const auto e = ParseMlsdLine(line);
      if (!e) {
        Check(!ParseMlstLine(" " + std::string(line)));
        continue;
      }
      CheckEntry(line, *e);
      if (e->name == "." || e->name == "..") continue;
      const bool as_dir =
          e->kind == MlsdEntry::Kind::Dir || (e->kind == MlsdEntry::Kind::Link && vlink);
      ++(as_dir ? dirs : files);
    }
    RemoteLists lists;
    ParseMlsdBuffer(input, ctx, lists);
    Check(lists.dirs.size() == dirs && lists.files.size() == files);
    std::size_t widest = 0;
    for (const ListEntry& f : lists.files) {
      Check(f.value >= 0 && f.text.size() <= static_cast<std::size_t>(kEntryTextMax));
      if (f.text.size() > widest) widest = f.text.size();
    }
    Check(widest == lists.widest);
  }
  return 0;
}
