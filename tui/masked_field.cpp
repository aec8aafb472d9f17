/*
 * Shows and edits one form field whose kind decides which characters are taken and how the text is
 * laid out. The public functions build a Field through Prepare or PrepareWhole, which reject
 * unusable arguments, and hand it to Show or Edit. Edit puts the text into its editing form,
 * applies keys until one ends the edit or the cursor runs off an edge, then stores and draws the
 * finished form. Changes stay within the first f.length characters of the string; anything behind
 * them is kept.
 */
#include "tui/masked_field.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/keys.h"
#include "platform/pc.h"
#include "tui/input.h"
#include "tui/line_editor.h"
#include "tui/screen.h"
#include "tui/settings.h"

namespace tui {
namespace {

enum Kind : uint8_t {
    kText = 'C',
    kDate = 'D',
    kNumber = 'N',
    kDigits = 'F',
    kYesNo = 'L',
    kText1 = 0xC9,
    kText2 = 0xCA,
    kText3 = 0xCB,
};

using Index = std::ptrdiff_t;

// length is the part of the string in use, from 1 up to the string's size; the helpers index the
// text without further checks because Prepare and PrepareWhole guarantee this.
struct Field {
    int16_t row, col;
    uint8_t kind;
    Index length;
    int decimals;
    uint8_t editAttr, doneAttr;
};

bool Accepted(uint8_t kind) {
    switch (kind) {
        case kText:
        case kDate:
        case kNumber:
        case kDigits:
        case kYesNo:
        case kText1:
        case kText2:
        case kText3: return true;
        default: return false;
    }
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
char DecimalPoint() { return char(FieldDecimalPoint); }
char DateSeparator() { return char(FieldDateSeparator); }

// Month, day and year stand in fixed places: MM/DD/YY.
bool IsSeparatorPosition(const Field& f, Index i) { return f.kind == kDate && (i == 2 || i == 5) && i < f.length; }

// The view points into text, so it must not be used after text changes; code that alters the field
// works on a copy.
std::string_view Edited(const Field& f, const std::string& text) {
    return std::string_view(text).substr(0, size_t(f.length));
}

void LeftAlign(const Field& f, std::string& text) {
    std::string_view field = Edited(f, text);
    size_t first = field.find_first_not_of(' ');
    if (first == 0 || first == std::string_view::npos) return;
    std::string moved(field.substr(first));
    moved.resize(size_t(f.length), ' ');
    text.replace(0, size_t(f.length), moved);
}

void RightAlign(const Field& f, std::string& text, std::string_view value) {
    // value may not be longer than the field, or the unsigned subtraction wraps. FormatNumber
    // checks its formatted value first, and its blank-free copy of the field cannot be longer than
    // the field.
    std::string out(size_t(f.length) - value.size(), ' ');
    out += value;
    text.replace(0, size_t(f.length), out);
}

// A number in the field's own form: sign only when negative, no leading
// zeros, exactly `decimals` places. Anything that is no number is only
// moved to the right.
void FormatNumber(const Field& f, std::string& text) {
    std::string compact;
    for (char ch : Edited(f, text))
        if (ch != ' ') compact.push_back(ch);
    // A blank number stays blank instead of turning into 0.
    if (compact.empty()) return;

    size_t at = 0;
    bool negative = false;
    if (compact[0] == '-' || compact[0] == '+') negative = compact[at++] == '-';
    std::string whole, fraction;
    bool point = false, valid = true;
    for (; at < compact.size(); ++at) {
        char ch = compact[at];
        if (IsDigit(ch))
            (point ? fraction : whole).push_back(ch);
        else if (ch == DecimalPoint() && !point && f.decimals > 0)
            point = true;
        else
            valid = false;
    }
    // One digit on either side of the point is enough, so ".5" counts as a number; a lone sign
    // does not.
    if (valid && (!whole.empty() || !fraction.empty())) {
        // For "000" the search finds nothing and min() turns that into the full size, so
        // everything is erased and the next line puts back one "0".
        whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
        if (whole.empty()) whole = "0";
        // Pads or cuts without rounding: with two decimals "5" becomes "00" behind the point when
        // the fraction is empty, and "239" becomes "23".
        fraction.resize(size_t(std::max(f.decimals, 0)), '0');
        bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
        std::string value = (negative && !zero ? "-" : "") + whole;
        if (f.decimals > 0) value += DecimalPoint() + fraction;
        // In a field of 6 with two decimals "1234" would need "1234.00", 7 characters; it does not
        // fit, so the digits are kept as typed, only moved right.
        if (int(value.size()) <= f.length) {
            RightAlign(f, text, value);
            return;
        }
    }
    RightAlign(f, text, compact);
}

// Separators in their places; a date written without them has its digits
// laid into the digit places.
void FormatDate(const Field& f, std::string& text) {
    std::string field(Edited(f, text));
    bool separated = true;
    for (int i = 0; i < f.length; ++i)
        if (IsSeparatorPosition(f, i) && field[size_t(i)] != DateSeparator()) separated = false;
    if (separated) {
        // With the separators in place each digit keeps its position, so a half-filled date does
        // not shift; other characters become blanks.
        for (int i = 0; i < f.length; ++i)
            if (!IsSeparatorPosition(f, i) && !IsDigit(field[size_t(i)])) field[size_t(i)] = ' ';
    } else {
        std::string digits;
        for (char ch : field)
            if (IsDigit(ch)) digits.push_back(ch);
        // "010224  " becomes "01/02/24". Missing digits leave blanks, surplus ones are dropped.
        size_t next = 0;
        for (int i = 0; i < f.length; ++i) {
            if (IsSeparatorPosition(f, i)) continue;
            field[size_t(i)] = next < digits.size() ? digits[next++] : ' ';
        }
    }
    for (int i = 0; i < f.length; ++i)
        if (IsSeparatorPosition(f, i)) field[size_t(i)] = DateSeparator();
    text.replace(0, size_t(f.length), field);
}

// `editing`: the form the text has while the cursor is in it.
void Normalise(const Field& f, std::string& text, bool editing) {
    switch (f.kind) {
        case kDate: FormatDate(f, text); break;
        // While edited, a number stands at the left so that typing starts at index 0; it gets its
        // decimals and right alignment only when finished or shown.
        case kNumber:
            if (editing)
                LeftAlign(f, text);
            else
                FormatNumber(f, text);
            break;
        case kYesNo:
            LeftAlign(f, text);
            for (int i = 0; i < f.length; ++i) text[size_t(i)] = char(UpperCaseKey(uint8_t(text[size_t(i)])));
            break;
        default: LeftAlign(f, text); break;
    }
}

// The character a typed one stores, or none when the field refuses it.
std::optional<char> Typed(const Field& f, const std::string& text, Index i, char ch) {
    switch (f.kind) {
        case kDate:
        case kDigits:
            if (IsDigit(ch)) return ch;
            return std::nullopt;
        case kNumber: {
            if (IsDigit(ch)) return ch;
            if (ch == '+' || ch == '-') {
                if (i == 0) return ch;
                return std::nullopt;
            }
            // Both keys of a German keypad's decimal mark give the point.
            if ((ch == '.' || ch == ',' || ch == DecimalPoint()) && f.decimals > 0) {
                // A second point is refused. In overwrite mode it may be typed onto the existing
                // one, which just moves the cursor on: "12.50" with the cursor at 2.
                size_t point = Edited(f, text).find(DecimalPoint());
                if (point == std::string::npos || (Index(point) == i && InsertMode() == 0)) return DecimalPoint();
            }
            return std::nullopt;
        }
        case kYesNo: {
            char upper = char(UpperCaseKey(uint8_t(ch)));
            if (upper == 'J' || upper == 'Y' || upper == 'N') return upper;
            return std::nullopt;
        }
        default: return ch;
    }
}

void Draw(const Field& f, const std::string& text, Index s, int visible, uint8_t attr) {
    for (int k = 0; k < visible; ++k)
        WriteScreenCell(f.row, f.col + k, pc::MakeCell(uint8_t(text[size_t(s + k)]), attr));
}

int Visible(const Field& f) { return int(std::clamp<Index>(FieldWidth, 1, f.length)); }

std::optional<Field> Prepare(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t length,
                             int16_t decimals) {
    const uint8_t kindChar = uint8_t(uint16_t(kind) & 0xFF);
    const bool resize = (uint16_t(kind) >> 8) == 0;
    if (!Accepted(kindChar) || length < 1 || length > 255) return std::nullopt;
    Index usable = length;
    if (resize) {
        if (Index(text.size()) != length) text.assign(size_t(length), ' ');
    } else {
        usable = std::min<Index>(length, Index(text.size()));
        if (usable == 0) return std::nullopt;
    }
    Field f{row, col, kindChar, usable, decimals, uint8_t(FieldEditAttr), uint8_t(FieldDoneAttr)};
    // Without an edit colour both colours come from the field's first cell, and FieldDoneAttr is
    // not used.
    if (FieldEditAttr == 0) f.editAttr = f.doneAttr = pc::CellAttr(ReadScreenCell(row, col));
    return f;
}

// The whole of text as the field, whatever its length.
std::optional<Field> PrepareWhole(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t decimals) {
    if (text.empty()) return std::nullopt;
    // The nonzero high byte keeps Prepare from replacing the text, and length 1 passes its 1 to
    // 255 check; the real size is filled in afterwards, so that limit does not apply here.
    std::optional<Field> f = Prepare(row, col, text, int16_t(uint16_t(kind) | 0x100), 1, decimals);
    if (f) f->length = Index(text.size());
    return f;
}

void Show(const Field& f, std::string& text) {
    Normalise(f, text, false);
    Draw(f, text, 0, Visible(f), f.doneAttr);
}

void Edit(const Field& f, std::string& text, Index& cursor) {
    const Index n = f.length;
    const int v = Visible(f);
    const bool fixed = f.kind == kDate;  // digits keep their places: nothing shifts
    Normalise(f, text, true);
    ShowCursor();

    Index i = std::clamp<Index>(cursor, 0, n - 1), s = 0;
    int step = 1;  // the way the cursor went last, to pass over date separators
    for (;;) {
        while (i >= 0 && i < n && IsSeparatorPosition(f, i)) i += step;
        // i goes back into the field before the loop ends, so the cursor handed back is a valid
        // index. With FieldNoEdgeExit set, the cursor just stays at the edge.
        if (i < 0) {
            i = 0;
            if (!FieldNoEdgeExit) {
                SetLastKey(key::Left);
                break;
            }
        }
        // Also reached by typing the last position, where the last key becomes Right instead of
        // the character typed.
        if (i >= n) {
            i = n - 1;
            if (!FieldNoEdgeExit) {
                SetLastKey(key::Right);
                break;
            }
            // A date ends on a digit, never on the separator before it.
            while (i > 0 && IsSeparatorPosition(f, i)) --i;
        }
        if (i < s) s = i;
        // Scrolls just far enough to show the cursor: with v 10, s 0 and i 12 the window starts at
        // 3. s never exceeds n - v, so Draw stays inside the field.
        if (i - s > v - 1) s = i - v + 1;
        Draw(f, text, s, v, f.editAttr);
        Locate(f.row, int16_t(f.col + i - s));

        const uint16_t pressed = GetKey(-1);
        // Forward unless a key says otherwise: after the second digit of the month the cursor
        // passes the separator at 2 and lands on 3.
        step = 1;
        bool done = false;
        switch (pressed) {
            case key::Left:
                --i;
                step = -1;
                break;
            case key::Right: ++i; break;
            case key::Del: {
                // Deletes in a copy of the field, so that a blank comes in at its end and not a
                // character from behind the field in a longer text.
                std::string field(Edited(f, text));
                if (fixed)
                    field[size_t(i)] = ' ';
                else
                    DeleteAt(field, i, 1);
                text.replace(0, size_t(n), field);
                break;
            }
            case key::Backspace:
                // Unlike Left, Backspace at the first position does not leave the field.
                if (i == 0) break;
                step = -1;
                --i;
                while (i > 0 && IsSeparatorPosition(f, i)) --i;
                if (fixed) {
                    text[size_t(i)] = ' ';
                } else {
                    std::string field(Edited(f, text));
                    DeleteAt(field, i, 1);
                    text.replace(0, size_t(n), field);
                }
                break;
            case key::Ins: break;
            case key::Home: i = 0; break;
            // Date separators count as text here: in an empty date the last one is at 5, so End
            // goes to 6.
            case key::End: i = TextEnd(Edited(f, text)); break;
            case key::CtrlLeft:
                i = PreviousWordStart(Edited(f, text), i);
                // The word start may be a separator. In an empty date Ctrl+Left from 6 finds the
                // one at 5, and the backward step moves on to 4.
                step = -1;
                break;
            case key::CtrlRight: {
                const Index end = TextEnd(Edited(f, text));
                const Index next = NextWordStart(Edited(f, text), i);
                i = next >= 0 ? std::min(next, end) : end;
                break;
            }
            case key::CtrlY:
                std::fill_n(text.begin(), n, ' ');
                // The fill wiped the separators too; this puts them back.
                if (fixed) Normalise(f, text, true);
                i = 0;
                break;
            default: {
                const CharKey use = ClassifyCharKey(pressed);
                if (use == CharKey::EndsEdit) {
                    done = true;
                    break;
                }
                if (use == CharKey::Refused) {
                    RefuseChar();
                    break;
                }
                std::optional<char> stored = Typed(f, text, i, char(pressed & 0xFF));
                // A character that does not suit the kind is ignored without a tone, and the
                // cursor stays.
                if (!stored) break;
                std::string field(Edited(f, text));
                bool sign = f.kind == kNumber && (*stored == '+' || *stored == '-');
                // A sign is accepted only at index 0. Over an existing one it replaces it even in
                // insert mode: "-12" becomes "+12", not "+-12", which FormatNumber would not take
                // as a number.
                bool replaceSign = sign && (field[0] == '+' || field[0] == '-');
                TypeAt(field, i, *stored, InsertMode() != 0 && !fixed && !replaceSign);
                text.replace(0, size_t(n), field);
                ++i;
                break;
            }
        }
        if (done) break;
    }

    // For a number this index belongs to the left-aligned form; the next Edit aligns the text left
    // again before using it.
    cursor = i;
    Normalise(f, text, false);
    Draw(f, text, 0, v, f.doneAttr);
    HideCursor();
}

}  // namespace

void ShowMaskedField(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t length, int16_t decimals) {
    if (std::optional<Field> f = Prepare(row, col, text, kind, length, decimals)) Show(*f, text);
}

void EditMaskedField(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t length, int16_t decimals) {
    int16_t cursor = 0;
    EditMaskedFieldFrom(row, col, text, kind, length, decimals, cursor);
}

void EditMaskedFieldFrom(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t length, int16_t decimals,
                         int16_t& cursor) {
    std::optional<Field> f = Prepare(row, col, text, kind, length, decimals);
    // On a rejected field the caller's cursor and text are left as they were.
    if (!f) return;
    Index at = cursor;
    Edit(*f, text, at);
    // Fits in 16 bits, as Prepare allows at most 255 characters.
    cursor = int16_t(at);
}

void ShowMaskedText(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t decimals) {
    if (std::optional<Field> f = PrepareWhole(row, col, text, kind, decimals)) Show(*f, text);
}

void EditMaskedText(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t decimals, Index& cursor) {
    if (std::optional<Field> f = PrepareWhole(row, col, text, kind, decimals)) Edit(*f, text, cursor);
}

}  // namespace tui
