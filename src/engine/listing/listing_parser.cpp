// The reading loop and the dispatch by host type.
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "engine/listing/host_type_numbers.h"
#include "engine/listing/listing_rules.h"
#include "engine/listing/mlsd_facts.h"

namespace {

// Row = host type - 6000.
constexpr std::array<ListingRule, host::kCount> kRuleByRow = {
    RuleUnixLong,            // 6000 Automatic detect
    RuleNameFirstDirMarker,  // 6001 Chameleon
    RuleNameLast,            // 6002 FTP PC/TCP
    RuleNameLast,            // 6003 IBM PC TCP/IP
    RuleIbmVm,               // 6004 IBM VM
    RuleKa9qTwoColumns,      // 6005 KA9Q/NOS
    RuleNameFirstDirMarker,  // 6006 NCSA/CUTCP
    RuleSiNtFtpd,            // 6007 SI NT FTPD
    RuleNameFirstDirMarker,  // 6008 Super TCP
    RuleUnixLong,            // 6009 Unisys 5000 (EXOS)
    RuleUnixLong,            // 6010 UNIX (standard)
    RuleVmsRsx,              // 6011 VMS MultiNet
    RuleVmsRsx,              // 6012 VMS UCX
    RuleNameWithSlash,       // 6013 WinQVT/Net
    RuleNameWithSlash,       // 6014 MAC NCSA
    RuleMacPeter,            // 6015 MAC Peter Server
    RuleMicrosoftNt,         // 6016 Microsoft NT
    RuleIbmAs400,            // 6017 IBM AS/400
    RuleIbmMvs,              // 6018 IBM MVS
    RuleVmsRsx,              // 6019 PDP11 RSX11M
    RuleUnixLong,            // 6020 Sun Solaris
    RuleOs9,                 // 6021 OS/9
    RuleEightThreeColumns,   // 6022 Quorlan
    RuleBullGcos,            // 6023 BULL GCOS
    RuleIbmMvsKnet,          // 6024 IBM MVS/KNET
    RuleNameLast,            // 6025 Amiga
    RuleCdcCyber,            // 6026 CDC Cyber
    RuleIbmR1000,            // 6027 IBM R1000
    RuleBullCp6,             // 6028 BULL CP6
    RuleSpartacusKnet,       // 6029 IBM Spartacus KNET
    RuleTandem,              // 6030 Tandem
    RuleStratusVos,          // 6031 Stratus VOS
    RuleNameFirstDirMarker,  // 6032 HP/3000
    RuleUnixLong,            // 6033 Serv-U
    RuleUnixLong,            // 6034 WFTPD
    RuleNetWare,             // 6035 NetWare v4
    RuleEightThreeColumns,   // 6036 PCNFS-Pro
    RuleNameFirstDirMarker,  // 6037 TGV MultiNet
};

constexpr std::size_t kReadBlock = 1 << 20;

// Hands out the pieces a 180-byte line read would give: up to and without the newline, at most
// 179 characters each.
class PieceSplitter {
 public:
  PieceSplitter(const ListingContext& ctx, RemoteLists& out) : ctx_(ctx), out_(out) {
    rule_ = RuleForHostType(ctx.host_type);
    if (!ctx_.vos_section) ctx_.vos_section = &own_section_;
  }
  // Parses every complete piece of `data`; returns how many bytes were used.
  std::size_t Feed(std::string_view data, bool at_end) {
    std::size_t pos = 0;
    while (pos < data.size()) {
      std::size_t avail = data.size() - pos;
      std::size_t look = std::min<std::size_t>(avail, kLinePieceMax);
      const void* nl = std::memchr(data.data() + pos, '\n', look);
      if (nl) {
        std::size_t len = static_cast<const char*>(nl) - (data.data() + pos);
        Parse(data.substr(pos, len));
        pos += len + 1;
      } else if (avail >= static_cast<std::size_t>(kLinePieceMax)) {
        Parse(data.substr(pos, kLinePieceMax));
        pos += kLinePieceMax;
      } else if (at_end) {
        Parse(data.substr(pos));
        pos = data.size();
      } else {
        break;  // an incomplete piece: wait for more bytes
      }
    }
    return pos;
  }

 private:
  void Parse(std::string_view piece) {
    line_.Assign(piece);
    rule_(line_, ctx_, out_);
  }
  ListingContext ctx_;
  RemoteLists& out_;
  ListingRule rule_;
  VosSection own_section_ = VosSection::None;
  ListingLine line_;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

ListingRule RuleForHostType(int host_type) {
  if (host_type < host::kFirst || host_type > host::kLast) return RuleUnixLong;
  return kRuleByRow[host_type - host::kFirst];
}

void ParseListingLine(ListingLine& line, const ListingContext& ctx, RemoteLists& out) {
  RuleForHostType(ctx.host_type)(line, ctx, out);
}

void ParseListingBuffer(std::string_view data, const ListingContext& ctx, RemoteLists& out) {
  PieceSplitter splitter(ctx, out);
  splitter.Feed(data, true);
}

bool ParseListingFile(const std::string& path, const ListingContext& ctx, RemoteLists& out) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  if (ctx.mlsd) {
    // MLSD lines have no length limit: the listing is read whole.
    std::string data;
    std::string chunk(kReadBlock, '\0');
    for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0;)
      data.append(chunk.data(), got);
    ParseMlsdBuffer(data, ctx, out);
    return true;
  }
  PieceSplitter splitter(ctx, out);
  std::string block(kReadBlock + kLinePieceMax, '\0');
  std::size_t kept = 0;  // bytes of an incomplete piece carried over from the last read
  for (;;) {
    std::size_t got = std::fread(block.data() + kept, 1, kReadBlock, file.get());
    bool at_end = got < kReadBlock;
    std::size_t have = kept + got;
    std::size_t used = splitter.Feed(std::string_view(block.data(), have), at_end);
    kept = have - used;
    if (at_end) break;
    std::memmove(block.data(), block.data() + used, kept);
  }
  return true;
}

void SetListingClock(ListingContext& ctx) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (std::tm* t = std::localtime(&now)) local = *t;
  ctx.now_year = local.tm_year;
  ctx.now_month = local.tm_mon + 1;
}
