// The entry form in a real terminal: filled in with keys, one field reached
// by a click, OK showing the values, Undo emptying the form, Esc ending it.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kDemo = testing_support::ShellWord(KORVENTA_BUILD_DIR "/dialog-demo");

// The cursor cell as tmux reports it, 1-based "row,col".
std::string CursorFormat() { return "#{e|+:#{cursor_y},1},#{e|+:#{cursor_x},1}"; }

TEST(DialogDemo, TheFormIsFilledInWithKeysAndAClick) {
    testing_support::TempDir dir;
    e2e::TmuxSession tmux(kDemo, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Adressen aufnehmen"));
    EXPECT_EQ(tmux.Line(3).substr(0, 5 * 3), "▒▒▒▒▒");
    EXPECT_NE(tmux.Line(3).find("╔[■]════════════════════ Adressen aufnehmen ═══"), std::string::npos);
    EXPECT_NE(tmux.Line(7).find("║  Name"), std::string::npos);
    ASSERT_TRUE(tmux.WaitForFormat(CursorFormat(), "7,21")) << "the name field is edited at once";

    tmux.SendText("Meier");
    tmux.SendKeys({"Tab"});
    tmux.SendText("Hans");
    ASSERT_TRUE(tmux.WaitForLine(9, "Vorname     Hans"));

    // A click into the street field; its edit starts there. Keys typed after
    // the click wait until it has been seen, or they would come first.
    tmux.SendText("\x1b[<0;30;13M\x1b[<0;30;13m");
    ASSERT_TRUE(tmux.WaitForFormat(CursorFormat(), "13,21"));
    tmux.SendText("Hauptstraße 5");
    tmux.SendKeys({"M-p"});  // Alt+P: on to the post code
    ASSERT_TRUE(tmux.WaitForFormat(CursorFormat(), "11,21"));
    tmux.SendText("12345");  // the last place moves on to Wohnort
    tmux.SendText("Hamburg");
    tmux.SendKeys({"Tab", "Tab"});
    tmux.SendText("040 1234");
    tmux.SendKeys({"Enter"});  // to the OK button
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForLine(25, "Meier|Hans|12345|Hamburg|Hauptstraße 5|040 1234"));
    EXPECT_NE(tmux.Line(11).find("PLZ         12345     Wohnort   Hamburg"), std::string::npos);
    EXPECT_NE(tmux.Line(13).find("Straße      Hauptstraße 5"), std::string::npos);

    // Undo puts the empty values back.
    tmux.SendKeys({"M-u"});
    ASSERT_TRUE(tmux.WaitForLine(7, "║  Name                                                            ║"));
    EXPECT_EQ(tmux.Line(13).find("Hauptstraße"), std::string::npos);

    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
