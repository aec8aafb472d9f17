// The line editor: one text variable edited in place in a field whose
// length is the variable's length (never changed by editing) and whose
// visible part is at most EditWidth columns wide; longer texts scroll
// sideways. Rows and columns count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

// Edits text at (row, col) until a key the editor does not handle: Enter,
// Esc, cursor and function keys, Ctrl+letters, Tab while Insert is on. That
// key is not applied and stays the last key (LastKey). An empty text
// returns at once. Reads EditWidth, EditTextAttr, EditSelectAttr and
// EditSelectAll once at the start.
void EditLine(int16_t row, int16_t col, std::string& text);

// ---- shared with the masked field editor (0-based text indexes) ----

// GetKey(-1), except for the two keys the keyboard part rewrites in the
// last key for the editors: the German § key (0x0415) is typed as the
// character 0x15 (§ in code page 437), Alt+Space is the key 0x8600.
uint16_t EditorKey();

// The index after the last non-blank character, at most size - 1; 0 for an all-blank text.
int16_t TextEnd(std::string_view text);
// The first non-blank after the next blank at or after i; -1 when there is none.
int16_t NextWordStart(std::string_view text, int16_t i);
// The first character of the word before i (0 for i <= 1 or no such word).
int16_t PreviousWordStart(std::string_view text, int16_t i);
// Removes count characters at i; blanks come in at the end.
void DeleteAt(std::string& text, int16_t i, int16_t count);
// Stores ch at i; in insert mode the characters from i on move right first
// and the last one is lost.
void TypeAt(std::string& text, int16_t i, char ch, bool insert);

}  // namespace tui
