#include <gtest/gtest.h>

#include "platform/window.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  plat::init_app(argc, argv);
  return RUN_ALL_TESTS();
}
