// The toolkit's settings record: public 16-bit variables that the
// application assigns (at start-up, or between toolkit calls) and the
// toolkit reads on each call that uses them. Those marked "out" are written
// by the toolkit. The initial values are the ones the program starts with.
//
// And the two hooks through which the toolkit calls back into the
// application; the application sets them at start-up.
#pragma once

#include <cstdint>

namespace tui {

// Line editor.
inline int16_t EditWidth = 80;       // visible width of the field in columns
inline int16_t EditTextAttr = 0;     // 0: the attribute found at the field's first cell
inline int16_t EditSelectAttr = 0;   // 0: text attribute with colours swapped and bit 7 set
inline int16_t EditSelectAll = -1;   // nonzero: editing starts with the whole text selected

// Keyboard and mouse.
inline int16_t LastZoneHit = 0;       // out: zone of the last click that became a key (0 = none)
inline int16_t ClickInPlace = 0;      // out: -1 when the pointer had not moved since the press
inline int16_t UppercaseInput = 0;    // nonzero: keys read through the toolkit are upper-cased
inline int16_t DoubleClickTicks = 6;  // ticks within which a second press makes a double click
inline int16_t ClickReleaseTicks = 4; // ticks within which the first press must be released

// Push buttons and scroll bars.
inline int16_t ButtonAttr = 0x20;
inline int16_t ButtonHotAttr = 0x2E;
inline int16_t ScrollLeftChar = 0x11;
inline int16_t ScrollRightChar = 0x10;
inline int16_t ScrollDownChar = 0x1F;
inline int16_t ScrollUpChar = 0x1E;
inline int16_t ScrollTrackChar = 0xB1;
inline int16_t ScrollThumbCharH = 0x1D;
inline int16_t ScrollThumbCharV = 0x12;
inline int16_t ScrollTrackAttr = 0x08;
inline int16_t ScrollArrowAttr = 0x1E;

// Masked field editor.
inline int16_t FieldNoEdgeExit = 0;        // nonzero: the cursor stays in the field at its edges
inline int16_t FieldWidth = 80;            // visible width in columns
inline int16_t FieldDoneAttr = 0x17;       // field shown, and after editing
inline int16_t FieldEditAttr = 0x20;       // field while edited; 0: the attribute found on screen
inline int16_t FieldDateSeparator = 0x2F;  // "/"
inline int16_t FieldDecimalPoint = 0x2E;   // "."

// Menu engine.
inline int16_t MenuFrameStyle = 1;
inline int16_t MenuFrameColor = 0x78;
inline int16_t MenuTextColor = 0x70;
inline int16_t MenuDisabledColor = 0x78;
inline int16_t MenuHotColor = 0x74;
inline int16_t MenuBarColor = 0x0F;
inline int16_t MenuTitleColor = 0x7F;
inline int16_t MenuTitlePos = 2;
inline int16_t MenuShadow = 0;
inline int16_t MenuSubRight = 0;  // nonzero: a submenu opens right next to its parent box
inline int16_t MenuMaxRow = 24;   // last screen row a box may occupy
inline int16_t MenuMaxCol = 80;   // last screen column a box may occupy

// Dialog engine (colours as DialogScheme(1) sets them).
inline int16_t DlgFrameColor = 0x7F;
inline int16_t DlgTitleColor = 0x7E;
inline int16_t DlgTextColor = 0x70;
inline int16_t DlgLabelHotColor = 0x7E;
inline int16_t DlgLabelFocusColor = 0x7F;
inline int16_t DlgButtonColor = 0x20;
inline int16_t DlgButtonHotColor = 0x2E;
inline int16_t DlgButtonFocusColor = 0x2F;
inline int16_t DlgFieldColor = 0x17;
inline int16_t DlgEditColor = 0x1F;
inline int16_t DlgPrintColor = 0x30;
inline int16_t DlgFrameStyle = 2;
inline int16_t DlgButtonShadow = 0;  // 0: shadow buttons, otherwise framed buttons
inline int16_t DlgTitlePos = 2;
inline int16_t DlgShadow = 2;
inline int16_t DlgCursor = 1;          // handed to CursorHook before a field is edited
inline int16_t DlgMaxFieldWidth = 25;  // widest shown field, and the line editor's width in a dialog
inline int16_t DlgLastKey = 0;         // out: the key that ended the last field edit

// Every setting above (and the window drag settings) back to its value at
// start-up; the hooks below are left as they are. InitToolkit starts with
// it. A setting added here belongs on its list in settings.cpp.
void ResetSettings();

// Called once on every poll while the toolkit waits for a key or a click.
// It may draw and ask for the mouse position.
inline void (*KeyIdleHook)() = nullptr;
// Called by ShowCursor (1) and HideCursor (0): make the text cursor visible or hide it.
inline void (*CursorHook)(int16_t flag) = nullptr;

}  // namespace tui
