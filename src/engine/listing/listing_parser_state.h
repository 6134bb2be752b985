// The listing parser's state that outlives one call; each session keeps its own
// (FtpSession::listing_parser).
#pragma once

// The section of a Stratus VOS listing the parser is in.
enum class VosSection { None, Files, Dirs, Links };

// (The remote current directory, which the IBM VM and VMS rule sets strip from names, is the
// session's remote_current_dir of the listing retrieval.)
struct ListingParserState {
  // Reset to None before each listing by the listing retrieval, not by the parser, so a listing
  // parsed again under another host type starts in the section where the last parse ended.
  VosSection vos_section = VosSection::None;
};
