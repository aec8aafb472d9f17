// The terminal output encoder: minimal updates, colours, glyphs, cursor, and
// a small ANSI terminal model that must always end up showing the frame.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/term_output.h"

namespace {

using term::ColorMode;
using term::RenderFrame;
using term::TermScreen;

// Mode 2026 is synchronized output: the terminal holds its display until the end sequence, so a
// half-drawn frame is not seen. Updates that write cells are wrapped in this pair; the cursor-only
// updates tested below go out without it.
constexpr char kSyncBegin[] = "\x1b[?2026h";
constexpr char kSyncEnd[] = "\x1b[?2026l";
// The fixed start of a full repaint, which a fresh TermScreen leads to. The attribute reset stands
// before the clear because terminals may erase with the current background, and an old pen would
// then colour the whole screen.
constexpr char kRepaintStart[] = "\x1b[?2026h\x1b[?25l\x1b[0m\x1b[2J\x1b[1;1H";

// The cursor starts hidden so that tests about cells get no cursor bytes in their expected output.
pc::Frame BlankFrame(uint8_t attr = 0x07) {
    pc::Frame frame{};
    frame.cells.fill(pc::MakeCell(' ', attr));
    frame.cursorRow = frame.cursorCol = 0;
    frame.cursorVisible = false;
    frame.cursorShape = 0x0607;
    frame.blink = false;
    return frame;
}

// Row and column count from 0 and are not checked. The escape sequences count from 1, so a cell
// put at row 5, column 10 is expected at "\x1b[6;11H".
void Put(pc::Frame& frame, int row, int col, uint8_t ch, uint8_t attr = 0x07) {
    frame.cells[size_t(row * pc::kColumns + col)] = pc::MakeCell(ch, attr);
}

// Returns the bytes of this one call, while the encoder's memory of the terminal lives on in
// shown. Passing the same shown again yields a difference; passing a fresh one yields a repaint.
std::string Render(const pc::Frame& frame, TermScreen& shown, ColorMode mode = ColorMode::Ansi16) {
    std::string out;
    RenderFrame(frame, shown, mode, out);
    return out;
}

TEST(TermOutput, AnUnchangedFrameWritesNothing) {
    pc::Frame frame = BlankFrame(0x1F);
    frame.cursorVisible = true;
    frame.cursorRow = 3;
    TermScreen shown;
    EXPECT_FALSE(Render(frame, shown).empty());
    EXPECT_EQ(Render(frame, shown), "");
    // A different colour mode alone causes no redraw, because the comparison is between cells and
    // not between the bytes they would need.
    EXPECT_EQ(Render(frame, shown, ColorMode::TrueColor), "");
}

TEST(TermOutput, ChangedCellsWriteMovesAndColoursOnlyWhereNeeded) {
    // The expected colours follow from the pen the first frame leaves, 37;40. Attribute 0x1E has
    // foreground 14, bright yellow, SGR 93, and background 1, blue, SGR 44, so both are sent; 0x17
    // keeps foreground 7 and needs just 44. Columns 10 and 15 have four cells between them and are
    // bridged, 10 and 16 have five and get a second move.
    const struct {
        std::vector<int> cols;  // changed cells on row 5 (0-based), written as 'X'
        uint8_t attr;
        const char* body;
    } cases[] = {
        {{10}, 0x07, "\x1b[6;11HX"},
        {{10}, 0x1E, "\x1b[6;11H\x1b[93;44mX"},
        {{10}, 0x17, "\x1b[6;11H\x1b[44mX"},
        {{10, 11}, 0x07, "\x1b[6;11HXX"},
        {{10, 13}, 0x07, "\x1b[6;11HX  X"},                     // a short gap is rewritten
        {{10, 15}, 0x07, "\x1b[6;11HX    X"},                   // up to four cells
        {{10, 16}, 0x07, "\x1b[6;11HX\x1b[6;17HX"},             // a longer one is skipped
        {{10, 12}, 0x1E, "\x1b[6;11H\x1b[93;44mX\x1b[6;13HX"},  // rewriting needs colours twice
        {{79}, 0x07, "\x1b[6;80HX"},
    };
    for (const auto& c : cases) {
        pc::Frame frame = BlankFrame();
        TermScreen shown;
        // Brings shown up to date first; without this the second call would produce a whole
        // repaint instead of the few changed cells.
        Render(frame, shown);
        for (int col : c.cols) Put(frame, 5, col, 'X', c.attr);
        EXPECT_EQ(Render(frame, shown), std::string(kSyncBegin) + c.body + kSyncEnd) << c.body;
    }
}

// A character in the last column leaves terminals waiting to wrap, and where the cursor then
// stands is not dependable. So Y gets its own move although its cell directly follows X in the
// frame.
TEST(TermOutput, AfterTheLastColumnTheCursorIsMovedExplicitly) {
    pc::Frame frame = BlankFrame();
    TermScreen shown;
    Render(frame, shown);
    Put(frame, 0, 79, 'X');
    Put(frame, 1, 0, 'Y');
    EXPECT_EQ(Render(frame, shown), std::string(kSyncBegin) + "\x1b[1;80HX\x1b[2;1HY" + kSyncEnd);
}

// The first colour after a repaint is sent in full, beginning with 0. PC attributes order the
// colour bits differently from ANSI: 0x4E has background 4, red, which is SGR 41. With blink on,
// bit 7 turns into SGR 5 and leaves the background: 0x8F gives 97;40;5, but 97;100 with blink off.
TEST(TermOutput, ColourMapping) {
    const struct {
        uint8_t attr;
        bool blink;
        ColorMode mode;
        const char* sgr;
    } cases[] = {
        {0x07, false, ColorMode::Ansi16, "0;37;40"},
        {0x70, false, ColorMode::Ansi16, "0;30;47"},
        {0x1F, false, ColorMode::Ansi16, "0;97;44"},
        {0x4E, false, ColorMode::Ansi16, "0;93;41"},
        {0x36, false, ColorMode::Ansi16, "0;33;46"},
        {0x25, false, ColorMode::Ansi16, "0;35;42"},
        {0x08, false, ColorMode::Ansi16, "0;90;40"},
        {0x5C, false, ColorMode::Ansi16, "0;91;45"},
        {0x8F, false, ColorMode::Ansi16, "0;97;100"},
        {0xCE, false, ColorMode::Ansi16, "0;93;101"},
        {0x8F, true, ColorMode::Ansi16, "0;97;40;5"},
        {0xF0, true, ColorMode::Ansi16, "0;30;47;5"},
        {0x7F, true, ColorMode::Ansi16, "0;97;47"},
        {0x07, false, ColorMode::TrueColor, "0;38;2;170;170;170;48;2;0;0;0"},
        {0x6E, false, ColorMode::TrueColor, "0;38;2;255;255;85;48;2;170;85;0"},
        {0x9B, false, ColorMode::TrueColor, "0;38;2;85;255;255;48;2;85;85;255"},
        {0x9B, true, ColorMode::TrueColor, "0;38;2;85;255;255;48;2;0;0;170;5"},
        {0xC4, false, ColorMode::TrueColor, "0;38;2;170;0;0;48;2;255;85;85"},
        {0x07, false, ColorMode::Cube256, "0;38;5;248;48;5;16"},
        {0x6E, false, ColorMode::Cube256, "0;38;5;227;48;5;130"},
        {0x9B, false, ColorMode::Cube256, "0;38;5;87;48;5;63"},
        {0x9B, true, ColorMode::Cube256, "0;38;5;87;48;5;19;5"},
        {0x78, false, ColorMode::Cube256, "0;38;5;240;48;5;248"},
    };
    for (const auto& c : cases) {
        pc::Frame frame = BlankFrame(c.attr);
        frame.blink = c.blink;
        TermScreen shown;
        std::string out = Render(frame, shown, c.mode);
        std::string expected = std::string(kRepaintStart) + "\x1b[" + c.sgr + "m ";
        // Just the start is compared, up to the blank of the first cell; the remainder is the rest
        // of the screen.
        EXPECT_EQ(out.substr(0, expected.size()), expected) << "attr 0x" << std::hex << int(c.attr);
    }
}

// The terminal's 256 colours as xterm defines them: 16-231 the cube, 232-255 the greys.
int XtermColour(int index) {
    // The grey ramp runs from 8 to 238 in steps of 10; multiplying by 0x010101 copies the level
    // into red, green and blue.
    if (index >= 232) return (8 + 10 * (index - 232)) * 0x010101;
    constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
    // Valid from index 16 up, as a smaller one would give negative table positions. Example: 130
    // gives i = 114, whose base-6 digits are 3, 1, 0, hence levels 175, 95, 0, the nearest to the
    // VGA brown 0xAA5500.
    const int i = index - 16;
    return kLevel[i / 36] << 16 | kLevel[i / 6 % 6] << 8 | kLevel[i % 6];
}

TEST(TermOutput, TheCubeEntriesAreTheNearestToTheVgaColours) {
    constexpr int kVgaColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                     0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    // Squared distance over the three channels; the root is not needed to find the smallest.
    auto distance = [](int a, int b) {
        int d = 0;
        for (int shift : {16, 8, 0}) {
            const int c = (a >> shift & 0xFF) - (b >> shift & 0xFF);
            d += c * c;
        }
        return d;
    };
    for (int pc = 0; pc < 16; ++pc) {
        // The search begins at 16 because the first sixteen entries are commonly changed by a
        // terminal's colour scheme and have no fixed value to compare. The strict comparison keeps
        // the lower index on a tie. For 0xAAAAAA the grey 248, level 168, is at distance 12, and
        // the cube's level 175 at 75, so 248 wins.
        int best = 16;
        for (int index = 17; index < 256; ++index)
            if (distance(XtermColour(index), kVgaColours[pc]) < distance(XtermColour(best), kVgaColours[pc]))
                best = index;
        EXPECT_EQ(term::kCubeIndex[pc], best) << "PC colour " << pc;
    }
}

// The block 0xDB fills its cell with the foreground colour, so a space with that colour as
// background looks the same and does not depend on the font. A blinking block stays a glyph, since
// blink acts on the foreground and a space shows none. Frame blink alone does not matter: 0x1E has
// bit 7 clear and still becomes a space.
TEST(TermOutput, AFullBlockIsABlankInItsColourUnlessItBlinks) {
    const struct {
        uint8_t attr;
        bool blink;
        ColorMode mode;
        const char* bytes;
    } cases[] = {
        {0x71, false, ColorMode::Ansi16, "\x1b[0;34;44m "},
        {0x8E, false, ColorMode::Ansi16, "\x1b[0;93;103m "},  // bright: the bright background
        {0xF1, true, ColorMode::Ansi16, "\x1b[0;34;47;5m\xE2\x96\x88"},
        {0x1E, true, ColorMode::Ansi16, "\x1b[0;93;103m "},
        {0x71, false, ColorMode::Cube256, "\x1b[0;38;5;19;48;5;19m "},
        {0x76, false, ColorMode::TrueColor, "\x1b[0;38;2;170;85;0;48;2;170;85;0m "},
    };
    for (const auto& c : cases) {
        pc::Frame frame = BlankFrame();
        frame.blink = c.blink;
        Put(frame, 0, 0, 0xDB, c.attr);
        TermScreen shown;
        const std::string out = Render(frame, shown, c.mode);
        const std::string expected = std::string(kRepaintStart) + c.bytes;
        EXPECT_EQ(out.substr(0, expected.size()), expected) << "attr 0x" << std::hex << int(c.attr);
    }
    // Beside a blank of the same colour it needs no colour of its own.
    pc::Frame frame = BlankFrame(0x11);
    TermScreen shown;
    Render(frame, shown);
    Put(frame, 3, 4, 0xDB, 0x71);
    EXPECT_EQ(Render(frame, shown), std::string(kSyncBegin) + "\x1b[4;5H " + kSyncEnd);
}

TEST(TermOutput, PenChangesSendOnlyWhatDiffers) {
    const struct {
        uint8_t from, to;
        bool blink;
        const char* sgr;
    } cases[] = {
        {0x07, 0x17, false, "44"}, {0x07, 0x0E, false, "93"}, {0x07, 0x87, true, "5"},
        {0x87, 0x07, true, "25"},  {0x87, 0x97, true, "44"},  {0x87, 0x9E, false, "93;104"},
    };
    // The whole screen is first drawn in the old attribute, so the pen is known to hold it when
    // the one changed cell is written. From 0x87 to 0x97 with blink on, blink stays and the
    // background goes from 0 to 1, hence 44 alone.
    for (const auto& c : cases) {
        pc::Frame frame = BlankFrame(c.from);
        frame.blink = c.blink;
        TermScreen shown;
        Render(frame, shown);
        Put(frame, 0, 1, ' ', c.to);
        EXPECT_EQ(Render(frame, shown), std::string(kSyncBegin) + "\x1b[1;2H\x1b[" + c.sgr + "m " + kSyncEnd)
            << std::hex << int(c.from) << " -> " << int(c.to);
    }
}

// The cell values stay the same here; what changes is the meaning of bit 7. Only the 'A' has that
// bit, so it alone is redrawn. Its 97 is sent again because the blanks after it had put the pen
// back to 37;40.
TEST(TermOutput, TurningBlinkOnRedrawsTheCellsWithBit7) {
    pc::Frame frame = BlankFrame();
    Put(frame, 2, 3, 'A', 0x9F);
    TermScreen shown;
    Render(frame, shown);
    frame.blink = true;
    EXPECT_EQ(Render(frame, shown), std::string(kSyncBegin) + "\x1b[3;4H\x1b[97;44;5mA" + kSyncEnd);
    EXPECT_EQ(Render(frame, shown), "");
}

TEST(TermOutput, GlyphsAreWrittenAsUtf8) {
    pc::Frame frame = BlankFrame();
    // Codes below 0x20 have pictures on the PC but are control characters to a terminal, so they
    // must go out as their Unicode glyphs; 0x00 becomes a space. The expected string ends in a
    // space, the untouched cell in column 8.
    const uint8_t row[] = {0xC9, 0xCD, 0x00, 0x1E, 0x1F, 0x84, 0xE1, 0xB1};
    for (int col = 0; col < int(sizeof row); ++col) Put(frame, 0, col, row[col]);
    TermScreen shown;
    std::string out = Render(frame, shown);
    EXPECT_NE(out.find("\x1b[0;37;40m╔═ ▲▼äß▒ "), std::string::npos);
}

TEST(TermOutput, CursorPositionStyleAndVisibilityAreSentOnChange) {
    struct Step {
        bool visible;
        int row, col;
        uint16_t shape;
        const char* out;
    };
    // The steps build on each other, so their order matters: each lists what differs from the
    // state the step before it left. The high byte of the shape is the first scan line: 0 and 4
    // give the block, style 1, and 6 the underline, style 3. The last step sends no style, because
    // 3 is still set from before the cursor was hidden.
    const Step steps[] = {
        {true, 2, 3, 0x0607, "\x1b[3;4H\x1b[3 q\x1b[?25h"},
        {true, 2, 3, 0x0607, ""},
        {true, 2, 4, 0x0607, "\x1b[3;5H"},
        {true, 2, 4, 0x0007, "\x1b[1 q"},
        {true, 2, 4, 0x0407, ""},  // still a block
        {false, 2, 4, 0x0407, "\x1b[?25l"},
        {false, 9, 9, 0x0607, ""},  // a hidden cursor goes nowhere
        {true, 0, 0, 0x0607, "\x1b[1;1H\x1b[3 q\x1b[?25h"},
        {true, 25, 0, 0x0607, "\x1b[?25l"},  // outside the screen: hidden
        {true, 0, 80, 0x0607, ""},
        {true, 24, 79, 0x0607, "\x1b[25;80H\x1b[?25h"},
    };
    pc::Frame frame = BlankFrame();
    TermScreen shown;
    Render(frame, shown);
    for (const Step& step : steps) {
        frame.cursorVisible = step.visible;
        frame.cursorRow = step.row;
        frame.cursorCol = step.col;
        frame.cursorShape = step.shape;
        EXPECT_EQ(Render(frame, shown), step.out) << step.row << "," << step.col;
    }
}

// Writing cells drags the terminal's cursor along, so it is hidden first and then placed again,
// even though the frame's own cursor has not moved.
TEST(TermOutput, AVisibleCursorIsHiddenWhileCellsAreWritten) {
    pc::Frame frame = BlankFrame();
    frame.cursorVisible = true;
    frame.cursorRow = 10;
    frame.cursorCol = 10;
    TermScreen shown;
    Render(frame, shown);
    Put(frame, 0, 0, 'X');
    EXPECT_EQ(Render(frame, shown), std::string(kSyncBegin) + "\x1b[?25l\x1b[1;1HX\x1b[11;11H\x1b[?25h" + kSyncEnd);
}

// ---- A small terminal: what the bytes make it show -----------------------------

// Colours as the terminal has them: ANSI index 0-15, 0x2000000 | 256-colour
// index, or 0x1000000 | rgb.
constexpr int kRgb = 0x1000000;
// The tags lie above the 24-bit range, so an indexed colour, an RGB colour and a plain ANSI index
// cannot compare equal by accident.
constexpr int kIndexed = 0x2000000;
// The terminal's own colour after a reset. TerminalColor yields no negative value, so a cell left
// with it fails the check: the encoder has to name both colours for each cell.
constexpr int kDefault = -1;

// Reads the encoder's bytes as a terminal would, without looking at TermScreen, so a wrong belief
// of the encoder shows up as a wrong picture. Apply splits the bytes into characters for Write and
// sequences for Control, which hands colours to Sgr. A sequence outside this small set is a test
// failure, not something to skip.
struct TermModel {
    struct Cell {
        char32_t glyph = U'?';
        int fg = kDefault, bg = kDefault;
        bool blink = false;
    };
    std::array<Cell, pc::kCells> cells{};
    int row = -1, col = -1;  // -1: not known to the encoder either (start, pending wrap)
    int fg = kDefault, bg = kDefault;
    bool blink = false;
    // A terminal starts with its cursor shown, so a first frame without one passes only if the
    // encoder hides it explicitly.
    bool cursorVisible = true;
    int cursorStyle = 0;
    // A count instead of a flag, so that a doubled or unmatched begin or end leaves it different
    // from 0 after the update.
    int sync = 0;

    // Changes the pen alone; cells take it over when they are written. Parameters work from left
    // to right, so a leading 0 clears what was set before and the rest builds on that.
    void Sgr(const std::vector<int>& params) {
        for (size_t i = 0; i < params.size(); ++i) {
            int p = params[i];
            if (p == 0) {
                fg = bg = kDefault;
                blink = false;
            } else if (p == 5 || p == 25) {
                blink = p == 5;
            } else if (p >= 30 && p <= 37) {
                fg = p - 30;
            } else if (p >= 90 && p <= 97) {
                fg = p - 90 + 8;
            } else if (p >= 40 && p <= 47) {
                bg = p - 40;
            } else if (p >= 100 && p <= 107) {
                bg = p - 100 + 8;
            } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
                int rgb = kRgb | params[i + 2] << 16 | params[i + 3] << 8 | params[i + 4];
                (p == 38 ? fg : bg) = rgb;
                // Steps over the mode and the three channels; the loop's own increment then passes
                // the 38 or 48. Otherwise a channel value such as 0 or 5 would be taken for a
                // reset or blink.
                i += 4;
            } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
                (p == 38 ? fg : bg) = kIndexed | params[i + 2];
                i += 2;
            } else {
                ADD_FAILURE() << "SGR " << p;
            }
        }
    }

    void Control(std::string_view prefix, const std::vector<int>& params, std::string_view inter, char final) {
        // A missing parameter and a 0 both give the fallback, as terminals treat them for cursor
        // moves: "\x1b[H" means row 1, column 1, which is stored as 0, 0.
        auto param = [&](size_t i, int fallback) { return i < params.size() && params[i] ? params[i] : fallback; };
        if (final == 'H' && prefix.empty()) {
            row = param(0, 1) - 1;
            col = param(1, 1) - 1;
        } else if (final == 'J' && param(0, 0) == 2) {
            // Erased cells take the current pen, so the encoder must reset it before clearing. The
            // cursor stays where it is.
            cells.fill(Cell{U' ', fg, bg, false});
        } else if (final == 'm') {
            Sgr(params.empty() ? std::vector<int>{0} : params);
        } else if ((final == 'h' || final == 'l') && prefix == "?" && params.size() == 1) {
            if (params[0] == 25)
                cursorVisible = final == 'h';
            else if (params[0] == 2026)
                sync += final == 'h' ? 1 : -1;
            else
                ADD_FAILURE() << "mode " << params[0];
        } else if (final == 'q' && inter == " ") {
            cursorStyle = param(0, 0);
        } else {
            ADD_FAILURE() << "sequence with final " << final;
        }
    }

    void Write(char32_t glyph) {
        // A failed ASSERT returns from this function only, and Apply would read on; the test
        // therefore wraps the calls in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(row >= 0 && row < pc::kRows && col >= 0 && col < pc::kColumns)
            << "character written at an unknown position";
        cells[size_t(row * pc::kColumns + col)] = Cell{glyph, fg, bg, blink};
        // Past the last column the position counts as unknown. The next character fails the check
        // above unless a cursor move comes first, which holds the encoder to the explicit move
        // after column 80.
        if (++col == pc::kColumns) row = col = -1;
    }

    // Parsing starts afresh on each call, so one update must hold whole sequences and whole UTF-8
    // characters. Screen, pen and cursor carry over to the next call.
    void Apply(std::string_view bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            uint8_t b = uint8_t(bytes[i]);
            if (b == 0x1B) {
                ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '[');
                i += 2;
                size_t start = i;
                while (i < bytes.size() && bytes[i] >= 0x3C && bytes[i] <= 0x3F) ++i;
                std::string_view prefix = bytes.substr(start, i - start);
                std::vector<int> params;
                // Tells an empty parameter list from a single 0: "\x1b[m" passes on no parameters,
                // "\x1b[0m" passes one.
                bool any = false;
                int value = 0;
                for (; i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';'); ++i) {
                    if (bytes[i] == ';') {
                        params.push_back(value);
                        value = 0;
                    } else {
                        value = value * 10 + (bytes[i] - '0');
                    }
                    any = true;
                }
                if (any) params.push_back(value);
                // Intermediate bytes stand between the parameters and the final byte, such as the
                // space in "\x1b[3 q" that makes it a cursor style.
                start = i;
                while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
                std::string_view inter = bytes.substr(start, i - start);
                ASSERT_LT(i, bytes.size());
                Control(prefix, params, inter, bytes[i++]);
            } else {
                // Even a line feed is refused: the encoder is to place text with cursor moves, and
                // the model follows no other movement.
                ASSERT_GE(b, 0x20) << "control byte in the output";
                int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for lengths 2, 3 and
                // 4. For E2 96 88 the lead gives 2, then 0x16 and 0x08 are shifted in, which makes
                // U+2588, the full block.
                char32_t glyph = length == 1 ? b : b & (0x3F >> (length - 1));
                ASSERT_LE(i + length, bytes.size());
                for (int k = 1; k < length; ++k) glyph = glyph << 6 | (uint8_t(bytes[i + k]) & 0x3F);
                i += length;
                Write(glyph);
            }
        }
    }
};

// PC colours have blue in bit 0 and red in bit 2, ANSI the other way round, so the table swaps
// these bits: 1 becomes 4 and 6 becomes 3.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The expected colour in the form Sgr stores it. PC colour 14 in Ansi16 gives 3 + 8 = 11, just as
// SGR 93 does. For Cube256 the encoder's own table is used; whether its entries are the nearest is
// tested separately above.
int TerminalColor(int pc, ColorMode mode) {
    if (mode == ColorMode::Cube256) return kIndexed | term::kCubeIndex[pc];
    return mode == ColorMode::TrueColor ? kRgb | kVga[pc] : kPcToAnsi[pc & 7] + (pc & 8);
}

// Works out from the frame alone what each cell must look like and compares it with the model.
// Colours are checked on blanks too, although their foreground cannot be seen.
void ExpectShows(const TermModel& model, const pc::Frame& frame, ColorMode mode) {
    for (int i = 0; i < pc::kCells; ++i) {
        const TermModel::Cell& got = model.cells[size_t(i)];
        uint8_t attr = pc::CellAttr(frame.cells[size_t(i)]);
        int fg = attr & 0x0F, bg = attr >> 4;
        // Blink must be read before the next step masks bit 3 off the background; afterwards the
        // information is gone.
        bool blinking = frame.blink && (bg & 8);
        if (frame.blink) bg &= 7;
        uint8_t ch = pc::CellChar(frame.cells[size_t(i)]);
        if (ch == 0xDB && !blinking) {  // a blank in the block's colour
            ch = ' ';
            bg = fg;
        }
        ASSERT_EQ(got.glyph, cp437::ToUnicode(ch)) << "cell " << i;
        ASSERT_EQ(got.fg, TerminalColor(fg, mode)) << "cell " << i;
        ASSERT_EQ(got.bg, TerminalColor(bg, mode)) << "cell " << i;
        ASSERT_EQ(got.blink, blinking) << "cell " << i;
    }
    bool inside =
        frame.cursorRow >= 0 && frame.cursorRow < pc::kRows && frame.cursorCol >= 0 && frame.cursorCol < pc::kColumns;
    ASSERT_EQ(model.cursorVisible, frame.cursorVisible && inside);
    // A hidden cursor may be anywhere, since the encoder sends no moves for it, so position and
    // style count only while it is visible.
    if (model.cursorVisible) {
        ASSERT_EQ(model.row, frame.cursorRow);
        ASSERT_EQ(model.col, frame.cursorCol);
        ASSERT_EQ(model.cursorStyle, (frame.cursorShape >> 8 & 0x1F) <= 4 ? 1 : 3);
    }
    ASSERT_EQ(model.sync, 0);
}

class TermOutputModel : public ::testing::TestWithParam<ColorMode> {};

TEST_P(TermOutputModel, TheTerminalAlwaysShowsTheFrame) {
    const ColorMode mode = GetParam();
    // The fixed seed makes a failing step number come back on the next run. pick gives 0 to n - 1
    // and needs n above 0.
    std::mt19937 random(20240611);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const uint8_t attrs[] = {0x07, 0x70, 0x1F, 0x1E, 0x4F, 0x8F, 0xF0, 0x9E, 0x3B};
    const uint8_t chars[] = {' ', 'A', 'z', 0x00, 0xC4, 0xC9, 0xBA, 0x1E, 0x84, 0xDB, 0xFF};
    auto randomCell = [&] { return pc::MakeCell(chars[pick(sizeof chars)], attrs[pick(sizeof attrs)]); };

    pc::Frame frame = BlankFrame();
    for (uint16_t& cell : frame.cells) cell = randomCell();
    // Both live through all the steps: shown is what the encoder believes, model is what the bytes
    // really drew. A mistake in one update thus stays on the model's screen and is found even if
    // later updates are right.
    TermScreen shown;
    TermModel model;
    for (int step = 0; step < 400; ++step) {
        const pc::Frame before = frame;
        switch (pick(6)) {
            case 0:  // a few scattered cells
                for (int n = pick(8); n > 0; --n) frame.cells[size_t(pick(pc::kCells))] = randomCell();
                break;
            case 1: {  // a run on one row, as a text field draws it
                int row = pick(pc::kRows), col = pick(pc::kColumns), length = 1 + pick(30);
                uint16_t cell = randomCell();
                // The run is clipped at the right edge, so it does not spill into the next row.
                for (int c = col; c < std::min(pc::kColumns, col + length); ++c)
                    frame.cells[size_t(row * pc::kColumns + c)] = pick(4) ? cell : randomCell();
                break;
            }
            case 2:
                // One value more than there are rows, and likewise columns, so the cursor
                // sometimes lies just outside the screen and has to be hidden.
                frame.cursorRow = pick(pc::kRows + 1);
                frame.cursorCol = pick(pc::kColumns + 1);
                frame.cursorVisible = pick(3) != 0;
                break;
            case 3:
                frame.cursorShape = pick(2) ? 0x0607 : 0x0007;
                if (pick(10) == 0) frame.blink = !frame.blink;
                break;
            case 4:
                // Only the encoder forgets; the model keeps its old picture, pen and cursor, so
                // the repaint has to work from any state.
                if (pick(8) == 0) shown = TermScreen{};  // e.g. after a resize: repaint all
                break;
            default: break;  // nothing changes
        }
        // Contents are compared because a random change may write back the same value, or scatter
        // no cells at all; such a step must also produce no bytes.
        const bool same = frame.cells == before.cells && frame.blink == before.blink &&
                          frame.cursorRow == before.cursorRow && frame.cursorCol == before.cursorCol &&
                          frame.cursorVisible == before.cursorVisible && frame.cursorShape == before.cursorShape;
        // Has to be read before RenderFrame, which brings shown up to date. A repaint writes bytes
        // even if the frame is unchanged.
        const bool repaint = !shown.valid;
        std::string out;
        RenderFrame(frame, shown, mode, out);
        if (same && !repaint) {
            ASSERT_EQ(out, "") << "step " << step;
        }
        ASSERT_NO_FATAL_FAILURE(model.Apply(out)) << "step " << step;
        ASSERT_NO_FATAL_FAILURE(ExpectShows(model, frame, mode)) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryColourMode, TermOutputModel,
                         ::testing::Values(ColorMode::Ansi16, ColorMode::Cube256, ColorMode::TrueColor));

// ---- The notice for a terminal too small ----------------------------------------

size_t Columns(const std::string& utf8) {
    size_t columns = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "×" is one column
    // though two bytes. This fits the notice, whose characters are all one column wide.
    for (char c : utf8) columns += (uint8_t(c) & 0xC0) != 0x80;
    return columns;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    // Puts a space back at each line break, so a wrapped text can be compared with its unwrapped
    // form.
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

TEST(TermOutput, TheSmallTerminalNoticeFitsAndIsShortenedNeverCut) {
    // Wording gets shorter as room runs out. At 20 × 4 the text used for 20 × 5 would need five
    // lines, so the next shorter one is taken. "Zu klein, Esc beendet." has 22 columns: it fits a
    // width of 30, but at 21 × 1 just "Zu klein" is left. At width 4 not even "klein" fits, and
    // the result is empty.
    const struct {
        int width, height;
        std::vector<std::string> lines;
    } cases[] = {
        {80,
         24,
         {"Fenster zu klein: 80 × 24", "Bitte auf mindestens 80 × 25 Zeichen vergrößern.",
          "Esc beendet das Programm."}},
        {60,
         20,
         {"Fenster zu klein: 60 × 20", "Bitte auf mindestens 80 × 25 Zeichen vergrößern.",
          "Esc beendet das Programm."}},
        {40,
         10,
         {"Fenster zu klein: 40 × 10", "Bitte auf mindestens 80 × 25 Zeichen", "vergrößern.",
          "Esc beendet das Programm."}},
        {20,
         7,
         {"Fenster zu klein:", "20 × 7", "Bitte auf mindestens", "80 × 25 Zeichen", "vergrößern.", "Esc beendet das",
          "Programm."}},
        {20, 5, {"Fenster zu klein:", "20 × 5", "Mindestens 80 × 25", "Zeichen.", "Esc beendet."}},
        {20, 4, {"Zu klein: 20 × 4", "Mindestens 80 × 25.", "Esc beendet."}},
        {19, 2, {"Zu klein,", "Esc beendet."}},
        {30, 1, {"Zu klein, Esc beendet."}},
        // the way out where it fits, before the size needed
        {12, 2, {"Zu klein,", "Esc beendet."}},
        {10, 3, {"Zu klein,", "mindestens", "80 × 25."}},
        {21, 1, {"Zu klein"}},
        {8, 1, {"Zu klein"}},
        {5, 2, {"Zu", "klein"}},
        {1, 1, {}},
        {4, 25, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(term::SmallTerminalNotice(c.width, c.height), c.lines) << c.width << " x " << c.height;
}

TEST(TermOutput, TheSmallTerminalNoticeStaysInsideEverySize) {
    for (int width = 1; width <= 80; ++width) {
        for (int height = 1; height <= 25; ++height) {
            const std::vector<std::string> lines = term::SmallTerminalNotice(width, height);
            ASSERT_LE(lines.size(), size_t(height)) << width << " x " << height;
            for (const std::string& line : lines) {
                // Measured in columns, not bytes; a line with "×" or "ö" would otherwise seem too
                // long.
                ASSERT_LE(Columns(line), size_t(width)) << width << " x " << height;
                ASSERT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << width << " x " << height;
            }
            // Whole words of one of the forms: nothing cut, nothing lost.
            const std::string size = std::to_string(width) + " × " + std::to_string(height);
            const std::string text = Joined(lines);
            // Joining the lines must give exactly one of these texts, which catches a lost word as
            // well as a cut one. The empty text stands for sizes where not even "Zu klein" can be
            // shown.
            const std::set<std::string> forms = {
                "Fenster zu klein: " + size +
                    " Bitte auf mindestens 80 × 25 Zeichen vergrößern. Esc beendet das "
                    "Programm.",
                "Fenster zu klein: " + size + " Mindestens 80 × 25 Zeichen. Esc beendet.",
                "Zu klein: " + size + " Mindestens 80 × 25. Esc beendet.",
                "Zu klein, mindestens 80 × 25. Esc beendet.",
                "Zu klein, Esc beendet.",
                "Zu klein, mindestens 80 × 25.",
                "Zu klein",
                "",
            };
            ASSERT_TRUE(forms.count(text)) << width << " x " << height << ": " << text;
        }
    }
    std::string out;
    // The notice begins by ending synchronized output, so it appears even if an update was still
    // open. The pen is reset before the clear, and each line gets its own cursor move instead of a
    // line feed.
    term::RenderSmallTerminalNotice(40, 10, out);
    EXPECT_EQ(out,
              "\x1b[?2026l\x1b[0m\x1b[2J\x1b[?25l\x1b[1;1HFenster zu klein: 40 × 10"
              "\x1b[2;1HBitte auf mindestens 80 × 25 Zeichen\x1b[3;1Hvergrößern.\x1b[4;1HEsc beendet das Programm.");
}

}  // namespace
