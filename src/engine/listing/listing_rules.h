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

// A date found in a line by its shape.
enum class YearForm { None, TwoDigits, Full };  // None: a time of day, so within the last year
struct LocatedDate {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
  YearForm year_form = YearForm::None;
  bool month_named = false;         // "Jan 15 ..." rather than numbers
  int first_token = 0, tokens = 0;  // which blank-separated words hold it (from 0)
  std::size_t start = 0, end = 0;   // its columns: first, and just past the last
  std::size_t next = 0;             // the column of the first word after it (the line's length
                                    // when none follows)
  std::uint64_t size = 0;           // UNIX shapes: the size before it (0 for a device)
};
// Unix: "Jan 15 14:05", "Jan 15  1995", "Jan 15 1996 10:30 am", "2005-03-02 18:06[:44.1 +0100]",
// after a word that ends in a digit. Dos: "01-15-95  02:05PM", "01-15-2005 14:05", "5:50 pm".
enum class DateShapes { Unix, Dos };
// The leftmost date of that shape, or nothing.
std::optional<LocatedDate> LocateDate(std::string_view line, DateShapes shapes);
// The date of that shape that starts at column `col`, or nothing (first_token is -1, size 0).
std::optional<LocatedDate> DateAtColumn(std::string_view line, std::size_t col, DateShapes shapes);
// How a four-digit year goes into the information text: as written (NetWare), its last two
// digits (the UNIX rule's reading of a year in the time position), or as years since 1900 (the
// clock's form, as for a time of day).
enum class YearStyle { AsWritten, LastTwoDigits, Since1900 };
std::string FormatLocatedDate(const LocatedDate& d, std::uint64_t size, const ListingContext& ctx,
                              YearStyle style);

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
