/*
 * Drawing services write 4-bit colour numbers into the framebuffer of one file-wide state object,
 * clip at the screen edge, and call the present hook so that the host can show the step. A colour
 * number turns into a visible colour in two steps: its palette entry names a colour register, and
 * the register holds red, green and blue. Initialise has to run first, because it loads the
 * registers, the palette and the default windows. Text appears only once a font is registered
 * under the number it asks for, and panels and window scrolls act on the window defined last.
 */
#include "gfx/gfx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/stroke_font.h"

namespace gfx {
namespace {

struct Rgb6 {
    uint8_t r, g, b;  // 0..63, as the colour registers hold them
};

struct RegisteredFont {
    bool present = false;
    stroke::Font font;
};

constexpr int kFontNumbers = 64;

// Everything Initialise resets. The present hook stays outside, so it survives a reset.
struct Kit {
    Pixels pixels{};
    std::array<Rgb6, 256> registers{};
    std::array<uint8_t, kColors> palette{};
    std::array<Rgb6, kColors> remembered{};
    std::array<RegisteredFont, kFontNumbers> fonts{};
    int16_t nextFontNumber = 0;
    std::array<Window, kWindows> windows{};
    int current = 0;
    int16_t scrollStep = 1;
    int16_t stepsPerFrame = 1;
};

Kit kit;
void (*presentHook)() = nullptr;
bool inPassing = false;

void Present() {
    if (presentHook) presentHook();
}

// After step i of count (0-based): a frame once per group of steps and
// after the last one.
void PresentScrollStep(int i, int count) {
    bool last = i + 1 == count;
    // With 4 steps per frame and a count of 10, frames come after steps 3, 7 and 9 (0-based); the
    // first two are in passing, the last is not.
    if (!last && (i + 1) % kit.stepsPerFrame != 0) return;
    inPassing = !last;
    Present();
    inPassing = false;
}

// Keeps the low four bits, so 17 draws as 1 and -1 as 15; every stored pixel is then a valid
// palette index.
uint8_t Colour(int16_t colour) { return uint8_t(colour & 0x0F); }

// The 64 colours of the 16-colour modes: bits 0-2 give two thirds of
// blue, green, red, bits 3-5 one third.
Rgb6 EgaColour(int code) {
    // Code 0x14 has bits 2 and 4 set: red 42, green 21, blue 0, which is brown.
    auto channel = [code](int high, int low) { return uint8_t(((code >> high) & 1) * 42 + ((code >> low) & 1) * 21); };
    return {channel(2, 5), channel(1, 4), channel(0, 3)};
}

void Plot(int x, int y, uint8_t colour) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    kit.pixels[size_t(y) * kWidth + size_t(x)] = colour;
}

// Integer Bresenham for all directions: dy is kept negative, and one pass may step in x, in y or
// in both. From (0,0) to (3,1) it plots (0,0), (1,0), (2,1), (3,1). Clipping is left to Plot for
// each pixel, so a line that leaves the screen keeps its slope.
void DrawLine(int x1, int y1, int x2, int y2, uint8_t colour) {
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        Plot(x1, y1, colour);
        if (x1 == x2 && y1 == y2) return;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x1 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}

// Corners are inclusive. A rectangle wholly off the screen, or one inset until its corners cross,
// ends up with an empty range and draws nothing.
void FillRect(int x1, int y1, int x2, int y2, uint8_t colour) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, kWidth - 1);
    y2 = std::min(y2, kHeight - 1);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) kit.pixels[size_t(y) * kWidth + size_t(x)] = colour;
}

const stroke::Font* FontFor(int16_t number) {
    if (number < 0 || number >= kFontNumbers || !kit.fonts[number].present) return nullptr;
    return &kit.fonts[number].font;
}

int Spacing(const stroke::Font& font, int16_t extraSpacing) {
    return font.flags & stroke::kScaleSpacing ? stroke::Scale(font, extraSpacing) : extraSpacing;
}

void DrawText(int y, int x, uint8_t colour, const stroke::Font& font, int16_t extraSpacing, const std::string& text) {
    int spacing = Spacing(font, extraSpacing);
    for (unsigned char code : text) {
        std::span<const uint8_t> glyph = stroke::GlyphBytes(font, code);
        int penX = 0, penY = 0;
        for (size_t i = 0; i < stroke::MoveCount(glyph); ++i) {
            stroke::PenMove move = stroke::MoveAt(glyph, i);
            // An advance entry neither draws nor moves the pen; the step to the next character is
            // taken after the glyph.
            if (move.op == stroke::kAdvance) continue;
            // Subtracting capTop puts the top of the capitals, not the font's origin, on row y.
            int px = x + stroke::Scale(font, move.x), py = y + stroke::Scale(font, move.y - font.capTop);
            if (move.op == stroke::kDrawTo) DrawLine(penX, penY, px, py, colour);
            penX = px;
            penY = py;
        }
        x += stroke::Scale(font, stroke::Advance(font, code)) + spacing;
    }
}

// Rows top..bottom of the rectangle x1..x2 move by `by` rows (negative: up);
// the rows left behind get the colour. The rectangle is already clipped.
void ShiftRows(int x1, int y1, int x2, int y2, int by, uint8_t colour) {
    if (x1 > x2 || y1 > y2 || by == 0) return;
    int height = y2 - y1 + 1;
    size_t width = size_t(x2 - x1 + 1);
    auto row = [x1](int y) { return &kit.pixels[size_t(y) * kWidth + size_t(x1)]; };
    // A shift larger than the rectangle becomes its full height: nothing is copied and every row
    // is filled.
    int distance = std::min(std::abs(by), height);
    if (by < 0) {
        // Moving up copies from the top down, and moving down from the bottom up, so that each row
        // is read before it is overwritten. Rows 10..14 moved up by 2: 12..14 land on 10..12, then
        // 13 and 14 are filled.
        for (int y = y1; y + distance <= y2; ++y) std::memcpy(row(y), row(y + distance), width);
        for (int y = y2 - distance + 1; y <= y2; ++y) std::memset(row(y), colour, width);
    } else {
        for (int y = y2; y - distance >= y1; --y) std::memcpy(row(y), row(y - distance), width);
        for (int y = y1; y < y1 + distance; ++y) std::memset(row(y), colour, width);
    }
}

void ScrollWindow(int16_t count, int direction) {
    // Windows are stored unclipped, so the clipping ShiftRows relies on happens here. A count of
    // zero or less draws and presents nothing.
    Window w = kit.windows[kit.current];
    int x1 = std::max(w.x1, 0), x2 = std::min(w.x2, kWidth - 1);
    int y1 = std::max(w.y1, 0), y2 = std::min(w.y2, kHeight - 1);
    for (int i = 0; i < count; ++i) {
        ShiftRows(x1, y1, x2, y2, direction * kit.scrollStep, Colour(w.colour));
        PresentScrollStep(i, count);
    }
}

}  // namespace

void Initialise() {
    kit = Kit{};
    // Registers 64..255 stay black from the reset above.
    for (int code = 0; code < 64; ++code) kit.registers[code] = EgaColour(code);
    // The video BIOS maps colour 6 to brown and 8..15 to the bright half.
    constexpr uint8_t kBiosPalette[kColors] = {0,    1,    2,    3,    4,    5,    0x14, 7,
                                               0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    std::copy(std::begin(kBiosPalette), std::end(kBiosPalette), kit.palette.begin());
    // Until DefineWindow is called, window 0 is current and covers the whole screen in black.
    for (Window& w : kit.windows) w = {0, 0, kWidth - 1, kHeight - 1, 0};
    // Has to come after the registers and the palette are filled, since it reads through both. It
    // also gives ApplyPalette valid colours when nobody called RememberPalette.
    RememberPalette();
}

void ClearScreen(int16_t colour) {
    kit.pixels.fill(Colour(colour));
    Present();
}

void SelectFontNumber(int16_t number) { kit.nextFontNumber = number; }

bool RegisterFont(const uint8_t* data, size_t size) {
    int16_t number = kit.nextFontNumber;
    if (number < 0 || number >= kFontNumbers) return false;
    // Read into a local first, so a rejected block leaves the font already under this number in
    // place. The number stays selected, and a second success replaces the first.
    stroke::Font font;
    if (!stroke::ReadFont(data, size, font)) return false;
    kit.fonts[number] = {true, font};
    return true;
}

void RememberPalette() {
    for (int i = 0; i < kColors; ++i) kit.remembered[i] = kit.registers[kit.palette[i]];
}

void ApplyPalette() {
    for (int i = 0; i < kColors; ++i) {
        // Entry 6 starts on register 0x14; its remembered colour goes to register 6 and the entry
        // then points there. Working from the remembered copy means a register overwritten in this
        // loop can't spoil a later entry.
        kit.registers[i] = kit.remembered[i];
        kit.palette[i] = uint8_t(i);
    }
    Present();
}

void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    DrawLine(x1, y1, x2, y2, Colour(colour));
    Present();
}

void Text(int16_t y, int16_t x, int16_t colour, int16_t font, int16_t extraSpacing, const std::string& text) {
    // An unregistered font draws nothing, but the step is still presented and takes its frame.
    if (const stroke::Font* f = FontFor(font)) DrawText(y, x, Colour(colour), *f, extraSpacing, text);
    Present();
}

void DefineWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour, int16_t number) {
    // A bad number changes neither the stored windows nor which one is current.
    if (number < 0 || number >= kWindows) return;
    kit.windows[number] = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), colour};
    kit.current = number;
}

void PanelText(int16_t style, int16_t font, int16_t extraSpacing, const std::string& text) {
    Window w = kit.windows[kit.current];
    if (style == 1) {
        // The grey face is inset by one pixel, which leaves the black fill showing as the outline.
        FillRect(w.x1, w.y1, w.x2, w.y2, kBlack);
        FillRect(w.x1 + 1, w.y1 + 1, w.x2 - 1, w.y2 - 1, kLightGrey);
        for (int k = 1; k <= 2; ++k) {
            // Light from the top left; the dark edges are drawn last and so own the two far corners.
            DrawLine(w.x1 + k, w.y1 + k, w.x2 - k, w.y1 + k, kWhite);
            DrawLine(w.x1 + k, w.y1 + k, w.x1 + k, w.y2 - k, kWhite);
            DrawLine(w.x1 + k, w.y2 - k, w.x2 - k, w.y2 - k, kDarkGrey);
            DrawLine(w.x2 - k, w.y1 + k, w.x2 - k, w.y2 - k, kDarkGrey);
        }
    }
    if (const stroke::Font* f = FontFor(font)) {
        int width = TextWidth(font, extraSpacing, text);
        // TextWidth counts spacing after every character; leaving the last one in would push the
        // text left of centre.
        if (!text.empty()) width -= Spacing(*f, extraSpacing);  // no spacing after the last character
        int height = stroke::Scale(*f, f->baseline - f->capTop);
        // A window from 100 to 299 is 200 wide; text 80 wide starts at 100 + 120 / 2 = 160. Text
        // wider than the window runs over its edges and is cut only by the screen.
        int x = w.x1 + (w.x2 - w.x1 + 1 - width) / 2;
        int y = w.y1 + (w.y2 - w.y1 + 1 - height) / 2;
        DrawText(y, x, Colour(w.colour), *f, extraSpacing, text);
    }
    Present();
}

// With a step of 0 the picture stands still, yet a window scroll still presents its frames.
void SetScrollStep(int16_t rows) { kit.scrollStep = std::max<int16_t>(rows, 0); }

void ScrollWindowUp(int16_t count) { ScrollWindow(count, -1); }

void ScrollWindowDown(int16_t count) { ScrollWindow(count, 1); }

void ScrollScreenBand(int16_t direction, int16_t firstRow, int16_t lastRow, int16_t colour, int16_t count) {
    int y1 = std::max<int>(std::min(firstRow, lastRow), 0);
    int y2 = std::min<int>(std::max(firstRow, lastRow), kHeight - 1);
    for (int i = 0; i < count; ++i) {
        // Bands move one row per step whatever the scroll step is, and any direction other than 0
        // means down.
        ShiftRows(0, y1, kWidth - 1, y2, direction == 0 ? -1 : 1, Colour(colour));
        PresentScrollStep(i, count);
    }
}

// The lower limit of 1 matters because PresentScrollStep divides by this value.
void SetStepsPerFrame(int16_t steps) { kit.stepsPerFrame = std::max<int16_t>(steps, 1); }

void SetPresent(void (*present)()) { presentHook = present; }

bool FrameInPassing() { return inPassing; }

// This is the live framebuffer: a caller that wants to keep a picture must copy it.
const Pixels& Screen() { return kit.pixels; }

uint8_t PixelAt(int x, int y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
    return kit.pixels[size_t(y) * kWidth + size_t(x)];
}

void PutPixel(int x, int y, int16_t colour) { Plot(x, y, Colour(colour)); }

Rgb DisplayColor(uint8_t colour) {
    Rgb6 c = kit.registers[kit.palette[colour & 0x0F]];
    // Stretches 0..63 to 0..255: 21 gives 85, 42 gives 170 and 63 gives 255.
    auto eight = [](uint8_t six) { return uint8_t(six * 255 / 63); };
    return {eight(c.r), eight(c.g), eight(c.b)};
}

Palette CurrentPalette() {
    Palette palette{};
    for (int i = 0; i < kColors; ++i) palette[i] = DisplayColor(uint8_t(i));
    return palette;
}

uint8_t PaletteRegister(uint8_t colour) { return kit.palette[colour & 0x0F]; }

int TextWidth(int16_t font, int16_t extraSpacing, const std::string& text) {
    const stroke::Font* f = FontFor(font);
    if (!f) return 0;
    int width = 0;
    // Scales character by character exactly as DrawText does, so rounding matches and centred text
    // lands where it was measured.
    for (unsigned char code : text) width += stroke::Scale(*f, stroke::Advance(*f, code)) + Spacing(*f, extraSpacing);
    return width;
}

Window CurrentWindow() { return kit.windows[kit.current]; }

}  // namespace gfx
