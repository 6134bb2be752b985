// One row of a rule-set table: a raw listing line, and the entry it must give (or none).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/listing/listing_parser.h"

struct ListingCase {
  HostType type;
  std::string_view line;
  char kind;                   // 'd' directory, 'f' file, '-' ignored
  std::string_view name;       // as the panes read it back: cut at "\t| ", trailing blanks dropped
  long value = 0;              // item value of a file
  const char* info = nullptr;  // information text; nullptr: the entry carries none
  bool vlink = true;
  std::string_view remote_dir = {};
  std::string_view user = {};
};

inline std::ostream& operator<<(std::ostream& os, const ListingCase& c) {
  return os << c.type << " \"" << c.line << "\"";
}

// The test clock: June 2026.
inline ListingContext TestContext(HostType type) {
  ListingContext ctx;
  ctx.host_type = type;
  ctx.longdir = true;
  ctx.now_year = 126;
  ctx.now_month = 6;
  return ctx;
}

// The name and information text of an entry, as the panes and korvel-listing split it.
inline std::pair<std::string, std::optional<std::string>> SplitEntry(const std::string& text) {
  std::size_t cut = text.find(kEntryInfoSeparator);
  std::string name = text.substr(0, cut);
  TrimRight(name);
  if (cut == std::string::npos) return {name, std::nullopt};
  return {name, text.substr(cut + kEntryInfoSeparator.size())};
}

inline void ExpectListingCase(const ListingCase& c) {
  SCOPED_TRACE(testing::Message() << c);
  ListingContext ctx = TestContext(c.type);
  ctx.vlink = c.vlink;
  ctx.remote_dir = c.remote_dir;
  ctx.user = c.user;
  VosSection section = VosSection::None;
  ctx.vos_section = &section;
  RemoteLists out;
  ListingLine line(c.line);
  ParseListingLine(line, ctx, out);
  switch (c.kind) {
    case '-':
      EXPECT_TRUE(out.dirs.empty() && out.files.empty());
      break;
    case 'd':
      ASSERT_EQ(out.dirs.size(), 1u);
      EXPECT_TRUE(out.files.empty());
      EXPECT_EQ(SplitEntry(out.dirs[0].text).first, c.name);
      break;
    case 'f': {
      ASSERT_EQ(out.files.size(), 1u);
      EXPECT_TRUE(out.dirs.empty());
      auto [name, info] = SplitEntry(out.files[0].text);
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(out.files[0].value, c.value);
      if (c.info) {
        EXPECT_EQ(info, std::optional<std::string>(c.info));
      } else {
        EXPECT_EQ(info, std::nullopt);
      }
      break;
    }
  }
}
