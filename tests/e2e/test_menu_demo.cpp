// The main menu with its help submenu in a real terminal: hot letters, Esc,
// clicks on items, dragging the box by its title line, and "Ende".

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kDemo = testing_support::ShellWord(KORVENTA_BUILD_DIR "/menu-demo");

using e2e::Desktop;

const std::string kMainTop = "╔[■ Hauptmenü ═══╗";
const std::string kSubTop = "╔[■]════════════╗";

TEST(MenuDemo, MainMenuAndHelpSubmenuByKeyboardAndMouse) {
    testing_support::TempDir dir;
    e2e::TmuxSession tmux(kDemo, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmenü"));
    EXPECT_EQ(tmux.Line(8), Desktop(27) + kMainTop + Desktop(35));
    EXPECT_EQ(tmux.Line(9), Desktop(27) + "║ Aufnehmen      ║" + Desktop(35));
    EXPECT_EQ(tmux.Line(16), Desktop(27) + "╚════════════════╝" + Desktop(35));

    // The hot letter of "Hilfe über" opens the submenu right of the box; Esc closes it again.
    tmux.SendText("h");
    ASSERT_TRUE(tmux.WaitForLine(15, kSubTop));
    EXPECT_EQ(tmux.Line(15), Desktop(27) + "║ Ende           ║" + kSubTop + Desktop(18));
    EXPECT_EQ(tmux.Line(21), Desktop(45) + "║ Zurück        ║" + Desktop(18));
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitForLine(17, Desktop(80)));
    EXPECT_EQ(tmux.Line(15), Desktop(27) + "║ Ende           ║" + Desktop(35));

    // A choice in the submenu is reported; the submenu stays open.
    tmux.SendText("hs");
    ASSERT_TRUE(tmux.WaitForLine(25, "Wort 1 = 6 (Hilfe über), Wort 2 = 3 (Suchen)"));
    EXPECT_NE(tmux.Line(15).find(kSubTop), std::string::npos);

    // A click on "Zurück" closes the submenu.
    tmux.SendText("\x1b[<0;50;21M\x1b[<0;50;21m");
    ASSERT_TRUE(tmux.WaitForLine(25, "Wort 2 = 6 (Zurück)"));
    EXPECT_EQ(tmux.Line(17), Desktop(80));

    // A click on a main item.
    tmux.SendText("\x1b[<0;32;11M\x1b[<0;32;11m");
    ASSERT_TRUE(tmux.WaitForLine(25, "Wort 1 = 3 (Suchen)"));

    // Dragged by its title line two rows down and five columns right.
    tmux.SendText("\x1b[<0;36;8M");
    tmux.SendText("\x1b[<32;38;9M");
    tmux.SendText("\x1b[<32;41;10M");
    tmux.SendText("\x1b[<0;41;10m");
    ASSERT_TRUE(tmux.WaitForLine(10, Desktop(32) + kMainTop));
    EXPECT_EQ(tmux.Line(8), Desktop(80));
    EXPECT_EQ(tmux.Line(18), Desktop(32) + "╚════════════════╝" + Desktop(30));

    tmux.SendKeys({"End", "Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
