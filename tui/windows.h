// Windows, boxes and frames: the stack of open windows, each remembering
// the screen cells it covers; box drawing with frame styles, 3-D colours and
// shadows; titles, the close box and dragging with the mouse; and the cell
// rectangle primitives. Only the top window is addressed.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tui/settings.h"

namespace tui {

// A rectangle of screen cells, row by row (character low byte, attribute high).
struct SavedCells {
    uint8_t height = 0, width = 0;
    std::vector<uint16_t> cells;
    ~SavedCells();  // gives its bytes back to the text memory
};
using SavedCellsPtr = std::unique_ptr<SavedCells>;

int16_t OpenWindow(int16_t row, int16_t col, int16_t height, int16_t width, int16_t attr, int16_t frame,
                   int16_t shadow);
int16_t CloseWindow();
int16_t DiscardWindow();
void SetWindowTitle(int16_t position, std::string_view text, int16_t attr);
void SetWindowAttr(int16_t attr);
void AddCloseBox();
uint16_t DragWindow(int16_t& newRow, int16_t& newCol);
void DrawBox(int16_t row, int16_t col, int16_t height, int16_t width, int16_t attr, int16_t frame, int16_t shadow,
             int16_t fill);
void FillRect(int16_t row, int16_t col, int16_t height, int16_t width, int16_t ch, int16_t attr);
void FillAttr(int16_t row, int16_t col, int16_t height, int16_t width, int16_t attr);
SavedCellsPtr SaveRect(int16_t row, int16_t col, int16_t height, int16_t width);  // nullptr: out of memory
void RestoreRect(int16_t row, int16_t col, const SavedCells* saved);

// The drag settings (WindowDragAllowed, WindowDragTopRow,
// WindowDragBandHeight) and CloseBoxRight are in the settings record.

// ---- for the rest of the toolkit ----

constexpr int kMaxWindows = 50;

struct WindowEntry {
    uint8_t row = 0, col = 0, height = 0, width = 0;
    uint8_t attr = 0;
    uint8_t shadow = 0;
    SavedCellsPtr saved;
    int16_t dragZone = 0;  // 0: none; the close box is the next zone
    uint8_t titlePos = 0;
};
int16_t WindowCount();
WindowEntry* TopWindow();  // nullptr when no window is open
bool WindowStackExists();
void CreateWindowStack();  // InitWindowStack: 50 empty entries, count 0

}  // namespace tui
