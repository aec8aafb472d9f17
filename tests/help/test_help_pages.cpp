// "Hilfe über": the five help pages, their texts, and the screen they leave.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "help/help_pages.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/script_host.h"
#include "tests/support/screen.h"
#include "tests/support/start_up.h"
#include "tui/input.h"
#include "tui/text.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

// Frame of the help window in screen coordinates counted from 1. The bottom row comes to 3 + 21 -
// 1 = 23 and the right column to 6 + 68 - 1 = 73, which leaves rows 4 to 22 and columns 7 to 72
// inside: the 66 columns the page test compares.
constexpr int kTop = 3, kLeft = 6, kHeight = 21, kWidth = 68;
constexpr int kBottom = kTop + kHeight - 1, kRight = kLeft + kWidth - 1;

using testing_support::Cells;

using testing_support::Snapshot;

// Rows and columns count from 1 with 80 cells to a row, so (3, 6) is cell 2 * 80 + 5 = 165. The
// low byte of a cell is the character; the cast drops the attribute.
uint8_t CharIn(const Cells& cells, int row, int col) { return uint8_t(cells[size_t((row - 1) * 80 + col - 1)]); }
uint8_t AttrIn(const Cells& cells, int row, int col) { return uint8_t(cells[size_t((row - 1) * 80 + col - 1)] >> 8); }

// Returns raw code page 437 bytes, so expected texts must be converted before they are compared.
// The range has to stay within one row, because the index would simply run on into the next.
std::string TextIn(const Cells& cells, int row, int col, int length) {
    std::string text;
    for (int c = col; c < col + length; ++c) text += char(CharIn(cells, row, c));
    return text;
}

// The pages as the user reads them (UTF-8 here; the screen holds code page 437).
struct Page {
    const char* name;
    // Takes no arguments so that it can be handed to script::Run as it is.
    void (*show)();
    // Leading and trailing blanks belong to the text and are compared cell by cell.
    std::string title, hint;
    // One entry per screen row, the first at row 5. Only rows up to 22 are compared, so an entry
    // beyond the eighteenth would go unchecked.
    std::vector<std::string> lines;
};

// Wording, spacing and punctuation must match the pages exactly, so a changed help text has to be
// changed here too. Several short rows share a source line: losing the comma between them would
// join two strings into one row.
const Page kPages[] = {
    {"Erfassen",
     help::ShowDialogHelp,
     " Hilfe zum Dialogsystem ",
     " Zurück mit Taste...",
     {"   Das Dialogsystem ist eine komfortable Methode um Daten",
      "   auch nach der Eingabe nochmals zu editieren. Dazu muß nur",
      "   mit der Maus oder den Cursortasten das gewünschte Feld an-", "   gewählt werden.",
      "   Nach Bestätigen des Buttons <OK>, wird der Datensatz in der",
      "   Datei <liste.dat> gespeichert.Diese Datei muß im aktuellen",
      "   Verzeichnis stehen und darf auch nicht umbenannt werden.",
      "   Die Datei <liste.dat> wird automatisch nach der Eingabe", "   des ersten Datensatzes erstellt.",
      "   Soll der gesamte Dialog verworfen werden, so muß der Button", "   <Undo> gewählt werden.",
      "   Mit der Taste <ESC> wird die Eingabe verlassen und zum ", "   Hauptmenu zurückgekehrt."}},
    {"Ansehen",
     help::ShowListHelp,
     " Hilfe zum Liste Ansehen",
     " Zurück mit Taste....",
     {"   Mit dem Menupunkt <Ansehen> werden die Adressen untereinander",
      "   aufgelistet und angezeigt.Die Scrollbalken können mit der",
      "   Maus oder den Cursortasten, Pgup, Pgdn, Home und End be-", "   wegt werden."}},
    {"Suchen",
     help::ShowSearchHelp,
     "Hilfe zum Suchen",
     "Zurück mit Taste....",
     {"  Mit dem Menupunkt <Suchen> können die einzelnen Adressdaten",
      "  abgerufen werden. Das geschieht nach einen sehr schnellen",
      "  Suchalgorithmus. Zum Finden der gesuchten Adresse wird der",
      "  Name bzw. die ersten vier Buchstaben des Namens benötigt.",
      "  Groß- oder Kleinschreibung braucht nicht zu berücksichtigt",
      "  werden. Das gilt übrigens auch für den Eingabedialog im", "  Menupunkt <Erfassen>."}},
    {"Drucken",
     help::ShowPrintHelp,
     "Hilfe zum Drucken",
     "Weiter mit Taste....",
     {"  Mit dem Menupunkt <Drucken> erfolgt ein Ausdruck aller in",
      "  der Datei <Liste.dat> gespeicherten Adressdaten. Der Ausdruck",
      "  über LPT1 erfolgt ohne speziellen Druckertreiber. Ist kein ",
      "  Drucker angeschlossen oder Paper out erfolgt eine Fehler-", "  meldung. "}},
    {"Zum Programm",
     help::ShowProgramHelp,
     "Allgemeines",
     "Weiter mit Taste....",
     {"  Das Programm wurde unter folgenden Gesichtspunkten entwickelt",
      "  1.- es sollte möglichst einfach gehalten werden, ohne Setups", "  und großartigen Druckermenus.",
      "  2.- die Eingabe sollte unkompliziert und doch komfortabel", "  sein.",
      "  3.- der Suchalgorithmus mußte auch bei großen Datenbestand", "  schnell und einfach(!) bleiben."}},
};

// Prepare records the screen in `before`, Show runs a page and fills `result`, and the tests then
// compare a new snapshot with `before`. Input must be queued between the two calls.
class HelpPages : public ::testing::Test {
protected:
    void SetUp() override { Prepare(); }
    // A fresh machine with a patterned screen; the table tests call it per case.
    void Prepare() {
        testing_support::StartToolkit();
        // Something under the page that a sloppy restore would lose: text
        // in several colours right across the window's rows.
        for (int16_t row = 1; row <= 25; ++row)
            tui::PrintAttrAt(row, 1, std::string(80, char('A' + row)), int16_t(0x10 + row));
        // Taken last, so it includes the pattern. Row 1 is all 'B' in 0x11 and row 25 all 'Z' in
        // 0x29; since each row has its own letter and colour, a row put back in the wrong place
        // shows up.
        before = Snapshot();
    }
    // Shows the page and takes the screen as it stood while the page waited.
    Cells Show(void (*show)()) {
        Cells shown;
        // An empty `shown` means nothing has been presented yet, so only the first picture is kept
        // and not the one after the page has closed. The callback refers to a local variable and
        // must be removed before returning.
        script::OnPresent([&] {
            if (shown.empty()) shown = Snapshot();
        });
        result = script::Run(show);
        script::OnPresent(nullptr);
        return shown;
    }
    Cells before;
    script::RunResult result{};
};

TEST_F(HelpPages, EachPageShowsItsTitleHintAndLinesAndLeavesTheScreenAsItWas) {
    for (const Page& page : kPages) {
        SCOPED_TRACE(page.name);
        Prepare();
        // Queued before the page runs; with nothing queued the run would end as WaitedForInput.
        script::Key(key::Esc);
        const Cells shown = Show(page.show);
        ASSERT_EQ(result.outcome, script::RunEnd::Returned);
        // Stops here if nothing was presented, as the checks below would index into an empty
        // snapshot.
        ASSERT_FALSE(shown.empty());

        EXPECT_EQ(CharIn(shown, kTop, kLeft), 0xC9);  // double frame
        EXPECT_EQ(CharIn(shown, kBottom, kRight), 0xBC);
        // After conversion each character is one byte, so size() is also the width in cells:
        // "Zurück" has 7 bytes in UTF-8 but 6 here.
        const std::string title = cp437::FromUtf8(page.title), hint = cp437::FromUtf8(page.hint);
        EXPECT_EQ(TextIn(shown, kTop, kLeft + 4, int(title.size())), title);
        EXPECT_EQ(AttrIn(shown, kTop, kLeft + 4), 0x70);
        // The frame line resumes right after the title, so a longer title on the screen fails too.
        EXPECT_EQ(CharIn(shown, kTop, kLeft + 4 + int(title.size())), 0xCD);
        // The hint ends two cells before the bottom right corner.
        const int hintCol = kRight - 1 - int(hint.size());
        // For the 20 characters of " Zurück mit Taste..." hintCol is 73 - 1 - 20 = 52, so the hint
        // covers columns 52 to 71 and column 72 is frame again.
        EXPECT_EQ(TextIn(shown, kBottom, hintCol, int(hint.size())), hint);
        EXPECT_EQ(AttrIn(shown, kBottom, kRight - 2), 0x70);
        EXPECT_EQ(CharIn(shown, kBottom, hintCol - 1), 0xCD);
        EXPECT_EQ(CharIn(shown, kBottom, kRight - 1), 0xCD);

        // The first inner row stays empty; the lines follow from row 5 on,
        // and the rest of the interior is blank, all black on cyan.
        for (int row = kTop + 1; row < kBottom; ++row) {
            // Row 4 gives -1 and so expects a blank row; row 5 gives the first line.
            const int index = row - (kTop + 2);
            std::string want =
                index >= 0 && size_t(index) < page.lines.size() ? cp437::FromUtf8(page.lines[size_t(index)]) : "";
            // Checked before the resize, which would silently cut a longer line to fit.
            ASSERT_LE(want.size(), 66u);
            want.resize(66, ' ');
            EXPECT_EQ(TextIn(shown, row, kLeft + 1, 66), want) << "row " << row;
            // ASSERT ends the whole test at the first wrong cell instead of reporting up to 19 *
            // 66 of them.
            for (int col = kLeft + 1; col < kRight; ++col)
                ASSERT_EQ(AttrIn(shown, row, col), 0x30) << row << ":" << col;
        }
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(HelpPages, AnyKeyClosesAPage) {
    const uint16_t keys[] = {key::Enter, key::KeyForChar('x'), key::F1, key::Down, key::Backspace};
    for (uint16_t k : keys) {
        SCOPED_TRACE(k);
        // SetUp runs once per test, not per key, so each round needs its own fresh screen.
        Prepare();
        script::Key(k);
        Show(help::ShowSearchHelp);
        EXPECT_EQ(result.outcome, script::RunEnd::Returned);
        EXPECT_TRUE(script::ScriptDone());
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(HelpPages, AClickClosesThePageOnlyOnARegisteredZone) {
    // The zone stands for Enter, so a click inside it reaches the page as that key.
    tui::AddMouseZone(25, 1, 1, 10, key::Enter);
    // The miss comes first: if it closed the page, the second click would be left over and
    // ScriptDone would fail.
    script::Click(12, 40);  // on the page, but no zone there
    script::Click(25, 5);
    Show(help::ShowPrintHelp);
    EXPECT_EQ(result.outcome, script::RunEnd::Returned);
    EXPECT_TRUE(script::ScriptDone());
    EXPECT_EQ(Snapshot(), before);
    // The click is used up by the page: nothing is left for the caller.
    EXPECT_FALSE(pc::KeyAvailable());
}

// Nothing is queued, so the run breaks off at the wait, and the one window still counted is the
// open page.
TEST_F(HelpPages, APageWaitsForItsKey) {
    Show(help::ShowProgramHelp);
    EXPECT_EQ(result.outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(tui::WindowCount(), 1);
}

}  // namespace
