/*
 * Draws scroll bars and push buttons as screen cells with mouse zones over them, and runs a modal
 * pick list over text already on the screen. InstallControls ties three zone types to ThumbDrag,
 * ShadowButtonClick and FrameButtonClick; the drawing functions create zones of those types, so a
 * later click finds its way back here by zone id. The click code knows a control only by its
 * zone's rectangle, so the cells drawn and the zone must keep the same geometry. The last scroll
 * track, the last dragged percentage and the lowest live button id are shared between calls.
 */
#include "tui/controls.h"

#include <algorithm>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/state.h"
#include "tui/text.h"

namespace tui {
namespace {

constexpr uint8_t kLowerHalfBlock = 0xDC;
constexpr uint8_t kUpperHalfBlock = 0xDF;
constexpr uint8_t kLineChar = 0xC4;

// The cells between the two arrows. A height of 0 means that no bar is known yet, and a height of
// 1 is read as a horizontal bar.
struct Track {
    int row = 0, col = 0, height = 0, width = 0;
};

struct ControlState {
    Track lastTrack;  // of the last drawn or clicked bar
    // Set by ThumbDrag alone; SetScrollThumb moves the thumb on the screen without changing it.
    int16_t thumbPercent = 0;
    // Buttons whose zone id lies below this ignore clicks, which keeps those under an open dialog
    // quiet.
    int16_t buttonFloor = 0;
};
ControlState state;

uint16_t Cell(int row, int col) { return ReadScreenCell(row, col); }
void Put(int row, int col, uint16_t cell) { WriteScreenCell(row, col, cell); }
void Put(int row, int col, uint8_t ch, uint8_t attr) { Put(row, col, pc::MakeCell(ch, attr)); }
uint8_t AttrOf(int row, int col) { return pc::CellAttr(Cell(row, col)); }
void Blank(int row, int col) { Put(row, col, ' ', AttrOf(row, col)); }

// Cells col .. col+count-1 of a row move one column right (delta 1) or left (-1).
void ShiftRow(int row, int col, int count, int delta) {
    // The copy starts at the end it moves towards, so each cell is read before it is overwritten:
    // cells 5 to 7 going right are copied 7 to 8, 6 to 7, 5 to 6. The cell left behind keeps its
    // old content until the caller fills it.
    if (delta > 0)
        for (int c = col + count - 1; c >= col; --c) Put(row, c + 1, Cell(row, c));
    else
        for (int c = col; c < col + count; ++c) Put(row, c - 1, Cell(row, c));
}

int16_t AddTypedZone(int row, int col, int height, int width, uint16_t key, uint8_t type) {
    // The type is a setting of the input part, not an argument, so it goes back to PlainZone at
    // once; otherwise the zones added next would inherit the button or track behaviour.
    SetCurrentZoneType(type);
    int16_t id = AddMouseZone(row, col, height, width, key);
    SetCurrentZoneType(PlainZone);
    return id;
}

bool TrackOf(int16_t zone, Track& track) {
    if (const MouseZone* z = ZoneAt(zone)) {
        track = {z->row, z->col, z->height, z->width};
        state.lastTrack = track;
        return true;
    }
    // Only id 0 falls back to the remembered bar. Any other id without a zone fails, so a stale id
    // does not draw over some other bar.
    if (zone != 0 || state.lastTrack.height == 0) return false;
    track = state.lastTrack;  // a bar drawn with the zone table full has no zone of its own
    return true;
}

void DrawTrack(const Track& t) {
    for (int r = t.row; r < t.row + t.height; ++r)
        for (int c = t.col; c < t.col + t.width; ++c) Put(r, c, uint8_t(ScrollTrackChar), uint8_t(ScrollTrackAttr));
}

// ---- thumb drag ----

bool ThumbDrag(int16_t id) {
    Track t;
    if (!TrackOf(id, t)) return true;
    const bool vertical = t.height != 1;
    const uint8_t thumb = uint8_t(vertical ? ScrollThumbCharV : ScrollThumbCharH);

    HideMouse();
    // This wipes the old thumb, since the pointer stands in for it until the button comes up.
    DrawTrack(t);
    SetMouseArea(t.row, t.col, t.height, t.width);
    UsePointerChar(thumb);  // the pointer becomes the thumb
    ShowMouse();

    while (LeftButtonDown()) {
    }
    HideMouse();
    UseNormalPointer();
    // The release cell, not where the pointer went afterwards.
    int16_t row, col;
    MousePosition(row, col);
    pc::MouseButtonInfo release = pc::MouseReleaseInfo(0);
    // Without a recorded release the polled position stands. The release comes in mouse units
    // counted from 0, while cells count from 1, hence the division and the + 1.
    if (release.count > 0) {
        row = release.y / pc::kMouseUnitsPerCell + 1;
        col = release.x / pc::kMouseUnitsPerCell + 1;
    }
    ResetMouseArea();

    const int start = vertical ? t.row : t.col, length = vertical ? t.height : t.width;
    const int d = (vertical ? row : col) - start;
    int percent;
    // Both ends are exact and the rest is rounded down: on a track of 21 cells, offset 5 gives 500
    // / 20 = 25. A track of one cell always takes one of the first two branches, so the division
    // never sees length - 1 = 0.
    if (d <= 0)
        percent = 0;
    else if (d >= length - 1)
        percent = 100;
    else
        percent = d * 100 / (length - 1);
    state.thumbPercent = percent;
    SetScrollThumb(id, state.thumbPercent);
    return true;
}

// ---- push buttons ----

struct ButtonLooks {
    // The two functions must undo each other, as ButtonPress calls them in turn. The second
    // argument is the attribute found right of the zone before anything was moved.
    void (*pressed)(const MouseZone& zone, uint8_t remembered);
    void (*released)(const MouseZone& zone, uint8_t remembered);
    int extraWidth;  // columns right of the zone that still count as on the button
};

// The face slides one column right over its shadow. With col 10 and width 6, cells 10 to 15 move
// to 11 to 16, column 10 takes the background of column 9, and the shadow in the row below is
// blanked from 11 to 16.
void ShadowPressed(const MouseZone& z, uint8_t) {
    const int row = z.row, col = z.col, face = z.width;
    ShiftRow(row, col, face, 1);
    Put(row, col, ' ', AttrOf(row, col - 1));
    const uint8_t below = AttrOf(row + 1, col + 1);
    for (int c = col + 1; c <= col + face; ++c) Put(row + 1, c, ' ', below);
}

void ShadowReleased(const MouseZone& z, uint8_t remembered) {
    const int row = z.row, col = z.col, face = z.width;
    ShiftRow(row, col + 1, face, -1);
    // The pressed face has covered this cell, so the shadow's colour can no longer be read from
    // the screen and has to come from the caller.
    Put(row, col + face, kLowerHalfBlock, remembered);
    for (int c = col + 1; c <= col + face; ++c) Put(row + 1, c, kUpperHalfBlock, remembered);
}

// Moves the frame right within its own zone. The right edge is overwritten and the bottom line
// blanked, so FrameReleased has to draw both anew instead of shifting them back.
void FramePressed(const MouseZone& z, uint8_t) {
    const int row = z.row, col = z.col, w = z.width;
    for (int r = row; r <= row + 2; ++r) {
        ShiftRow(r, col, w - 1, 1);
        Blank(r, col);
    }
    for (int c = col + 2; c < col + w; ++c) Blank(row + 2, c);
}

void FrameReleased(const MouseZone& z, uint8_t) {
    const int row = z.row, col = z.col, w = z.width;
    for (int r = row; r <= row + 2; ++r) ShiftRow(r, col + 1, w - 1, -1);
    // The same dark colour AddFrameButton used: the button's background with foreground 8.
    const uint8_t dark = uint8_t((AttrOf(row, col) & 0xF0) | 0x08);
    const int right = col + w - 1;
    Put(row, right, 0xBF, dark);
    Put(row + 1, right, 0xB3, dark);
    Put(row + 2, right, 0xD9, dark);
    for (int c = col + 1; c < right; ++c) Put(row + 2, c, kLineChar, dark);
}

// Follows the pointer while the button is held: pressed inside, released
// outside. The key counts only when the button comes up on the button.
bool ButtonPress(int16_t id, const ButtonLooks& looks) {
    if (id < state.buttonFloor) return false;
    const MouseZone* found = ZoneAt(id);
    if (!found) return false;
    const MouseZone zone = *found;
    // Must be read before the first show(true), which moves the face onto this column.
    const uint8_t remembered = AttrOf(zone.row, zone.col + zone.width);
    bool pressed = false;
    auto show = [&](bool down) {
        HideMouse();
        (down ? looks.pressed : looks.released)(zone, remembered);
        ShowMouse();
        pressed = down;
    };
    for (;;) {
        // The button is read before the position, and the loop ends only after the redraw. So one
        // pass always follows the release, and even a click that is already over gets its press
        // shown and judged.
        const bool held = LeftButtonDown() != 0;
        int16_t row, col;
        MousePosition(row, col);
        const bool inside = row >= zone.row && row < zone.row + zone.height && col >= zone.col &&
                            col < zone.col + zone.width + looks.extraWidth;
        // Redrawing only when the edge is crossed matters: a second press in a row would shift the
        // face twice.
        if (inside != pressed) show(inside);
        if (!held) break;
    }
    // Kept aside because show(false) clears pressed.
    const bool delivered = pressed;
    if (delivered) show(false);
    return delivered;
}

bool ShadowButtonClick(int16_t id) { return ButtonPress(id, {ShadowPressed, ShadowReleased, 0}); }
bool FrameButtonClick(int16_t id) { return ButtonPress(id, {FramePressed, FrameReleased, 1}); }

// ---- pick list ----

struct PickList {
    // While the bar is shown, saved holds the original cells of row item. The item counts from 0
    // here, but from 1 in the arguments and result of RunPickList.
    int top, left, count, width, cursorCol, barAttr;
    int item = 0;
    int direction = 1;
    std::vector<uint16_t> saved;  // the cells under the bar

    // Judged by the leftmost cell on the screen, so the list's text must be drawn beforehand. The
    // bar changes attributes only, which keeps the test valid under it.
    bool Separator(int i) const { return pc::CellChar(Cell(top + i, left)) == kLineChar; }
    // At most count steps are taken, so a list of nothing but separators still ends. Adding count
    // keeps the remainder positive: from item 0 upwards in a list of 5, (0 - 1 + 5) % 5 = 4.
    void ShowBar() {
        // A separator row is stepped over in the direction of the last move.
        for (int tries = 0; Separator(item) && tries < count; ++tries) item = (item + direction + count) % count;
        const int row = top + item;
        for (int c = 0; c < width; ++c) saved[size_t(c)] = Cell(row, left + c);
        Locate(row, left + cursorCol);
        for (int c = 0; c < width; ++c) Put(row, left + c, pc::CellChar(saved[size_t(c)]), uint8_t(barAttr));
    }
    void RemoveBar() const {
        for (int c = 0; c < width; ++c) Put(top + item, left + c, saved[size_t(c)]);
    }
    void MoveTo(int to, int dir) {
        // Has to come before item changes, as it puts the saved cells back on the row item names.
        RemoveBar();
        item = to;
        direction = dir;
        ShowBar();
    }
};

// The bar follows the pointer while the button is held; true when the
// button came up on the list.
bool TrackPointer(PickList& list, int16_t zone) {
    auto follow = [&](int row) {
        const int under = row - list.top;
        // Over a separator the bar stays on the item it had. Callers check PointInZone first, so
        // the row is always one of the list's.
        if (under == list.item || list.Separator(under)) return;
        HideMouse();
        list.MoveTo(under, under > list.item ? 1 : -1);
        ShowMouse();
    };
    ShowMouse();
    // First the row that was clicked: the pointer may have moved on since.
    int16_t row, col, presses;
    LastMousePress(row, col, presses);
    if (PointInZone(row, col, zone)) follow(row);
    bool chosen = false;
    for (;;) {
        const bool held = LeftButtonDown() != 0;
        MousePosition(row, col);
        if (!PointInZone(row, col, zone)) break;
        follow(row);
        if (!held) {
            chosen = true;
            break;
        }
    }
    HideMouse();
    return chosen;
}

}  // namespace

// ---- scroll bars ----

int16_t DrawScrollBar(int16_t row, int16_t col, int16_t length, int16_t horizontal) {
    // The bar takes length + 2 cells: a vertical one at row 3 with length 10 has its arrows at
    // rows 3 and 14 and its track from 4 to 13. The arrows' zones simply deliver cursor keys.
    const uint8_t arrowAttr = uint8_t(ScrollArrowAttr);
    Track t;
    int16_t track;
    if (horizontal) {
        Put(row, col, uint8_t(ScrollLeftChar), arrowAttr);
        AddMouseZone(row, col, 1, 1, key::Left);
        t = {row, col + 1, 1, length};
        DrawTrack(t);
        track = AddTypedZone(t.row, t.col, 1, length, 0, ScrollTrackZone);
        Put(row, col + length + 1, uint8_t(ScrollRightChar), arrowAttr);
        AddMouseZone(row, col + length + 1, 1, 1, key::Right);
    } else {
        Put(row, col, uint8_t(ScrollUpChar), arrowAttr);
        AddMouseZone(row, col, 1, 1, key::Up);
        t = {row + 1, col, length, 1};
        DrawTrack(t);
        track = AddTypedZone(t.row, t.col, length, 1, 0, ScrollTrackZone);
        Put(row + length + 1, col, uint8_t(ScrollDownChar), arrowAttr);
        AddMouseZone(row + length + 1, col, 1, 1, key::Down);
    }
    state.lastTrack = t;
    return track;
}

void SetScrollThumb(int16_t zone, int16_t percent) {
    Track t;
    if (!TrackOf(zone, t)) return;
    DrawTrack(t);
    percent = std::clamp<int16_t>(percent, 0, 100);
    if (t.height != 1) {
        // A track of 10 rows puts 45 percent at offset 4; 100 percent would give offset 10, one
        // past the end, so it is held at 9.
        const int row = std::min(t.row + t.height * percent / 100, t.row + t.height - 1);
        Put(row, t.col, uint8_t(ScrollThumbCharV), uint8_t(ScrollArrowAttr));
    } else {
        const int col = std::min(t.col + t.width * percent / 100, t.col + t.width - 1);
        Put(t.row, col, uint8_t(ScrollThumbCharH), uint8_t(ScrollArrowAttr));
    }
}

int16_t ScrollThumbPercent() { return state.thumbPercent; }

// ---- push buttons ----

int16_t AddShadowButton(int16_t row, int16_t col, std::string_view text, uint16_t key) {
    if (row <= 0) return 0;
    const int L = MeasureHotText(text).cells;
    // The zone covers the face and the row below, but not the half block to the right; ButtonPress
    // reads the shadow's colour from that column.
    const int16_t id = AddTypedZone(row, col, 2, L + 2, key, ShadowButtonZone);
    const uint8_t attr = uint8_t(ButtonAttr);
    Put(row, col, ' ', attr);
    PrintHotText(row, col + 1, text, attr, ButtonHotAttr);
    Put(row, col + L + 1, ' ', attr);
    const uint8_t background = AttrOf(row, col + L + 2) & 0xF0;
    // Foreground 0 draws a black shadow on the background found there. On black it would be
    // invisible, so 0x07 is used.
    const uint8_t shadow = background ? background : 0x07;
    Put(row, col + L + 2, kLowerHalfBlock, shadow);
    for (int c = col + 1; c <= col + L + 2; ++c) Put(row + 1, c, kUpperHalfBlock, shadow);
    return id;
}

int16_t AddFrameButton(int16_t row, int16_t col, std::string_view text, uint16_t key) {
    if (row <= 0) return 0;
    const uint8_t background = AttrOf(row, col) & 0xF0;
    const uint8_t textAttr = background;
    // The light edge is the background's own colour with its intensity bit flipped: 0x70 gives
    // 0x7F, and the dark edge 0x78.
    const uint8_t light = uint8_t(background | ((background >> 4) ^ 0x08));
    const uint8_t dark = uint8_t(background | 0x08);
    // Printed first because the caption's cells decide the frame's width: 6 cells make 10 columns,
    // with an edge and a blank on either side.
    const int L = PrintHotText(row + 1, col + 2, text, textAttr, light).cells;
    const int W = L + 4, right = col + W - 1;
    Put(row, col, 0xDA, light);
    for (int c = col + 1; c < right; ++c) Put(row, c, kLineChar, light);
    Put(row, right, 0xBF, dark);
    Put(row + 1, col, 0xB3, light);
    Put(row + 1, right, 0xB3, dark);
    Put(row + 2, col, 0xC0, light);
    for (int c = col + 1; c < right; ++c) Put(row + 2, c, kLineChar, dark);
    Put(row + 2, right, 0xD9, dark);
    return AddTypedZone(row, col, 3, W, key, FrameButtonZone);
}

// DialogOpen passes the number of existing zones plus one: with 5 zones before the dialog, buttons
// 1 to 5 go dead.
void SetButtonFloor(int16_t id) { state.buttonFloor = id; }

// ---- pick list ----

int16_t RunPickList(int16_t top, int16_t left, int16_t count, int16_t width, int16_t cursorCol, int16_t start,
                    int16_t barAttr, std::string_view hotkeys, int16_t keepBar) {
    if (count <= 0 || width <= 0) return 0;
    // Two bytes for each cell, character and attribute. The same amount must be released on the
    // way out.
    const size_t bufferBytes = size_t(width) * 2;
    if (!AllocateText(bufferBytes)) return 0;
    const int16_t zone = AddMouseZone(top, left, count, width, 0);

    PickList list{top, left, count, width, cursorCol, barAttr, 0, 1, std::vector<uint16_t>(size_t(width))};
    // A start outside 1 to count selects the first row.
    list.item = start >= 1 && start <= count ? start - 1 : 0;
    list.ShowBar();

    const int last = count - 1;
    for (bool done = false; !done;) {
        const uint16_t pressed = GetKey(-1);
        switch (pressed) {
            case key::Down: list.MoveTo(list.item == last ? 0 : list.item + 1, 1); break;
            case key::Up: list.MoveTo(list.item == 0 ? last : list.item - 1, -1); break;
            case key::Home: list.MoveTo(0, -1); break;
            case key::End: list.MoveTo(last, 1); break;
            default:
                // The list's zone was added with key 0, so a click on it arrives as 0 and is told
                // apart by its zone. If the button comes up outside the list, the loop goes on.
                if (pressed == 0 && zone != 0 && LastHitZone() == zone) {
                    if (TrackPointer(list, zone)) {
                        // A click, a hot letter and Enter all leave Enter as the last key, so the
                        // caller sees one kind of choice.
                        SetLastKey(key::Enter);
                        done = true;
                    }
                } else if ((pressed & 0xFF) == 0 || pressed == key::Enter || pressed == key::Esc ||
                           pressed == key::Tab) {
                    // Extended keys, Esc and Tab end the list too, and the bar's row is returned
                    // all the same. The caller has to look at LastKey to tell a choice from
                    // leaving.
                    done = true;
                } else {
                    const uint8_t ch = cp437::LowerPickKey(uint8_t(pressed));
                    // The position in hotkeys is the item: in "adq" a typed q is found at 2 and
                    // the result is 3. Characters beyond count are ignored, and an unknown letter
                    // leaves the bar alone.
                    const size_t p = hotkeys.substr(0, size_t(count)).find(char(ch));
                    if (p != std::string_view::npos && !list.Separator(int(p))) {
                        list.MoveTo(int(p), 1);
                        SetLastKey(key::Enter);
                        done = true;
                    }
                }
        }
    }
    if (!keepBar) list.RemoveBar();
    ReleaseText(bufferBytes);
    // Zone 0 means none was added, and removing one then would take a zone belonging to somebody
    // else.
    if (zone) RemoveMouseZones(1);
    return list.item + 1;
}

void ResetControlState() { state = ControlState{}; }

void InstallControls() {
    SetZoneClickHandler(ScrollTrackZone, ThumbDrag);
    SetZoneClickHandler(ShadowButtonZone, ShadowButtonClick);
    SetZoneClickHandler(FrameButtonZone, FrameButtonClick);
}

}  // namespace tui
