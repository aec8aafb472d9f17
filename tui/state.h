// The toolkit's state has one owner. ResetToolkit puts the settings record
// back to the values the program starts with and every module's own state
// (window stack, zone table, mouse layer, dialog stack, menu levels, text
// output positions, control state, adapter cache, text memory) back to
// how it is before the toolkit starts; only the two hooks are kept.
// InitToolkit calls it first, so a program, or a test, that starts the
// toolkit starts from the same state whatever ran before.
#pragma once

namespace tui {

void ResetToolkit();

// ---- each module's reset; ResetToolkit calls them, nothing else does ----

void ResetDialogState();   // dialog.cpp: the dialog stack, the scheme's scroll-bar colours
void ResetMenuState();     // menu.cpp: the open levels, the result area
void ResetWindowState();   // windows.cpp: no window stack until InitWindowStack
void ResetControlState();  // controls.cpp: the last scroll bar, its thumb, the button floor
void ResetTextState();     // text.cpp: the output position, the status line's colours, the window text
void ResetInputState();    // input.cpp: the zone table, the mouse layer, the zone click handlers
void ResetScreenState();   // screen.cpp: the adapter cache, the mono flag, the text memory

}  // namespace tui
