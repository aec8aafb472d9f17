// The text screen: adapter detection, the hardware cursor, blinking, and
// the text memory every toolkit buffer comes from. Rows and columns count
// from 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tui {

// Started by InitToolkit: page start 0, the adapter asked again, no text
// memory held, the video segment from the video mode.
void StartScreen();

enum AdapterType : int16_t { NoAdapter = 0, MonochromeAdapter = 1, CgaAdapter = 2, EgaAdapter = 3, VgaAdapter = 4 };
int16_t DisplayAdapter();  // cached after the first query
int16_t ScreenRows();      // below EGA: 25, and the BIOS rows byte is set to 24
int16_t CursorRow();
int16_t CursorColumn();
void Locate(int16_t row, int16_t col);
void ShowCursor();            // CursorHook(1)
void HideCursor();            // CursorHook(0)
void SetBlink(int16_t flag);  // 1: attribute bit 7 blinks; 0: bright background

// ---- used throughout the toolkit ----

struct VideoInfo {
    uint16_t segment;
    uint16_t pageStart;
    int16_t columns, rows, page, mode;
};
VideoInfo VideoState();                          // read fresh on every call
uint16_t CellAddress(int16_t row, int16_t col);  // byte offset of the cell in video memory
bool MonoScreen();                               // video mode 7: mono pointer masks
// Rows and columns as the toolkit computes them, in int.
uint16_t ReadScreenCell(int row, int col);
void WriteScreenCell(int row, int col, uint16_t cell);

// Text memory: every buffer of cells or text the toolkit keeps is taken
// from it; an operation whose request cannot be met does nothing further.
bool AllocateText(size_t bytes);
void ReleaseText(size_t bytes);
// Tests: how much text memory there is (SIZE_MAX, the default: no limit).
void SetTextMemorySize(size_t bytes);

}  // namespace tui
