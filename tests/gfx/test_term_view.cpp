// The terminal presenter's picture: where it lands, which cells or images
// it writes and in which colours, and what it makes of the terminal's
// answers at start-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/term_view.h"
#include "intro/intro.h"

namespace {

using termview::Geometry;
using termview::Mode;
using termview::Shown;

constexpr Mode kCellModes[] = {termview::kColors16, termview::kColors256, termview::kTrueColor};

class TermPicture : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::SetPresent(nullptr);
        gfx::Initialise();
        palette = gfx::CurrentPalette();
    }
    std::string Render(const Geometry& geometry, Mode mode) {
        std::string out;
        termview::RenderPicture(gfx::Screen(), palette, geometry, mode, shown, out);
        return out;
    }
    int32_t Colour(Mode mode, uint8_t c) const { return termview::TerminalColour(mode, palette, c); }
    const termview::Cell& CellAt(int row, int col) const {
        return shown.cells[size_t(row) * size_t(shown.geometry.columns) + size_t(col)];
    }
    // The cell shows colour c: as its background, or in its symbol.
    bool Shows(int row, int col, int32_t c) const {
        const termview::Cell& cell = CellAt(row, col);
        return cell.bg == c || (cell.symbol != ' ' && cell.fg == c);
    }
    // Cells of rows first..last (inclusive) that show colour c.
    int CountShowing(int first, int last, int32_t c) const {
        int n = 0;
        for (int row = first; row <= last; ++row)
            for (int col = 0; col < shown.geometry.columns; ++col) n += Shows(row, col, c);
        return n;
    }
    gfx::Palette palette{};
    Shown shown;
};

// The cells a render positions the cursor on (1-based row, column).
std::set<std::pair<int, int>> CursorMoves(const std::string& out) {
    std::set<std::pair<int, int>> moves;
    std::regex move("\x1b\\[(\\d+);(\\d+)H");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), move); it != std::sregex_iterator(); ++it)
        moves.insert({std::stoi((*it)[1]), std::stoi((*it)[2])});
    return moves;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// ---- placement ----

TEST(TermView, PictureKeepsItsShapeAndIsCentred) {
    struct Case {
        int columns, rows;
        termview::Placement expected;
    };
    const Case cases[] = {
        {160, 60, {0, 0, 160, 60}},   {80, 24, {8, 0, 64, 24}}, {200, 50, {33, 0, 133, 50}},
        {100, 100, {0, 31, 100, 37}}, {1, 1, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        termview::Placement p = termview::PlacePicture(c.columns, c.rows);
        EXPECT_EQ(p.left, c.expected.left) << c.columns << "x" << c.rows;
        EXPECT_EQ(p.top, c.expected.top) << c.columns << "x" << c.rows;
        EXPECT_EQ(p.width, c.expected.width) << c.columns << "x" << c.rows;
        EXPECT_EQ(p.height, c.expected.height) << c.columns << "x" << c.rows;
    }
}

TEST(TermView, PixelsAtTheirOwnSizeOrScaledToFit) {
    struct Case {
        const char* what;
        Geometry geometry;
        termview::PixelPlacement expected;
    };
    const Case cases[] = {
        // Room enough: 640 x 480 in 10 x 20 cells, centred above the free last row.
        {"large", {128, 40, 1280, 800}, {640, 480, 10, 20, 32, 7, 64, 24}},
        // Pixel size unknown: the picture's own size, cells assumed 10 x 20.
        {"unknown", {100, 30, 0, 0}, {640, 480, 10, 20, 18, 2, 64, 24}},
        // Too small: scaled to fit 4:3 into 36 rows of 10 pixels, whole bands of six.
        {"small", {100, 37, 600, 370}, {480, 360, 6, 10, 10, 0, 80, 36}},
        // Narrow: the width decides.
        {"narrow", {40, 50, 320, 1000}, {320, 240, 8, 20, 0, 18, 40, 12}},
    };
    for (const Case& c : cases) {
        termview::PixelPlacement p = termview::PlacePixels(c.geometry);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
        EXPECT_EQ(p.cellWidth, c.expected.cellWidth);
        EXPECT_EQ(p.cellHeight, c.expected.cellHeight);
        EXPECT_EQ(p.left, c.expected.left);
        EXPECT_EQ(p.top, c.expected.top);
        EXPECT_EQ(p.columns, c.expected.columns);
        EXPECT_EQ(p.rows, c.expected.rows);
        EXPECT_LE(p.top + p.rows, c.geometry.rows - 1);  // the last row stays free
    }
}

// ---- cells ----

TEST_F(TermPicture, OnlyChangedCellsAreWritten) {
    for (Mode mode : kCellModes) {
        SCOPED_TRACE(termview::ModeName(mode));
        shown = Shown{};
        gfx::ClearScreen(1);
        std::string first = Render({160, 60}, mode);
        EXPECT_EQ(Count(first, " "), 160 * 60);  // one colour everywhere: blanks on the background
        EXPECT_EQ(Render({160, 60}, mode), "");

        gfx::PutPixel(321, 243, 15);  // 4 x 8 pixels per cell: column 81, row 31
        std::string one = Render({160, 60}, mode);
        EXPECT_EQ(CursorMoves(one), (std::set<std::pair<int, int>>{{31, 81}}));
        EXPECT_TRUE(Shows(30, 80, Colour(mode, 15)));

        Render({100, 40}, mode);  // another size: everything again
        EXPECT_EQ(Render({100, 40}, mode), "");
        shown.valid = false;  // the terminal was resized or resumed
        EXPECT_GE(Count(Render({100, 40}, mode), " "), 100 * 40 - 30);
    }
}

// Every stroke of the title, of one pixel mostly, stays visible in every
// colour mode, even at 80 x 24 where a cell covers 10 x 20 pixels.
TEST_F(TermPicture, TheTitlesThinStrokesSurviveInEveryMode) {
    intro::DrawTitle();
    for (Geometry geometry : {Geometry{80, 24}, Geometry{120, 45}}) {
        for (Mode mode : kCellModes) {
            SCOPED_TRACE(std::string(termview::ModeName(mode)) + " at " + std::to_string(geometry.columns));
            shown = Shown{};
            Render(geometry, mode);
            termview::Placement place = termview::PlacePicture(geometry.columns, geometry.rows);
            auto row = [&](int y) { return place.top + y * place.height / gfx::kHeight; };
            auto col = [&](int x) { return place.left + x * place.width / gfx::kWidth; };
            const int32_t white = Colour(mode, gfx::kWhite), magenta = Colour(mode, gfx::kLightMagenta);
            // The frame: both lines across, both sides down.
            for (int y : {160, 340}) {
                int cells = 0;
                for (int x = 0; x < gfx::kWidth; x += 8) cells += Shows(row(y), col(x), white);
                EXPECT_GE(cells, 75) << "frame line at " << y;
            }
            for (int x : {0, 639})
                for (int y = 170; y < 330; y += 10) EXPECT_TRUE(Shows(row(y), col(x), white)) << x << "," << y;
            // The title in white and the motto in light magenta, along most of their length.
            EXPECT_GE(CountShowing(row(200), row(224), white), place.width / 2) << "title";
            EXPECT_GE(CountShowing(row(250), row(274), magenta), place.width / 2) << "motto";
            // The panels: light grey faces with their words, "1a" in red.
            EXPECT_GE(CountShowing(row(425), row(455), Colour(mode, gfx::kLightGrey)), place.width / 2);
            EXPECT_GE(CountShowing(row(425), row(455), Colour(mode, gfx::kBlack)), 8) << "Einfach, Schnell";
            EXPECT_GE(CountShowing(row(425), row(455), Colour(mode, gfx::kRed)), 1) << "1a";
        }
    }
}

TEST_F(TermPicture, TheCountdownTextSurvivesInEveryMode) {
    intro::DrawTitle();
    gfx::ClearScreen(0);
    gfx::DefineWindow(200, 200, 400, 300, gfx::kRed, 0);
    gfx::PanelText(1, intro::kFontNumber, 2, "Count : 9");
    for (Mode mode : kCellModes) {
        SCOPED_TRACE(termview::ModeName(mode));
        shown = Shown{};
        Render({80, 24}, mode);
        EXPECT_GE(CountShowing(0, 23, Colour(mode, gfx::kRed)), 6);  // the text is some 8 cells wide
        EXPECT_GE(CountShowing(0, 23, Colour(mode, gfx::kLightGrey)), 60);
    }
}

TEST_F(TermPicture, ColoursOfEachMode) {
    struct Case {
        int16_t colour;
        const char* colours16;  // SGR background
        const char* colours256;
        const char* trueColour;
    };
    const Case cases[] = {
        {1, "\x1b[44m", "\x1b[48;5;", "\x1b[48;2;0;0;170m"},
        {4, "\x1b[41m", "\x1b[48;5;", "\x1b[48;2;170;0;0m"},
        {6, "\x1b[43m", "\x1b[48;5;", "\x1b[48;2;170;85;0m"},
        {7, "\x1b[47m", "\x1b[48;5;248m", "\x1b[48;2;170;170;170m"},
        {8, "\x1b[100m", "\x1b[48;5;240m", "\x1b[48;2;85;85;85m"},
        {12, "\x1b[101m", "\x1b[48;5;", "\x1b[48;2;255;85;85m"},
        {15, "\x1b[107m", "\x1b[48;5;231m", "\x1b[48;2;255;255;255m"},
    };
    for (const Case& c : cases) {
        gfx::ClearScreen(c.colour);
        std::map<Mode, const char*> expected = {{termview::kColors16, c.colours16},
                                                {termview::kColors256, c.colours256},
                                                {termview::kTrueColor, c.trueColour}};
        for (auto [mode, sgr] : expected) {
            shown.valid = false;
            std::string out = Render({40, 15}, mode);
            EXPECT_NE(out.find(sgr), std::string::npos) << int(c.colour) << " in " << termview::ModeName(mode);
            if (mode != termview::kTrueColor) {
                EXPECT_EQ(out.find("8;2;"), std::string::npos);
            }
            if (mode == termview::kColors16) {
                EXPECT_EQ(out.find("8;5;"), std::string::npos);
            }
        }
    }
    // Upper and lower halves differ: one symbol with both colours.
    gfx::ClearScreen(0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) gfx::PutPixel(x, y, 13);
    shown.valid = false;
    Render({40, 15}, termview::kColors16);
    EXPECT_EQ(CellAt(0, 0).symbol, 0x2580u);  // upper half block
    EXPECT_EQ(CellAt(0, 0).fg, 13);
    EXPECT_EQ(CellAt(0, 0).bg, 0);
}

// ---- pixels ----

// A sixel image as a terminal shows it: the colour registers it defines
// and the pixels it paints, row by row.
struct SixelImage {
    int width = 0, height = 0;     // as painted
    std::vector<uint32_t> pixels;  // 0xRRGGBB; unpainted ones stay 0xFF000000
};

SixelImage DecodeSixel(const std::string& data) {
    SixelImage image;
    std::map<int, uint32_t> registers;
    uint32_t colour = 0;
    int x = 0, band = 0;
    auto paint = [&](int bits, int times) {
        for (int t = 0; t < times; ++t, ++x)
            for (int bit = 0; bit < 6; ++bit) {
                if (!(bits >> bit & 1)) continue;
                int y = band * 6 + bit;
                if (x >= image.width || y >= image.height) {
                    int w = std::max(image.width, x + 1), h = std::max(image.height, y + 1);
                    std::vector<uint32_t> grown(size_t(w) * size_t(h), 0xFF000000u);
                    for (int yy = 0; yy < image.height; ++yy)
                        std::copy_n(&image.pixels[size_t(yy) * size_t(image.width)], image.width,
                                    &grown[size_t(yy) * size_t(w)]);
                    image.pixels.swap(grown);
                    image.width = w;
                    image.height = h;
                }
                image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
            }
    };
    size_t i = data.find('q');
    auto number = [&]() {
        int n = 0;
        while (i < data.size() && isdigit(static_cast<unsigned char>(data[i]))) n = n * 10 + (data[i++] - '0');
        return n;
    };
    for (++i; i < data.size();) {
        char c = data[i];
        if (c == '#') {
            ++i;
            int index = number();
            if (i < data.size() && data[i] == ';') {
                ++i;
                number();  // colour system 2: RGB in percent
                std::array<int, 3> rgb{};
                for (int& v : rgb) {
                    ++i;
                    v = number() * 255 / 100;
                }
                registers[index] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
            }
            colour = registers[index];
        } else if (c == '"') {
            ++i;
            for (int k = 0; k < 4; ++k) {
                number();
                if (i < data.size() && data[i] == ';') ++i;
            }
        } else if (c == '!') {
            ++i;
            int times = number();
            paint(data[i++] - '?', times);
        } else if (c == '$') {
            x = 0;
            ++i;
        } else if (c == '-') {
            x = 0;
            ++band;
            ++i;
        } else if (c >= '?' && c <= '~') {
            paint(c - '?', 1);
            ++i;
        } else {
            break;  // the string terminator
        }
    }
    return image;
}

// The images of a render: where each starts (1-based row, column) and its data.
std::vector<std::pair<std::pair<int, int>, std::string>> Sixels(const std::string& out) {
    std::vector<std::pair<std::pair<int, int>, std::string>> images;
    std::regex image("\x1b\\[(\\d+);(\\d+)H\x1bP([^\x1b]*)\x1b\\\\");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), image); it != std::sregex_iterator(); ++it)
        images.push_back({{std::stoi((*it)[1]), std::stoi((*it)[2])}, (*it)[3]});
    return images;
}

int Nearest(const gfx::Palette& palette, uint32_t rgb) {
    int best = 0, bestDistance = 1 << 30;
    for (int c = 0; c < gfx::kColors; ++c) {
        int r = palette[c].r - int(rgb >> 16 & 0xFF), g = palette[c].g - int(rgb >> 8 & 0xFF),
            b = palette[c].b - int(rgb & 0xFF);
        int distance = r * r + g * g + b * b;
        if (distance < bestDistance) bestDistance = distance, best = c;
    }
    return best;
}

TEST_F(TermPicture, SixelsShowThePictureAtItsOwnPixels) {
    intro::DrawTitle();
    const Geometry geometry{128, 40, 1280, 800};  // cells of 10 x 20
    std::string out = Render(geometry, termview::kSixel);
    auto images = Sixels(out);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].first, std::make_pair(8, 33));
    SixelImage image = DecodeSixel(images[0].second);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    int wrong = 0;
    for (int y = 0; y < gfx::kHeight; ++y)
        for (int x = 0; x < gfx::kWidth; ++x)
            wrong += Nearest(palette, image.pixels[size_t(y) * 640 + size_t(x)]) != gfx::PixelAt(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Render(geometry, termview::kSixel), "");

    // The panels move: one image of the rows of cells they cover, its last
    // band of six rows whole.
    gfx::DefineWindow(0, 350, 639, 479, 0, 3);
    gfx::SetScrollStep(1);
    gfx::ScrollWindowUp(5);
    images = Sixels(Render(geometry, termview::kSixel));
    ASSERT_EQ(images.size(), 1u);
    int firstRow = images[0].first.first - 8;  // of the picture's cells
    EXPECT_EQ(firstRow, (415 - 5) / 20);       // the white top edge, moved up by five
    image = DecodeSixel(images[0].second);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height % 6, 0);
    EXPECT_GE(firstRow * 20 + image.height, 460);
    for (int y = 0; y < image.height && firstRow * 20 + y < gfx::kHeight; ++y)
        for (int x = 0; x < gfx::kWidth; x += 3)
            ASSERT_EQ(Nearest(palette, image.pixels[size_t(y) * 640 + size_t(x)]), gfx::PixelAt(x, firstRow * 20 + y))
                << x << "," << y;
}

// A sixel image that reaches the last row scrolls the whole screen up, and
// every frame after it leaves one more copy of the picture behind. That
// must hold where the image's last band of six is rounded up, and where
// the terminal's pixel size counts more than its cells (xterm adds its
// border and, in a window not sized in whole cells, what is left over):
// there the cells are smaller than the pixel size divided by the rows.
TEST_F(TermPicture, ASixelImageNeverReachesTheLastRow) {
    struct Case {
        int rows, cellHeight, extra;  // extra: pixels the terminal counts below its last row
    };
    std::vector<Case> cases;
    for (int rows : {13, 16, 20, 24, 25, 31, 43})
        for (int cellHeight : {10, 16, 17, 20, 22})
            for (int extra : {0, 5, 5 + cellHeight / 2, 4 + cellHeight}) cases.push_back({rows, cellHeight, extra});
    std::regex raster("\\\"\\d+;\\d+;\\d+;(\\d+)");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.cellHeight) + " + " +
                     std::to_string(c.extra));
        const int columns = 200;  // the height decides
        const Geometry geometry{columns, c.rows, columns * c.cellHeight / 2 + c.extra, c.rows * c.cellHeight + c.extra};
        shown = Shown{};
        gfx::ClearScreen(15);
        auto images = Sixels(Render(geometry, termview::kSixel));
        ASSERT_EQ(images.size(), 1u);
        std::smatch size;
        ASSERT_TRUE(std::regex_search(images[0].second, size, raster));
        const int firstRow = images[0].first.first - 1;
        const int lastRow = firstRow + (std::stoi(size[1]) + c.cellHeight - 1) / c.cellHeight - 1;
        EXPECT_LE(lastRow, c.rows - 2);
    }
}

TEST_F(TermPicture, SixelsScaledDownKeepEveryStroke) {
    intro::DrawTitle();
    std::string out = Render({80, 24, 640, 384}, termview::kSixel);  // cells of 8 x 16: no room for 480 rows
    auto images = Sixels(out);
    ASSERT_EQ(images.size(), 1u);
    SixelImage image = DecodeSixel(images[0].second);
    termview::PixelPlacement place = termview::PlacePixels({80, 24, 640, 384});
    ASSERT_LT(place.height, gfx::kHeight);
    ASSERT_GE(image.height, place.height);
    // The frame's lines of one pixel, scaled to 0.74, are still there.
    auto white = [&](int x, int y) {
        return Nearest(palette, image.pixels[size_t(y) * size_t(image.width) + size_t(x)]) == 15;
    };
    for (int y : {160, 340}) {
        int sy = y * place.height / gfx::kHeight, found = 0;
        for (int x = 0; x < place.width; ++x) found += white(x, sy) || white(x, sy + 1);
        EXPECT_GE(found, place.width * 9 / 10) << y;
    }
}

TEST_F(TermPicture, KittyImagesOneARowOfCellsEachReplacingItsLast) {
    intro::DrawTitle();
    const Geometry geometry{128, 40, 1280, 800};  // cells of 10 x 20: 24 rows of 64 cells
    std::string out = Render(geometry, termview::kKitty);
    std::regex image("\x1b\\[(\\d+);33H\x1b_Ga=T,i=(\\d+),q=2,f=32,s=640,v=20,c=64,r=1,m=1");
    std::vector<std::pair<int, int>> images;  // row, id
    for (auto it = std::sregex_iterator(out.begin(), out.end(), image); it != std::sregex_iterator(); ++it)
        images.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
    ASSERT_EQ(images.size(), 24u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(images[size_t(i)], std::make_pair(8 + i, 1 + i));
    EXPECT_EQ(Render(geometry, termview::kKitty), "");
    gfx::PutPixel(5, 470, 15);  // row 23 of the picture's cells
    out = Render(geometry, termview::kKitty);
    EXPECT_EQ(Count(out, "\x1b_Ga=T"), 1);
    EXPECT_NE(out.find("\x1b[31;33H\x1b_Ga=T,i=24,"), std::string::npos);
}

// The bytes of every mode, a first picture and a change, as terminals have
// been shown them: a digest, since the cells come from chafa. Drawn on one
// thread, the same on every machine: chafa's sixels have an empty run
// wherever it splits the picture among threads.
TEST_F(TermPicture, EveryModeWritesTheBytesItAlwaysHas) {
    struct Case {
        Mode mode;
        size_t size;
        uint64_t digest;
    };
    const Case cases[] = {
        {termview::kColors16, 5103, 16026857227439412224u},  {termview::kColors256, 5485, 16064050825307969570u},
        {termview::kTrueColor, 5927, 11300231273248919818u}, {termview::kSixel, 20335, 14423210121207120129u},
        {termview::kKitty, 1807732, 5996574346075094623u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(termview::ModeName(c.mode));
        shown = Shown{};
        gfx::ClearScreen(1);
        gfx::Line(10, 10, 600, 400, 12);
        gfx::Line(0, 479, 639, 0, 15);
        std::string out = Render({100, 40, 1000, 800}, c.mode);
        gfx::PutPixel(321, 243, 14);
        gfx::Line(300, 100, 340, 100, 0);
        out += Render({100, 40, 1000, 800}, c.mode);
        uint64_t digest = 0xcbf29ce484222325;  // FNV-1a
        for (char b : out) digest = (digest ^ uint8_t(b)) * 0x100000001b3;
        EXPECT_EQ(out.size(), c.size);
        EXPECT_EQ(digest, c.digest);
    }
}

// ---- the terminal's answers ----

TEST(TermView, ModeFromTheAnswersNeverFromTheName) {
    using term::ColorMode;
    struct Case {
        bool sixel, kitty;
        ColorMode colors;
        Mode expected;
    };
    const Case cases[] = {
        {true, false, ColorMode::TrueColor, termview::kSixel},
        {true, true, ColorMode::Ansi16, termview::kSixel},
        {false, true, ColorMode::Cube256, termview::kKitty},
        {false, false, ColorMode::TrueColor, termview::kTrueColor},
        {false, false, ColorMode::Cube256, termview::kColors256},
        {false, false, ColorMode::Ansi16, termview::kColors16},
    };
    for (const Case& c : cases) {
        term::TerminalFacts facts;
        facts.sixel = c.sixel;
        facts.kitty = c.kitty;
        facts.colors = c.colors;
        EXPECT_EQ(termview::ChooseMode(facts), c.expected) << c.sixel << c.kitty << int(c.colors);
    }
}

}  // namespace
