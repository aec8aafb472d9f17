// addrman in a real terminal: start-up screen, entering addresses, the list
// view, the main menu by mouse, a missing list file, and the ways out.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ListFile;

const std::string kAddrman = testing_support::ShellWord(KORVENTA_BUILD_DIR "/addrman");
using e2e::TerminalModes;
const std::string kRestored = e2e::kRestoredModes;

class Addrman : public ::testing::Test {
protected:
    void Start() {
        tmux = std::make_unique<e2e::TmuxSession>(kAddrman, dir.path.string());
        ASSERT_TRUE(tmux->WaitFor("Hauptmen"));
    }
    // Types an address into the open entry form and presses OK (Tab from
    // the last field moves to the OK button). Typing the fifth character of
    // the post code moves on by itself.
    void EnterAddress(const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            tmux->SendText(fields[i]);
            if (!(i == 2 && fields[i].size() == 5)) tmux->SendKeys({"Tab"});
        }
        tmux->SendKeys({"Enter"});
    }
    testing_support::TempDir dir;
    std::unique_ptr<e2e::TmuxSession> tmux;
};

TEST_F(Addrman, StartUpScreenShowsDesktopMenuAndInformationLine) {
    Start();
    EXPECT_EQ(tmux->Line(1).substr(0, 15), " KORVENTA v1.0 ");
    // The desktop of full blocks: blanks on the cube's VGA blue, seamless.
    EXPECT_EQ(tmux->Line(2), "");
    EXPECT_EQ(tmux->LineWithColours(2), "\x1b[38;5;19m\x1b[48;5;19m");
    EXPECT_NE(tmux->Line(8).find(" Hauptmenü ═══╗"), std::string::npos);
    EXPECT_NE(tmux->Line(9).find("║ Aufnehmen      ║"), std::string::npos);
    EXPECT_NE(tmux->Line(15).find("║ Ende           ║"), std::string::npos);
    EXPECT_EQ(tmux->Line(25).substr(0, 20), "Feier Speicher LW C:");
    // The bar on the first item: bright white on black.
    EXPECT_NE(tmux->LineWithColours(9).find("\x1b[38;5;231m\x1b[48;5;16mAufnehmen     \x1b[38;5;16m\x1b[48;5;248m"),
              std::string::npos)
        << tmux->LineWithColours(9);
}

TEST_F(Addrman, EnteredAddressesAreStoredByteForByteAndFormsNest) {
    Start();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor("Adressen aufnehmen"));
    EnterAddress({"müller", "hans", "12345", "köln", "hauptstraße 5", "0221 12345"});
    ASSERT_TRUE(tmux->WaitForLine(7, "Name                "));  // a fresh, empty form on top
    EnterAddress({"schulz", "", "", "", "", ""});
    const std::string expected = "\"M\x9aLLER\"\r\n\"HANS\"\r\n\"12345\"\r\n\"K\x99LN\"\r\n\"HAUPTSTRA\341E 5\"\r\n"
                                 "\"0221 12345     \"\r\n\r\n"
                                 "\"SCHULZ\"\r\n\"\"\r\n\"     \"\r\n\"\"\r\n\"\"\r\n\"               \"\r\n\r\n";
    EXPECT_EQ(e2e::ListFileOnceItIs(expected), expected);
    // Two saves: three Esc to the menu, the forms below show what was saved.
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitFor("schulz"));
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitFor("müller"));
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
    EXPECT_EQ(tmux->Line(4).find("Adressen aufnehmen"), std::string::npos);
}

using testing_support::NameOnly;

TEST_F(Addrman, GlyphsOfControlCharactersAreNotStoredAndAltSpaceTypesABlank) {
    Start();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor("Adressen aufnehmen"));
    tmux->SendText("a→b♪c◙d⌂e");  // 0x1A, CR, LF, 0x7F in code page 437
    tmux->SendKeys({"M-o"});
    EXPECT_EQ(e2e::ListFileOnceItIs(NameOnly("ABCDE")), NameOnly("ABCDE"));
    tmux->SendText("karl");
    tmux->SendKeys({"M-Space"});
    tmux->SendText("heinz");
    tmux->SendKeys({"M-o"});
    EXPECT_EQ(e2e::ListFileOnceItIs(NameOnly("ABCDE") + NameOnly("KARL HEINZ")),
              NameOnly("ABCDE") + NameOnly("KARL HEINZ"));
}

// A terminal sends Alt+key as ESC and the key. Where the PC has no Alt
// code for that key it is still no Esc, which would close the form and
// drop what was typed.
TEST_F(Addrman, AltWithAKeyOfNoAltCodeKeepsTheFormAndItsTyping) {
    Start();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor("Adressen aufnehmen"));
    tmux->SendText("meier");
    for (const char* alt : {"M-BSpace", "M-Enter", "M-.", "M-!", "M-Tab"}) tmux->SendKeys({alt});
    tmux->SendText("\x1bä");  // Alt+ä
    tmux->SendText("x");
    tmux->SendKeys({"M-o"});
    EXPECT_EQ(e2e::ListFileOnceItIs(NameOnly("MEIERX")), NameOnly("MEIERX"));
}

TEST_F(Addrman, AnAddressNotSavedStaysInItsForm) {
    std::filesystem::create_directory("liste.dat");  // no file can be written there
    Start();
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor("Adressen aufnehmen"));
    tmux->SendText("meier");
    tmux->SendKeys({"M-o"});
    ASSERT_TRUE(tmux->WaitForLine(7, "Fehler"));  // the handler tells the user
    tmux->SendText("x");
    ASSERT_TRUE(tmux->WaitFor("meier"));  // the same form, with the typing
    std::filesystem::remove("liste.dat");
    tmux->SendKeys({"M-o"});
    EXPECT_EQ(e2e::ListFileOnceItIs(NameOnly("MEIER")), NameOnly("MEIER"));
    ASSERT_TRUE(tmux->WaitForLine(7, "Name                "));  // the fresh form, drawn
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitFor("meier"));
    tmux->SendKeys({"Escape"});
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

// A file size limit (ulimit -f) stops a write as a full disk would: the
// program must not be killed half-way through a record.
TEST_F(Addrman, AWriteStoppedByTheFileSizeLimitLeavesTheFileAsItWas) {
    const std::string before = NameOnly(std::string(990, 'A'));  // 1,016 bytes, the limit is 1,024
    testing_support::WriteList(before);
    tmux = std::make_unique<e2e::TmuxSession>("ulimit -f 1; " + kAddrman, dir.path.string());
    ASSERT_TRUE(tmux->WaitFor("Hauptmen"));
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor("Adressen aufnehmen"));
    tmux->SendText("meier");
    tmux->SendKeys({"M-o"});
    ASSERT_TRUE(tmux->WaitForLine(7, "Fehler")) << tmux->Line(24);
    EXPECT_EQ(ListFile(), before);
    tmux->SendText("x");
    EXPECT_TRUE(tmux->WaitFor("meier"));
    EXPECT_GT(tmux->Pid(), 0) << "still running";
}

TEST_F(Addrman, ListViewShowsTheFileAndItsIndicator) {
    std::ofstream("liste.dat", std::ios::binary)
        << "\"MEIER\"\r\n\"ANNA\"\r\n\"10115\"\r\n\"BERLIN\"\r\n\"RING 2\"\r\n\"030 1          \"\r\n\r\n";
    Start();
    tmux->SendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux->WaitFor("\"MEIER\""));
    EXPECT_NE(tmux->Line(24).find("┤1:1├────────"), std::string::npos);
    tmux->SendKeys({"C-PageDown"});
    EXPECT_TRUE(tmux->WaitForLine(24, "┤7:1├────────"));
    tmux->SendKeys({"Up", "End"});
    EXPECT_TRUE(tmux->WaitForLine(24, "┤6:18├────────"));
    tmux->SendKeys({"Escape"});
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

TEST_F(Addrman, EndeEndsWithCodeZeroAndTheTerminalRestored) {
    Start();
    tmux->SendKeys({"End", "Enter"});
    EXPECT_EQ(tmux->WaitForExit(), 0);
    EXPECT_EQ(TerminalModes(*tmux), kRestored);
}

TEST_F(Addrman, AnsehenWithoutAListFileTellsAndEnds) {
    Start();
    tmux->SendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux->WaitFor("Datei nicht gefunden !"));
    EXPECT_NE(tmux->Line(7).find("Fehler"), std::string::npos);
    tmux->SendKeys({"Space"});
    EXPECT_EQ(tmux->WaitForExit(), 0);
    EXPECT_EQ(TerminalModes(*tmux), kRestored);
}

TEST_F(Addrman, AClickOnAMenuItemRunsIt) {
    Start();
    tmux->SendText("\x1b[<0;32;9M\x1b[<0;32;9m");  // "Aufnehmen"
    EXPECT_TRUE(tmux->WaitFor("Adressen aufnehmen"));
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

// The track click comes after earlier clicks whose releases nobody read;
// its release comes later, as from a hand. The program must still read the
// terminal while the button is down.
TEST_F(Addrman, AClickOnTheListViewsScrollTrackLeavesTheProgramAnswering) {
    std::ofstream out("liste.dat", std::ios::binary);
    for (int i = 0; i < 40; ++i)
        out << "\"NAME" << i << "\"\r\n\"VOR\"\r\n\"12345\"\r\n\"ORT\"\r\n\"STR 1\"\r\n\"0221 1234      \"\r\n\r\n";
    out.close();
    Start();
    tmux->SendText("\x1b[<0;32;10M\x1b[<0;32;10m");  // "Ansehen"
    ASSERT_TRUE(tmux->WaitForLine(24, "┤1:1├"));
    tmux->SendText("\x1b[<0;80;12M");
    ASSERT_TRUE(tmux->WaitForLine(12, "↕"));  // the pointer is the thumb while it is dragged
    tmux->SendText("\x1b[<0;80;12m");
    EXPECT_TRUE(tmux->WaitForLine(24, "┤140:1├"));  // half way down the track
    tmux->SendKeys({"Escape"});
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

// What the terminal hands over in one piece is taken as the mouse went
// through it: every click of a quick series, a drag from its press.
TEST_F(Addrman, QuickClicksAndAFastDragReadAtOnceAllCount) {
    std::ofstream out("liste.dat", std::ios::binary);
    for (int i = 0; i < 40; ++i)
        out << "\"NAME" << i << "\"\r\n\"VOR\"\r\n\"12345\"\r\n\"ORT\"\r\n\"STR 1\"\r\n\"0221 1234      \"\r\n\r\n";
    out.close();
    Start();
    tmux->SendText("\x1b[<0;32;10M\x1b[<0;32;10m");  // "Ansehen"
    ASSERT_TRUE(tmux->WaitForLine(24, "┤1:1├"));
    std::string clicks;
    for (int i = 0; i < 30; ++i) clicks += "\x1b[<0;80;22M\x1b[<0;80;22m";  // the down arrow
    tmux->SendText(clicks);
    EXPECT_TRUE(tmux->WaitForLine(24, "┤31:1├"));
    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
    // Pressed on the title line and dragged over the items in one piece: the box moves.
    tmux->SendText("\x1b[<0;36;8M\x1b[<32;38;10M\x1b[<32;40;12M\x1b[<0;40;12m");
    EXPECT_TRUE(tmux->WaitForLine(13, "║ Aufnehmen      ║"));
    EXPECT_EQ(tmux->Line(12).find("Hauptmen") != std::string::npos, true) << tmux->Line(12);
}

TEST_F(Addrman, SigtermGivesTheTerminalBack) {
    Start();
    ASSERT_TRUE(tmux->Signal(SIGTERM));
    EXPECT_NE(tmux->WaitForExit(), -1);
    EXPECT_EQ(TerminalModes(*tmux), kRestored);
}

}  // namespace
