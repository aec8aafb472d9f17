// The toolkit's settings record: public 16-bit variables that the
// application assigns (at start-up, or between toolkit calls) and the
// toolkit reads on each call that uses them. The toolkit writes those
// marked "out"; besides, the dialog engine sets the line editor's, the
// masked field editor's, the buttons' and the scroll bars' colours and
// widths from its own whenever a dialog opens or closes (see DialogScheme).
// Each setting is declared with the value the program starts with, and
// ResetToolkit (tui/state.h) puts them all back.
//
// The record is one object, `settings`; the names the program uses
// (tui::EditWidth, tui::DlgShadow ...) refer to its members.
//
// And the two hooks through which the toolkit calls back into the
// application; the application sets them at start-up.
#pragma once

#include <cstdint>

namespace tui {

// The dialog engine's settings that make a form's look (colours as
// DialogScheme(1) sets them). A form sets the ones it needs before it
// opens and leaves them so: the next form that does not set one takes it
// from the form before.
struct DialogSettings {
    int16_t DlgFrameColor = 0x7F;
    int16_t DlgTitleColor = 0x7E;
    int16_t DlgTextColor = 0x70;
    int16_t DlgLabelHotColor = 0x7E;
    int16_t DlgLabelFocusColor = 0x7F;
    int16_t DlgButtonColor = 0x20;
    int16_t DlgButtonHotColor = 0x2E;
    int16_t DlgButtonFocusColor = 0x2F;
    int16_t DlgFieldColor = 0x17;
    int16_t DlgEditColor = 0x1F;
    int16_t DlgPrintColor = 0x30;
    int16_t DlgFrameStyle = 2;
    int16_t DlgButtonShadow = 0;  // 0: shadow buttons, otherwise framed buttons
    int16_t DlgTitlePos = 2;
    int16_t DlgShadow = 2;
    int16_t DlgCursor = 1;          // handed to CursorHook before a field is edited
    int16_t DlgMaxFieldWidth = 25;  // widest shown field, and the line editor's width in a dialog
};

struct Settings {
    // Line editor.
    int16_t EditWidth = 80;      // visible width of the field in columns
    int16_t EditTextAttr = 0;    // 0: the attribute found at the field's first cell
    int16_t EditSelectAttr = 0;  // 0: text attribute with colours swapped and bit 7 set
    int16_t EditSelectAll = -1;  // nonzero: editing starts with the whole text selected

    // Keyboard and mouse.
    int16_t LastZoneHit = 0;        // out: zone of the last click that became a key (0 = none)
    int16_t ClickInPlace = 0;       // out: -1 when the pointer had not moved since the press
    int16_t UppercaseInput = 0;     // nonzero: keys read through the toolkit are upper-cased
    int16_t DoubleClickTicks = 6;   // ticks within which a second press makes a double click
    int16_t ClickReleaseTicks = 4;  // ticks within which the first press must be released

    // Push buttons and scroll bars.
    int16_t ButtonAttr = 0x20;
    int16_t ButtonHotAttr = 0x2E;
    int16_t ScrollLeftChar = 0x11;
    int16_t ScrollRightChar = 0x10;
    int16_t ScrollDownChar = 0x1F;
    int16_t ScrollUpChar = 0x1E;
    int16_t ScrollTrackChar = 0xB1;
    int16_t ScrollThumbCharH = 0x1D;
    int16_t ScrollThumbCharV = 0x12;
    int16_t ScrollTrackAttr = 0x08;
    int16_t ScrollArrowAttr = 0x1E;

    // Masked field editor.
    int16_t FieldNoEdgeExit = 0;        // nonzero: the cursor stays in the field at its edges
    int16_t FieldWidth = 80;            // visible width in columns
    int16_t FieldDoneAttr = 0x17;       // field shown, and after editing
    int16_t FieldEditAttr = 0x20;       // field while edited; 0: the attribute found on screen
    int16_t FieldDateSeparator = 0x2F;  // "/"
    int16_t FieldDecimalPoint = 0x2E;   // "."

    // Menu engine.
    int16_t MenuFrameStyle = 1;
    int16_t MenuFrameColor = 0x78;
    int16_t MenuTextColor = 0x70;
    int16_t MenuDisabledColor = 0x78;
    int16_t MenuHotColor = 0x74;
    int16_t MenuBarColor = 0x0F;
    int16_t MenuTitleColor = 0x7F;
    int16_t MenuTitlePos = 2;
    int16_t MenuShadow = 0;
    int16_t MenuSubRight = 0;  // nonzero: a submenu opens right next to its parent box
    int16_t MenuMaxRow = 24;   // last screen row a box may occupy
    int16_t MenuMaxCol = 80;   // last screen column a box may occupy

    // Dialog engine.
    DialogSettings dialog;
    int16_t DlgLastKey = 0;  // out: the key that ended the last field edit

    // Dragging windows by their title line, and the close box.
    int16_t WindowDragAllowed = -1;
    int16_t WindowDragTopRow = 2;
    int16_t WindowDragBandHeight = 24;
    int16_t CloseBoxRight = 0;  // nonzero: the close box sits at the right end of the top frame
};

inline Settings settings;

inline constinit int16_t& EditWidth = settings.EditWidth;
inline constinit int16_t& EditTextAttr = settings.EditTextAttr;
inline constinit int16_t& EditSelectAttr = settings.EditSelectAttr;
inline constinit int16_t& EditSelectAll = settings.EditSelectAll;

inline constinit int16_t& LastZoneHit = settings.LastZoneHit;
inline constinit int16_t& ClickInPlace = settings.ClickInPlace;
inline constinit int16_t& UppercaseInput = settings.UppercaseInput;
inline constinit int16_t& DoubleClickTicks = settings.DoubleClickTicks;
inline constinit int16_t& ClickReleaseTicks = settings.ClickReleaseTicks;

inline constinit int16_t& ButtonAttr = settings.ButtonAttr;
inline constinit int16_t& ButtonHotAttr = settings.ButtonHotAttr;
inline constinit int16_t& ScrollLeftChar = settings.ScrollLeftChar;
inline constinit int16_t& ScrollRightChar = settings.ScrollRightChar;
inline constinit int16_t& ScrollDownChar = settings.ScrollDownChar;
inline constinit int16_t& ScrollUpChar = settings.ScrollUpChar;
inline constinit int16_t& ScrollTrackChar = settings.ScrollTrackChar;
inline constinit int16_t& ScrollThumbCharH = settings.ScrollThumbCharH;
inline constinit int16_t& ScrollThumbCharV = settings.ScrollThumbCharV;
inline constinit int16_t& ScrollTrackAttr = settings.ScrollTrackAttr;
inline constinit int16_t& ScrollArrowAttr = settings.ScrollArrowAttr;

inline constinit int16_t& FieldNoEdgeExit = settings.FieldNoEdgeExit;
inline constinit int16_t& FieldWidth = settings.FieldWidth;
inline constinit int16_t& FieldDoneAttr = settings.FieldDoneAttr;
inline constinit int16_t& FieldEditAttr = settings.FieldEditAttr;
inline constinit int16_t& FieldDateSeparator = settings.FieldDateSeparator;
inline constinit int16_t& FieldDecimalPoint = settings.FieldDecimalPoint;

inline constinit int16_t& MenuFrameStyle = settings.MenuFrameStyle;
inline constinit int16_t& MenuFrameColor = settings.MenuFrameColor;
inline constinit int16_t& MenuTextColor = settings.MenuTextColor;
inline constinit int16_t& MenuDisabledColor = settings.MenuDisabledColor;
inline constinit int16_t& MenuHotColor = settings.MenuHotColor;
inline constinit int16_t& MenuBarColor = settings.MenuBarColor;
inline constinit int16_t& MenuTitleColor = settings.MenuTitleColor;
inline constinit int16_t& MenuTitlePos = settings.MenuTitlePos;
inline constinit int16_t& MenuShadow = settings.MenuShadow;
inline constinit int16_t& MenuSubRight = settings.MenuSubRight;
inline constinit int16_t& MenuMaxRow = settings.MenuMaxRow;
inline constinit int16_t& MenuMaxCol = settings.MenuMaxCol;

inline constinit int16_t& DlgFrameColor = settings.dialog.DlgFrameColor;
inline constinit int16_t& DlgTitleColor = settings.dialog.DlgTitleColor;
inline constinit int16_t& DlgTextColor = settings.dialog.DlgTextColor;
inline constinit int16_t& DlgLabelHotColor = settings.dialog.DlgLabelHotColor;
inline constinit int16_t& DlgLabelFocusColor = settings.dialog.DlgLabelFocusColor;
inline constinit int16_t& DlgButtonColor = settings.dialog.DlgButtonColor;
inline constinit int16_t& DlgButtonHotColor = settings.dialog.DlgButtonHotColor;
inline constinit int16_t& DlgButtonFocusColor = settings.dialog.DlgButtonFocusColor;
inline constinit int16_t& DlgFieldColor = settings.dialog.DlgFieldColor;
inline constinit int16_t& DlgEditColor = settings.dialog.DlgEditColor;
inline constinit int16_t& DlgPrintColor = settings.dialog.DlgPrintColor;
inline constinit int16_t& DlgFrameStyle = settings.dialog.DlgFrameStyle;
inline constinit int16_t& DlgButtonShadow = settings.dialog.DlgButtonShadow;
inline constinit int16_t& DlgTitlePos = settings.dialog.DlgTitlePos;
inline constinit int16_t& DlgShadow = settings.dialog.DlgShadow;
inline constinit int16_t& DlgCursor = settings.dialog.DlgCursor;
inline constinit int16_t& DlgMaxFieldWidth = settings.dialog.DlgMaxFieldWidth;
inline constinit int16_t& DlgLastKey = settings.DlgLastKey;

inline constinit int16_t& WindowDragAllowed = settings.WindowDragAllowed;
inline constinit int16_t& WindowDragTopRow = settings.WindowDragTopRow;
inline constinit int16_t& WindowDragBandHeight = settings.WindowDragBandHeight;
inline constinit int16_t& CloseBoxRight = settings.CloseBoxRight;

// Called once on every poll while the toolkit waits for a key or a click.
// It may draw and ask for the mouse position. Kept by ResetToolkit.
inline void (*KeyIdleHook)() = nullptr;
// Called by ShowCursor (1) and HideCursor (0): make the text cursor visible
// or hide it. Kept by ResetToolkit.
inline void (*CursorHook)(int16_t flag) = nullptr;

}  // namespace tui
