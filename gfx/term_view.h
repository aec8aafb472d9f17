// The kit's picture in a terminal without a display.
//
// Where the terminal draws pixels (sixel graphics, or the kitty graphics
// protocol) the picture is shown at its own 640 x 480, scaled down only to
// fit. Elsewhere libchafa turns it into character cells, with block and
// box-drawing symbols, in 24-bit colour, the 256-colour palette or the 16
// standard colours. Thin strokes are thickened before chafa samples the
// picture, so a line of one pixel stays visible in every mode; only cells
// (or, with pixels, rows of cells) that changed are written again.
//
// What the terminal can do is asked at start-up (device attributes and a
// kitty graphics query), never guessed from its name.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "platform/term_facts.h"

namespace termview {

// Cells in the terminal's colours, or pixels: sixel graphics or the kitty
// graphics protocol, in the picture's own 24-bit colours.
enum class Graphics : uint8_t { Cells, Sixel, Kitty };
struct Mode {
    term::ColorMode colors = term::ColorMode::Ansi16;
    Graphics graphics = Graphics::Cells;
    auto operator<=>(const Mode&) const = default;  // ordered: a key of tables
};
inline constexpr Mode kColors16{term::ColorMode::Ansi16};
inline constexpr Mode kColors256{term::ColorMode::Cube256};
inline constexpr Mode kTrueColor{term::ColorMode::TrueColor};
inline constexpr Mode kSixel{term::ColorMode::TrueColor, Graphics::Sixel};
inline constexpr Mode kKitty{term::ColorMode::TrueColor, Graphics::Kitty};
bool ShowsPixels(Mode mode);
const char* ModeName(Mode mode);

// The terminal's size; pixels 0 when it does not tell them.
struct Geometry {
    int columns = 0, rows = 0;
    int pixelWidth = 0, pixelHeight = 0;
    bool operator==(const Geometry&) const = default;
};

// ---- the terminal's facts ----------------------------------------------------------

// The best the terminal shows, as it answered at start-up (never guessed
// from its name): pixels where it said so (sixels first: they can be sent
// a band at a time), else cells in as many colours as it has (as the
// terminal host chose them from terminfo and the environment).
Mode ChooseMode(const term::TerminalFacts& facts);

// ---- cells ----------------------------------------------------------------------------

// Where the picture lands in cell modes: 4:3 for cells twice as tall as
// wide, as large as the terminal allows, centred.
struct Placement {
    int left, top;      // first cell, 0-based
    int width, height;  // in cells
};
Placement PlacePicture(int columns, int rows);

// ---- pixels ---------------------------------------------------------------------------

// Where the picture lands in pixel modes.
struct PixelPlacement {
    int width, height;          // the picture's pixels on the terminal: 640 x 480 or less
    int cellWidth, cellHeight;  // pixels per cell, assumed where the terminal does not tell
    int left, top;              // first cell, 0-based
    int columns, rows;          // cells the picture covers
};
PixelPlacement PlacePixels(const Geometry& geometry);

// ---- rendering ------------------------------------------------------------------------

struct Cell {
    uint32_t symbol = 0;     // Unicode code point
    int32_t fg = 0, bg = 0;  // colour number, or 0xRRGGBB in 24-bit colour; -1: none
    bool operator==(const Cell&) const = default;
};

// The colour the terminal is told for colour number c of the picture: an
// index of the 16 or the 256 colours, or 0xRRGGBB.
int32_t TerminalColour(Mode mode, const gfx::Palette& palette, uint8_t c);

struct Converter;  // libchafa's state, kept between frames

// What the terminal is known to show.
struct Shown {
    Shown();
    ~Shown();
    Shown(Shown&&) noexcept;
    Shown& operator=(Shown&&) noexcept;

    Mode mode = kColors16;
    Geometry geometry;
    bool valid = false;           // false: unknown, draw everything
    std::vector<Cell> cells;      // cell modes: columns x rows
    std::vector<uint8_t> pixels;  // the picture the terminal shows, as the kit drew it
    std::unique_ptr<Converter> converter;
};

// Appends to out the bytes that bring the terminal from shown to the
// picture and updates shown; nothing when nothing differs. A hurried frame
// (one in passing) is converted with less care.
void RenderPicture(const gfx::Pixels& pixels, const gfx::Palette& palette, const Geometry& geometry, Mode mode,
                   Shown& shown, std::string& out, bool hurried = false);

// ---- the presenter --------------------------------------------------------------------

// Starts the terminal host with this presenter, asks the terminal what it
// shows and paces the kit's frames at 60 a second, so animations run at
// the speed they have in a window. Frames in passing are skipped while
// the terminal has not taken the previous one yet.
void Start(const char* programName);

}  // namespace termview
