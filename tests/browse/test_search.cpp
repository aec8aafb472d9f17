// "Suchen": the name dialog, the four-letter match and the result window.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "browse/search.h"
#include "platform/keys.h"
#include "platform/script_host.h"
#include "shell/addrman.h"
#include "tests/support/files.h"
#include "tests/support/records.h"
#include "tests/support/start_program.h"
#include "tests/support/temp_dir.h"
#include "tui/dialog.h"
#include "tui/menu.h"
#include "tui/windows.h"

namespace {

using testing_support::ListFile;
using testing_support::WriteList;

// Plays the address search against a scripted keyboard and mouse, then reads the text screen back.
// A test writes the list file, queues keys and clicks, and only then calls Run, which goes on
// until the search returns or wants input that is not queued. That outcome is itself a result:
// WaitedForInput means a dialog or result window is still open, Returned means the search has
// ended. Screen, window count and tones are read after Run.
std::string Record(const std::string& name, const std::string& strasse = "HAUPTSTR. 1") {
    return testing_support::Record(name, "HANS", "12345", "BERLIN", strasse, "030 123        ");
}

class Search : public ::testing::Test {
protected:
    // Also called by hand between runs inside one test, to begin again with a fresh program. It
    // leaves the list file alone, so a second run can search the same list.
    void SetUp() override { testing_support::StartProgram(); }
    static script::RunResult Run() { return script::Run(browse::FindAddress); }
    // The value on result line 1 .. 6 (screen rows 10 .. 15, from column 36).
    static std::string Value(int line, int length = 25) { return script::Text(9 + line, 36, length); }
    testing_support::TempDir dir;
};

// The order decides the results. MEIERHOFER stands before MEIER, so typing "MEIER" finds the
// longer name; LIND stands before LI and SCHULZ before SCHNEIDER, so a match on fewer letters
// would stop too early. Ñ is written in octal because a hex escape would swallow the A after it.
const std::string kList = Record("MEIERHOFER") + Record("MEIER") + Record("M\x9aLLER") + Record("PE\245A") +
                          Record("LIND") + Record("LI") + Record("SCHULZ") + Record("SCHNEIDER");

TEST_F(Search, TheFirstRecordAgreeingInFourLettersIsShown) {
    // "li" is compared as "LI  ": LIND differs in the third letter, LI agrees. "lin" becomes "LIN
    // ", which neither of them equals.
    struct Case {
        const char* typed;
        const char* found;  // "" when no window may open
    } cases[] = {
        {"m\x81ll", "M\x9aLLER"},
        {"M\x9aLL", "M\x9aLLER"},
        {"M\x81ll", "M\x9aLLER"},
        {"MEIER", "MEIERHOFER"},
        {"  meie  ", "MEIERHOFER"},  // blanks are trimmed, only four letters count
        {"pe\244a", ""},
        {"PE\245A", "PE\245A"},  // ñ is not folded
        {"li", "LI"},
        {"lin", ""},  // short names compare as padded with blanks
        {"schn", "SCHNEIDER"},
        {"xyz", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetUp();
        WriteList(kList);
        script::Type(c.typed);
        script::Key(key::Enter);
        script::RunResult result = Run();
        if (*c.found) {
            EXPECT_EQ(result.outcome, script::RunEnd::WaitedForInput);
            // Compared over the full 25 columns, so that a longer name or leftover text behind the
            // value fails too.
            EXPECT_EQ(Value(1), std::string(c.found) + std::string(25 - std::string(c.found).size(), ' '));
        } else {
            EXPECT_EQ(result.outcome, script::RunEnd::Returned);  // no message, no key to wait for
            EXPECT_TRUE(script::Tones().empty());
            EXPECT_EQ(tui::WindowCount(), 0);
        }
    }
}

TEST_F(Search, TheDialogShowsItsTextsAndCannotBeCancelled) {
    WriteList(kList);
    // Neither Esc nor the click may end the dialog. With nothing else queued the run stops there,
    // still one dialog deep.
    script::Key(key::Esc);
    script::Click(8, 19);  // the close box
    EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(tui::DialogDepth(), 1);
    EXPECT_EQ(script::Text(8, 33, 14), "Adresse suchen");
    EXPECT_EQ(script::Text(9, 20, 38), "Zum finden des Datensatzes werden nur ");
    EXPECT_EQ(script::Text(11, 21, 37), "die ersten vier Buchstaben ben\x94tigt !");
    EXPECT_EQ(script::Text(13, 26, 6), "Name :");

    SetUp();  // the same keys again, now with a name after them
    script::Key(key::Esc);
    script::Click(8, 19);
    script::Type("schu");
    script::Key(key::Enter);
    Run();
    // The dialog is gone, while the result window still waits for its key.
    EXPECT_EQ(tui::DialogDepth(), 0);
    EXPECT_EQ(Value(1, 6), "SCHULZ");
}

TEST_F(Search, TheResultWindowShowsSixLabelledLines) {
    WriteList(Record("WEBER", std::string(30, 'S')));
    script::Type("webe");
    script::Key(key::Enter);
    Run();
    EXPECT_EQ(script::Text(18, 41, 19), "Weiter mit Taste...");  // right-aligned in the bottom frame
    EXPECT_EQ(script::AttrAt(18, 41), 0x70);
    const char* labels[] = {"Name    ", "Vorname ", "PLZ     ", "Ort     ", ("Stra\341e  "), "Telefon "};
    const char* values[] = {"WEBER", "HANS", "12345", "BERLIN", "SSSSSSSSSSSSSSSSSSSSSSSSS", "030 123"};
    for (int line = 1; line <= 6; ++line) {
        // 11 blanks, 8 characters of label and 4 of ":   " make 23, so from column 13 the value
        // begins at column 36.
        EXPECT_EQ(script::Text(9 + line, 13, 23), std::string(11, ' ') + labels[line - 1] + ":   ") << line;
        EXPECT_EQ(Value(line, int(std::string(values[line - 1]).size())), values[line - 1]) << line;
    }
    EXPECT_EQ(script::CharAt(14, 61), 0xBA);  // the 30-letter street stops at the inner edge
    EXPECT_EQ(script::AttrAt(10, 36), 0x30);
}

TEST_F(Search, AKeyClosesTheWindowAndTheFileIsUntouched) {
    WriteList(kList);
    const std::string before = script::Screen();
    script::Type("lind");
    script::Key(key::Enter);
    // Without this key the run would end in WaitedForInput with the window open.
    script::Key('x');
    EXPECT_EQ(Run().outcome, script::RunEnd::Returned);
    // Closing has to put back what the window covered, cell for cell.
    EXPECT_EQ(script::Screen(), before);
    EXPECT_EQ(tui::WindowCount(), 0);
    EXPECT_EQ(ListFile(), kList);
}

// The reading rule: the fields a record cut short lacks keep the values of
// the record before it, whether or not that one matched.
TEST_F(Search, ARecordCutShortShowsThePreviousRecordsValuesInTheFieldsItLacks) {
    // Neither MEIER nor KOCH matches "webe", yet KOCH's values must show through. In the first
    // case WEBER's lines end at "BER", so street and telephone stay "RING 2" and "0221 9".
    const std::string before = "\"KOCH\"\r\n\"ERNA\"\r\n\"54321\"\r\n\"K\x99LN\"\r\n\"RING 2\"\r\n\"0221 9\"\r\n\r\n";
    struct Case {
        const char* what;
        std::string file;
        const char* typed;
        std::vector<std::string> shown;  // the six values
    } cases[] = {
        {"cut inside the town",
         Record("MEIER") + before + "\"WEBER\"\r\n\"OTTO\"\r\n\"11111\"\r\n\"BER",
         "webe",
         {"WEBER", "OTTO", "11111", "BER", "RING 2", "0221 9"}},
        {"cut after the first name",
         Record("MEIER") + before + "\"WEBER\"\r\n\"OTTO\"\r\n",
         "webe",
         {"WEBER", "OTTO", "54321", "K\x99LN", "RING 2", "0221 9"}},
        {"the first record cut short", "\"WEBER\"\r\n\"OTTO\"\r\n", "webe", {"WEBER", "OTTO", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteList(c.file);
        script::Type(c.typed);
        script::Key(key::Enter);
        EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
        for (int line = 1; line <= 6; ++line) {
            const std::string& value = c.shown[size_t(line - 1)];
            // The blanks up to column 60 are compared as well, so a shorter value may not leave
            // the end of an older one standing.
            EXPECT_EQ(Value(line), value + std::string(25 - value.size(), ' ')) << line;
        }
        // The borrowed values are for display; the file keeps its missing lines.
        EXPECT_EQ(ListFile(), c.file);
    }
}

TEST_F(Search, AValueEndingInACommaOrSemicolonStaysOnItsLine) {
    WriteList(Record("KOCH", "AM MARKT;"));
    script::Type("koch");
    script::Key(key::Enter);
    Run();
    // Ten columns for nine characters: the blank behind the semicolon shows that nothing was
    // joined to the value.
    EXPECT_EQ(Value(5, 10), "AM MARKT; ");
    EXPECT_EQ(Value(6, 7), "030 123");
}

}  // namespace
