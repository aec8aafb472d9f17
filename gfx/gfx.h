// The graphics kit: a 640 x 480 picture of 16 colours, drawn into an
// indexed framebuffer, with the services the title sequence calls.
//
// The kit owns the framebuffer and the palette; it shows nothing itself.
// After every drawing step that must be seen (each line, text, panel and
// each scroll step, or each group of scroll steps where a slide is drawn
// faster, see SetStepsPerFrame) it calls the present hook that the host
// installed, so a host that presents one frame per call shows every step.
// Coordinates are pixels, x 0..639 from the left, y 0..479 from the top;
// whatever falls outside the screen is clipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gfx {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kColors = 16;
constexpr int kWindows = 16;  // window numbers 0..15

// Standard colour numbers.
constexpr int16_t kBlack = 0, kRed = 4, kLightGrey = 7, kDarkGrey = 8, kLightMagenta = 13, kWhite = 15;

using Pixels = std::array<uint8_t, kWidth * kHeight>;  // colour numbers, row by row

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// ---- the services ------------------------------------------------------------

// Puts the kit into its power-on state (the video BIOS palette of the
// 16-colour mode, black screen, no fonts, no windows) and remembers the
// palette. Keeps the present hook.
void Initialise();
void ClearScreen(int16_t colour);

// The next RegisterFont gives its font this number.
void SelectFontNumber(int16_t number);
// Registers a stroke font from its data block (layout in stroke_font.h);
// the kit keeps a pointer, so the block must outlive its use. False when
// the block is not a stroke font.
bool RegisterFont(const uint8_t* data, size_t size);

// Remember reads the colours the 16 palette entries show; apply writes
// them to colour registers 0..15 and maps palette entry i to register i,
// so every colour number keeps the colour it showed.
void RememberPalette();
void ApplyPalette();

void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);  // both end points drawn
// Text whose capitals start at row y; extraSpacing pixels after each character.
void Text(int16_t y, int16_t x, int16_t colour, int16_t font, int16_t extraSpacing, const std::string& text);

// Stores a window (corners in any order) and makes it the current one. Draws nothing.
void DefineWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour, int16_t number);
// Style 1: the current window as a raised panel (black outline, light grey
// face, 2-pixel white top and left edges, 2-pixel dark grey bottom and
// right edges) with the text centred in the window's colour. Other styles
// draw the centred text alone.
void PanelText(int16_t style, int16_t font, int16_t extraSpacing, const std::string& text);

void SetScrollStep(int16_t rows);
// Moves the current window's contents up (down) by the scroll step, count
// times, filling the uncovered rows with the window's colour.
void ScrollWindowUp(int16_t count);
void ScrollWindowDown(int16_t count);
// Direction 0 moves rows first..last up by one row, count times, filling
// the last row with the colour; direction 1 moves them down, filling the first.
void ScrollScreenBand(int16_t direction, int16_t firstRow, int16_t lastRow, int16_t colour, int16_t count);

// ---- pacing ---------------------------------------------------------------------

// Scroll steps drawn per presented frame, 1 (every step seen) or more: a
// long slide that the hardware drew in a moment takes a moment here too,
// where every single step would wait for a frame of the display. Draws nothing.
void SetStepsPerFrame(int16_t steps);

// ---- for hosts and tests -------------------------------------------------------

// Called after every visible drawing step; nullptr for none.
void SetPresent(void (*present)());
// True while the present hook runs for a frame in the middle of a scroll
// whose later frames follow at once: a host that is behind may skip it.
// The last frame of every scroll and every other drawing step are never
// in passing.
bool FrameInPassing();

const Pixels& Screen();
uint8_t PixelAt(int x, int y);                // 0 outside the screen
void PutPixel(int x, int y, int16_t colour);  // clipped; no present

// The colour a colour number shows now (palette entry -> colour register), 8 bits per channel.
Rgb DisplayColor(uint8_t colour);
using Palette = std::array<Rgb, kColors>;
Palette CurrentPalette();  // what the 16 colour numbers show now

// The palette entry's colour register.
uint8_t PaletteRegister(uint8_t colour);

// Pixels the text advances the pen, extra spacing after every character included.
int TextWidth(int16_t font, int16_t extraSpacing, const std::string& text);

struct Window {
    int x1, y1, x2, y2;  // inclusive, x1 <= x2, y1 <= y2
    int16_t colour;
};
Window CurrentWindow();

}  // namespace gfx
