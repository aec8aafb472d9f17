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

// Called once on every poll while the toolkit waits for a key or a click.
// It may draw and ask for the mouse position.
inline void (*KeyIdleHook)() = nullptr;
// Called by ShowCursor (1) and HideCursor (0): make the text cursor visible or hide it.
inline void (*CursorHook)(int16_t flag) = nullptr;

}  // namespace tui
