// The DOS build in DOSBox: the same screens, files and words as on the other
// hosts, read from the DOS screen's own cells. Where DOS differs, the test
// says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/dosbox_support.h"

namespace e2e {
namespace {

// The menu as every host lays it out, the whole table in one DOSBox: each
// run has its own mailwax.cfg.
TEST(DosMenu, MatchesTheLayoutCellByCell) {
  SKIP_WITHOUT_DOSBOX();
  DosSession session;
  std::vector<int> screens;
  std::vector<int> runs;
  for (size_t i = 0; i < kMenuUserIds.size(); ++i) {
    session.config.user_id = kMenuUserIds[i].user_id;
    session.WriteConfig();
    std::string name = "cfg" + std::to_string(i) + ".cfg";
    std::filesystem::rename(session.path() + "/mailwax.cfg", session.path() + "/" + name);
    session.Line("copy c:\\" + name + " c:\\mailwax.cfg > nul");
    screens.push_back(session.DumpScreen());
    session.Type("q");
    runs.push_back(session.RunMailwax());
  }
  ASSERT_TRUE(session.Run());
  EXPECT_FALSE(session.KeysRanOut());
  for (size_t i = 0; i < kMenuUserIds.size(); ++i) {
    SCOPED_TRACE(kMenuUserIds[i].name);
    DosScreen screen = session.Screen(screens[i]);
    EXPECT_TRUE(DosScreenMatches(screen, MenuScreen(kMenuUserIds[i].user_id)));
    EXPECT_EQ(screen.column, 42);
    EXPECT_EQ(screen.row, 17);
    EXPECT_EQ(session.ExitCode(runs[i]), 0);
  }
}

TEST(DosMenu, QuitAndAbortEndAtOnceLeavingTheMessageAlone) {
  SKIP_WITHOUT_DOSBOX();
  // Bytes a text reader might trip on, so "unchanged" means every byte.
  std::string message = "line one\r\n\tlone LF\nlone CR\rno end";
  message += '\0';
  message += "\x1a after ^Z";
  const char* const keys[] = {"q", "Q", "a", "A"};
  std::vector<DosSession> sessions(4);
  std::vector<DosSession*> all;
  std::vector<int> screens;
  for (size_t i = 0; i < 4; ++i) {
    DosSession& session = sessions[i];
    WriteFile(session.message(), message);
    session.Type(keys[i]);
    session.RunMailwax();
    screens.push_back(session.DumpScreenAfter());
    all.push_back(&session);
  }
  ASSERT_TRUE(RunSessions(all));
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(keys[i]);
    const DosSession& session = sessions[i];
    EXPECT_FALSE(session.KeysRanOut());
    EXPECT_EQ(session.ExitCode(0), 0);
    EXPECT_EQ(ReadFile(session.message()), message);
    // The menu has been cleared away, in light green on DOS's own background.
    DosScreen screen = session.Screen(screens[i]);
    ASSERT_TRUE(screen.present);
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(screen.RowText(row), std::string(80, ' ')) << row;
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(screen.At(column, row).attribute, 0x0A) << column << "," << row;
      }
    }
    EXPECT_EQ(screen.column, 1);
    EXPECT_EQ(screen.row, 1);
    EXPECT_TRUE(session.Log().empty());
  }
}

}  // namespace
}  // namespace e2e
