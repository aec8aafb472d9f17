// The dialog engine, mostly on the address entry form: layout, focus and
// its keys, field editing through both editors, buttons by key and mouse,
// dragging, undo, and nested dialogs.

#include "tui/dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/script_host.h"
#include "tests/support/screen.h"
#include "tests/support/start_up.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

using testing_support::Cells;

using testing_support::Snapshot;

using script::Text;

using testing_support::CursorCalls;

// The tests that loop over cases call SetUp() and TearDown() once more for each case, inside the
// calls the test framework makes itself. So SetUp() has to give a fresh start without a TearDown()
// before it, and TearDown() has to bear being called twice in a row.
class Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::StartToolkit();
        tui::DialogScheme(1);
        tui::DlgTitlePos = 2;
        tui::DlgShadow = 0;
        tui::DlgCursor = 1;
        tui::DlgMaxFieldWidth = 25;
        // The attribute runs through 0x17, 0x18 and 0x19 along rows and columns, so a saved screen
        // put back one cell off does not compare equal. The background half stays 1 in all three,
        // which the test of the unframed dialog relies on.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) pc::WriteCell(r, c, pc::MakeCell(0xB1, uint8_t(0x17 + (r + c) % 3)));
        testing_support::RecordCursorCalls();
    }
    // The hook is a global pointer: left in place it would go on recording in whatever runs next.
    void TearDown() override { tui::CursorHook = nullptr; }
};

// The address entry form, built as the program builds it.
struct EntryForm {
    // The controls work on these strings themselves: DialogRun() writes an edited value here and
    // DialogUndo() puts the old one back. The object must therefore stay at its address while its
    // dialog is run.
    std::string name, vorname, plz, wohnort, strasse, telefon;
    // Handed over by reference; dragging the window changes them. A position inside the dialog is
    // counted from here: (4, 3) stands on the screen at row 3 + 4 = 7, column 6 + 3 = 9.
    int16_t top = 3, left = 6;

    // Gives 0 when the dialog is refused, and then adds no controls. The controls are numbered
    // from 1 in the order they are added, and the tests use these numbers: 1 Name, 2 Vorname, 3
    // PLZ, 4 Wohnort, 5 Strasse, 6 Telefon, 7 OK, 8 Undo.
    int16_t Open() {
        // In place of the scheme's 0x1F and 0x17: a field being edited (0x4B) then differs clearly
        // from one at rest (0x1B).
        tui::DlgEditColor = 0x4B;
        tui::DlgFieldColor = 0x1B;
        tui::DlgShadow = 0;
        if (!tui::DialogOpen(top, left, 20, 68, " Adressen aufnehmen ", -1)) return 0;
        // Printed text is no control: it takes no number, so the name below is still control 1.
        tui::DialogPrint(2, 55, "03-14-2024");
        tui::DialogAddTextField(4, 3, "^Name", 4, 15, 15, name);
        tui::DialogAddTextField(6, 3, "^Vorname", 6, 15, 10, vorname);
        // A formatted field fills its value up with blanks to its length when it is added: an
        // empty post code becomes five blanks. A text field leaves an empty value empty.
        tui::DialogAddFormField(8, 3, "^PLZ", 8, 15, 'C', 5, 0, plz);
        tui::DialogAddTextField(8, 25, "^Wohnort", 8, 35, 20, wohnort);
        // The octal escape ends after three digits. A hexadecimal one would take the "e" behind it
        // as a further digit.
        tui::DialogAddTextField(10, 3, "^Stra\341e", 10, 15, 25, strasse);
        tui::DialogAddFormField(12, 3, "^Telefon Nr.", 12, 15, 'C', 15, 0, telefon);
        tui::DialogAddButton(17, 5, "  ^OK  ");
        tui::DialogAddButton(17, 20, " ^Undo ");
        // Comes after the fields, so that it remembers their values as they are now, the formatted
        // ones already filled up.
        tui::DialogRemember();
        return -1;
    }
};

// What one call of DialogRun() came to. When the scripted input runs out while the dialog still
// waits, `returned` is false and `control` stays 0.
struct Step {
    bool returned;
    int16_t control;
    uint16_t last;
};

// Input is queued beforehand and one step takes what it needs; the rest stays for the following
// steps. A test can therefore queue the keys for three fields and then run three steps.
Step RunStep() {
    int16_t control = 0;
    bool returned = script::Run([&] { control = tui::DialogRun(); }).outcome == script::RunEnd::Returned;
    return {returned, control, tui::LastKey()};
}

// A key that moves the focus out of a field, such as Tab or Down, is seen as Enter in `last`; the
// key itself is in DlgLastKey. Esc and keys without a meaning come back as themselves, a click on
// no control as 0.
void ExpectStep(const Step& step, int16_t control, uint16_t last) {
    EXPECT_TRUE(step.returned);
    EXPECT_EQ(step.control, control);
    EXPECT_EQ(step.last, last);
}

void Type(std::string_view text) { script::Type(text); }

// ---- layout ----

TEST_F(Dialog, EntryFormLabelsFieldsAndButtonsStandWhereTheFormSays) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    EXPECT_EQ(script::CharAt(3, 6), 0xC9);
    EXPECT_EQ(script::AttrAt(3, 6), 0x7F);
    // The title's 20 characters stand in the middle of the 68 columns: 6 + (68 - 20) / 2 = 30.
    EXPECT_EQ(Text(3, 30, 20), " Adressen aufnehmen ");
    EXPECT_EQ(script::AttrAt(3, 30), 0x7E);
    EXPECT_EQ(Text(3, 7, 3), "[\xFE]") << "the close box";
    EXPECT_EQ(Text(5, 61, 10), "03-14-2024");
    EXPECT_EQ(script::AttrAt(5, 61), 0x30);

    struct Label {
        int row, col;
        std::string text;
        int fieldCol, fieldWidth;
    };
    // Screen positions, that is the form's plus 3 rows and 6 columns: the name's field at (4, 15)
    // begins at (7, 21).
    const Label labels[] = {
        {7, 9, "Name", 21, 15},      {9, 9, "Vorname", 21, 10},    {11, 9, "PLZ", 21, 5},
        {11, 31, "Wohnort", 41, 20}, {13, 9, "Stra\341e", 21, 25}, {15, 9, "Telefon Nr.", 21, 15},
    };
    for (const Label& l : labels) {
        SCOPED_TRACE(l.text);
        EXPECT_EQ(Text(l.row, l.col, int(l.text.size())), l.text);
        EXPECT_EQ(script::AttrAt(l.row, l.col), 0x7E) << "hot letter";
        EXPECT_EQ(script::AttrAt(l.row, l.col + 1), 0x70);
        for (int c = 0; c < l.fieldWidth; ++c) EXPECT_EQ(script::AttrAt(l.row, l.fieldCol + c), 0x1B) << c;
        // The cell behind the last one must keep the dialog's text colour, which shows that the
        // field is not drawn too wide.
        EXPECT_EQ(script::AttrAt(l.row, l.fieldCol + l.fieldWidth), 0x70) << "one past the field";
    }
    // Given as empty strings, filled up when the fields were added, before any edit.
    EXPECT_EQ(form.plz, "     ");
    EXPECT_EQ(form.telefon, std::string(15, ' '));

    // Buttons: a blank, the caption without "^", a blank, in the button colours.
    EXPECT_EQ(Text(20, 11, 8), "   OK   ");
    EXPECT_EQ(script::AttrAt(20, 11), 0x20);
    // The hot letter: the button begins at column 11 with its own blank, two blanks of the caption
    // follow, so the "O" stands at 14.
    EXPECT_EQ(script::AttrAt(20, 14), 0x2E);
    EXPECT_EQ(Text(20, 26, 8), "  Undo  ");
    EXPECT_EQ(script::AttrAt(20, 28), 0x2E);
}

TEST_F(Dialog, ZeroPositionsAreCentredAndWrittenBack) {
    int16_t top = 0, left = 0;
    ASSERT_TRUE(tui::DialogOpen(top, left, 10, 40, " T ", -1));
    // On 25 rows and 80 columns: (25 - 10) / 2 + 1 = 8 and (80 - 40) / 2 + 1 = 21. The lower right
    // corner is then at 8 + 10 - 1 = 17 and 21 + 40 - 1 = 60.
    EXPECT_EQ(top, 8);
    EXPECT_EQ(left, 21);
    EXPECT_EQ(script::CharAt(8, 21), 0xC9);
    EXPECT_EQ(script::CharAt(17, 60), 0xBC);

    // Each of the two is centred on its own. An odd rest is rounded down: (80 - 21) / 2 = 29, plus
    // 1 is 30.
    int16_t fixedTop = 4, centredLeft = 0;
    ASSERT_TRUE(tui::DialogOpen(fixedTop, centredLeft, 5, 21, " U ", -1));
    EXPECT_EQ(fixedTop, 4);
    EXPECT_EQ(centredLeft, 30);
}

TEST_F(Dialog, SchemeOneHasItsListedColoursAndSetsTheDerivedSettings) {
    // SetUp() has chosen scheme 1 already. Another scheme in between makes sure that the values
    // below are set by the call and not just left over.
    tui::DialogScheme(3);
    tui::DialogScheme(1);
    const int16_t expected[] = {0x7F, 0x7E, 0x70, 0x7E, 0x7F, 0x20, 0x2E, 0x2F, 0x17, 0x1F, 0x30, 2, 0};
    const int16_t got[] = {tui::DlgFrameColor,     tui::DlgTitleColor,       tui::DlgTextColor,
                           tui::DlgLabelHotColor,  tui::DlgLabelFocusColor,  tui::DlgButtonColor,
                           tui::DlgButtonHotColor, tui::DlgButtonFocusColor, tui::DlgFieldColor,
                           tui::DlgEditColor,      tui::DlgPrintColor,       tui::DlgFrameStyle,
                           tui::DlgButtonShadow};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(tui::ScrollTrackAttr, 0x31);
    EXPECT_EQ(tui::ScrollArrowAttr, 0x30);
    // The editors and the buttons have settings of their own beside the dialog's. Choosing a
    // scheme brings them into line: the edit text has DlgEditColor's 0x1F, a finished field
    // DlgFieldColor's 0x17, the button 0x20 and 0x2E.
    EXPECT_EQ(tui::EditWidth, tui::DlgMaxFieldWidth);
    EXPECT_EQ(tui::EditTextAttr, 0x1F);
    EXPECT_EQ(tui::EditSelectAttr, 0x0F);
    EXPECT_NE(tui::EditSelectAll, 0);
    EXPECT_EQ(tui::FieldWidth, tui::DlgMaxFieldWidth);
    EXPECT_EQ(tui::FieldDoneAttr, 0x17);
    EXPECT_EQ(tui::FieldEditAttr, 0x1F);
    EXPECT_EQ(tui::ButtonAttr, 0x20);
    EXPECT_EQ(tui::ButtonHotAttr, 0x2E);

    // Schemes beyond the last are the last.
    tui::DialogScheme(10);
    const int16_t last = tui::DlgFrameColor;
    // Goes back to scheme 1, so that number 99 has to set the colour again and does not merely
    // find it.
    tui::DialogScheme(1);
    tui::DialogScheme(99);
    EXPECT_EQ(tui::DlgFrameColor, last);
}

// ---- fields ----

TEST_F(Dialog, TextFieldsLoseLeadingAndTrailingBlanksAndFormFieldsKeepTheirLength) {
    std::string name, code = "995";
    int16_t top = 2, left = 2;
    ASSERT_TRUE(tui::DialogOpen(top, left, 8, 40, " F ", -1));
    tui::DialogAddTextField(2, 2, "^Name", 2, 10, 15, name);
    tui::DialogAddFormField(4, 2, "^Code", 4, 10, 'C', 5, 0, code);
    tui::DialogRemember();
    // Filled up from 3 to 5 characters as soon as the field is added.
    EXPECT_EQ(code, "995  ");

    Type("  Hans ");
    script::Key(key::Tab);
    Step step = RunStep();
    ExpectStep(step, 1, key::Enter);
    // The step reports Enter for a Tab; which key it really was can be read here.
    EXPECT_EQ(tui::DlgLastKey, int16_t(key::Tab));
    EXPECT_EQ(name, "Hans");
    EXPECT_EQ(script::AttrAt(4, 12), 0x17) << "drawn in the field colour again";

    // The next step goes on to the formatted field; typing its last place moves on.
    Type("12345");
    step = RunStep();
    ExpectStep(step, 2, key::Enter);
    // No arrow was pressed: the fifth digit fills the last of the five places, and the editor ends
    // as if Right had led out of the field.
    EXPECT_EQ(tui::DlgLastKey, int16_t(key::Right));
    EXPECT_EQ(code, "12345");
}

// Values stored by other means may be longer than their fields, or carry
// outer blanks: passing through the form leaves every one as it was; a
// longer one is shown within its field's cells.
TEST_F(Dialog, PassingThroughTheFieldsChangesNoValue) {
    EntryForm form;
    const std::string name = "WOLFSCHLEGELSTEINHAUSENBERG", street = "  AN DER ALTEN STADTMAUER 12345678 ";
    form.name = name;  // 27 letters in a field of 15
    form.vorname = " Eva ";
    form.plz = "D-12345";                // 7 in a field of 5
    form.strasse = street;               // 35 in a field of 25
    form.telefon = "+49 30 1234567890";  // 17 in a field of 15
    ASSERT_TRUE(form.Open());
    // Filling up works in one direction: a value already longer than its field is not cut when the
    // field is added.
    EXPECT_EQ(form.plz, "D-12345");
    EXPECT_EQ(form.telefon, "+49 30 1234567890");
    for (int field = 1; field <= 6; ++field) {
        script::Key(key::Tab);
        ExpectStep(RunStep(), int16_t(field), key::Enter);
    }
    EXPECT_EQ(form.name, name);
    // The outer blanks stay because nothing was typed. Trimming belongs to a changed value, as
    // with "  Hans " in the test before.
    EXPECT_EQ(form.vorname, " Eva ");
    EXPECT_EQ(form.plz, "D-12345");
    EXPECT_EQ(form.wohnort, "");
    EXPECT_EQ(form.strasse, street);
    EXPECT_EQ(form.telefon, "+49 30 1234567890");
    // The first characters that fit: of "D-12345" the five cells show "D-123".
    const struct {
        int row, col, width;
        std::string shown;
    } fields[] = {{7, 21, 15, name.substr(0, 15)},
                  {11, 21, 5, "D-123"},
                  {13, 21, 25, street.substr(0, 25)},
                  {15, 21, 15, "+49 30 12345678"}};
    for (const auto& f : fields) {
        EXPECT_EQ(Text(f.row, f.col, f.width), f.shown);
        EXPECT_EQ(script::AttrAt(f.row, f.col + f.width), 0x70) << "nothing drawn past the field, row " << f.row;
    }
}

TEST_F(Dialog, ALongValueScrollsInItsFieldAndKeepsItsEnd) {
    struct Case {
        const char* name;
        int16_t field;               // 1: the name (text field), 3: the post code (formatted)
        std::vector<uint16_t> keys;  // the last one leaves the field
        // After End the cell behind the last character is shown too, for the cursor. The name with
        // its X has 28 characters, so the 15 cells show its last 14, "EINHAUSENBERGX", and a
        // blank.
        std::string shown;           // the field's cells before that key
        std::string expected;
    };
    const std::string name = "WOLFSCHLEGELSTEINHAUSENBERG";
    const uint16_t X = key::KeyForChar('X');
    const Case cases[] = {
        {"End and a letter append to a long name", 1, {key::End, X, key::Tab}, "EINHAUSENBERGX ", name + "X"},
        {"inserting at the start keeps the name's end", 1, {key::Home, X, key::Tab}, "XWOLFSCHLEGELST", "X" + name},
        {"Ctrl+Y and a new name replace it", 1, {key::CtrlY, X, key::Tab}, "X              ", "X"},
        {"a long post code scrolls and keeps its end",
         3,
         {key::End, key::KeyForChar('9'), key::Enter},
         "3459 ",
         "D-123459"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // First up to the last key, to see the field while it waits for it; then all keys.
        for (bool all : {false, true}) {
            // The first pass stops in the middle of an edit, so the second needs a new toolkit and
            // a new form.
            SetUp();
            EntryForm form;
            form.name = name;
            form.plz = "D-12345";
            ASSERT_TRUE(form.Open());
            if (c.field == 3) {
                // Alt+P ends the edit of the name, and the step still reports control 1; the post
                // code gets its edit in the next step.
                script::Key(key::AltKey('p'));
                ExpectStep(RunStep(), 1, key::AltKey('p'));
            }
            for (size_t k = 0; k < c.keys.size() - (all ? 0 : 1); ++k) script::Key(c.keys[k]);
            if (all) {
                ExpectStep(RunStep(), c.field, key::Enter);
                EXPECT_EQ(c.field == 1 ? form.name : form.plz, c.expected);
            } else {
                // Not returned means that the edit is still open, so the cells read below are
                // those of the scrolled field under edit.
                ASSERT_FALSE(RunStep().returned);
                const int row = c.field == 1 ? 7 : 11, width = int(c.shown.size());
                EXPECT_EQ(Text(row, 21, width), c.shown);
                EXPECT_EQ(script::AttrAt(row, 21 + width), 0x70) << "the edit stays within the field's cells";
            }
            TearDown();
        }
    }
}

// Values written by another program can be longer than their fields, a
// formatted field's too, and longer than any 16-bit index: typing in
// them, in insert mode, pushes their end on instead of losing it.
TEST_F(Dialog, AValueLongerThanItsFieldLosesNoCharacterWhereverItIsTyped) {
    struct Case {
        const char* name;
        // Pointer to the member the case fills before Open() and compares at the end.
        std::string EntryForm::*field;
        std::string value;
        // One inner list for each step; its last key must end the step, since the loop below
        // asserts that DialogRun() returned.
        std::vector<std::vector<uint16_t>> steps;  // keys of each DialogRun step
        std::string expected;
    };
    const uint16_t X = key::KeyForChar('X'), P = key::AltKey('p'), T = key::AltKey('t');
    // 100000 does not fit into 16 bits, signed or not. The first case also ends a step with the
    // cursor at that place and types on in the next one, so the position has to outlast the step
    // in full.
    const std::string huge(100000, 'C'), long300(300, 'P');
    // In the case that is only shown, Tab leaves the name and the post code is never edited; its
    // two leading blanks still move behind the text, and the length stays 302. In the last case
    // four deletions leave "345", shorter than the field, so it is filled up to "345  "; the 300
    // letters left in the case before it need no filling.
    const Case cases[] = {
        {"a name of 100000 letters, typed on behind a stray key",
         &EntryForm::name,
         huge,
         {{key::End, key::F1}, {X, key::Tab}},
         huge + "X"},
        {"a post code of 7", &EntryForm::plz, "D-12345", {{P}, {X, key::Enter}}, "XD-12345"},
        {"a telephone number of 17",
         &EntryForm::telefon,
         "+49 30 1234567890",
         {{T}, {X, key::Enter}},
         "X+49 30 1234567890"},
        {"a post code of 300", &EntryForm::plz, long300, {{P}, {X, key::Enter}}, "X" + long300},
        {"a post code of 100000, at its end", &EntryForm::plz, huge, {{P}, {key::End, X, key::Enter}}, huge + "X"},
        {"a post code of 300 with blanks before it, only shown",
         &EntryForm::plz,
         "  " + long300,
         {{key::Tab}},
         long300 + "  "},
        {"a post code of 300, a word deleted",
         &EntryForm::plz,
         "AB " + long300,
         {{P}, {key::Del, key::Del, key::Del, key::Enter}},
         long300},
        {"a post code of 7 cut to 3",
         &EntryForm::plz,
         "D-12345",
         {{P}, {key::Del, key::Del, key::Del, key::Del, key::Enter}},
         "345  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // In a formatted field a typed letter then pushes the others on: X at the start of
        // "D-12345" gives the 8 characters "XD-12345".
        tui::SetInsertMode(1);
        EntryForm form;
        form.*c.field = c.value;
        ASSERT_TRUE(form.Open());
        for (const auto& keys : c.steps) {
            for (uint16_t k : keys) script::Key(k);
            ASSERT_TRUE(RunStep().returned);
        }
        // Compared as a truth value on purpose: EXPECT_EQ would print both strings, up to 100000
        // characters each. The message gives the length and the first 40.
        EXPECT_TRUE(form.*c.field == c.expected)
            << (form.*c.field).size() << " characters: " << (form.*c.field).substr(0, 40);
        TearDown();
    }
}

TEST_F(Dialog, AFieldIsEditedAsSoonAsItHasTheFocusAndTheCursorHookGetsTheDialogCursor) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    // Differs from the 1 that SetUp() chose, so a 3 among the recorded calls must come from this
    // setting, read after the dialog was opened.
    tui::DlgCursor = 3;
    // No input is queued: the step stops with the field open, and the colours are those of the
    // edit.
    ASSERT_FALSE(RunStep().returned);
    EXPECT_EQ(script::AttrAt(7, 9), 0x7F) << "the focused label";
    EXPECT_EQ(script::AttrAt(7, 21), 0x4B) << "the field in the edit colour";
    EXPECT_EQ(tui::CursorRow(), 7);
    EXPECT_EQ(tui::CursorColumn(), 21);
    // Needed before the next line, where size() - 2 would wrap around to a huge index if there
    // were fewer than two calls.
    ASSERT_GE(CursorCalls().size(), 2u);
    EXPECT_EQ(CursorCalls()[CursorCalls().size() - 2], 3);
    EXPECT_EQ(CursorCalls().back(), 1);
}

// ---- focus ----

TEST_F(Dialog, DirectionKeysMoveTheFocusOnTheNextStepAndWrap) {
    struct Case {
        const char* name;
        int16_t field;               // edited first: 1, or 3 (the post code) reached by Alt+P
        std::vector<uint16_t> keys;  // end its edit
        int16_t next;                // the control that has the focus next
    };
    // The post code has five places and the edit begins on the first: four Rights reach the last
    // one, the fifth leaves the field.
    const std::vector<uint16_t> fiveRights(5, key::Right);
    const Case cases[] = {
        {"Tab", 1, {key::Tab}, 2},
        {"Enter", 1, {key::Enter}, 2},
        {"Down", 1, {key::Down}, 2},
        {"Up wraps to the last control", 1, {key::Up}, 8},
        {"Shift-Tab wraps to the last control", 1, {key::ShiftTab}, 8},
        {"Right past the end of a formatted field", 3, fiveRights, 4},
        {"Left at the start of a formatted field", 3, {key::Left}, 2},
        {"Right inside a text field stays in it", 1, {key::Right, key::Right, key::Enter}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EntryForm form;
        ASSERT_TRUE(form.Open());
        if (c.field != 1) {
            // The step for the name ends here, so that c.keys below reach the post code.
            script::Key(key::AltKey('p'));
            ExpectStep(RunStep(), 1, key::AltKey('p'));
        }
        for (uint16_t k : c.keys) script::Key(k);
        ExpectStep(RunStep(), c.field, key::Enter);
        // The focus is not asked for directly. Esc ends the next step at once, and the control
        // that step returns is the one that had the focus. Keys left over from c.keys would end it
        // earlier and show up as a wrong last key.
        script::Key(key::Esc);
        ExpectStep(RunStep(), c.next, key::Esc);
        TearDown();
    }
}

TEST_F(Dialog, ShiftTabOnTheFirstControlHighlightsTheLastButton) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    script::Key(key::ShiftTab);
    ExpectStep(RunStep(), 1, key::Enter);
    ASSERT_FALSE(RunStep().returned) << "a focused button waits for a key";
    // The button covers columns 26 to 33; the caption " Undo " between its two outer blanks fills
    // 27 to 32 and takes the focus colour.
    for (int c = 27; c < 33; ++c) EXPECT_EQ(script::AttrAt(20, c), 0x2F) << c;
    EXPECT_EQ(script::AttrAt(7, 9), 0x7E) << "the label of field 1 is back in its colours";
    EXPECT_EQ(script::AttrAt(7, 10), 0x70);
}

TEST_F(Dialog, KeysOnAFocusedButton) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;  // with the focus on the OK button
        int16_t control;
        uint16_t last;
    };
    const Case cases[] = {
        {"Enter presses it", {key::Enter}, 7, key::Enter},
        {"Alt+U presses the other button", {key::AltKey('u')}, 8, key::Enter},
        {"Tab goes on to the next button", {key::Tab, key::Enter}, 8, key::Enter},
        {"Alt+N edits the name field", {key::AltKey('n'), key::Esc}, 1, key::Esc},
        {"Shift-Tab edits the last field", {key::ShiftTab, key::Esc}, 6, key::Esc},
        {"a letter returns with the letter", {key::KeyForChar('x')}, 7, key::KeyForChar('x')},
        {"Esc returns with Esc", {key::Esc}, 7, key::Esc},
        {"an arrow returns with the arrow", {key::Down}, 7, key::Down},
        {"an Alt key without a hot spot returns with it", {key::AltKey('q')}, 7, key::AltKey('q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EntryForm form;
        ASSERT_TRUE(form.Open());
        // The first Shift-Tab ends the edit of field 1 and with it the step. The second is read by
        // the next step: on a button, Tab and Shift-Tab move the focus without ending the step, so
        // that step goes on with the keys of the case.
        script::Keys({key::ShiftTab, key::ShiftTab});  // from field 1 to Undo, then to OK
        ExpectStep(RunStep(), 1, key::Enter);
        for (uint16_t k : c.keys) script::Key(k);
        ExpectStep(RunStep(), c.control, c.last);
        TearDown();
    }
}

TEST_F(Dialog, AnAltKeyEndingAFieldEditActivatesItsControlOnTheNextStep) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    Type("Meier");
    // The step returns the field that was left, not the control the key names. The move is kept
    // for the next step, which edits field 4.
    script::Key(key::AltKey('w'));
    ExpectStep(RunStep(), 1, key::AltKey('w'));
    EXPECT_EQ(form.name, "Meier");
    // A field is edited at once.
    Type("Hamburg");
    // Unlike a button reached by Shift-Tab, which waits for a key, one chosen by its Alt key is
    // pressed by the next step without any input.
    script::Key(key::AltKey('u'));
    ExpectStep(RunStep(), 4, key::AltKey('u'));
    EXPECT_EQ(form.wohnort, "Hamburg");
    // A button is pressed without waiting for a key.
    ExpectStep(RunStep(), 8, key::Enter);
}

// A key that ends the edit but means nothing to the dialog leaves the
// field as it was, cursor and all: the next letter goes on typing instead
// of replacing the selected text. Esc is the way to start a field afresh.
TEST_F(Dialog, AStrayKeyInATextFieldLetsTheUserGoOnWhereTheyWere) {
    struct Case {
        const char* name;
        std::vector<uint16_t> stray;
        std::string expected;
    };
    const Case cases[] = {
        {"F1", {key::F1}, "Meier"},
        {"Ctrl+S", {key::CtrlKey('s')}, "Meier"},
        {"PgDn", {key::PgDn}, "Meier"},
        {"an Alt key without a hot spot", {key::AltKey('q')}, "Meier"},
        {"Esc starts the field afresh", {key::Esc}, "r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EntryForm form;
        ASSERT_TRUE(form.Open());
        Type("Meie");
        for (uint16_t k : c.stray) script::Key(k);
        // The step must have ended at the stray key; otherwise the letter below would still belong
        // to the same edit and prove nothing.
        ExpectStep(RunStep(), 1, c.stray.back());
        // With the cursor still behind "Meie" the letter completes the name. After Esc the edit
        // starts anew with the whole text selected, and the letter replaces it.
        Type("r");
        script::Key(key::Tab);
        ExpectStep(RunStep(), 1, key::Enter);
        EXPECT_EQ(form.name, c.expected);
        TearDown();
    }
}

TEST_F(Dialog, AStrayKeyInAFormattedFieldLetsTheUserGoOnWhereTheyWere) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    script::Key(key::AltKey('p'));
    ExpectStep(RunStep(), 1, key::AltKey('p'));
    Type("12");
    script::Key(key::F1);
    ExpectStep(RunStep(), 3, key::F1);
    // Goes to the third place, behind the "12". Had the cursor returned to the start, it would
    // have overwritten the 1.
    Type("3");
    script::Key(key::Enter);
    ExpectStep(RunStep(), 3, key::Enter);
    EXPECT_EQ(form.plz, "123  ");
}

TEST_F(Dialog, AClickBesideTheFieldsLetsTheUserGoOnWhereTheyWere) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    Type("Meie");
    script::Click(18, 60);  // inside the dialog, on no control
    ExpectStep(RunStep(), 1, 0);
    Type("r");
    script::Key(key::Tab);
    ExpectStep(RunStep(), 1, key::Enter);
    EXPECT_EQ(form.name, "Meier");
}

TEST_F(Dialog, DraggingTheWindowFromAFieldLetsTheUserGoOnWhereTheyWere) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    Type("Meie");
    script::MousePress(3, 40);
    script::MouseMove(5, 42);
    script::MouseRelease(5, 42);
    ExpectStep(RunStep(), 1, 0);
    EXPECT_EQ(form.top, 5);
    Type("r");
    script::Key(key::Tab);
    ExpectStep(RunStep(), 1, key::Enter);
    EXPECT_EQ(form.name, "Meier");
    // The field moved with the window by two rows and two columns, from (7, 21) to (9, 23).
    EXPECT_EQ(Text(9, 23, 5), "Meier");
}

// A press and release on the title line in place moves nothing: the step
// ends like a click beside the fields, the window stays where it was.
TEST_F(Dialog, AClickOnTheTitleLineInPlaceMovesNothing) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    Type("Meie");
    // Same place as the press in the drag test, but with no movement between press and release.
    script::Click(3, 40);
    ExpectStep(RunStep(), 1, 0);
    EXPECT_EQ(form.top, 3);
    EXPECT_EQ(form.left, 6);
    Type("r");
    script::Key(key::Tab);
    ExpectStep(RunStep(), 1, key::Enter);
    EXPECT_EQ(form.name, "Meier");
}

TEST_F(Dialog, AltSpaceInAFieldTypesABlank) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    Type("Karl");
    script::Key(key::AltSpace, true);
    Type("Heinz");
    script::Key(key::Tab);
    ExpectStep(RunStep(), 1, key::Enter);
    EXPECT_EQ(form.name, "Karl Heinz");
    // Passes through field 2 unchanged to bring the focus to the post code.
    script::Key(key::Tab);
    ExpectStep(RunStep(), 2, key::Enter);
    Type("1");
    script::Key(key::AltSpace, true);
    Type("2");
    script::Key(key::Enter);
    ExpectStep(RunStep(), 3, key::Enter);
    // The blank takes a place like any other character; the two blanks at the end come from
    // filling up to five.
    EXPECT_EQ(form.plz, "1 2  ");
}

TEST_F(Dialog, HotLettersAreTheAltKeysOfTheirUpperCaseLetter) {
    struct Case {
        uint16_t key;
        int16_t control;  // 0: no hot spot; the step returns the focus with the key
    };
    const Case cases[] = {
        {0x1E00, 2},  // Alt+A for "^anton"
        {0x2C00, 3},  // Alt+Z
        {0x7800, 4},  // Alt+1
        {0x8100, 5},  // Alt+0
        {0x8200, 6},  // Alt+ß
        {0x3000, 0},  // Alt+B: no button has it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SetUp();
        int16_t top = 2, left = 2;
        ASSERT_TRUE(tui::DialogOpen(top, left, 6, 76, " H ", -1));
        // These become controls 1 to 7. The hot letter of "^anton" is a small one and still
        // answers to Alt+A; "kein" has no mark and therefore no Alt key.
        const char* captions[] = {"^\x84rger", "^anton", "^Zwei", "^1", "^0", "^\xE1", "kein"};
        int16_t col = 2;
        for (const char* caption : captions) {
            tui::DialogAddButton(2, col, caption);
            col = int16_t(col + 10);
        }
        // The first control is a button, not a field under edit, so the press comes within this
        // same step.
        script::Key(c.key);
        Step step = RunStep();
        // Without a matching hot letter the focus stays on button 1, and the key comes back
        // unchanged.
        EXPECT_EQ(step.control, c.control ? c.control : 1);
        EXPECT_EQ(step.last, c.control ? key::Enter : c.key);
        TearDown();
    }
}

// ---- mouse ----

TEST_F(Dialog, AClickOnALabelOrItsFieldMovesTheEditThere) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    Type("Meier");
    script::Click(11, 45);  // inside the Wohnort field
    // A click on another control ends the edit like that control's Alt key: 0x1100 is Alt+W, the
    // hot letter of Wohnort.
    ExpectStep(RunStep(), 1, 0x1100);
    EXPECT_EQ(form.name, "Meier");
    Type("Hamburg");
    script::Key(key::Enter);
    ExpectStep(RunStep(), 4, key::Enter);
    EXPECT_EQ(form.wohnort, "Hamburg");
}

TEST_F(Dialog, ClicksOnButtonsPressThem) {
    // From a field edit: the button is pressed by the next step.
    {
        EntryForm form;
        ASSERT_TRUE(form.Open());
        script::Click(20, 13);
        ExpectStep(RunStep(), 1, key::AltKey('o'));
        ExpectStep(RunStep(), 7, key::Enter);
        // From a focused button: at once.
        script::WaitTicks(8);
        script::Click(20, 29);
        // The focus was on the OK button, so no edit had to end first: the press is reported as
        // Enter in the same step.
        ExpectStep(RunStep(), 8, key::Enter);
        TearDown();
    }
    // A click beside the controls ends the edit; the field is edited again.
    SetUp();
    EntryForm form;
    ASSERT_TRUE(form.Open());
    script::Click(18, 50);
    ExpectStep(RunStep(), 1, 0);
    script::Key(key::Esc);
    ExpectStep(RunStep(), 1, key::Esc);
}

TEST_F(Dialog, TheCloseBoxGivesEsc) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    // The box stands on the title line at columns 7 to 9. A press there counts as Esc and does not
    // begin a drag.
    script::Click(3, 7);
    ExpectStep(RunStep(), 1, key::Esc);
}

TEST_F(Dialog, DraggingTheTitleLineMovesTheDialogAndItsPositionVariables) {
    EntryForm form;
    ASSERT_TRUE(form.Open());
    script::MousePress(3, 40);
    script::MouseMove(5, 42);
    script::MouseRelease(5, 42);
    ExpectStep(RunStep(), 1, 0);
    EXPECT_EQ(form.top, 5);
    EXPECT_EQ(form.left, 8);
    EXPECT_EQ(Text(9, 11, 4), "Name");
    EXPECT_EQ(script::CharAt(5, 8), 0xC9);

    // The field is edited at its new place, and clicks find the moved zones.
    Type("X");
    script::Key(key::Enter);
    ExpectStep(RunStep(), 1, key::Enter);
    EXPECT_EQ(form.name, "X");
    EXPECT_EQ(script::CharAt(9, 23), 'X');
    // The button now begins at row 22, column 13, and reaches to column 20. The Enter before has
    // moved the focus to field 2, so that is the control the step returns.
    script::Click(22, 15);  // the OK button, two rows and columns further
    ExpectStep(RunStep(), 2, key::AltKey('o'));
    ExpectStep(RunStep(), 7, key::Enter);
}

// ---- undo and remember ----

TEST_F(Dialog, UndoPutsTheRememberedValuesBack) {
    EntryForm form;
    form.name = "Alt";
    ASSERT_TRUE(form.Open());
    // The keys of all three fields are queued at once; the three steps below take them one field
    // after the other.
    Type("Neu");
    script::Key(key::Tab);
    Type("Eva");
    script::Key(key::Tab);
    Type("12");
    script::Key(key::Enter);
    ExpectStep(RunStep(), 1, key::Enter);
    ExpectStep(RunStep(), 2, key::Enter);
    ExpectStep(RunStep(), 3, key::Enter);
    EXPECT_EQ(form.plz, "12   ");

    // If it took over the present values, undoing everything would give "Neu" instead of "Alt".
    tui::DialogRemember();  // a second call changes nothing
    // A number undoes that one control and leaves the others, as the name shows; -1 undoes all of
    // them. The result is 0 for a number that belongs to no control, here 0, 9 and -2.
    EXPECT_EQ(tui::DialogUndo(2), -1);
    EXPECT_EQ(form.vorname, "");
    EXPECT_EQ(form.name, "Neu");
    EXPECT_EQ(tui::DialogUndo(-1), -1);
    EXPECT_EQ(form.name, "Alt");
    // Back to the five blanks the field was filled up to before DialogRemember(), not to the empty
    // string the form began with.
    EXPECT_EQ(form.plz, "     ");
    for (int16_t bad : {0, 9, -2}) EXPECT_EQ(tui::DialogUndo(bad), 0) << bad;
    EXPECT_EQ(tui::DialogUndo(8), -1) << "a button has nothing to undo";

    // The next step shows the values again.
    ASSERT_FALSE(RunStep().returned);
    EXPECT_EQ(Text(7, 21, 3), "Alt");
    EXPECT_EQ(Text(11, 21, 2), "  ");
}

// ---- limits and nesting ----

TEST_F(Dialog, ASeventySixthControlIsIgnored) {
    int16_t top = 1, left = 1;
    ASSERT_TRUE(tui::DialogOpen(top, left, 25, 80, "", 0));
    const int16_t zones = tui::MouseZoneCount();
    // Made in full size beforehand: the controls refer to the elements, which must not move while
    // more are added.
    std::vector<std::string> values(80);
    for (int i = 0; i < 80; ++i)
        tui::DialogAddTextField(int16_t(1 + i % 20), int16_t(1 + (i / 20) * 20), "^a", int16_t(1 + i % 20),
                                int16_t(4 + (i / 20) * 20), 3, values[size_t(i)]);
    // Each control accepted adds one mouse zone; the last five calls add none.
    EXPECT_EQ(tui::MouseZoneCount(), zones + 75);
    EXPECT_EQ(tui::DialogUndo(75), -1);
    EXPECT_EQ(tui::DialogUndo(76), 0);
    // Twenty controls stand in each column of fields. Control 61 has i = 60: row 1, column 61 in
    // the dialog, (2, 62) on the screen. Control 76 has i = 75: row 16, so (17, 62).
    EXPECT_EQ(script::CharAt(2, 62), 'a') << "control 61 is drawn";
    EXPECT_NE(script::CharAt(17, 62), 'a') << "control 76 is not";
}

TEST_F(Dialog, ASecondDialogOverTheFirstLeavesItAsItWas) {
    EntryForm first;
    ASSERT_TRUE(first.Open());
    Type("Meier");
    // Leaves a move to field 2 pending in the first dialog, which the second one must not use up.
    script::Key(key::Tab);
    ExpectStep(RunStep(), 1, key::Enter);
    const Cells before = Snapshot();
    const int16_t zones = tui::MouseZoneCount();

    // Set before the second dialog opens, and still 25 comes back after it closes: the width
    // belongs to the first dialog and is not what the setting held at the moment of opening.
    tui::DlgMaxFieldWidth = 12;
    EntryForm second;
    second.top = 4;
    second.left = 8;
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(tui::DialogDepth(), 2);
    EXPECT_EQ(tui::EditWidth, 12);
    Type("Schulz");
    script::Key(key::Esc);
    ExpectStep(RunStep(), 1, key::Esc);
    EXPECT_EQ(second.name, "Schulz");
    tui::DialogClose();

    EXPECT_EQ(tui::DialogDepth(), 1);
    EXPECT_TRUE(Snapshot() == before) << "the screen of the first dialog";
    EXPECT_EQ(tui::MouseZoneCount(), zones);
    EXPECT_EQ(tui::DlgMaxFieldWidth, 25);
    EXPECT_EQ(tui::EditWidth, 25);

    // The first dialog goes on with its pending move to field 2.
    Type("Eva");
    script::Key(key::Enter);
    ExpectStep(RunStep(), 2, key::Enter);
    EXPECT_EQ(first.vorname, "Eva");
    EXPECT_EQ(first.name, "Meier");
}

TEST_F(Dialog, AnEleventhDialogIsRefusedWithoutHarm) {
    const Cells desktop = Snapshot();
    // Held by pointer, because a growing vector would move the forms themselves while the open
    // dialogs refer to their strings.
    std::vector<std::unique_ptr<EntryForm>> forms;
    for (int i = 0; i < 10; ++i) {
        forms.push_back(std::make_unique<EntryForm>());
        // The tops run from 2 to 5; with 20 rows the lowest window ends at row 24, still on the
        // screen.
        forms.back()->top = int16_t(2 + i % 4);
        ASSERT_TRUE(forms.back()->Open()) << i;
    }
    EXPECT_EQ(tui::DialogDepth(), 10);
    const Cells tenth = Snapshot();
    const int16_t zones = tui::MouseZoneCount(), windows = tui::WindowCount();

    EntryForm eleventh;
    // Zeros would be replaced by the centred position if the dialog opened, so they show that the
    // refusal comes before that.
    eleventh.top = 0;
    eleventh.left = 0;
    EXPECT_EQ(eleventh.Open(), 0);
    EXPECT_EQ(eleventh.top, 0) << "the position variables are not touched";
    EXPECT_EQ(tui::DialogDepth(), 10);
    EXPECT_TRUE(Snapshot() == tenth);
    EXPECT_EQ(tui::MouseZoneCount(), zones);
    EXPECT_EQ(tui::WindowCount(), windows);

    // The tenth still runs, and all ten close back to the desktop.
    Type("Zehn");
    script::Key(key::Enter);
    ExpectStep(RunStep(), 1, key::Enter);
    EXPECT_EQ(forms.back()->name, "Zehn");
    while (tui::DialogDepth() > 0) tui::DialogClose();
    EXPECT_TRUE(Snapshot() == desktop);
    EXPECT_EQ(tui::MouseZoneCount(), 0);
}

TEST_F(Dialog, AnUnframedDialogLeavesTheScreenToItsCaller) {
    int16_t top = 5, left = 5;
    std::string value = "abc";
    ASSERT_TRUE(tui::DialogOpen(top, left, 5, 30, "unused", 0));
    // Without a frame no window goes onto the stack; the controls are still counted from top and
    // left, so (1, 1) stands at (6, 6).
    EXPECT_EQ(tui::WindowCount(), 0);
    tui::DialogAddTextField(1, 1, "^Wert", 1, 8, 5, value);
    EXPECT_EQ(Text(6, 6, 4), "Wert");
    // Just the background half is compared: it is 1 in all the attributes SetUp() drew, while the
    // other half belongs to the label.
    EXPECT_EQ(script::AttrAt(6, 6) & 0xF0, 0x10) << "the label keeps the background it was drawn on";
    script::Key(key::Enter);
    ExpectStep(RunStep(), 1, key::Enter);
    tui::DialogClose();
    // The zone of its field goes with the dialog even though there was no window to close.
    EXPECT_EQ(tui::MouseZoneCount(), 0);
}

}  // namespace
