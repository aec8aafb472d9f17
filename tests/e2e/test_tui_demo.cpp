// The toolkit core in a real terminal: a framed, titled, shadowed window
// dragged by its title line with the mouse, and closed with its close box.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kDemo = testing_support::ShellWord(KORVENTA_BUILD_DIR "/tui-demo");

using e2e::Desktop;

TEST(ToolkitDemo, WindowIsDraggedByItsTitleLineAndClosedByItsCloseBox) {
    testing_support::TempDir dir;
    e2e::TmuxSession tmux(kDemo, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Fenster"));
    EXPECT_EQ(tmux.Line(6), Desktop(19) + "╔[■]═══════════ Fenster ═══════════════╗" + Desktop(21));
    const std::string statusLine = tmux.Line(25);

    // Press on the title line, move five rows down and five columns right, release.
    tmux.SendText("\x1b[<0;35;6M");
    tmux.SendText("\x1b[<32;38;9M");
    tmux.SendText("\x1b[<32;40;11M");
    tmux.SendText("\x1b[<0;40;11m");
    ASSERT_TRUE(tmux.WaitForLine(11, Desktop(24) + "╔[■]"));
    EXPECT_EQ(tmux.Line(11), Desktop(24) + "╔[■]═══════════ Fenster ═══════════════╗" + Desktop(16));
    for (int row = 2; row <= 10; ++row) EXPECT_EQ(tmux.Line(row), Desktop(80)) << "row " << row;
    EXPECT_EQ(tmux.Line(25), statusLine);

    // Dragged far down, the window stops with its shadow above the status line.
    tmux.SendText("\x1b[<0;35;11M");
    tmux.SendText("\x1b[<32;35;25M");
    tmux.SendText("\x1b[<0;35;25m");
    // (rows 2 .. 24 - height: the top row is 14, the bottom frame row 23, its shadow row 24)
    ASSERT_TRUE(tmux.WaitForLine(14, Desktop(24) + "╔[■]"));
    EXPECT_NE(tmux.Line(23).find(Desktop(24) + "╚══"), std::string::npos);
    EXPECT_EQ(tmux.Line(25), statusLine);

    // The close box: a click on "[■]".
    tmux.SendText("\x1b[<0;26;14M\x1b[<0;26;14m");
    EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
