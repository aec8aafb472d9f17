/*
 * Keeps a stack of text windows; titles, colours, dragging and closing act on its top entry.
 * Opening saves the cells that the box and its shadow will cover before drawing them, and closing
 * writes them back, so windows must be closed in reverse order of opening. Saved rectangles are
 * charged to the text memory and credited when destroyed. Dragging moves an outline over a copy of
 * the screen without the window, then refills the window's saved cells from that copy. The stack
 * must be created before a window can open.
 */
#include "tui/windows.h"

#include <algorithm>
#include <array>

#include "platform/keys.h"
#include "platform/pc.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/state.h"

namespace tui {
namespace {

// Per style: top-left, top-right, left, right, bottom-left, bottom-right, top, bottom.
constexpr uint8_t kFrames[11][8] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {0xDA, 0xBF, 0xB3, 0xB3, 0xC0, 0xD9, 0xC4, 0xC4},
    {0xC9, 0xBB, 0xBA, 0xBA, 0xC8, 0xBC, 0xCD, 0xCD}, {0xD6, 0xB7, 0xBA, 0xBA, 0xD3, 0xBD, 0xC4, 0xC4},
    {0xD5, 0xB8, 0xB3, 0xB3, 0xD4, 0xBE, 0xCD, 0xCD}, {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDC},
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1}, {0x5F, 0x5F, 0x20, 0x20, 0x5F, 0x5F, 0x5F, 0x5F},
    {0xD6, 0xBF, 0xBA, 0xB3, 0xC8, 0xBE, 0xC4, 0xCD}, {0xDA, 0xB7, 0xB3, 0xBA, 0xD4, 0xBC, 0xC4, 0xCD},
    {0xC1, 0xC3, 0xDD, 0xDE, 0xCA, 0xCC, 0xC2, 0xCB},
};
// Indexes into a row of kFrames; the order must match the columns of that table.
enum { TopLeft, TopRight, Left, Right, BottomLeft, BottomRight, Top, Bottom };

// Light and dark foregrounds of raised and sunken frames, by background.
constexpr uint8_t kLight[16] = {7, 9, 10, 11, 12, 13, 15, 15, 15, 15, 15, 15, 15, 15, 15, 7};
// Both tables are indexed by the high four bits of the attribute.
constexpr uint8_t kDark[16] = {8, 8, 8, 8, 8, 8, 8, 8, 7, 1, 2, 3, 4, 5, 8, 8};

constexpr uint8_t kShadowAttr = 0x07;
constexpr uint8_t kCloseBoxChar = 0xFE;

struct WindowStack {
    // Slots below count are open windows, the last of them the top one; the slots from count on
    // are free for reuse.
    std::array<WindowEntry, kMaxWindows> entries;
    int16_t count = 0;
};
// While this is null the count reads 0 and TopWindow gives nullptr, so opening and closing return
// 0 and the title calls do nothing.
std::unique_ptr<WindowStack> windowStack;

void Put(int row, int col, uint8_t ch, uint8_t attr) { WriteScreenCell(row, col, pc::MakeCell(ch, attr)); }

void PutChar(int row, int col, uint8_t ch) {
    uint16_t old = ReadScreenCell(row, col);
    Put(row, col, ch, pc::CellAttr(old));
}

void SetAttr(int row, int col, uint8_t attr) {
    uint16_t old = ReadScreenCell(row, col);
    Put(row, col, pc::CellChar(old), attr);
}

void SetAttrs(int row, int col, int height, int width, uint8_t attr) {
    for (int r = row; r < row + height; ++r)
        for (int c = col; c < col + width; ++c) SetAttr(r, c, attr);
}

// The cells a shadow of the given style shades for a box; also used while dragging.
template <typename Cell>
void ForEachShadowCell(int row, int col, int height, int width, int shadow, Cell cell) {
    // For styles 1 to 3 the bottom strip and the side strip share corner cells. Style 2 on a box
    // at row 5, column 10, 3 high and 20 wide gives row 8, columns 12 to 31, then columns 30 to 31
    // of rows 6 to 8, so (8,30) and (8,31) come twice. The callback must therefore give the same
    // result when repeated.
    int bottomFrom, bottomTo, sideFrom, sideTo;
    switch (shadow) {
        case 1: bottomFrom = col - 2, bottomTo = col + width - 3, sideFrom = col - 2, sideTo = col - 1; break;
        case 2:
            bottomFrom = col + 2, bottomTo = col + width + 1, sideFrom = col + width, sideTo = col + width + 1;
            break;
        case 3: bottomFrom = col - 1, bottomTo = col + width - 3, sideFrom = sideTo = col - 1; break;
        case 4: bottomFrom = col + 1, bottomTo = col + width - 1, sideFrom = sideTo = col + width; break;
        default: return;
    }
    for (int c = bottomFrom; c <= bottomTo; ++c) cell(row + height, c);
    for (int r = row + 1; r <= row + height; ++r)
        for (int c = sideFrom; c <= sideTo; ++c) cell(r, c);
}

bool HasShadow(int shadow) { return shadow >= 1 && shadow <= 4; }

// Where OpenWindow saved the cells under a window (and its shadow).
struct Rect {
    int row, col, height, width;
};
// Style 1 at column 10 with width 20 covers columns 8 to 29, style 2 columns 10 to 31. The
// one-column styles 3 and 4 use the same two-column allowance.
Rect CoveredRect(const WindowEntry& w) {
    if (w.shadow == 0) return {w.row, w.col, w.height, w.width};
    return {w.row, (w.shadow & 1) ? w.col - 2 : w.col, w.height + 1, w.width + 2};
}

int16_t Close(bool restore) {
    WindowEntry* w = TopWindow();
    if (!w) return 0;
    if (restore) {
        Rect r = CoveredRect(*w);
        RestoreRect(r.row, r.col, w->saved.get());
    }
    w->saved.reset();
    // The two zones are removed by count, not by number, so zones added after them must be gone by
    // now. If the last click hit this window's own close box, the button has to come up before the
    // call returns.
    if (w->dragZone) {
        const int closeBox = w->dragZone + 1;
        RemoveMouseZones(2);
        if (LastHitZone() == closeBox) WaitMouseRelease();
        w->dragZone = 0;
    }
    windowStack->count--;
    return -1;
}

// The screen rows saved while a window is dragged, addressed by screen row and column.
struct Band {
    int top, height;
    SavedCells* image;
    bool Contains(int row, int col) const {
        return row >= top && row < top + height && col >= 1 && col <= image->width;
    }
    // No range check here, so callers test Contains first or loop within the band. With top 2 and
    // a width of 80, row 3, column 1 is cell 80.
    uint16_t& At(int row, int col) const { return image->cells[size_t((row - top) * image->width + col - 1)]; }
};

// The screen without the window at (row, col): the band image everywhere
// except the window itself, with the window's shadow over the band's characters.
void PaintBand(const Band& band, int row, int col, int height, int width, int shadow) {
    // Skipping the window's own cells lets the caller draw them before or after this call.
    for (int r = band.top; r < band.top + band.height; ++r)
        for (int c = 1; c <= band.image->width; ++c) {
            if (r >= row && r < row + height && c >= col && c < col + width) continue;
            WriteScreenCell(r, c, band.At(r, c));
        }
    // The characters come from the band, not the screen, so a shadow left by an earlier position
    // cannot leak into the new one.
    ForEachShadowCell(row, col, height, width, shadow, [&](int r, int c) {
        if (band.Contains(r, c)) WriteScreenCell(r, c, pc::MakeCell(pc::CellChar(band.At(r, c)), kShadowAttr));
    });
}

}  // namespace

// Must mirror the amount SaveRect takes, which holds as long as nobody resizes cells after saving.
SavedCells::~SavedCells() { ReleaseText(2 + 2 * cells.size()); }

// ---- the stack ----

void ResetWindowState() { windowStack.reset(); }

// Replacing an existing stack destroys its entries and frees their saved cells, but leaves the
// screen as it is.
void CreateWindowStack() { windowStack = std::make_unique<WindowStack>(); }

bool WindowStackExists() { return windowStack != nullptr; }

int16_t WindowCount() { return windowStack ? windowStack->count : 0; }

// Points into the stack's own array; after a close, the next OpenWindow reuses the same slot.
WindowEntry* TopWindow() {
    if (!windowStack || windowStack->count == 0) return nullptr;
    return &windowStack->entries[size_t(windowStack->count - 1)];
}

// ---- cell rectangles ----

void FillRect(int16_t row, int16_t col, int16_t height, int16_t width, int16_t ch, int16_t attr) {
    if (height <= 0 || width <= 0) return;
    // Attribute 0 spreads the top-left cell's attribute over the whole rectangle instead of
    // leaving each cell its own.
    uint8_t a = attr ? uint8_t(attr) : pc::CellAttr(ReadScreenCell(row, col));
    for (int r = row; r < row + height; ++r)
        for (int c = col; c < col + width; ++c) Put(r, c, uint8_t(ch), a);
}

void FillAttr(int16_t row, int16_t col, int16_t height, int16_t width, int16_t attr) {
    if (height <= 0 || width <= 0) return;
    uint8_t a = attr ? uint8_t(attr) : pc::CellAttr(ReadScreenCell(row, col));
    SetAttrs(row, col, height, width, a);
}

SavedCellsPtr SaveRect(int16_t row, int16_t col, int16_t height, int16_t width) {
    // Negative sizes become 0 before the conversion to size_t, where they would turn into huge
    // counts. An empty rectangle still gives a non-null result.
    height = std::max<int16_t>(height, 0);
    width = std::max<int16_t>(width, 0);
    size_t count = size_t(height) * size_t(width);
    // The memory is claimed before any cell is read; 10 by 20 cells take 402 bytes.
    if (!AllocateText(2 + 2 * count)) return nullptr;
    auto saved = std::make_unique<SavedCells>();
    saved->height = uint8_t(height);
    saved->width = uint8_t(width);
    saved->cells.reserve(count);
    for (int r = row; r < row + height; ++r)
        for (int c = col; c < col + width; ++c) saved->cells.push_back(ReadScreenCell(r, c));
    return saved;
}

// The position is passed in rather than stored, so an image can be put down elsewhere, as
// DragWindow does. A null image, from a failed save, is ignored.
void RestoreRect(int16_t row, int16_t col, const SavedCells* saved) {
    if (!saved) return;
    size_t i = 0;
    for (int r = 0; r < saved->height; ++r)
        for (int c = 0; c < saved->width && i < saved->cells.size(); ++c)
            WriteScreenCell(row + r, col + c, saved->cells[i++]);
}

// ---- boxes ----

void DrawBox(int16_t row, int16_t col, int16_t height, int16_t width, int16_t attr, int16_t frame, int16_t shadow,
             int16_t fill) {
    uint8_t a = uint8_t(attr), b = uint8_t(attr);
    uint8_t background = uint8_t(attr) & 0xF0;
    // Codes above 20 look raised and codes 11 to 20 sunken: a colours the left and top edges, b
    // the right and bottom ones. Frame 22 with attribute 0x1F becomes style 2 with a = 0x19 and b
    // = 0x18.
    if (frame > 20) {
        frame -= 20;
        a = background | kLight[background >> 4];
        b = background | kDark[background >> 4];
    } else if (frame > 10) {
        frame -= 10;
        a = background | kDark[background >> 4];
        b = background | kLight[background >> 4];
    }
    // Styles beyond the table draw blanks.
    const uint8_t* f = kFrames[frame >= 0 && frame <= 10 ? frame : 0];

    // A box of one row or one column is a plain line, drawn without fill or shadow.
    if (height <= 1) {
        for (int c = col; c < col + width; ++c) Put(row, c, f[Top], b);
        return;
    }
    if (width <= 1) {
        for (int r = row; r < row + height; ++r) Put(r, col, f[Left], b);
        return;
    }
    int bottom = row + height - 1, right = col + width - 1;
    Put(row, col, f[TopLeft], a);
    Put(row, right, f[TopRight], b);
    for (int r = row + 1; r < bottom; ++r) Put(r, col, f[Left], a);
    for (int r = row + 1; r < bottom; ++r) Put(r, right, f[Right], b);
    Put(bottom, col, f[BottomLeft], a);
    Put(bottom, right, f[BottomRight], b);
    for (int c = col + 1; c < right; ++c) Put(row, c, f[Top], a);
    for (int c = col + 1; c < right; ++c) Put(bottom, c, f[Bottom], b);

    // The blanks carry b, so in a 3-D frame text that keeps the cells' attributes takes the
    // foreground of the right edge.
    if (fill)
        for (int r = row + 1; r < bottom; ++r)
            for (int c = col + 1; c < right; ++c) Put(r, c, ' ', b);

    // Only attributes change, so the characters under the shadow stay readable.
    ForEachShadowCell(row, col, height, width, shadow, [](int r, int c) { SetAttr(r, c, kShadowAttr); });
}

// ---- windows ----

int16_t OpenWindow(int16_t row, int16_t col, int16_t height, int16_t width, int16_t attr, int16_t frame,
                   int16_t shadow) {
    // Refused before anything is drawn or saved.
    if (!windowStack || windowStack->count >= kMaxWindows) return 0;
    WindowEntry& w = windowStack->entries[size_t(windowStack->count)];
    w.row = uint8_t(row);
    w.col = uint8_t(col);
    w.height = uint8_t(height);
    w.width = uint8_t(width);
    w.attr = uint8_t(attr);
    w.shadow = uint8_t(shadow);
    w.dragZone = 0;
    w.titlePos = 0;  // a fresh window has no title bar
    w.saved.reset();
    // Reads the position, size and shadow from the entry, so those must be set first.
    Rect r = CoveredRect(w);
    w.saved = SaveRect(r.row, r.col, r.height, r.width);
    windowStack->count++;
    // Attribute 0 opens a window without drawing it; the cells are saved all the same.
    if (attr != 0) DrawBox(row, col, height, width, attr, frame, shadow, 1);
    return -1;
}

int16_t CloseWindow() { return Close(true); }

// Leaves the screen as it is, but still frees the saved cells and removes the mouse zones.
int16_t DiscardWindow() { return Close(false); }

void SetWindowTitle(int16_t position, std::string_view text, int16_t attr) {
    WindowEntry* w = TopWindow();
    if (!w) return;
    int R = w->row, C = w->col, H = w->height, W = w->width, L = int(text.size());
    int row = R, col = C;
    // 1 to 3 are left, centre and right on the top edge, 4 to 6 the same on the bottom edge, and 7
    // a bar in the first inner row. In a window at column 10, 30 wide, an 8-character title starts
    // at column 14, 21 or 30.
    switch (position) {
        case 1: col = C + 4; break;
        case 2: col = C + (W - L) / 2; break;
        case 3: col = C + W - L - 2; break;
        case 4: row = R + H - 1, col = C + 4; break;
        case 5: row = R + H - 1, col = C + (W - L) / 2; break;
        case 6: row = R + H - 1, col = C + W - L - 2; break;
        case 7:
            FillAttr(R + 1, C + 1, 1, W - 2, attr);
            row = R + 1, col = C + (W - L) / 2;
            break;
        default: break;
    }
    // If the window's own attribute is 0 as well, each cell keeps the attribute it has.
    uint8_t a = attr ? uint8_t(attr) : w->attr;
    for (unsigned char ch : text) {
        if (a)
            Put(row, col, ch, a);
        else
            PutChar(row, col, ch);
        ++col;
    }
    w->titlePos = uint8_t(position);
}

void SetWindowAttr(int16_t attr) {
    WindowEntry* w = TopWindow();
    if (!w) return;
    // A title bar keeps its own colour, so the fill starts one row lower.
    int skip = w->titlePos >= 7 ? 1 : 0;
    FillAttr(w->row + 1 + skip, w->col + 1, w->height - 2 - skip, w->width - 2, attr);
    w->attr = uint8_t(attr);
}

void AddCloseBox() {
    WindowEntry* w = TopWindow();
    // A window that already has its zones is left alone, so a second call adds nothing.
    if (!w || w->dragZone) return;
    int R = w->row, C = w->col, W = w->width;
    // A window too narrow for a title bar gets an empty drag zone rather than a wrapped one.
    const int16_t drag = AddMouseZone(R, C + 5, 1, std::max(W - 10, 0), 0);
    if (!drag) return;
    int box = CloseBoxRight ? C + W - 5 : C;  // the box's "[" is one column right of this
    PutChar(R, box + 1, '[');
    uint8_t background = pc::CellAttr(ReadScreenCell(R, box + 2)) & 0xF0;
    Put(R, box + 2, kCloseBoxChar, background | 0x0A);
    PutChar(R, box + 3, ']');
    const int closeCol = CloseBoxRight ? C + W - 4 : C;
    if (!AddMouseZone(R, closeCol, 1, 3, key::Esc)) {
        // CloseWindow removes two zones; without the close box it would take someone else's.
        RemoveMouseZones(1);
        return;
    }
    // Set only once both zones exist, since Close and DragWindow take a nonzero value to mean the
    // pair. Close finds the close box at this number plus one, so nothing may be added between the
    // two.
    w->dragZone = drag;
}

uint16_t DragWindow(int16_t& newRow, int16_t& newCol) {
    WindowEntry* w = TopWindow();
    // A drag needs the last hit to be this window's drag zone with the button still held, and a
    // window that starts no higher than the band.
    if (!ClickInPlace || !WindowDragAllowed || !w || w->row < WindowDragTopRow || !w->dragZone ||
        LastHitZone() != w->dragZone || !LeftButtonDown())
        return 0;
    const int oldRow = w->row, oldCol = w->col, H = w->height, W = w->width, shadow = w->shadow;

    // 1. The grab point.
    int16_t pressRow, pressCol, pressCount;
    LastMousePress(pressRow, pressCol, pressCount);
    // The column distance from the window's left edge to the pointer stays fixed: pressed at 17 on
    // a window at 10 it is 7, so a pointer at 30 asks for column 23. Rows need none, because the
    // drag zone lies on the window's top row.
    const int grab = pressCol - oldCol;

    // 2. The window's image and its outline.
    HideMouse();
    // Taken before the outline is drawn, because this image is what gets put down at the end.
    SavedCellsPtr image = SaveRect(oldRow, oldCol, H, W);
    if (!image) return 0;
    DrawBox(oldRow, oldCol, H, W, (w->attr & 0xF0) | 0x0A, 1, 0, 0);
    SavedCellsPtr outline = SaveRect(oldRow, oldCol, H, W);
    // 3. The band without the window.
    SavedCellsPtr bandImage;
    if (outline) bandImage = SaveRect(WindowDragTopRow, 1, WindowDragBandHeight, VideoState().columns);
    if (!outline || !bandImage) {
        RestoreRect(oldRow, oldCol, image.get());  // take the outline away again
        return 0;
    }
    const Band band{WindowDragTopRow, bandImage->height, bandImage.get()};
    const Rect covered = CoveredRect(*w);
    // The window's saved buffer is refilled from the band at the end, so it is
    // kept rather than released and taken again.
    SavedCells* saved = w->saved.get();
    // The band was copied with the window still on screen; laying the saved cells over it takes
    // the window out. The index advances for cells outside the band too, which keeps both in step.
    if (saved) {
        size_t i = 0;
        for (int r = covered.row; r < covered.row + saved->height; ++r)
            for (int c = covered.col; c < covered.col + saved->width; ++c, ++i)
                if (band.Contains(r, c) && i < saved->cells.size()) band.At(r, c) = saved->cells[i];
    }

    // 4. Limits for the top-left corner; the window and its shadow stay above the band's last row.
    const int lastRow = WindowDragTopRow + WindowDragBandHeight - 2;
    // With a top row of 2 and a band height of 23, lastRow is 23; a window 10 high may start at
    // row 13 with a shadow, or 14 without.
    const int minRow = WindowDragTopRow, maxRow = lastRow - H + (HasShadow(shadow) ? 0 : 1);
    int minCol = 1, maxCol = 81 - W;
    // Leaves room for the shadow's columns: at width 20, style 2 stops at column 59, its shadow
    // ending in column 80.
    switch (shadow) {
        case 1: minCol = 3; break;
        case 2: maxCol = 79 - W; break;
        case 3: minCol = 2; break;
        case 4: maxCol = 80 - W; break;
        default: break;
    }
    // The minimum is applied last, so it wins when the window is too large and the maximum falls
    // below it.
    auto clampRow = [&](int r) { return std::max(minRow, std::min(r, maxRow)); };
    auto clampCol = [&](int c) { return std::max(minCol, std::min(c, maxCol)); };

    // 5. Follow the pointer while the button is held.
    HideCursor();
    int row = oldRow, col = oldCol;
    int16_t pointerRow, pointerCol;
    MousePosition(pointerRow, pointerCol);
    // Moved on since the press, the button perhaps up again already: the
    // window goes where the pointer is.
    if (pointerRow != pressRow || pointerCol != pressCol) {
        row = clampRow(pointerRow);
        col = clampCol(pointerCol - grab);
    }
    while (LeftButtonDown()) {
        HideMouse();
        // The outline fills exactly the cells PaintBand skips, so together they also wipe the
        // previous position.
        RestoreRect(row, col, outline.get());
        PaintBand(band, row, col, H, W, shadow);
        ShowMouse();
        const int seenRow = pointerRow, seenCol = pointerCol - grab;
        // Waits without repainting until the pointer moves or the button comes up; the position
        // read last is used either way.
        for (;;) {
            MousePosition(pointerRow, pointerCol);
            if (!LeftButtonDown() || pointerRow != seenRow || pointerCol - grab != seenCol) break;
        }
        row = clampRow(pointerRow);
        col = clampCol(pointerCol - grab);
    }

    // 6. Put the window down where it is.
    HideMouse();
    outline.reset();
    PaintBand(band, row, col, H, W, shadow);  // the outline may have been drawn elsewhere last
    // The entry must hold the new position before CoveredRect is asked for it below.
    w->row = uint8_t(row);
    w->col = uint8_t(col);
    RestoreRect(row, col, image.get());
    image.reset();
    // Closing must now uncover what lies at the new place. The size is unchanged, so the buffer
    // fits; cells beyond the band are taken from the screen.
    if (saved) {
        const Rect now = CoveredRect(*w);
        size_t i = 0;
        for (int r = now.row; r < now.row + saved->height; ++r)
            for (int c = now.col; c < now.col + saved->width; ++c, ++i)
                if (i < saved->cells.size())
                    saved->cells[i] = band.Contains(r, c) ? band.At(r, c) : ReadScreenCell(r, c);
    }
    // The band points into this image, so it can go only after the refill.
    bandImage.reset();
    newRow = row;
    newCol = col;
    // Rows in the high byte, columns in the low one, each in two's complement: two down and three
    // left is 0x02FD. A drag that ends where it began gives 0, like a refused one, but sets newRow
    // and newCol.
    const uint16_t delta = uint16_t(uint8_t(row - oldRow) << 8 | uint8_t(col - oldCol));
    // Takes the old rectangle, since the entry already holds the new position.
    MoveMouseZones(oldRow, oldCol, H, W, delta, w->dragZone);

    // 7. The distance moved.
    return delta;
}

}  // namespace tui
