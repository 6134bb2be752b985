// The listing parser: turns a server's raw LIST output into the remote directory and file lists.
// Each line is read into a 180-byte line buffer, trimmed, and handed to the rule set of the host
// type, which ignores it or adds a directory or a file.
//
// The core (everything up to ParseListingFile) works on a plain RemoteLists sink and needs no
// window: tests, the fuzz target and the korvel-listing tool call it directly. ParseListing puts
// the result into the remote pane's lists 929 and 931.
#pragma once

class FtpSession;

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/listing/host_types.h"
#include "engine/listing/listing_parser_state.h"
#include "engine/text/text_case.h"

constexpr int kLineBufferSize = 180;                // one listing line and its end mark
constexpr int kLinePieceMax = kLineBufferSize - 1;  // a longer line arrives in pieces
constexpr int kEntryTextMax = 191;                  // entry texts are cut here
constexpr int kLongFormNameWidth = 12;              // names are padded to this in the long form
constexpr std::string_view kEntryInfoSeparator = "\t| ";

// What the rule sets need to know besides the line.
struct ListingContext {
  HostType host_type = host::kAuto;
  bool vlink = true;                  // symbolic links listed as directories
  bool longdir = false;               // file entries carry their information text
  std::string_view remote_dir;        // "" strips nothing
  std::string_view user;              // the session's user name (IBM MVS/KNET); "" strips nothing
  int now_year = 95;                  // current year minus 1900
  int now_month = 1;                  // current month, 1-12
  VosSection* vos_section = nullptr;  // nullptr: a private section state that starts at None
  bool mlsd = false;                  // the listing is MLSD facts, not LIST text
};

// One entry of a remote list: its text and the value the list keeps with it (a file's size,
// 64-bit; a larger size than the value can hold is kept as its largest).
constexpr long kMaxItemValue = std::numeric_limits<long>::max();
struct ListEntry {
  std::string text;
  long value = 0;
};

// The entries one parse produced, in listing order.
struct RemoteLists {
  std::vector<ListEntry> dirs;   // plain names
  std::vector<ListEntry> files;  // short or long form texts, item value = listed size
  std::size_t widest = 0;        // length of the longest file entry text
  std::string widest_text;       // that text (its pixel width sets the scroll range)
  void Clear();
};

// One line in its buffer. The rule sets end it at columns and rewrite it in place, C style: the
// text from column n runs up to the next end mark at or after n, and is empty when the line as
// read ends before n. No access ever leaves the buffer.
class ListingLine {
 public:
  ListingLine() { buf_[0] = '\0'; }
  explicit ListingLine(std::string_view piece) { Assign(piece); }
  // Copies at most 179 bytes, stopping at a NUL byte, and trims the end.
  void Assign(std::string_view piece);
  int size() const { return size_; }  // length as read; no column at or past it exists
  std::string_view From(int col) const;
  std::string_view Text() const { return From(0); }
  // The character at `col` of the current text, 0 past its end.
  char At(int col) const;
  void EndAt(int col);        // writes an end mark at `col` when the line as read is longer
  void Put(int col, char c);  // rewrites one character that exists in the line as read
  // Trims the text from `col` in place; returns it.
  std::string_view TrimFrom(int col);
  int Column(std::string_view inside) const { return static_cast<int>(inside.data() - buf_); }
  char* data() { return buf_; }

 private:
  char buf_[kLineBufferSize + 1];
  int size_ = 0;
};

// Text routines shared by the rule sets.
std::string_view TrimRight(std::string_view text);  // drops trailing blanks, tabs, CR, LF
void TrimRight(std::string& text);
// The rest of the line from the first character of field n (from 1); fields are separated by
// runs of blanks, and field 1 starts at column 0 even when that is a blank.
std::optional<std::string_view> FieldAt(std::string_view line, int n);
// The columns where fields 1 to `count` start; returns how many exist.
int FieldStarts(std::string_view line, int count, std::size_t* starts);
// The last word of the trimmed line (a view into it); an empty line gives an empty word at 0.
std::string_view LastWord(std::string_view line);
bool HasDirMarker(std::string_view line);
std::string_view CutAtArrow(std::string_view name);  // a link's target (" ->...") dropped
bool Contains(std::string_view text, std::string_view key);
// Decimal values: blanks and tabs skipped, an optional sign, digits; no digit gives 0. Wraps
// like the fixed-width integers they are stored in.
std::uint16_t ReadValue16(std::string_view text);
std::uint32_t ReadValue32(std::string_view text);
std::uint64_t ReadValue64(std::string_view text);
int MonthFromName(std::string_view text);  // "Jan".."Dec" in any case -> 1..12, else 0

// The date-and-size text of a file entry, "%02u%02u%02u %02u:%02u %10lu"; `year` is as the
// listing gives it (years since 1900 for a date taken from the clock).
std::string FormatDateAndSize(unsigned year, unsigned month, unsigned day, unsigned hour,
                              unsigned minute, std::uint64_t size);
// "%02u%02u%02u %02u:%02u %10lu" from the fields of a dated line.
std::string FormatListingDate(std::string_view line, int year_field, int month_field, int day_field,
                              int time_field, int size_field, const ListingContext& ctx);
enum class NtDateLayout { Dos, Unix };
std::string FormatNtDate(std::string_view line, NtDateLayout layout, const ListingContext& ctx);

// Appends to the sink; empty names (and "." and ".." for directories) are ignored.
void AddRemoteDirectory(RemoteLists& out, std::string_view name);
// The text of a file entry: the long form (name padded to 12, "\t| ", the information) when
// `longdir` is on and there is an information text, else the name; cut at 191 characters.
std::string FileEntryText(std::string_view name, std::optional<std::string_view> info,
                          bool longdir);
void AddRemoteFile(RemoteLists& out, const ListingContext& ctx, std::string_view name,
                   std::optional<std::string_view> info, std::uint64_t size);

// Applies the host type's rule set to one trimmed line.
void ParseListingLine(ListingLine& line, const ListingContext& ctx, RemoteLists& out);
// Splits raw listing bytes into lines of at most 179 characters and parses each.
void ParseListingBuffer(std::string_view data, const ListingContext& ctx, RemoteLists& out);
// Same for a file (MLSD facts when ctx.mlsd); false when it cannot be opened.
bool ParseListingFile(const std::string& path, const ListingContext& ctx, RemoteLists& out);

// Sets now_year and now_month from the local clock.
void SetListingClock(ListingContext& ctx);

// The context of the current session: host type, settings, remote directory, user, clock.
ListingContext CurrentListingContext(FtpSession& session);
