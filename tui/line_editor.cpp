/*
 * Edits one string in place on the text screen without changing its length. Each round of the loop
 * in EditLineFrom draws the visible part, waits for a key, applies it to text and cursor, and
 * takes the selection colour off again. The loop's limits are computed once before the first key,
 * so it relies on DeleteAt and TypeAt to keep the size constant. Keys without a case of their own
 * go through ClassifyCharKey.
 */
#include "tui/line_editor.h"

#include <algorithm>

#include "platform/keys.h"
#include "platform/pc.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"

namespace tui {
namespace {

constexpr int kRefuseHertz = 880, kRefuseTicks = 1;
constexpr int kWordStop = 8;  // Del on blanks pulls the next word back to a multiple of this

uint8_t AttrAt(int16_t row, int16_t col) { return pc::CellAttr(ReadScreenCell(row, col)); }

using Index = std::ptrdiff_t;

void Put(int16_t row, int col, char ch, uint8_t attr) { WriteScreenCell(row, col, pc::MakeCell(uint8_t(ch), attr)); }

void SetAttr(int16_t row, int col, uint8_t attr) {
    uint16_t cell = ReadScreenCell(row, col);
    WriteScreenCell(row, col, pc::MakeCell(pc::CellChar(cell), attr));
}

// Without a select colour of its own the selection is the field colour
// inverted, on a bright background (blinking is off).
uint8_t InvertedAttr(uint8_t attr) {
    // Swaps the two colour nibbles after dropping bit 7, then sets bit 7: 0x07 becomes 0x70 and
    // then 0xF0.
    attr &= 0x7F;
    return uint8_t(((attr << 4) | (attr >> 4)) | 0x80);
}

// Del on a blank: nothing before the next word is worth keeping, but a word
// standing on a tab stop is pulled back by whole stops only.
void DeleteOnBlank(std::string& text, Index i) {
    size_t p = text.find_first_not_of(' ', size_t(i));
    if (p == std::string::npos) return;
    const Index word = Index(p);
    // A word at 10 moves to 9, one column per key. From stop 16 with i at 3, eight blanks go and
    // the word lands on 8; from 8 only five go, as the cut may not reach before i, and it lands on
    // 3.
    if (word % kWordStop != 0)
        DeleteAt(text, i, 1);
    else
        DeleteAt(text, i, word - std::max<Index>(word - kWordStop, i));
}

}  // namespace

CharKey ClassifyCharKey(uint16_t code) {
    const uint8_t ch = uint8_t(code & 0xFF), scan = uint8_t(code >> 8);
    // § is 0x15 in code page 437: the one character below 0x20 a value may
    // hold, as it stands for nothing in the list file's structure.
    if (code == key::Paragraph || code == key::ParagraphChar) return CharKey::Typed;
    // The order matters: the scan code tells Enter (0x1C0D, ends the edit) from the same character
    // without one (0x000D), which reaches the next test and is refused.
    if (ch == 0 || (scan != 0 && ch < 0x20)) return CharKey::EndsEdit;
    if (ch < 0x20 || ch == 0x7F) return CharKey::Refused;
    return CharKey::Typed;
}

void RefuseChar() { pc::Tone(kRefuseHertz, kRefuseTicks); }

Index TextEnd(std::string_view text) {
    size_t last = text.find_last_not_of(' ');
    if (last == std::string_view::npos) return 0;
    // "AB  " gives 2, but a full "ABCD" gives 3, so that the cursor stays on a character of the
    // text.
    return Index(std::min(last + 1, text.size() - 1));
}

Index NextWordStart(std::string_view text, Index i) {
    size_t blank = text.find(' ', size_t(std::max<Index>(i, 0)));
    if (blank == std::string_view::npos) return -1;
    size_t word = text.find_first_not_of(' ', blank);
    return word == std::string_view::npos ? Index(-1) : Index(word);
}

Index PreviousWordStart(std::string_view text, Index i) {
    if (i <= 1) return 0;
    // Steps back at least one character, so from the first letter of a word the search goes on to
    // the word before: in "ab cd" index 4 gives 3 and index 3 gives 0.
    Index j = std::min<Index>(i, Index(text.size())) - 1;
    while (j > 0 && text[size_t(j)] == ' ') --j;
    while (j > 0 && text[size_t(j - 1)] != ' ') --j;
    return j;
}

void DeleteAt(std::string& text, Index i, Index count) {
    if (i < 0 || size_t(i) >= text.size() || count <= 0) return;
    // The count is cut to what is left of the text, and as many blanks as were erased keep its
    // length: "abcd" with i 1 and count 2 becomes "ad  ".
    size_t n = std::min(size_t(count), text.size() - size_t(i));
    text.erase(size_t(i), n);
    text.append(n, ' ');
}

void TypeAt(std::string& text, Index i, char ch, bool insert) {
    if (i < 0 || size_t(i) >= text.size()) return;
    if (insert) {
        text.insert(size_t(i), 1, ch);
        text.pop_back();
    } else {
        text[size_t(i)] = ch;
    }
}

void EditLine(int16_t row, int16_t col, std::string& text) {
    Index cursor = 0;
    EditLineFrom(row, col, text, cursor);
}

void EditLineFrom(int16_t row, int16_t col, std::string& text, Index& cursor) {
    const Index n = Index(text.size());
    if (n == 0) return;
    const int v = int(std::clamp<Index>(EditWidth, 1, n));
    const uint8_t found = AttrAt(row, col);
    const uint8_t textAttr = EditTextAttr ? uint8_t(EditTextAttr) : found;
    const uint8_t selectAttr = EditSelectAttr ? uint8_t(EditSelectAttr) : InvertedAttr(found);
    bool select = EditSelectAll != 0;
    Index i = cursor, s = 0;

    for (bool done = false; !done;) {
        ShowCursor();
        // Key handling may leave i at n, as after typing the last character; this brings it back
        // before it is used as an index.
        i = std::clamp<Index>(i, 0, n - 1);
        if (select) {
            i = TextEnd(text);
            s = 0;
        }
        if (i < s) s = i;
        if (i - s > v - 1) s = i - v + 1;
        for (int k = 0; k < v; ++k) Put(row, col + k, text[size_t(s + k)], select && k < i - s ? selectAttr : textAttr);
        Locate(row, int16_t(col + i - s));

        const uint16_t pressed = GetKey(-1);
        switch (pressed) {
            case key::Left: i = std::max<Index>(i - 1, 0); break;
            case key::Right: i = std::min<Index>(i + 1, n - 1); break;
            case key::Home: i = 0; break;
            case key::End: i = TextEnd(text); break;
            case key::Del:
                if (text[size_t(i)] != ' ')
                    DeleteAt(text, i, 1);
                else
                    DeleteOnBlank(text, i);
                break;
            case key::Backspace:
                if (i > 0) DeleteAt(text, --i, 1);
                break;
            case key::Tab: done = InsertMode() != 0; break;
            case key::CtrlY:
                text.assign(size_t(n), ' ');
                i = 0;
                break;
            case key::CtrlRight: {
                const Index next = NextWordStart(text, i);
                // With no further word the cursor goes one blank past the end position: "ab   "
                // gives 3.
                i = next >= 0 ? next : TextEnd(text) + 1;
                break;
            }
            case key::CtrlLeft: i = PreviousWordStart(text, i); break;
            // Needs its own case, or the default branch would take it for a key that ends the
            // edit.
            case key::Ins: break;
            default:
                switch (ClassifyCharKey(pressed)) {
                    case CharKey::EndsEdit: done = true; break;
                    case CharKey::Refused: RefuseChar(); break;
                    case CharKey::Typed:
                        // Typing over a selection clears the whole text first; a cursor key merely
                        // drops the selection.
                        if (select) {
                            text.assign(size_t(n), ' ');
                            i = s = 0;
                            select = false;
                        }
                        TypeAt(text, i, char(pressed & 0xFF), InsertMode() != 0);
                        ++i;
                        break;
                }
                break;
        }

        // The cells keep the text as drawn before the key; only the selection colour goes.
        for (int k = 0; k < v; ++k) SetAttr(row, col + k, textAttr);
        select = false;
        HideCursor();
    }
    cursor = std::clamp<Index>(i, 0, n - 1);
}

}  // namespace tui
