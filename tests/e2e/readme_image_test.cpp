// The README's picture of the menu must be what the program shows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/support/shell_folder.h"

namespace {

TEST(ReadmeImage, IsTheMenuAsTheProgramDrawsIt) {
  e2e::TempFolder folder;
  std::string drawn = folder.path() + "/menu.svg";
  std::string build = std::string(MAILWAX_BIN).substr(0, std::string(MAILWAX_BIN).rfind('/'));
  std::string command = std::string("'") + MENU_IMAGE_SCRIPT + "' '" + build + "' '" + drawn + "'";
  ASSERT_EQ(system(command.c_str()), 0) << command;
  EXPECT_EQ(e2e::ReadFile(drawn), e2e::ReadFile(MENU_IMAGE))
      << "docs/menu.svg is out of date: run scripts/menu-image.sh build";
}

}  // namespace
