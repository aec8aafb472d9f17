// The line editor: one text variable edited in place in a field whose
// length is the variable's length (never changed by editing) and whose
// visible part is at most EditWidth columns wide; longer texts scroll
// sideways. Rows and columns count from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

// Edits text at (row, col) until a key the editor does not handle: Enter,
// Esc, cursor and function keys, Ctrl+letters, Tab while Insert is on. That
// key is not applied and stays the last key (LastKey). An empty text
// returns at once. Reads EditWidth, EditTextAttr, EditSelectAttr and
// EditSelectAll once at the start. A control character (below 0x20, or
// 0x7F), however it was typed, is refused with a short tone.
void EditLine(int16_t row, int16_t col, std::string& text);
// EditLine with the cursor starting at index `cursor` (select mode puts it
// at the end position as usual); `cursor` is where it stood when the edit
// ended, so that a caller can let the user go on where they were.
void EditLineFrom(int16_t row, int16_t col, std::string& text, std::ptrdiff_t& cursor);

// ---- shared with the masked field editor ----
// Text indexes count from 0 and are as wide as the text: a value written
// by another program may be longer than any 16-bit index.

// What a key that no editing key handles does in a field, taken as GetKey
// returns it (Alt+Space is a blank, whatever LastKey reports for it): it
// ends the edit (character 0, or a scan code with a control character:
// Enter, Esc, Ctrl+letters), it is typed, or it is refused. Refused are
// the control characters, which no value may hold (CR, LF and the list
// file's end mark 0x1A among them), typed as their glyphs or by Alt and
// the keypad, and the German § key, whose character 0x15 is one of them.
enum class CharKey { EndsEdit, Typed, Refused };
CharKey ClassifyCharKey(uint16_t code);
// The short tone for a refused character.
void RefuseChar();

// The index after the last non-blank character, at most size - 1; 0 for an all-blank text.
std::ptrdiff_t TextEnd(std::string_view text);
// The first non-blank after the next blank at or after i; -1 when there is none.
std::ptrdiff_t NextWordStart(std::string_view text, std::ptrdiff_t i);
// The first character of the word before i (0 for i <= 1 or no such word).
std::ptrdiff_t PreviousWordStart(std::string_view text, std::ptrdiff_t i);
// Removes count characters at i; blanks come in at the end.
void DeleteAt(std::string& text, std::ptrdiff_t i, std::ptrdiff_t count);
// Stores ch at i; in insert mode the characters from i on move right first
// and the last one is lost.
void TypeAt(std::string& text, std::ptrdiff_t i, char ch, bool insert);

}  // namespace tui
