// The menu engine: vertical pop-up menus with nested submenus, written as
// one text in the menu markup. The same text variable keeps each level's
// state (disabled mask, last chosen item) in the three bytes after the
// level's "{", and the boxes of open levels stay on the screen between
// calls, so that the next MenuRun resumes where the user left off.
//
// Markup: "{" "dh[" title "]" item ":" item ":" ... "}", an item with one
// "^" before its hot letter, "-" starting a separator, and a nested level
// written right after an item's ":" making that item open a submenu.
#pragma once

#include <cstdint>
#include <string>

namespace tui {

// The caller's word array: word k receives the choice at nesting depth k (word 0 unused).
void MenuSetResultArea(int16_t* words);
// Shows the top level at (row, col) when no level is open, otherwise resumes
// the innermost open level where it is. Returns the item number at the level
// where the interaction ended (0 for a definition that cannot be shown);
// LastKey tells how it ended. The engine refers to menu while levels are open.
int16_t MenuRun(int16_t row, int16_t col, std::string& menu);
// Closes the innermost levels (-1: all).
void MenuClose(int16_t levels);

}  // namespace tui
