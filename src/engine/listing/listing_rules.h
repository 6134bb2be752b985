// The rule sets, one function per listing layout. Each gets one trimmed line, which it may end
// and rewrite in place, and ignores it or adds entries to the sink.
#pragma once

#include "engine/listing/listing_parser.h"

using ListingRule = void (*)(ListingLine& line, const ListingContext& ctx, RemoteLists& out);

// UNIX-style layouts
void RuleUnixLong(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleNetWare(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleMicrosoftNt(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleSiNtFtpd(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleEightThreeColumns(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
// PC and Macintosh servers
void RuleNameFirstDirMarker(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleNameLast(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleKa9qTwoColumns(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleNameWithSlash(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleMacPeter(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
// IBM systems
void RuleIbmVm(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleIbmAs400(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleIbmMvs(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleIbmMvsKnet(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleIbmR1000(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleSpartacusKnet(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
// Minicomputers and other mainframes
void RuleVmsRsx(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleOs9(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleBullGcos(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleCdcCyber(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleBullCp6(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleTandem(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
void RuleStratusVos(ListingLine& line, const ListingContext& ctx, RemoteLists& out);

// The rule set of a host type; any number without a rule set of its own gets the UNIX rules.
ListingRule RuleForHostType(int host_type);

// The text from `pos` on, empty when `pos` lies past the end.
inline std::string_view SubFrom(std::string_view s, std::size_t pos) {
  return pos < s.size() ? s.substr(pos) : std::string_view{};
}

// Ends the line before a word found in it (the word must not start at column 0); returns the
// text before it.
inline std::string_view EndBefore(ListingLine& line, std::string_view word) {
  int col = line.Column(word);
  if (col > 0) line.EndAt(col - 1);
  return line.Text();
}
