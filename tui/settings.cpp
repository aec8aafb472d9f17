/*
 * Remembers the value of each listed setting before main runs and can copy those values back
 * later. The list of addresses decides what is covered, so a setting added to the record must be
 * added there too. The hooks are not in it and keep their values.
 */
#include "tui/settings.h"

#include <initializer_list>
#include <vector>

#include "tui/windows.h"

namespace tui {
namespace {

struct StartValue {
    int16_t* setting;
    int16_t value;
};

// Copies each value at the moment of the call: EditWidth is stored as its address with 80, and
// assigning 40 to it later leaves that 80 alone.
std::vector<StartValue> Capture(std::initializer_list<int16_t*> settings) {
    std::vector<StartValue> values;
    for (int16_t* setting : settings) values.push_back({setting, *setting});
    return values;
}

// Taken before main, while every setting still holds the value it is
// declared with: the values are written down once, where they are declared.
const std::vector<StartValue> startValues = Capture({
    &EditWidth, &EditTextAttr, &EditSelectAttr, &EditSelectAll,
    &LastZoneHit, &ClickInPlace, &UppercaseInput, &DoubleClickTicks, &ClickReleaseTicks,
    &ButtonAttr, &ButtonHotAttr, &ScrollLeftChar, &ScrollRightChar, &ScrollDownChar, &ScrollUpChar,
    &ScrollTrackChar, &ScrollThumbCharH, &ScrollThumbCharV, &ScrollTrackAttr, &ScrollArrowAttr,
    &FieldNoEdgeExit, &FieldWidth, &FieldDoneAttr, &FieldEditAttr, &FieldDateSeparator, &FieldDecimalPoint,
    &MenuFrameStyle, &MenuFrameColor, &MenuTextColor, &MenuDisabledColor, &MenuHotColor, &MenuBarColor,
    &MenuTitleColor, &MenuTitlePos, &MenuShadow, &MenuSubRight, &MenuMaxRow, &MenuMaxCol,
    &DlgFrameColor, &DlgTitleColor, &DlgTextColor, &DlgLabelHotColor, &DlgLabelFocusColor, &DlgButtonColor,
    &DlgButtonHotColor, &DlgButtonFocusColor, &DlgFieldColor, &DlgEditColor, &DlgPrintColor, &DlgFrameStyle,
    &DlgButtonShadow, &DlgTitlePos, &DlgShadow, &DlgCursor, &DlgMaxFieldWidth, &DlgLastKey,
    &WindowDragAllowed, &WindowDragTopRow, &WindowDragBandHeight, &CloseBoxRight,
});

}  // namespace

// Writes through the saved addresses, so results such as LastZoneHit also return to their initial
// 0.
void ResetSettings() {
    for (const StartValue& start : startValues) *start.setting = start.value;
}

}  // namespace tui
