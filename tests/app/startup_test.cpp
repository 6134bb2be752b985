// "LOC" placement parsing.
#include "gui/app/startup.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseLocation, Table) {
  struct Case {
    const char* loc;
    Placement want;
  } cases[] = {
      {"", {10, 10, 500, 440, 0, 0}},
      {"100,50,640,480", {100, 50, 640, 480, 0, 0}},
      {"100,50,640,480,200,150", {100, 50, 640, 480, 200, 150}},
      {"100,50,640,480,200", {100, 50, 640, 480, 0, 0}},  // a lone fifth field is ignored
      {"100,50", {100, 10, 500, 440, 0, 0}},              // y needs a comma after it
      {"100,50,640", {100, 50, 500, 440, 0, 0}},
      {"100,50,640,", {100, 50, 640, 0, 0, 0}},  // height taken with the width: no digits, 0
      {" -5, +7,abc,480,1,2,3", {-5, 7, 0, 480, 1, 2}},
      {"100", {10, 10, 500, 440, 0, 0}},
      {"70000,1,2,3", {4464, 1, 2, 3, 0, 0}},  // signed 16-bit
  };
  for (const Case& c : cases) {
    Placement p = ParseLocation(c.loc);
    EXPECT_EQ(p.x, c.want.x) << c.loc;
    EXPECT_EQ(p.y, c.want.y) << c.loc;
    EXPECT_EQ(p.w, c.want.w) << c.loc;
    EXPECT_EQ(p.h, c.want.h) << c.loc;
    EXPECT_EQ(p.split_x, c.want.split_x) << c.loc;
    EXPECT_EQ(p.split_y, c.want.split_y) << c.loc;
  }
}

}  // namespace
