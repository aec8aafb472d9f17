#include "tui/dialog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "tui/controls.h"
#include "tui/input.h"
#include "tui/line_editor.h"
#include "tui/masked_field.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/windows.h"

namespace tui {
namespace {

constexpr size_t kMaxLabel = 29;
constexpr int16_t kEditSelectAttr = 0x0F;

enum ControlKind : uint8_t { ButtonControl, TextFieldControl, FormFieldControl };

// A control and its hot spot (its label, or a button's caption), with
// every position absolute on the screen.
struct Control {
    ControlKind kind = ButtonControl;
    int fieldRow = 0, fieldCol = 0;
    int16_t width = 0;  // text field width, or formatted field length
    std::string* value = nullptr;
    std::string remembered;
    int16_t format = 0, decimals = 0;

    int textRow = 0, textCol = 0;
    int16_t textLength = 0, hotOffset = -1;
    uint8_t hotKey = 0;  // scan code of Alt with the hot letter; 0: none
    bool waits = false;  // a button: the focus step waits for a key on it
    bool enabled = true;
    int16_t zone = 0;
};

struct Highlight {
    int row = 0, col = 0;
    SavedCellsPtr cells;  // what the focus colour covers
};

struct Dialog {
    bool open = false;
    int top = 0, left = 0;
    int16_t* topVariable = nullptr;
    int16_t* leftVariable = nullptr;
    bool framed = false;
    std::vector<Control> controls;
    int focus = 1;
    int pending = 0;  // direction of the next focus step
    bool activationPending = false;
    bool remembered = false;
    int zonesBefore = 0;
    Highlight highlight;
    int16_t maxFieldWidth = 0;  // DlgMaxFieldWidth as it was when the dialog opened
    // A field left by a key the dialog has no use for: the next step edits
    // it on from this cursor (a text field without selecting it all again).
    int resumeField = 0;
    std::ptrdiff_t resumeCursor = 0;
};

struct Scheme {
    uint8_t frame, title, text, labelHot, labelFocus, button, buttonHot, buttonFocus, field, edit, print;
    uint8_t frameStyle, buttonShadow;
    uint8_t scrollTrack, scrollArrow;
};
constexpr std::array<Scheme, 11> kSchemes = {{
    {0x07, 0x0F, 0x07, 0x0F, 0x70, 0x70, 0x7F, 0x7F, 0x70, 0x0F, 0x07, 1, 0, 0x07, 0x70},  // monochrome
    {0x7F, 0x7E, 0x70, 0x7E, 0x7F, 0x20, 0x2E, 0x2F, 0x17, 0x1F, 0x30, 2, 0, 0x31, 0x30},  // light grey
    {0x1F, 0x1E, 0x17, 0x1E, 0x1F, 0x70, 0x74, 0x7F, 0x30, 0x3F, 0x1B, 2, 0, 0x13, 0x1B},  // blue
    {0x3F, 0x3E, 0x30, 0x3E, 0x3F, 0x70, 0x74, 0x7F, 0x1F, 0x4F, 0x3F, 2, 0, 0x31, 0x3F},  // cyan
    {0x4F, 0x4E, 0x47, 0x4E, 0x4F, 0x70, 0x74, 0x7F, 0x70, 0x1F, 0x4B, 2, 0, 0x47, 0x4F},  // red
    {0x5F, 0x5E, 0x57, 0x5E, 0x5F, 0x30, 0x3E, 0x3F, 0x1F, 0x4F, 0x5B, 2, 0, 0x53, 0x5F},  // magenta
    {0x6F, 0x6E, 0x60, 0x6E, 0x6F, 0x20, 0x2E, 0x2F, 0x70, 0x1F, 0x6F, 2, 0, 0x67, 0x6F},  // brown
    {0x70, 0x74, 0x70, 0x74, 0x7F, 0x30, 0x3E, 0x3F, 0x1F, 0x1E, 0x70, 1, 0, 0x78, 0x70},  // grey, single frame
    {0x8F, 0x8E, 0x87, 0x8E, 0x8F, 0x70, 0x74, 0x7F, 0x07, 0x0F, 0x8B, 2, 0, 0x87, 0x8F},  // dark grey
    {0x2F, 0x2E, 0x20, 0x2E, 0x2F, 0x70, 0x74, 0x7F, 0x1F, 0x4F, 0x2F, 2, 0, 0x27, 0x2F},  // green
    {0x0B, 0x0E, 0x07, 0x0E, 0x0F, 0x07, 0x0E, 0x0F, 0x70, 0x1F, 0x0B, 1, 1, 0x08, 0x07},  // black, framed buttons
}};

struct DialogState {
    Dialog current;
    std::vector<Dialog> covered;  // the dialog stack
    // The scheme's scroll-bar colours, which the derived settings copy.
    int16_t scrollTrackAttr = kSchemes[1].scrollTrack, scrollArrowAttr = kSchemes[1].scrollArrow;
};
DialogState state;
Dialog& current = state.current;
std::vector<Dialog>& covered = state.covered;

// The letters that can be hot, once upper-cased. The hot key is the scan
// code the keyboard gives for Alt with the letter (US key positions).
constexpr std::string_view kHotLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890\xE1";

uint8_t HotKeyFor(uint8_t letter) {
    letter = cp437::UpperHotLetter(letter);
    if (letter == 0 || kHotLetters.find(char(letter)) == std::string_view::npos) return 0;
    return uint8_t(key::AltKey(letter) >> 8);
}

// A label or caption as the engine takes it: cut to its longest.
struct HotLabel {
    std::string_view text;  // as drawn, "^" included
    HotText shown;
};

HotLabel ParseLabel(std::string_view text) {
    const std::string_view cut = text.substr(0, std::min(text.size(), kMaxLabel));
    return {cut, MeasureHotText(cut)};
}

uint8_t Background(int row, int col) { return pc::CellAttr(ReadScreenCell(row, col)) & 0xF0; }

void ApplyDerivedSettings() {
    EditWidth = DlgMaxFieldWidth;
    EditTextAttr = DlgEditColor;
    EditSelectAttr = kEditSelectAttr;
    EditSelectAll = 1;
    FieldWidth = DlgMaxFieldWidth;
    FieldDoneAttr = DlgFieldColor;
    FieldEditAttr = DlgEditColor;
    ButtonAttr = DlgButtonColor;
    ButtonHotAttr = DlgButtonHotColor;
    ScrollTrackAttr = state.scrollTrackAttr;
    ScrollArrowAttr = state.scrollArrowAttr;
}

int16_t ShownTextWidth(int16_t width) { return std::min(width, DlgMaxFieldWidth); }
int16_t ShownFormWidth(int16_t length) { return std::clamp<int16_t>(FieldWidth, 1, length); }

void DrawTextField(const Control& c) {
    PrintField(c.fieldRow, c.fieldCol, *c.value, 1, ShownTextWidth(c.width), DlgFieldColor);
}

// A formatted field is drawn and edited over the whole of its variable:
// a shorter one is padded with blanks to the field's length; a longer one
// (stored by other means) keeps all of it and scrolls within the field's
// cells.
void PadFormValue(const Control& c) {
    if (c.value->size() < size_t(c.width)) c.value->resize(size_t(c.width), ' ');
}

bool IsLongFormValue(const Control& c) { return c.value->size() > size_t(c.width); }

// Runs run() with the masked field editor as wide as the field's cells.
template <typename Run>
void InFormFieldCells(const Control& c, Run run) {
    const int16_t fieldWidth = FieldWidth;
    FieldWidth = ShownFormWidth(c.width);
    run();
    FieldWidth = fieldWidth;
}

void DrawFormField(const Control& c) {
    PadFormValue(c);
    InFormFieldCells(c, [&] {
        if (IsLongFormValue(c))
            ShowMaskedText(c.fieldRow, c.fieldCol, *c.value, c.format, c.decimals);
        else
            ShowMaskedField(c.fieldRow, c.fieldCol, *c.value, c.format, c.width, c.decimals);
    });
}

// A longer value is edited with a field's length of room behind it, as a
// text field is, so that inserting never pushes its end out; it keeps the
// edited text, without the room's blanks, only when the user changed it.
void EditFormField(const Control& c, std::ptrdiff_t& cursor) {
    PadFormValue(c);
    std::string& value = *c.value;
    if (!IsLongFormValue(c)) {
        int16_t at = int16_t(std::clamp<std::ptrdiff_t>(cursor, 0, c.width));
        InFormFieldCells(
            c, [&] { EditMaskedFieldFrom(c.fieldRow, c.fieldCol, value, c.format, c.width, c.decimals, at); });
        cursor = at;
        return;
    }
    std::string edited = value + std::string(size_t(c.width), ' ');
    const std::string offered = edited;
    InFormFieldCells(c, [&] { EditMaskedText(c.fieldRow, c.fieldCol, edited, c.format, c.decimals, cursor); });
    if (edited == offered) return;
    edited.erase(std::min(edited.size(), edited.find_last_not_of(' ') + 1));
    value = std::move(edited);
    PadFormValue(c);
    DrawFormField(c);
}

bool CanAdd() { return current.open && current.controls.size() < size_t(kMaxDialogControls); }

// The label of a field and its hot spot, whose zone reaches over the field.
void AddLabel(Control& c, int labelRow, int labelCol, std::string_view label, int shownWidth) {
    const HotLabel hot = ParseLabel(label);
    const uint8_t background = Background(labelRow, labelCol);
    PrintHotText(labelRow, labelCol, hot.text, (DlgTextColor & 0x0F) | background,
                 (DlgLabelHotColor & 0x0F) | background);
    c.textRow = labelRow;
    c.textCol = labelCol;
    c.textLength = hot.shown.cells;
    c.hotOffset = hot.shown.hotOffset;
    c.hotKey = HotKeyFor(hot.shown.hot);
    const int height = std::max(c.fieldRow - labelRow + 1, 1);
    const int width = std::max<int>(hot.shown.cells, c.fieldCol - labelCol + shownWidth);
    c.zone = AddMouseZone(labelRow, labelCol, height, width, uint16_t(c.hotKey << 8));
}

void RestoreHighlight() {
    Highlight& h = current.highlight;
    if (h.cells) RestoreRect(h.row, h.col, h.cells.get());
    h.cells.reset();
}

// Controls count from 1, as DialogRun reports them.
int ControlCount() { return int(current.controls.size()); }
Control& ControlAt(int number) { return current.controls[size_t(number - 1)]; }

void ShowFocus(int number) {
    RestoreHighlight();
    const Control& c = ControlAt(number);
    if (c.textLength <= 0) return;
    Highlight& h = current.highlight;
    h.row = c.textRow;
    h.col = c.textCol;
    h.cells = SaveRect(c.textRow, c.textCol, 1, c.textLength);
    if (!h.cells) return;
    FillAttr(c.textRow, c.textCol, 1, c.textLength, c.kind == ButtonControl ? DlgButtonFocusColor : DlgLabelFocusColor);
}

// The hot spot whose zone was clicked, or whose hot key an extended key is; 0: none.
int HotSpotOfZone(int16_t zone) {
    if (zone == 0) return 0;
    for (int n = 1; n <= ControlCount(); ++n)
        if (ControlAt(n).zone == zone && ControlAt(n).enabled) return n;
    return 0;
}

int HotSpotOfKey(uint16_t key) {
    if ((key & 0xFF) != 0 || (key >> 8) == 0) return 0;
    for (int n = 1; n <= ControlCount(); ++n)
        if (ControlAt(n).hotKey == (key >> 8) && ControlAt(n).enabled) return n;
    return 0;
}

void Focus(int number) {
    current.focus = number;
    ShowFocus(number);
    SetLastKey(key::Enter);
}

void FocusStep(int direction) {
    const int count = ControlCount();
    int& focus = current.focus;
    int step = direction < 0 ? -1 : 1;
    focus += direction;
    for (;;) {
        auto wrap = [&] { focus = focus < 1 ? count : focus > count ? 1 : focus; };
        wrap();
        for (int tries = 0; tries < count && !ControlAt(focus).enabled; ++tries) {
            focus += step;
            wrap();
        }
        ShowFocus(focus);
        if (!ControlAt(focus).waits || current.activationPending) {
            SetLastKey(key::Enter);
            current.activationPending = false;
            return;
        }
        const uint16_t pressed = GetKey(-1);
        const int16_t zone = LastHitZone();
        if (pressed == key::Enter) {
            SetLastKey(key::Enter);
            return;
        }
        if (pressed == key::Tab || pressed == key::ShiftTab) {
            step = pressed == key::Tab ? 1 : -1;
            focus += step;
            continue;
        }
        if (zone != 0) {
            // A click beside the hot spots keeps its zone's key (0, or Esc from the close box).
            if (int n = HotSpotOfZone(zone)) Focus(n);
            return;
        }
        if ((pressed & 0xFF) != 0) return;
        if (int n = HotSpotOfKey(pressed)) Focus(n);
        return;
    }
}

// Follows a drag of the window by its title line; true when it moved.
bool DragDialog() {
    if (!current.framed) return false;
    int16_t row = current.top, col = current.left;
    if (DragWindow(row, col) == 0 || (row == current.top && col == current.left)) return false;
    // The zones went with the window; the positions kept here follow.
    const int dr = row - current.top, dc = col - current.left;
    for (Control& c : current.controls) {
        c.textRow += dr;
        c.textCol += dc;
        c.fieldRow += dr;
        c.fieldCol += dc;
    }
    current.highlight.row += dr;
    current.highlight.col += dc;
    current.top = row;
    current.left = col;
    if (current.topVariable) *current.topVariable = row;
    if (current.leftVariable) *current.leftVariable = col;
    return true;
}

bool IsDragZone(int16_t zone) {
    const WindowEntry* w = TopWindow();
    return current.framed && zone != 0 && w && w->dragZone == zone;
}

void TrimBlanks(std::string& text) {
    size_t last = text.find_last_not_of(' ');
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(' '));
}

// A text field is edited padded to its width. A longer value keeps all of
// it, with a field's width of room behind it so that inserting never
// pushes its end out unseen; it scrolls within the field's cells. The
// variable takes the edited text without its outer blanks only when the
// user changed something: passing through a field changes nothing.
void EditTextField(Control& c, bool resume) {
    std::string& value = *c.value;
    const size_t width = size_t(std::max<int16_t>(c.width, 0));
    std::string edited = value;
    if (width > 0) edited.resize(value.size() > width ? value.size() + width : width, ' ');
    const std::string offered = edited;
    const int16_t editWidth = EditWidth, selectAll = EditSelectAll;
    EditWidth = ShownTextWidth(c.width);
    if (resume) EditSelectAll = 0;
    std::ptrdiff_t cursor = resume ? current.resumeCursor : 0;
    if (width > 0) EditLineFrom(c.fieldRow, c.fieldCol, edited, cursor);
    EditWidth = editWidth;
    EditSelectAll = selectAll;
    current.resumeCursor = cursor;
    if (edited != offered) {
        TrimBlanks(edited);
        value = std::move(edited);
    }
    DrawTextField(c);
}

void EditField(Control& c, bool resume) {
    if (c.kind == TextFieldControl) {
        EditTextField(c, resume);
    } else {
        std::ptrdiff_t cursor = resume ? current.resumeCursor : 0;
        EditFormField(c, cursor);
        current.resumeCursor = cursor;
    }
}

}  // namespace

void ResetDialogState() { state = DialogState{}; }

void DialogScheme(int16_t scheme) {
    const Scheme& s = kSchemes[size_t(std::clamp<int16_t>(scheme, 0, 10))];
    DlgFrameColor = s.frame;
    DlgTitleColor = s.title;
    DlgTextColor = s.text;
    DlgLabelHotColor = s.labelHot;
    DlgLabelFocusColor = s.labelFocus;
    DlgButtonColor = s.button;
    DlgButtonHotColor = s.buttonHot;
    DlgButtonFocusColor = s.buttonFocus;
    DlgFieldColor = s.field;
    DlgEditColor = s.edit;
    DlgPrintColor = s.print;
    DlgFrameStyle = s.frameStyle;
    DlgButtonShadow = s.buttonShadow;
    state.scrollTrackAttr = s.scrollTrack;
    state.scrollArrowAttr = s.scrollArrow;
    ApplyDerivedSettings();
}

int16_t DialogOpen(int16_t& top, int16_t& left, int16_t height, int16_t width, std::string_view title, int16_t framed) {
    if (covered.size() >= size_t(kMaxDialogs)) return 0;
    if (framed && (!WindowStackExists() || WindowCount() >= kMaxWindows)) return 0;

    // Each dialog keeps the field width it was opened with, and so does
    // the state without any dialog.
    if (!current.open) current.maxFieldWidth = DlgMaxFieldWidth;
    covered.push_back(std::move(current));
    current = Dialog{};
    current.open = true;
    current.maxFieldWidth = DlgMaxFieldWidth;
    current.zonesBefore = MouseZoneCount();
    SetButtonFloor(current.zonesBefore + 1);
    ApplyDerivedSettings();

    if (top == 0) top = (ScreenRows() - height) / 2 + 1;
    if (left == 0) left = (80 - width) / 2 + 1;
    current.top = top;
    current.left = left;
    current.topVariable = &top;
    current.leftVariable = &left;

    if (framed) {
        current.framed = true;
        OpenWindow(top, left, height, width, DlgFrameColor, DlgFrameStyle, DlgShadow);
        SetWindowAttr(DlgTextColor);
        if ((DlgFrameStyle == 0 || DlgFrameStyle == 10) && DlgTitlePos < 4)
            FillRect(top, left, 1, width, ' ', DlgTitleColor);
        SetWindowTitle(DlgTitlePos, title, DlgTitleColor);
        AddCloseBox();
    }
    // Clicks beside the controls end a field edit without a key of their own.
    AddMouseZone(top + 1, left + 1, height - 2, width - 2, 0);
    return -1;
}

void DialogAddTextField(int16_t labelRow, int16_t labelCol, std::string_view label, int16_t fieldRow, int16_t fieldCol,
                        int16_t width, std::string& value) {
    if (!CanAdd()) return;
    Control c;
    c.kind = TextFieldControl;
    c.fieldRow = fieldRow + current.top;
    c.fieldCol = fieldCol + current.left;
    c.width = width;
    c.value = &value;
    DrawTextField(c);
    AddLabel(c, labelRow + current.top, labelCol + current.left, label, ShownTextWidth(width));
    current.controls.push_back(std::move(c));
}

void DialogAddFormField(int16_t labelRow, int16_t labelCol, std::string_view label, int16_t fieldRow, int16_t fieldCol,
                        int16_t format, int16_t length, int16_t decimals, std::string& value) {
    if (!CanAdd()) return;
    const uint8_t kind = uint8_t(uint16_t(format) & 0xFF);
    if (kind == 'D') length = 8;
    if (kind == 'L') length = 1;
    length = std::clamp<int16_t>(length, 1, 255);
    Control c;
    c.kind = FormFieldControl;
    c.fieldRow = fieldRow + current.top;
    c.fieldCol = fieldCol + current.left;
    c.width = length;
    c.value = &value;
    c.format = format;
    c.decimals = decimals;
    DrawFormField(c);
    AddLabel(c, labelRow + current.top, labelCol + current.left, label, ShownFormWidth(length));
    current.controls.push_back(std::move(c));
}

void DialogAddButton(int16_t row, int16_t col, std::string_view caption) {
    if (!CanAdd()) return;
    const HotLabel hot = ParseLabel(caption);
    Control c;
    c.kind = ButtonControl;
    const int r = row + current.top, k = col + current.left;
    c.hotKey = HotKeyFor(hot.shown.hot);
    c.hotOffset = hot.shown.hotOffset;
    c.textLength = hot.shown.cells;
    c.waits = true;
    const uint16_t key = uint16_t(c.hotKey << 8);
    if (DlgButtonShadow == 0) {
        c.zone = AddShadowButton(r, k, hot.text, key);
        c.textRow = r;
        c.textCol = k + 1;
    } else {
        c.zone = AddFrameButton(r, k, hot.text, key);
        c.textRow = r + 1;
        c.textCol = k + 2;
    }
    current.controls.push_back(std::move(c));
}

void DialogPrint(int16_t row, int16_t col, std::string_view text) {
    if (!current.open) return;
    PrintAttrAt(current.top + row, current.left + col, text, DlgPrintColor);
}

void DialogRemember() {
    if (!current.open || current.remembered) return;
    for (Control& c : current.controls)
        if (c.value) c.remembered = *c.value;
    current.remembered = true;
}

int16_t DialogRun() {
    if (!current.open || current.controls.empty()) return 0;
    const int resumeField = current.resumeField;
    current.resumeField = 0;
    do {
        for (const Control& c : current.controls) {
            if (c.kind == TextFieldControl) DrawTextField(c);
            if (c.kind == FormFieldControl) DrawFormField(c);
        }
        HideCursor();
        FocusStep(current.pending);
        current.pending = 0;
    } while (DragDialog());

    if (LastKey() != key::Enter) return current.focus;
    const int edited = current.focus;
    Control& c = ControlAt(edited);
    if (c.kind == ButtonControl) return edited;

    if (CursorHook) CursorHook(DlgCursor);
    EditField(c, edited == resumeField);

    const uint16_t ending = LastKey();
    DlgLastKey = int16_t(ending);
    switch (ending) {
        case key::Tab:
        case key::Enter:
        case key::Down:
        case key::Right:
            SetLastKey(key::Enter);
            current.pending = 1;
            break;
        case key::ShiftTab:
        case key::Up:
        case key::Left:
            SetLastKey(key::Enter);
            current.pending = -1;
            break;
        default: {
            const int16_t zone = LastHitZone();
            if (IsDragZone(zone)) {
                // Moving the window is no answer to the field either.
                DragDialog();
                current.resumeField = edited;
            } else if (ending != key::Esc) {
                // A click counts by its zone, a key by its hot letter.
                const int16_t n = zone != 0 ? HotSpotOfZone(zone) : HotSpotOfKey(ending);
                if (n) {
                    current.focus = n;
                    current.activationPending = true;
                } else {
                    // A stray key (F1, Ctrl+S, a click beside the fields) ends the
                    // edit but means nothing here: the field is entered again as
                    // it was left, so that the next letter does not replace it.
                    current.resumeField = edited;
                }
            }
            break;
        }
    }
    return edited;
}

int16_t DialogUndo(int16_t control) {
    const int count = ControlCount();
    if (control != -1 && (control < 1 || control > count)) return 0;
    if (!current.remembered) return -1;
    for (int n = 1; n <= count; ++n) {
        Control& c = ControlAt(n);
        if ((control == -1 || control == n) && c.value) *c.value = c.remembered;
    }
    return -1;
}

void DialogFocus(int16_t control) {
    if (!current.open || control < 1 || control > ControlCount()) return;
    current.focus = control;
    current.pending = 0;
    current.activationPending = true;
    current.resumeField = 0;
}

void DialogClose() {
    if (!current.open) return;
    RestoreHighlight();
    if (current.framed) {
        // The window's drag zone and close box must be the two most recent zones when it closes.
        if (const WindowEntry* w = TopWindow(); w && w->dragZone) SetMouseZoneCount(w->dragZone + 1);
        CloseWindow();
    }
    SetMouseZoneCount(current.zonesBefore);
    current = std::move(covered.back());
    covered.pop_back();
    DlgMaxFieldWidth = current.maxFieldWidth;
    ApplyDerivedSettings();
    SetButtonFloor(current.zonesBefore + 1);
}

int16_t DialogDepth() { return int16_t(covered.size()); }

}  // namespace tui
