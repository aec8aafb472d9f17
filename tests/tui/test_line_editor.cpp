// The line editor: keys, select mode, scrolling, attributes and the key
// that ends the edit.

#include "tui/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The editor, script::Text and the cursor queries take this row as it stands, while pc::WriteCell
// counts rows from zero, so the painting loops pass kRow - 1.
constexpr int kRow = 5, kCol = 10;
constexpr uint8_t kFieldAttr = 0x17;

using testing_support::CursorCalls;

class LineEditor : public ::testing::Test {
protected:
    // The loops below call this again by hand, because gtest runs it once per TEST_F and not once
    // per case. Every setting a case changes has to be put back here, or it leaks into the next
    // one. Insert mode is not set here, so a case that depends on it sets it after this call.
    void SetUp() override {
        testing_support::StartToolkit();
        tui::EditWidth = 80;
        tui::EditTextAttr = 0;
        // Zero is no colour of its own: it makes the editor work the colour out from what is on
        // the screen.
        tui::EditSelectAttr = 0;
        tui::EditSelectAll = 0;
        // The dots show which cells the editor drew and which it left alone, and their attribute
        // is what it picks up while the colour settings are 0.
        for (int c = 0; c < 80; ++c) pc::WriteCell(kRow - 1, c, pc::MakeCell('.', kFieldAttr));
        testing_support::RecordCursorCalls();
    }
    // The settings are globals and outlive the fixture. Select mode is left on here (-1), whereas
    // SetUp turns it off.
    void TearDown() override {
        tui::EditWidth = 80;
        tui::EditSelectAll = -1;
        tui::EditTextAttr = tui::EditSelectAttr = 0;
        tui::CursorHook = nullptr;
    }
};

// Runs the editor over text with the queued keys; false when it kept waiting.
bool Edit(std::string& text) {
    // The text goes in by reference, so after a false result it still holds what the keys did up
    // to the moment the queue ran dry. Several tests check it, or the screen, in that state.
    return script::Run([&] { tui::EditLine(kRow, kCol, text); }).outcome == script::RunEnd::Returned;
}

std::string Cells(int col, int count) { return script::Text(kRow, col, count); }

std::string Padded(std::string text, size_t length) {
    text.resize(length, ' ');
    return text;
}

// One run of the editor: the starting text, the Insert state, the keys and the text that must come
// out, blanks included.
struct KeyCase {
    const char* name;
    std::string text;
    bool insert;
    std::vector<uint16_t> keys;  // the last one ends the edit
    std::string expected;
};

// A visible marker: where X lands in the result shows where the cursor stood, which is how the
// cursor movements below are checked.
const uint16_t X = key::KeyForChar('X');

// The text acts as a fixed row of cells. An insert pushes the last character out and a delete
// fills up with a blank at the end, so "abcde" with X typed in front becomes "Xabcd", and with the
// b deleted becomes "acde ".
TEST_F(LineEditor, KeysEditTheTextInPlaceWithoutChangingItsLength) {
    // Words start at 0, 3 and 6 and the text ends at 8. Ctrl+Right from the start therefore visits
    // 3, 6 and then 9, which leaves a blank before whatever is typed next; Ctrl+Left from the end
    // visits 6 and then 3.
    const std::string words = Padded("ab cd ef", 10);
    // Del inside a run of blanks works with tab stops eight apart. With the cursor on 3, a word at
    // 16 moves back to 8, a word at 13 is off the stops and moves to 12, and a word at 8 would go
    // to 0 but stops at the cursor, giving "abcword". The paragraph character 0x15 is accepted
    // although it lies in the control range. Its octal escape ends after three digits, so the b
    // that follows is not swallowed as a hex escape would do.
    const KeyCase cases[] = {
        {"insert at the start drops the last character", "abcde", true, {X, key::Enter}, "Xabcd"},
        {"insert on the last position replaces it", "abcde", true, {key::End, X, key::Enter}, "abcdX"},
        {"typing on the last position stays there", "abcde", true, {key::End, X, X, key::Enter}, "abcdX"},
        {"overwrite replaces", "abcde", false, {key::Right, X, key::Enter}, "aXcde"},
        {"Left at the start does not end the edit", "abc", true, {key::Left, X, key::Enter}, "Xab"},
        {"Backspace at the start does nothing", "abc", true, {key::Backspace, X, key::Enter}, "Xab"},
        {"Backspace deletes before the cursor",
         "abcde",
         true,
         {key::Right, key::Right, key::Backspace, key::Enter},
         "acde "},
        {"Right stops at the end",
         "abc",
         false,
         {key::Right, key::Right, key::Right, key::Right, X, key::Enter},
         "abX"},
        {"Home", "abc", false, {key::Right, key::Home, X, key::Enter}, "Xbc"},
        {"End goes after the last non-blank", Padded("ab", 6), false, {key::End, X, key::Enter}, Padded("abX", 6)},
        {"End on an all-blank text is the start", "   ", false, {key::End, X, key::Enter}, "X  "},
        {"Del removes the character under the cursor", "abcde", true, {key::Right, key::Del, key::Enter}, "acde "},
        {"Del on blanks pulls a word on a tab stop back by one stop",
         Padded("abc" + std::string(13, ' ') + "word", 24),
         true,
         {key::Right, key::Right, key::Right, key::Del, key::Enter},
         Padded("abc     word", 24)},
        {"Del on blanks before a word off the stops removes one blank",
         Padded("abc" + std::string(10, ' ') + "word", 24),
         true,
         {key::Right, key::Right, key::Right, key::Del, key::Enter},
         Padded("abc" + std::string(9, ' ') + "word", 24)},
        {"Del pulls a word no further than the cursor",
         Padded("abc     word", 16),
         true,
         {key::Right, key::Right, key::Right, key::Del, key::Enter},
         Padded("abcword", 16)},
        {"Del on trailing blanks does nothing", "ab   ", true, {key::End, key::Del, key::Enter}, "ab   "},
        {"Tab with Insert off does nothing", "abc", false, {key::Tab, X, key::Enter}, "Xbc"},
        {"Ctrl+Y blanks the text and goes to the start", "abc", false, {key::Right, key::CtrlY, X, key::Enter}, "X  "},
        {"Ctrl+Right to the next word", words, true, {key::CtrlRight, X, key::Enter}, Padded("ab Xcd ef", 10)},
        {"Ctrl+Right after the last word goes one past the end",
         words,
         true,
         {key::CtrlRight, key::CtrlRight, key::CtrlRight, X, key::Enter},
         Padded("ab cd ef X", 10)},
        {"Ctrl+Left to the start of the word",
         words,
         true,
         {key::End, key::CtrlLeft, X, key::Enter},
         Padded("ab cd Xef", 10)},
        {"Ctrl+Left over blanks to the word before",
         words,
         true,
         {key::End, key::CtrlLeft, key::CtrlLeft, X, key::Enter},
         Padded("ab Xcd ef", 10)},
        {"Ctrl+Left near the start goes to it",
         words,
         false,
         {key::Right, key::CtrlLeft, X, key::Enter},
         Padded("Xb cd ef", 10)},
        {"Ins switches the Insert state and is not typed", "abc", true, {key::Ins, X, key::Enter}, "Xbc"},
        {"the German paragraph key types its character", "abc", false, {0x0415, key::Enter}, "\025bc"},
        {"so does its character from the terminal", "abc", false, {key::KeyForChar(0x15), key::Enter}, "\025bc"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        tui::SetInsertMode(c.insert ? 1 : 0);
        for (uint16_t k : c.keys) script::Key(k);
        std::string text = c.text;
        // A run that does not return leaves the whole test, since the checks after it assume a
        // finished edit. A wrong text is merely reported and the next case goes on.
        ASSERT_TRUE(Edit(text));
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(tui::LastKey(), key::Enter);
    }
}

// X and Right come first to prove that an ending key keeps the changes made so far: X pushes the c
// out, giving "Xab", and there is no way back to "abc", not even with Esc.
TEST_F(LineEditor, KeysItDoesNotHandleEndTheEditAndStayTheLastKey) {
    const uint16_t ending[] = {key::Up,  key::Down,  key::PgUp,     key::PgDn,         key::F1, key::F10,
                               key::Esc, key::Enter, key::ShiftTab, key::CtrlKey('c'), 0x0000,  0x1600 /* Alt+U */};
    for (uint16_t end : ending) {
        SCOPED_TRACE(end);
        SetUp();
        tui::SetInsertMode(1);
        script::Keys({X, key::Right, end});
        std::string text = "abc";
        ASSERT_TRUE(Edit(text));
        EXPECT_EQ(text, "Xab");
        EXPECT_EQ(tui::LastKey(), end);
    }
}

// Control characters reach the editor as glyphs typed in the terminal
// (→ is 0x1A, ♪ 0x0D, ◙ 0x0A, ⌂ 0x7F), by Alt and the keypad, as
// Ctrl+Backspace (0x0E7F). None may stand in a value: the list file would take CR, LF or its end
// mark for structure.
const uint16_t kControlCharKeys[] = {key::KeyForChar(0x1A),
                                     key::KeyForChar(0x0D),
                                     key::KeyForChar(0x0A),
                                     key::KeyForChar(0x7F),
                                     key::KeyForChar(0x01),
                                     key::KeyForChar(0x1F),
                                     0x0E7F};

// Select mode puts the cursor on the blank at 2. The refused key still counts as the first key and
// ends the selection without clearing the text, so the X after it gives "abX"; had the selection
// survived, X would have replaced everything and left "X  ". The single tone belongs to the
// refused key, as X is accepted silently.
TEST_F(LineEditor, ControlCharactersAreRefusedWithATone) {
    for (uint16_t typed : kControlCharKeys) {
        for (bool insert : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::hex << typed << (insert ? " insert" : " overwrite"));
            SetUp();
            tui::SetInsertMode(insert ? 1 : 0);
            tui::EditSelectAll = -1;  // not even the selected text goes
            script::Keys({typed, X, key::Enter});
            std::string text = "ab ";
            ASSERT_TRUE(Edit(text));
            EXPECT_EQ(text, "abX");
            EXPECT_EQ(script::Tones().size(), 1u);
            EXPECT_EQ(tui::LastKey(), key::Enter);
        }
    }
}

// Right moves to the b and the blank overwrites it. No ending key is queued, so a false result is
// the proof that the editor took the key as a character and went on waiting.
TEST_F(LineEditor, AltSpaceTypesABlankWhileLastKeyReportsItsOwnCode) {
    tui::SetInsertMode(0);
    script::Key(key::Right);
    script::Key(key::AltSpace, true);
    std::string text = "abc";
    ASSERT_FALSE(Edit(text)) << "Alt+Space must not end the edit";
    EXPECT_EQ(text, "a c");
    EXPECT_EQ(tui::LastKey(), 0x8600);
    EXPECT_TRUE(script::Tones().empty());
}

// The cursor counts from zero and is passed both ways. It starts on the c, Left takes it to 1, X
// goes in there and pushes the d out, and the cursor comes back as 2, just behind the X.
TEST_F(LineEditor, EditLineFromStartsAtTheCursorAndReportsWhereItEnded) {
    tui::SetInsertMode(1);
    script::Keys({key::Left, X, key::F1});
    std::string text = "abcd";
    std::ptrdiff_t cursor = 2;
    ASSERT_EQ(script::Run([&] { tui::EditLineFrom(kRow, kCol, text, cursor); }).outcome, script::RunEnd::Returned);
    EXPECT_EQ(text, "aXbc");
    EXPECT_EQ(cursor, 2);
    EXPECT_EQ(tui::LastKey(), key::F1);
}

TEST_F(LineEditor, TabEndsTheEditOnlyWithInsertOn) {
    tui::SetInsertMode(1);
    script::Key(key::Tab);
    std::string text = "abc";
    ASSERT_TRUE(Edit(text));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(tui::LastKey(), key::Tab);

    // The same key is now swallowed: the editor uses it up, finds the queue empty and keeps
    // waiting.
    tui::SetInsertMode(0);
    script::Key(key::Tab);
    EXPECT_FALSE(Edit(text)) << "Tab with Insert off must not end the edit";
}

// With no position to put the cursor on, the editor returns before it shows the cursor, and no key
// has to be queued.
TEST_F(LineEditor, AnEmptyTextReturnsAtOnce) {
    std::string text;
    ASSERT_TRUE(Edit(text));
    EXPECT_TRUE(CursorCalls().empty());
}

// The selection lasts until the first key. The cursor waits on the blank at 5, so Right goes to 6
// and X gives "Hallo X", while Home goes to 0 and X gives "XHallo". That last result needs Insert
// on, which no line here sets: it is the state that StartToolkit leaves behind.
TEST_F(LineEditor, SelectModeShowsTheWordSelectedAndTheFirstKeyDecides) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        std::string expected;
    };
    const std::string word = Padded("Hallo", 15);
    const Case cases[] = {
        {"typing replaces the whole text", {X, key::Enter}, Padded("X", 15)},
        {"Right keeps the word and moves on", {key::Right, X, key::Enter}, Padded("Hallo X", 15)},
        {"Home keeps the word", {key::Home, X, key::Enter}, Padded("XHallo", 15)},
        {"an ending key keeps the word", {key::Enter}, word},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        tui::EditSelectAll = -1;
        for (uint16_t k : c.keys) script::Key(k);
        std::string text = word;
        ASSERT_TRUE(Edit(text));
        EXPECT_EQ(text, c.expected);
    }

    // Waiting for the first key: the word in the select colour, the cursor on the first blank.
    SetUp();
    tui::EditSelectAll = -1;
    std::string text = word;
    ASSERT_FALSE(Edit(text));
    // The select colour covers the five letters and not the blanks after them, so the user sees
    // where the word ends.
    for (int c = 0; c < 15; ++c) EXPECT_EQ(script::AttrAt(kRow, kCol + c), c < 5 ? 0xF1 : kFieldAttr) << c;
    EXPECT_EQ(Cells(kCol, 15), word);
    EXPECT_EQ(tui::CursorRow(), kRow);
    EXPECT_EQ(tui::CursorColumn(), kCol + 5);
}

// A derived select colour takes the screen attribute, clears bit 7, swaps the two halves and sets
// bit 7. So 0x17 becomes 0x71 and then 0xF1, and 0x30 becomes 0x03 and then 0x83. Working from the
// text setting 0x4B instead would give 0xB4 in the last case.
TEST_F(LineEditor, SelectColourComesFromTheSettingOrTheFieldColour) {
    struct Case {
        int16_t selectAttr, textAttr;
        uint8_t screenAttr;
        uint8_t shownText, shownSelect;
    };
    const Case cases[] = {
        {0, 0, 0x17, 0x17, 0xF1},
        {0, 0, 0x9E, 0x9E, 0xE1},  // bit 7 is cleared before the swap
        {0x0F, 0x4B, 0x17, 0x4B, 0x0F},
        {0, 0x4B, 0x30, 0x4B, 0x83},  // derived from the screen, not from the text setting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.screenAttr));
        SetUp();
        // SetUp paints the row in kFieldAttr, so each case paints its own colour over it. The
        // second call is needed as well: the first run stops with the select colour still on the
        // field, and the next edit would take that for the field's own colour.
        auto paint = [&] {
            for (int col = 0; col < 80; ++col) pc::WriteCell(kRow - 1, col, pc::MakeCell('.', c.screenAttr));
        };
        paint();
        tui::EditSelectAll = 1;
        tui::EditSelectAttr = c.selectAttr;
        tui::EditTextAttr = c.textAttr;
        std::string text = "ab  ";
        // No key is queued, so the run stops while the word is still selected, the one state in
        // which both colours can be seen. Offset 2 is the first blank.
        ASSERT_FALSE(Edit(text));
        EXPECT_EQ(script::AttrAt(kRow, kCol), c.shownSelect);
        EXPECT_EQ(script::AttrAt(kRow, kCol + 2), c.shownText);
        // After the edit no cell keeps the select colour.
        paint();
        script::Key(key::Enter);
        ASSERT_TRUE(Edit(text));
        for (int col = 0; col < 4; ++col) EXPECT_EQ(script::AttrAt(kRow, kCol + col), c.shownText);
    }
}

// The view moves just far enough to keep the cursor inside. After 59 steps to the right the cursor
// is on 59, and with 40 columns the view starts at 20 and the cursor stands in its last column.
TEST_F(LineEditor, LongTextScrollsSoThatTheCursorStaysVisible) {
    std::string text;
    for (int i = 0; i < 60; ++i) text.push_back(char('A' + i % 26));
    tui::EditWidth = 40;
    for (int i = 0; i < 59; ++i) script::Key(key::Right);
    std::string edited = text;
    ASSERT_FALSE(Edit(edited));
    EXPECT_EQ(Cells(kCol, 40), text.substr(20, 40));
    EXPECT_EQ(script::CharAt(kRow, kCol + 40), '.') << "nothing is drawn past the visible width";
    EXPECT_EQ(tui::CursorColumn(), kCol + 39);

    // Home scrolls back to the start; Left at 20 columns into the view does not scroll.
    SetUp();
    tui::EditWidth = 40;
    for (int i = 0; i < 59; ++i) script::Key(key::Right);
    script::Key(key::Home);
    edited = text;
    ASSERT_FALSE(Edit(edited));
    EXPECT_EQ(Cells(kCol, 40), text.substr(0, 40));
    EXPECT_EQ(tui::CursorColumn(), kCol);

    SetUp();
    tui::EditWidth = 40;
    // The cursor goes to 45, which moves the view to 6, and then back to 40. That is still inside
    // the view, so the view stays and the cursor ends up 34 columns in.
    for (int i = 0; i < 45; ++i) script::Key(key::Right);
    for (int i = 0; i < 5; ++i) script::Key(key::Left);
    edited = text;
    ASSERT_FALSE(Edit(edited));
    EXPECT_EQ(Cells(kCol, 40), text.substr(6, 40));
    EXPECT_EQ(tui::CursorColumn(), kCol + 34);
}

// A value written by another program can be longer than any 16-bit
// index: every key still works at its far end.
TEST_F(LineEditor, ATextLongerThanA16BitIndexIsEditedAtItsFarEnd) {
    // The second word starts at 40001, past the signed 16-bit limit of 32767, and the text ends at
    // 80001, past the unsigned limit of 65535, so a cut-off index of either kind would show.
    const std::string words = std::string(40000, 'C') + " " + std::string(40000, 'D');
    const std::string text = words + std::string(20, ' ');
    const size_t end = words.size();
    // Builds the expected text: erase characters go at the given place, put comes in, and the
    // result is cut or filled to the old length, just as the editor does it. With erase left at 0
    // this is a plain insert, which is why the cases run with Insert on.
    auto with = [&](size_t at, std::string_view put, size_t erase = 0) {
        std::string expected = text;
        expected.replace(at, erase, put);
        expected.resize(text.size(), ' ');
        return expected;
    };
    struct Case {
        const char* name;
        bool selectAll;
        std::vector<uint16_t> keys;  // the last one ends the edit
        std::string expected;
    };
    // In the select case Right comes first to end the selection, because an X as the first key
    // would replace all of the text. Left then brings the cursor back to the end.
    const Case cases[] = {
        {"End and a letter append", false, {key::End, X, key::Enter}, with(end, "X")},
        {"select mode starts behind the end", true, {key::Right, key::Left, X, key::Enter}, with(end, "X")},
        {"Backspace at the end", false, {key::End, key::Backspace, key::Enter}, with(end - 1, "", 1)},
        {"Del on the blank before the second word",
         false,
         {key::CtrlRight, key::Left, key::Del, key::Enter},
         with(40000, "", 1)},
        {"Ctrl+Right goes to the second word", false, {key::CtrlRight, X, key::Enter}, with(40001, "X")},
        {"Ctrl+Left from the end goes back to it", false, {key::End, key::CtrlLeft, X, key::Enter}, with(40001, "X")},
        {"Ctrl+Right past the last word", false, {key::CtrlRight, key::CtrlRight, X, key::Enter}, with(end + 1, "X")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        tui::SetInsertMode(1);
        tui::EditWidth = 15;
        tui::EditSelectAll = c.selectAll ? -1 : 0;
        for (uint16_t k : c.keys) script::Key(k);
        std::string edited = text;
        ASSERT_TRUE(Edit(edited));
        // The sizes must match before std::mismatch runs, since it is given no end for the
        // expected text.
        ASSERT_EQ(edited.size(), text.size());
        // A plain comparison keeps a failure from printing two texts of 80,000 characters; the
        // offset of the first difference is reported instead.
        EXPECT_TRUE(edited == c.expected)
            << "differs at " << std::mismatch(edited.begin(), edited.end(), c.expected.begin()).first - edited.begin();
    }

    // Entered with all of it selected, the field shows the text's end and the cursor behind it.
    SetUp();
    tui::EditWidth = 15;
    tui::EditSelectAll = -1;
    std::string edited = text;
    ASSERT_FALSE(Edit(edited));
    // The cursor stands on 80001 in the last of the 15 columns, so the view starts at 79987 and
    // shows 14 letters and the blank.
    EXPECT_EQ(Cells(kCol, 15), std::string(14, 'D') + " ");
    EXPECT_EQ(tui::CursorColumn(), kCol + 14);
}

// The cursor is on only while the editor waits, so two keys give two pairs of on and off, the
// ending key included.
TEST_F(LineEditor, EachKeyShowsTheCursorAndHidesItAgain) {
    script::Keys({X, key::Enter});
    std::string text = "abc";
    ASSERT_TRUE(Edit(text));
    EXPECT_EQ(CursorCalls(), (std::vector<int16_t>{1, 0, 1, 0}));
}

// The editor gets the click as the key of the zone. Esc is a key it does not handle, so it ends
// the edit like a typed one and leaves the text alone.
TEST_F(LineEditor, AClickOnAZoneEndsTheEditWithItsKey) {
    tui::AddMouseZone(10, 10, 1, 5, key::Esc);
    script::Click(10, 12);
    std::string text = "abc";
    ASSERT_TRUE(Edit(text));
    EXPECT_EQ(tui::LastKey(), key::Esc);
    EXPECT_EQ(text, "abc");
}

}  // namespace
