// The masked field editor: one field of a form of fixed length, edited in
// place. Running off either edge (also by typing the last position) ends
// the edit with Left or Right as the last key, so a form can move on to the
// neighbouring field. Rows and columns count from 1.
//
// Kinds (low byte of kind):
//   "C"        text; leading blanks are removed
//   "D"        date, digits with FieldDateSeparator at positions 3 and 6 (MM/DD/YY)
//   "N"        number with `decimals` places after FieldDecimalPoint, shown right-aligned
//   "F"        digits only
//   "L"        one of the letters J, Y, N (yes/no), stored in upper case
//   0xC9-0xCB  text, as "C"
// A high byte of 0 makes a text of another length a new one of length
// blanks; a nonzero high byte edits the text as handed over, without
// resizing (only its first length characters when it is longer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tui {

// Edits the field; the key that ended it is reported by LastKey. Other
// kinds, and lengths outside 1 ... 255, return at once.
void EditMaskedField(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t length, int16_t decimals);
// EditMaskedField with the cursor starting at index `cursor`; `cursor` is
// where it stood when the edit ended, so that a caller can let the user go
// on where they were.
void EditMaskedFieldFrom(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t length, int16_t decimals,
                         int16_t& cursor);
// Normalises and draws the field in FieldDoneAttr, without editing and
// without calling the cursor hook.
void ShowMaskedField(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t length, int16_t decimals);

// The two above with the whole of text as the field, whatever its length
// (at least 1): for a value longer than any field, written by another
// program, that must be edited without losing a character.
void EditMaskedText(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t decimals,
                    std::ptrdiff_t& cursor);
void ShowMaskedText(int16_t row, int16_t col, std::string& text, int16_t kind, int16_t decimals);

}  // namespace tui
