// libFuzzer target: random listings through every rule set and the MLSD reader. The first bytes
// choose the settings, the remote directory and the user name; the rest is the listing. Built by
// scripts/fuzz (target "listing") with AddressSanitizer and UndefinedBehaviorSanitizer, and
// replayed over its seeds by the tests; any read or write outside a line, or an entry that
// breaks the lists' rules, stops the run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/listing/host_type_numbers.h"
#include "engine/listing/listing_parser.h"
#include "engine/listing/mlsd_facts.h"

namespace {
constexpr std::size_t kHeader = 3;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckLists(const RemoteLists& lists) {
  for (const ListEntry& d : lists.dirs) {
    Check(!d.text.empty() && d.text != "." && d.text != "..");
    Check(d.text.find('\0') == std::string::npos);
  }
  std::size_t widest = 0;
  for (const ListEntry& f : lists.files) {
    Check(!f.text.empty() && f.text.size() <= static_cast<std::size_t>(kEntryTextMax));
    Check(f.text.find('\0') == std::string::npos);
    Check(f.value >= 0);  // sizes keep 64 bits; a larger one is kept as the largest
    if (f.text.size() > widest) widest = f.text.size();
  }
  Check(widest == lists.widest);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint8_t flags = data[0];
  std::size_t dir_len = data[1] % 8, user_len = data[2] % 8;
  input.remove_prefix(kHeader);
  if (dir_len + user_len > input.size()) return 0;
  std::string_view dir = input.substr(0, dir_len);
  std::string_view user = input.substr(dir_len, user_len);
  std::string_view listing = input.substr(dir_len + user_len);

  for (int type = host::kFirst - 1; type <= host::kLast + 1; ++type) {  // and two without a row
    ListingContext ctx;
    ctx.host_type = static_cast<HostType>(type);
    ctx.vlink = flags & 1;
    ctx.longdir = flags & 2;
    ctx.remote_dir = dir;
    ctx.user = user;
    ctx.now_year = 95 + (flags >> 4);
    ctx.now_month = 1 + (flags >> 2) % 12;
    VosSection section = static_cast<VosSection>((flags >> 6) & 3);
    ctx.vos_section = &section;
    RemoteLists lists;
    ParseListingBuffer(listing, ctx, lists);
    CheckLists(lists);
  }
  ListingContext ctx;
  ctx.vlink = flags & 1;
  ctx.longdir = flags & 2;
  RemoteLists lists;
  ParseMlsdBuffer(listing, ctx, lists);
  CheckLists(lists);
  return 0;
}
