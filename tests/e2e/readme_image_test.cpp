// The README's picture of the menu must be what the program shows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

TEST(ReadmeImage, IsTheMenuAsTheProgramDrawsIt) {
  e2e::TempDir folder;
  std::string drawn = folder.path() + "/menu.svg";
  std::string build = std::string(MAILWAX_BIN).substr(0, std::string(MAILWAX_BIN).rfind('/'));
  std::string command = std::string("'") + MENU_IMAGE_SCRIPT + "' '" + build + "' '" + drawn + "'";
  ASSERT_EQ(system(command.c_str()), 0) << command;
  EXPECT_EQ(e2e::ReadBytes(drawn), e2e::ReadBytes(MENU_IMAGE))
      << "docs/menu.svg is out of date: run scripts/menu-image.sh build";
}

}  // namespace
