/*
 * Describes the text screen from the BIOS data area and moves single cells in and out of video
 * memory. Geometry is read afresh on each call, while the adapter type and the mono flag are
 * remembered in one state record. Cell reads and writes check their position against VideoState
 * and then turn it into an offset with CellAddress. Text memory is only a byte count here: callers
 * take a number of bytes and must give the same number back.
 */
#include "tui/screen.h"

#include <cstdint>

#include "platform/pc.h"
#include "tui/settings.h"
#include "tui/state.h"

namespace tui {
namespace {

constexpr int16_t kAdapterUnknown = -1;

struct ScreenState {
    int16_t adapterCache = kAdapterUnknown;
    bool mono = false;
    size_t textMemorySize = SIZE_MAX;
    size_t textMemoryUsed = 0;  // nothing of the toolkit is held before it starts
};
ScreenState state;

}  // namespace

void ResetScreenState() { state = ScreenState{}; }

void StartScreen() {
    pc::BiosData& bios = pc::Bios();
    bios.pageStart = 0;
    // Set once here, so MonoScreen keeps answering for the mode found at start, whereas VideoState
    // looks at the mode on each call.
    state.mono = bios.videoMode == 7;
}

int16_t DisplayAdapter() {
    if (state.adapterCache != kAdapterUnknown) return state.adapterCache;
    pc::DisplayCombination combination = pc::QueryDisplayCombination();
    // The queries run from the newest BIOS call to the oldest, and the next one is tried only when
    // the one before goes unanswered.
    if (combination.al == 0x1A) {
        state.adapterCache = combination.bl < 0x0D ? VgaAdapter : NoAdapter;
    } else if (pc::QueryEgaInfo() != 0x10) {
        state.adapterCache = EgaAdapter;
    } else {
        // Bits 4 and 5 of the equipment word hold the initial video mode: 0x30 gives 3,
        // monochrome, and 0x20 gives 2, which falls to CGA.
        switch ((pc::Bios().equipment >> 4) & 3) {
            case 0: state.adapterCache = NoAdapter; break;
            case 3: state.adapterCache = MonochromeAdapter; break;
            default: state.adapterCache = CgaAdapter; break;
        }
    }
    return state.adapterCache;
}

int16_t ScreenRows() {
    // Relies on the order of AdapterType, where everything before EGA compares lower. VideoState
    // reads the same BIOS byte, so its row count also depends on this write.
    if (DisplayAdapter() < EgaAdapter) {
        // Older BIOSes leave the rows byte undefined; make it tell the truth.
        pc::Bios().rowsMinusOne = 24;
        return 25;
    }
    return pc::Bios().rowsMinusOne + 1;
}

int16_t CursorRow() { return pc::Bios().cursorRow + 1; }

int16_t CursorColumn() { return pc::Bios().cursorCol + 1; }

void Locate(int16_t row, int16_t col) { pc::SetCursorPosition(row - 1, col - 1); }

void ShowCursor() {
    if (CursorHook)
        CursorHook(1);
    else
        pc::SetCursorShape(pc::kUnderlineCursor);  // a program without a cursor hook
}

void HideCursor() {
    if (CursorHook)
        CursorHook(0);
    else
        pc::SetCursorShape(pc::kHiddenCursor);
}

void SetBlink(int16_t flag) { pc::SetBlink(flag != 0); }

VideoInfo VideoState() {
    const pc::BiosData& bios = pc::Bios();
    VideoInfo info{};
    info.segment = bios.videoMode == 7 ? pc::kMonoSegment : pc::kColorSegment;
    info.pageStart = bios.pageStart;
    info.columns = bios.columns;
    info.rows = bios.rowsMinusOne + 1;
    info.page = bios.activePage;
    info.mode = bios.videoMode;
    return info;
}

// A cell takes two bytes, character and attribute. With 80 columns, row 2, column 3 is at (80 + 2)
// * 2 = 164.
uint16_t CellAddress(int16_t row, int16_t col) { return uint16_t(((row - 1) * VideoState().columns + (col - 1)) * 2); }

bool MonoScreen() { return state.mono; }

// Cells outside the screen are not there: reads give 0, writes are dropped,
// so a box reaching past an edge never lands on another row.
uint16_t ReadScreenCell(int row, int col) {
    VideoInfo video = VideoState();
    if (row < 1 || row > video.rows || col < 1 || col > video.columns) return 0;
    return pc::PeekVideo(video.segment, CellAddress(row, col));
}

void WriteScreenCell(int row, int col, uint16_t cell) {
    VideoInfo video = VideoState();
    if (row < 1 || row > video.rows || col < 1 || col > video.columns) return;
    pc::PokeVideo(video.segment, CellAddress(row, col), cell);
}

bool AllocateText(size_t bytes) {
    // Subtracting instead of adding keeps a huge request from wrapping around, and the first test
    // keeps the subtraction from going below zero. With 100 bytes in all and 60 used, 40 are
    // granted and 41 refused.
    if (bytes > state.textMemorySize || state.textMemoryUsed > state.textMemorySize - bytes) return false;
    state.textMemoryUsed += bytes;
    return true;
}

// Stops at zero: a count that wrapped below it would make later requests fail.
void ReleaseText(size_t bytes) { state.textMemoryUsed -= bytes < state.textMemoryUsed ? bytes : state.textMemoryUsed; }

void SetTextMemorySize(size_t bytes) { state.textMemorySize = bytes; }

}  // namespace tui
