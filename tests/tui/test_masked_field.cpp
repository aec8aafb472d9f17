// The masked field editor: running off the edges, normalisation, the key
// table, attributes and the field kinds other than text.

#include "tui/masked_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/script_host.h"
#include "tests/support/start_up.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/toolkit.h"

namespace {

constexpr int kRow = 7, kCol = 20;
// Differs from both colour settings in SetUp, so a cell's attribute tells whether its colour came
// from a setting or from the screen.
constexpr uint8_t kScreenAttr = 0x70;

using testing_support::CursorCalls;

class MaskedField : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::StartToolkit();
        for (int c = 0; c < 80; ++c) pc::WriteCell(kRow - 1, c, pc::MakeCell('.', kScreenAttr));
        // With 0, moving or typing past either edge ends the edit; nonzero keeps the cursor in the
        // field.
        tui::FieldNoEdgeExit = 0;
        tui::FieldWidth = 80;
        tui::FieldDoneAttr = 0x17;
        tui::FieldEditAttr = 0x20;
        tui::FieldDateSeparator = '/';
        tui::FieldDecimalPoint = '.';
        testing_support::RecordCursorCalls();
    }
    // SetUp doubles as the way back to the default settings. It also starts recording the cursor
    // calls again, so the hook has to be cleared after it and not before.
    void TearDown() override {
        SetUp();
        tui::CursorHook = nullptr;
    }
};

// The text and the last key are filled in even when the editor did not return, and then show the
// state in which it was waiting.
struct Edited {
    bool returned;
    std::string text;
    uint16_t last;
};

// The text comes in as a copy and goes back in the result, so a test can run the same string
// several times and the caller's own stays as it was.
Edited Edit(std::string text, int16_t kind, int16_t length, const std::vector<uint16_t>& keys, int16_t decimals = 0) {
    for (uint16_t k : keys) script::Key(k);
    bool returned = script::Run([&] { tui::EditMaskedField(kRow, kCol, text, kind, length, decimals); }).outcome ==
                    script::RunEnd::Returned;
    return {returned, text, tui::LastKey()};
}

// Typed text is a list of keys like any other; with the operator below it can be joined to keys
// that have no character.
std::vector<uint16_t> Typed(std::string_view text) {
    std::vector<uint16_t> keys;
    for (unsigned char ch : text) keys.push_back(key::KeyForChar(ch));
    return keys;
}

// Works on its own copy of the left list. The right side has to be a vector too, which is why the
// cases wrap a single Enter in one.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Cells(int col, int count) { return script::Text(kRow, col, count); }

std::string Blanks(size_t n) { return std::string(n, ' '); }
std::string Padded(std::string text, size_t length) {
    text.resize(length, ' ');
    return text;
}

const uint16_t X = key::KeyForChar('X');

// The last key is part of the expectation because leaving over an edge reports Left or Right, even
// if the user typed a letter.
struct Case {
    const char* name;
    std::string text;
    int16_t length;
    bool insert;
    std::vector<uint16_t> keys;
    std::string expected;
    uint16_t last;
};

// Unlike the line editor, this one can be left over its edges. Typing the fifteenth character of a
// field of 15 ends the edit and reports Right, though no Right was queued. In "abc" two steps to
// the right reach the last position and the third one leaves.
TEST_F(MaskedField, TextFieldKeys) {
    const std::string words = Padded("ab cd ef", 10);
    // Ctrl+Right visits 3, 6 and then 8, directly behind the last word, where the line editor goes
    // on to 9. In the case with signs, points and commas the low byte of a key is its character
    // and the high byte differs with the key's position: 0x4E2B and 0x1B2B both type a plus.
    // Leading blanks are removed on entry and again on leaving, so a typed " a" comes back as "a
    // ".
    const Case cases[] = {
        {"typing the last position ends with Right", Blanks(15), 15, true, Typed("ABCDEFGHIJKLMNO"), "ABCDEFGHIJKLMNO",
         key::Right},
        {"Right past the end ends with Right", "abc", 3, true, {key::Right, key::Right, key::Right}, "abc", key::Right},
        {"Left at the start ends with Left", "abc", 3, true, {key::Left}, "abc", key::Left},
        {"Left after typing goes back", "abc", 3, false, {X, key::Left, key::Left}, "Xbc", key::Left},
        {"Backspace at the start does nothing", "abc", 3, true, {key::Backspace, X, key::Enter}, "Xab", key::Enter},
        {"Backspace deletes before the cursor",
         "abcd",
         4,
         true,
         {key::Right, key::Right, key::Backspace, key::Enter},
         "acd ",
         key::Enter},
        {"Del deletes under the cursor", "abcd", 4, true, {key::Right, key::Del, key::Enter}, "acd ", key::Enter},
        {"Del at the start pulls the rest to the left", "abcd", 4, true, {key::Del, key::Enter}, "bcd ", key::Enter},
        {"Ins is not typed", "abc", 3, true, {key::Ins, X, key::Enter}, "Xbc", key::Enter},
        {"Home", "abc", 3, false, {key::Right, key::Home, X, key::Enter}, "Xbc", key::Enter},
        {"End", Padded("ab", 5), 5, false, {key::End, X, key::Enter}, "abX  ", key::Enter},
        {"Ctrl+Y blanks the field", "abc", 3, false, {key::Right, key::CtrlY, X, key::Enter}, "X  ", key::Enter},
        {"Ctrl+Right to the next word",
         words,
         10,
         true,
         {key::CtrlRight, X, key::Enter},
         Padded("ab Xcd ef", 10),
         key::Enter},
        {"Ctrl+Right on the last word stops at its end",
         words,
         10,
         true,
         {key::CtrlRight, key::CtrlRight, key::CtrlRight, X, key::Enter},
         Padded("ab cd efX", 10),
         key::Enter},
        {"Ctrl+Left",
         words,
         10,
         true,
         {key::End, key::CtrlLeft, key::CtrlLeft, X, key::Enter},
         Padded("ab Xcd ef", 10),
         key::Enter},
        {"Tab ends the edit with Insert on", "abc", 3, true, {key::Tab}, "abc", key::Tab},
        {"Tab ends the edit with Insert off", "abc", 3, false, {key::Tab}, "abc", key::Tab},
        {"signs, points and commas of both key positions are typed",
         Blanks(8),
         8,
         false,
         {0x4E2B, 0x1B2B, 0x4A2D, 0x352D, 0x342E, 0x532C, 0x332C, key::Enter},
         "++--.,, ",
         key::Enter},
        {"leading blanks go at the start", "   abc" + Blanks(9), 15, true, {key::Enter}, Padded("abc", 15), key::Enter},
        {"and again at the end", Blanks(5), 5, true, Typed(" a") + std::vector<uint16_t>{key::Enter}, "a    ",
         key::Enter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        tui::SetInsertMode(c.insert ? 1 : 0);
        Edited e = Edit(c.text, 'C', c.length, c.keys);
        ASSERT_TRUE(e.returned);
        EXPECT_EQ(e.text, c.expected);
        EXPECT_EQ(e.last, c.last);
    }
}

// X leaves the cursor on 1, well inside the field, so it is the ending key and not an edge that
// stops the edit. The result "Xab" relies on Insert being on after SetUp.
TEST_F(MaskedField, KeysWithoutACharacterOrControlCharactersEndTheEdit) {
    const uint16_t ending[] = {key::Enter, key::Esc,      key::Up,           key::Down,          key::PgDn,
                               key::F1,    key::ShiftTab, key::CtrlKey('c'), 0x1600 /* Alt+U */, 0x0000};
    for (uint16_t end : ending) {
        SCOPED_TRACE(end);
        SetUp();
        Edited e = Edit("abc", 'C', 3, {X, end});
        ASSERT_TRUE(e.returned);
        EXPECT_EQ(e.text, "Xab");
        EXPECT_EQ(e.last, end);
    }
}

// Glyphs of control characters typed in the terminal (→ 0x1A, ♪ 0x0D,
// ◙ 0x0A, ⌂ 0x7F), Alt and keypad codes and Ctrl+Backspace: no field kind
// stores one.
TEST_F(MaskedField, ControlCharactersAreRefusedWithATone) {
    const uint16_t refused[] = {key::KeyForChar(0x1A), key::KeyForChar(0x0D), key::KeyForChar(0x0A),
                                key::KeyForChar(0x7F), key::KeyForChar(0x01), 0x0E7F};
    // Each text ends in one blank. End goes to it, the refused key must leave it alone, and the
    // accepted character then fills it, so a control character that got through would show up in
    // the result.
    const struct {
        int16_t kind;
        const char* text;
        uint16_t typed;
        const char* expected;
    } kinds[] = {{'C', "ab ", 'X', "abX"},
                 {0xC9, "ab ", 'X', "abX"},
                 {'F', "12 ", '3', "123"},
                 {'N', "12 ", '3', "123"},
                 {'L', " ", 'J', "J"}};
    for (const auto& k : kinds) {
        for (uint16_t typed : refused) {
            SCOPED_TRACE(testing::Message() << k.kind << " " << std::hex << typed);
            SetUp();
            // The accepted character fills the last position. With edge exit on, the edit would
            // end there with Right, and Enter would not be the last key.
            tui::FieldNoEdgeExit = -1;
            tui::SetInsertMode(0);
            Edited e = Edit(k.text, k.kind, int16_t(std::string(k.text).size()),
                            {key::End, typed, key::KeyForChar(uint8_t(k.typed)), key::Enter});
            ASSERT_TRUE(e.returned);
            EXPECT_EQ(e.text, k.expected);
            EXPECT_EQ(script::Tones().size(), 1u);
            EXPECT_EQ(e.last, key::Enter);
        }
    }
}

TEST_F(MaskedField, AltSpaceTypesABlankWhileLastKeyReportsItsOwnCode) {
    tui::SetInsertMode(0);
    script::Key(key::Right);
    // The queue is filled by hand because Edit has no way to pass on the second argument.
    script::Key(key::AltSpace, true);
    std::string text = "abc";
    ASSERT_NE(script::Run([&] { tui::EditMaskedField(kRow, kCol, text, 'C', 3, 0); }).outcome, script::RunEnd::Returned)
        << "Alt+Space must not end the edit";
    EXPECT_EQ(text, "a c");
    EXPECT_EQ(tui::LastKey(), 0x8600);
}

// X goes in before the c and pushes the d out, and the cursor moves from 2 to 3. That is the last
// position but still inside the field, so F1 is what ends the edit.
TEST_F(MaskedField, EditMaskedFieldFromStartsAtTheCursorAndReportsWhereItEnded) {
    tui::SetInsertMode(1);
    script::Keys({X, key::F1});
    std::string text = "abcd";
    int16_t cursor = 2;
    ASSERT_EQ(script::Run([&] { tui::EditMaskedFieldFrom(kRow, kCol, text, 'C', 4, 0, cursor); }).outcome,
              script::RunEnd::Returned);
    EXPECT_EQ(text, "abXc");
    EXPECT_EQ(cursor, 3);
    EXPECT_EQ(tui::LastKey(), key::F1);
}

TEST_F(MaskedField, WithoutEdgeExitTheCursorStaysInTheField) {
    tui::FieldNoEdgeExit = 1;
    tui::SetInsertMode(0);
    // The third Right stays on 2, and X overwrites the c there without moving on. Of the four
    // Lefts two reach the start and two have no effect, so the second X replaces the a and the
    // result is "XbX".
    Edited e = Edit("abc", 'C', 3,
                    {key::Right, key::Right, key::Right, X, key::Left, key::Left, key::Left, key::Left, X, key::Enter});
    ASSERT_TRUE(e.returned);
    EXPECT_EQ(e.text, "XbX");
    EXPECT_EQ(e.last, key::Enter);

    // Typing the last position keeps the cursor there too.
    SetUp();
    tui::FieldNoEdgeExit = 1;
    tui::SetInsertMode(0);
    // With the cursor held on the last position, the d overwrites the c that was just typed.
    e = Edit(Blanks(3), 'C', 3, Typed("abcd") + std::vector<uint16_t>{key::Enter});
    ASSERT_TRUE(e.returned);
    EXPECT_EQ(e.text, "abd");
}

// A variable of the wrong length is not padded or cut to fit: with a high byte of 0 it is replaced
// by blanks, so "abc" in a field of 5 is lost. With a high byte set the variable keeps its length
// and the field is its first five characters: in "  abcdefg" the "  abc" becomes "abc  " and
// "defg" stays behind it.
TEST_F(MaskedField, TheVariableIsResizedUnlessTheHighByteOfTheKindIsSet) {
    struct Resize {
        std::string text;
        int16_t kind;
        std::string expected;
    };
    const Resize cases[] = {
        {"abc", 'C', Blanks(5)},
        {"abcdefg", 'C', Blanks(5)},
        {"  abc", 'C', "abc  "},
        {"  abc", 0x0100 | 'C', "abc  "},
        {"abcdefg", int16_t(0xFF00 | 'C'), "abcdefg"},  // only the first five are the field
        {"  abcdefg", 0x0100 | 'C', "abc  defg"},
    };
    for (const Resize& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.kind));
        SetUp();
        std::string text = c.text;
        // Showing a field is enough to change the variable, as the tidied text is written back to
        // it.
        tui::ShowMaskedField(kRow, kCol, text, c.kind, 5, 0);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(MaskedField, UnknownKindsAndBadLengthsReturnAtOnce) {
    struct Refused {
        int16_t kind, length;
    };
    // Kinds are case-sensitive, so 'c' is unknown although 'C' is the text field.
    for (Refused c : {Refused{'X', 5}, Refused{'c', 5}, Refused{0, 5}, Refused{'C', 0}, Refused{'C', 256}}) {
        SCOPED_TRACE(c.kind);
        SetUp();
        std::string text = "abc";
        ASSERT_EQ(script::Run([&] { tui::EditMaskedField(kRow, kCol, text, c.kind, c.length, 0); }).outcome,
                  script::RunEnd::Returned);
        // An accepted kind 'C' with length 5 would have blanked this variable, so the unchanged
        // text shows that the check comes before the resizing, just as the dot shows that it comes
        // before the drawing.
        EXPECT_EQ(text, "abc");
        EXPECT_EQ(script::CharAt(kRow, kCol), '.');
        EXPECT_TRUE(CursorCalls().empty());
    }
}

TEST_F(MaskedField, ShownInTheDoneColourAndEditedInTheEditColour) {
    std::string text = "  ab";
    tui::ShowMaskedField(kRow, kCol, text, 'C', 4, 0);
    // The fifth cell keeps its dot: drawing stops at the field's length.
    EXPECT_EQ(Cells(kCol, 5), "ab  .");
    for (int c = 0; c < 4; ++c) EXPECT_EQ(script::AttrAt(kRow, kCol + c), 0x17);
    EXPECT_TRUE(CursorCalls().empty()) << "showing never touches the cursor";

    // The run stops while waiting for a second key, so the cells are seen in the edit colour.
    // Enter, further down, has them drawn again in the done colour.
    ASSERT_FALSE(Edit(text, 'C', 4, {key::Right}).returned);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(script::AttrAt(kRow, kCol + c), 0x20);
    EXPECT_EQ(tui::CursorColumn(), kCol + 1);

    SetUp();
    Edited e = Edit(text, 'C', 4, {key::Enter});
    for (int c = 0; c < 4; ++c) EXPECT_EQ(script::AttrAt(kRow, kCol + c), 0x17);
    EXPECT_EQ(CursorCalls(), (std::vector<int16_t>{1, 0}));

    // Edit colour 0: the colour found on the screen, in both states.
    SetUp();
    // With an edit colour of 0 the done colour is ignored too, so the shown field has the 0x70 of
    // the screen and not 0x17. SetUp runs before each check to put that colour back on the row.
    tui::FieldEditAttr = 0;
    ASSERT_FALSE(Edit(text, 'C', 4, {}).returned);
    EXPECT_EQ(script::AttrAt(kRow, kCol), kScreenAttr);
    SetUp();
    tui::FieldEditAttr = 0;
    tui::ShowMaskedField(kRow, kCol, text, 'C', 4, 0);
    EXPECT_EQ(script::AttrAt(kRow, kCol), kScreenAttr);
}

// The text fills all ten positions, so End stops on the last one, 9, and the view shows 5 to 9.
// Left goes to 8, which is still in view, so nothing scrolls and the cursor stands three columns
// in.
TEST_F(MaskedField, ALongFieldScrollsAndIsShownFromItsStartAfterwards) {
    tui::FieldWidth = 5;
    std::string text = "abcdefghij";
    ASSERT_FALSE(Edit(text, 'C', 10, {key::End, key::Left}).returned);
    EXPECT_EQ(Cells(kCol, 6), "fghij.");
    EXPECT_EQ(tui::CursorColumn(), kCol + 3);

    SetUp();
    tui::FieldWidth = 5;
    ASSERT_TRUE(Edit(text, 'C', 10, {key::End, key::Enter}).returned);
    EXPECT_EQ(Cells(kCol, 6), "abcde.");
}

// ---- the other kinds ----

TEST_F(MaskedField, DateFieldsKeepTheirSeparatorsAndTakeDigitsOnly) {
    // The cursor skips the separators. After "123" it stands on 4; the first Left goes to 3 and
    // the second passes the separator on 2 and lands on 1, where the 7 replaces the 2. Del and
    // Backspace leave a blank in place, since shifting would move digits from one part of the date
    // into the next.
    const Case cases[] = {
        {"digits fill the places and the last ends with Right", Blanks(8), 8, true, Typed("1231a99"), "12/31/99",
         key::Right},
        {"Left passes over the separator", Blanks(8), 8, false,
         Typed("123") + std::vector<uint16_t>{key::Left, key::Left, key::KeyForChar('7'), key::Enter}, "17/3 /  ",
         key::Enter},
        {"Del and Backspace blank a digit without shifting",
         "12/31/99",
         8,
         true,
         {key::Del, key::Right, key::Right, key::Right, key::Backspace, key::Enter},
         " 2/ 1/99",
         key::Enter},
        {"Ctrl+Y keeps the separators", "12/31/99", 8, true, {key::CtrlY, key::Enter}, "  /  /  ", key::Enter},
        {"a date without separators is laid out", "123199", 8, true, {key::Enter}, "12/31/99", key::Enter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        tui::SetInsertMode(c.insert ? 1 : 0);
        // Padding gives the variable the field's length, so that "123199" reaches the editor as
        // digits to be laid out and not as a variable of the wrong size.
        Edited e = Edit(Padded(c.text, size_t(c.length)), 'D', c.length, c.keys);
        ASSERT_TRUE(e.returned);
        EXPECT_EQ(e.text, c.expected);
        EXPECT_EQ(e.last, c.last);
    }

    // Set after the loop, because SetUp puts the slash back for each case.
    tui::FieldDateSeparator = '-';
    std::string text = "        ";
    tui::ShowMaskedField(kRow, kCol, text, 'D', 8, 0);
    EXPECT_EQ(text, "  -  -  ");
}

TEST_F(MaskedField, NumberFieldsAreShownRightAlignedWithTheirDecimals) {
    struct Number {
        const char* name;
        std::string text;
        int16_t decimals;
        std::vector<uint16_t> keys;
        std::string expected;
    };
    // Surplus decimals are cut and not rounded: 7.125 becomes 7.12. In "1a.2.3" the letter and the
    // second point are refused, which leaves 1.23, and without decimals the point itself is
    // refused, so "3.5" becomes 35. The minus after the 5 is refused and the one typed after Home
    // goes in before it, which needs Insert on. In "   12.50" the cursor starts on the 1, so Del
    // removes that digit and not a blank.
    const Number cases[] = {
        {"typed with a comma", Blanks(8), 2, Typed("12,5") + std::vector<uint16_t>{key::Enter}, "   12.50"},
        {"letters and a second point are refused", Blanks(8), 2, Typed("1a.2.3") + std::vector<uint16_t>{key::Enter},
         "    1.23"},
        {"a sign only at the start", Blanks(8), 0,
         Typed("5-") + std::vector<uint16_t>{key::Home} + Typed("-") + std::vector<uint16_t>{key::Enter}, "      -5"},
        {"leading zeros go, extra places are cut", "007.125 ", 2, {key::Enter}, "    7.12"},
        {"no point without decimals", Blanks(6), 0, Typed("3.5") + std::vector<uint16_t>{key::Enter}, "    35"},
        {"negative zero has no sign", "-0      ", 1, {key::Enter}, "     0.0"},
        {"a blank number stays blank", Blanks(6), 2, {key::Enter}, Blanks(6)},
        {"editing starts on the first digit", "   12.50", 2, {key::Del, key::Enter}, "    2.50"},
    };
    for (const Number& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Edited e = Edit(c.text, 'N', int16_t(c.text.size()), c.keys, c.decimals);
        ASSERT_TRUE(e.returned);
        EXPECT_EQ(e.text, c.expected);
    }

    // The setting counts for reading as well as for showing: the comma in "3,5" is taken as the
    // decimal point and the missing place is filled with a zero.
    tui::FieldDecimalPoint = ',';
    std::string text = "3,5   ";
    tui::ShowMaskedField(kRow, kCol, text, 'N', 6, 2);
    EXPECT_EQ(text, "  3,50");
}

TEST_F(MaskedField, DigitAndYesNoFieldsRefuseOtherCharacters) {
    Edited e = Edit(Blanks(4), 'F', 4, Typed("1a2 b") + std::vector<uint16_t>{key::Enter});
    ASSERT_TRUE(e.returned);
    EXPECT_EQ(e.text, "12  ");

    SetUp();
    // The x is refused, and the j is stored as a capital. As the field has a single position, that
    // also ends the edit with Right, so no Enter is queued.
    e = Edit(" ", 'L', 1, Typed("xj"));
    ASSERT_TRUE(e.returned);
    EXPECT_EQ(e.text, "J");
    EXPECT_EQ(e.last, key::Right);

    SetUp();
    std::string text = "y";
    tui::ShowMaskedField(kRow, kCol, text, 'L', 1, 0);
    EXPECT_EQ(text, "Y");

    // These kinds behave like a text field here: the leading blanks go first, giving "a1  ", and
    // the minus is then inserted at the start. Their codes fit in the low byte, so the high byte
    // that keeps a variable's length is not set.
    for (int16_t kind : {0xC9, 0xCA, 0xCB}) {
        SetUp();
        e = Edit("  a1", kind, 4, Typed("-") + std::vector<uint16_t>{key::Enter});
        ASSERT_TRUE(e.returned);
        EXPECT_EQ(e.text, "-a1 ") << kind;
    }
}

}  // namespace
