#include "gfx/term_view.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/cp437.h"
#include "platform/term_sequences.h"

namespace termview {

// libchafa's objects for one kind of output, made once.
struct Converter {
    ChafaSymbolMap* symbols = nullptr;
    ChafaTermInfo* pixelSequences = nullptr;
    std::vector<uint8_t> samples;  // the picture prepared for chafa: colour numbers
    std::vector<uint8_t> rgba;     // and their colours
    ~Converter() {
        if (symbols) chafa_symbol_map_unref(symbols);
        if (pixelSequences) chafa_term_info_unref(pixelSequences);
    }
};

Shown::Shown() = default;
Shown::~Shown() = default;
Shown::Shown(Shown&&) noexcept = default;
Shown& Shown::operator=(Shown&&) noexcept = default;

namespace {

constexpr int kSymbolPixels = 8;  // chafa samples a cell as 8 x 8 pixels
constexpr int kAssumedCellWidth = 10, kAssumedCellHeight = 20;
constexpr int kSixelRows = 6;        // pixel rows per sixel band
constexpr int kBorderAllowance = 8;  // pixels a terminal may count beyond its cells and a cell left over

// Source range of sample i of n over size pixels; never empty.
void Range(int i, int n, int size, int& from, int& to) {
    from = int(int64_t(i) * size / n);
    to = std::max(int(int64_t(i + 1) * size / n), from + 1);
}

// The picture brought to width x height samples (rows first..last-1 of
// them), as colour numbers. Where a sample covers several pixels of
// different colours, the block's less common colour wins over its most
// common one: a line of one pixel is a minority everywhere and would
// vanish in any vote or average, so every stroke keeps at least a sample.
void Prepare(const gfx::Pixels& pixels, int width, int height, int first, int last, std::vector<uint8_t>& samples) {
    samples.resize(size_t(width) * size_t(last - first));
    std::vector<int> x1(static_cast<size_t>(width)), x2(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) Range(i, width, gfx::kWidth, x1[size_t(i)], x2[size_t(i)]);
    uint8_t* out = samples.data();
    for (int row = first; row < last; ++row) {
        int y1, y2;
        Range(row, height, gfx::kHeight, y1, y2);
        for (int i = 0; i < width; ++i) {
            std::array<int, gfx::kColors> count{};
            uint8_t any = 0;
            int kinds = 0;
            for (int y = y1; y < y2; ++y) {
                const uint8_t* line = &pixels[size_t(y) * gfx::kWidth];
                for (int x = x1[size_t(i)]; x < x2[size_t(i)]; ++x) {
                    uint8_t c = line[x] & 0x0F;
                    if (count[c]++ == 0) ++kinds;
                    any = c;
                }
            }
            uint8_t colour = any;
            if (kinds > 1) {
                int common = int(std::max_element(count.begin(), count.end()) - count.begin());
                int best = -1;
                for (int c = 0; c < gfx::kColors; ++c)
                    if (c != common && count[c] && (best < 0 || count[c] >= count[best])) best = c;
                colour = uint8_t(best);
            }
            *out++ = colour;
        }
    }
}

// What chafa reads: 4 bytes a pixel (rows of 3-byte pixels come out
// sheared where their length is no multiple of 4).
void ToRgba(const uint8_t* samples, size_t count, const gfx::Palette& palette, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) {
        gfx::Rgb c = palette[samples[i]];
        *out++ = c.r;
        *out++ = c.g;
        *out++ = c.b;
        *out++ = 0xFF;
    }
}

uint32_t Pack(gfx::Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

int Distance(gfx::Rgb a, uint32_t packed) {
    int r = a.r - int(packed >> 16 & 0xFF), g = a.g - int(packed >> 8 & 0xFF), b = a.b - int(packed & 0xFF);
    return r * r + g * g + b * b;
}

}  // namespace

int32_t TerminalColour(Mode mode, const gfx::Palette& palette, uint8_t c) {
    switch (mode.colors) {
        case term::ColorMode::Ansi16: return term::AnsiIndex(c);
        case term::ColorMode::Cube256: return term::Nearest256(Pack(palette[c]));
        case term::ColorMode::TrueColor: break;
    }
    return int32_t(Pack(palette[c]));
}

namespace {

// Of the colours the cell's samples have, the one nearest to what chafa
// extracted (an average over part of the cell), other than `except` where
// the cell has another.
uint8_t Nearest(const std::array<bool, gfx::kColors>& present, const gfx::Palette& palette, uint32_t extracted,
                int except) {
    int best = -1;
    for (int c = 0; c < gfx::kColors; ++c) {
        if (!present[c] || c == except) continue;
        if (best < 0 || Distance(palette[c], extracted) < Distance(palette[best], extracted)) best = c;
    }
    return uint8_t(best < 0 ? except : best);
}

// Cells: chafa finds each cell's symbol in true colour, whatever the
// terminal shows; the cell's colours then come from the picture (see
// RenderCells). Its search among 16 colours loses thin coloured strokes on
// grey, such as the red "1a" at 80 x 24. Sixels use the fixed 256 colours,
// each a few steps from one of the picture's: a palette made for the
// picture merges its rarest colour (that same red) with black.
ChafaCanvasMode CanvasMode(Mode mode) {
    return mode.graphics == Graphics::Sixel ? CHAFA_CANVAS_MODE_INDEXED_256 : CHAFA_CANVAS_MODE_TRUECOLOR;
}

Converter& ConverterFor(Shown& shown) {
    if (!shown.converter) {
        // chafa starts new threads for every canvas it draws, which costs
        // more than drawing the frame on this one; the picture is the same.
        chafa_set_n_threads(1);
        shown.converter = std::make_unique<Converter>();
        Converter& c = *shown.converter;
        // Block elements and box drawing: in every monospaced font, one
        // cell wide. The dashed lines would show a solid stroke as dots.
        c.symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(
            c.symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER | CHAFA_SYMBOL_TAG_SPACE));
        chafa_symbol_map_remove_by_tags(c.symbols, ChafaSymbolTags(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_BAD));
        chafa_symbol_map_remove_by_range(c.symbols, 0x2504, 0x250B);
        chafa_symbol_map_remove_by_range(c.symbols, 0x254C, 0x254F);
        c.pixelSequences = chafa_term_info_new();
        // A kitty image (its beginning, with its id, is set for each one) is not answered (q=2).
        const std::pair<ChafaTermSeq, const char*> sequences[] = {
            {CHAFA_TERM_SEQ_BEGIN_SIXELS, term::kSixelBegin},
            {CHAFA_TERM_SEQ_END_SIXELS, term::kStringEnd},
            {CHAFA_TERM_SEQ_END_KITTY_IMAGE, term::kKittyImageEnd.data()},
            {CHAFA_TERM_SEQ_BEGIN_KITTY_IMAGE_CHUNK, term::kKittyChunkBegin.data()},
            {CHAFA_TERM_SEQ_END_KITTY_IMAGE_CHUNK, term::kStringEnd},
        };
        for (auto [seq, text] : sequences) chafa_term_info_set_seq(c.pixelSequences, seq, text, nullptr);
    }
    return *shown.converter;
}

ChafaCanvas* NewCanvas(Mode mode, const Converter& converter, int columns, int rows, int cellWidth, int cellHeight,
                       float workFactor = 1.0f) {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, columns, rows);
    chafa_canvas_config_set_canvas_mode(config, CanvasMode(mode));
    // The picture's own colours, cell by cell: no dithering, no contrast stretching.
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_RGB);
    if (ShowsPixels(mode)) {
        chafa_canvas_config_set_pixel_mode(
            config, mode.graphics == Graphics::Sixel ? CHAFA_PIXEL_MODE_SIXELS : CHAFA_PIXEL_MODE_KITTY);
        chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
    } else {
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
        chafa_canvas_config_set_symbol_map(config, converter.symbols);
        chafa_canvas_config_set_work_factor(config, workFactor);
    }
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    return canvas;
}

// Cells are written in order; the cursor and the pen are tracked so that
// neighbours need neither a move nor a colour.
struct Writer {
    std::string& out;
    Mode mode;
    int row = -1, col = -1;
    int32_t fg = -2, bg = -2;  // -2: unknown

    void Put(int r, int c, const Cell& cell) {
        if (r != row || c != col) term::AppendMove(out, r, c);
        if (cell.bg != bg) {
            term::AppendColor(out, mode.colors, true, cell.bg);
            bg = cell.bg;
        }
        if (cell.symbol != ' ' && cell.fg != fg) {
            term::AppendColor(out, mode.colors, false, cell.fg);
            fg = cell.fg;
        }
        cp437::AppendCodePoint(out, cell.symbol);
        row = r;
        col = c + 1;
    }
};

Cell Blank(Mode mode, const gfx::Palette& palette) { return {' ', -1, TerminalColour(mode, palette, gfx::kBlack)}; }

// True when none of the pixels behind samples rows first..last-1 (of
// total) changed since the terminal was last given the picture.
bool SamplesUnchanged(const gfx::Pixels& pixels, const Shown& shown, int first, int last, int total) {
    if (!shown.valid || shown.pixels.size() != pixels.size()) return false;
    last = std::min(last, total);
    if (first >= last) return true;
    int from, to, ignored;
    Range(first, total, gfx::kHeight, from, ignored);
    Range(last - 1, total, gfx::kHeight, ignored, to);
    size_t at = size_t(from) * gfx::kWidth, size = size_t(to - from) * gfx::kWidth;
    return std::memcmp(&pixels[at], &shown.pixels[at], size) == 0;
}

// Runs [first, last) of the cell rows 0..cellRows-1 whose pixels changed;
// a cell row holds samplesPerCell rows of samples, total of them in all.
std::vector<std::pair<int, int>> ChangedRows(const gfx::Pixels& pixels, const Shown& shown, int cellRows,
                                             int samplesPerCell, int total) {
    std::vector<std::pair<int, int>> runs;
    for (int row = 0; row < cellRows; ++row) {
        if (SamplesUnchanged(pixels, shown, row * samplesPerCell, (row + 1) * samplesPerCell, total)) continue;
        if (!runs.empty() && runs.back().second == row)
            runs.back().second = row + 1;
        else
            runs.push_back({row, row + 1});
    }
    return runs;
}

void RenderCells(const gfx::Pixels& pixels, const gfx::Palette& palette, const Geometry& geometry, Mode mode,
                 Shown& shown, std::string& out, bool hurried) {
    const int columns = geometry.columns, rows = geometry.rows;
    Converter& converter = ConverterFor(shown);
    Placement place = PlacePicture(columns, rows);
    Writer writer{out, mode};
    const Cell blank = Blank(mode, palette);
    auto put = [&](int row, int col, const Cell& cell) {
        Cell& known = shown.cells[size_t(row) * size_t(columns) + size_t(col)];
        if (shown.valid && known == cell) return;
        known = cell;
        writer.Put(row, col, cell);
    };
    if (!shown.valid) {
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < columns; ++col) {
                bool inside = row >= place.top && row < place.top + place.height && col >= place.left &&
                              col < place.left + place.width;
                if (!inside) put(row, col, blank);
            }
    }
    if (place.width <= 0 || place.height <= 0) return;
    const int samplesWide = place.width * kSymbolPixels, samplesHigh = place.height * kSymbolPixels;
    std::array<int32_t, gfx::kColors> colours{};
    for (int c = 0; c < gfx::kColors; ++c) colours[size_t(c)] = TerminalColour(mode, palette, uint8_t(c));
    std::vector<uint8_t>& samples = converter.samples;
    const std::vector<std::pair<int, int>> runs = ChangedRows(pixels, shown, place.height, kSymbolPixels, samplesHigh);
    // Chafa's thorough search costs some 5 us a cell, at 60 frames a second
    // one and a half cores for the bouncing panels alone: a frame in passing
    // gets chafa's usual search (a third of that), the picture at rest the
    // thorough one.
    const float workFactor = hurried ? 0.5f : 1.0f;
    for (auto [first, last] : runs) {
        Prepare(pixels, samplesWide, samplesHigh, first * kSymbolPixels, last * kSymbolPixels, samples);
        converter.rgba.resize(samples.size() * 4);
        ToRgba(samples.data(), samples.size(), palette, converter.rgba.data());
        ChafaCanvas* canvas = NewCanvas(mode, converter, place.width, last - first, 0, 0, workFactor);
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, converter.rgba.data(), samplesWide,
                                     (last - first) * kSymbolPixels, samplesWide * 4);
        for (int row = first; row < last; ++row)
            for (int col = 0; col < place.width; ++col) {
                // The colours the cell's samples have; chafa's two (averages
                // where its symbol does not fit the strokes exactly, turned
                // grey or brown) become the nearest of them, so a white
                // stroke stays white and red text red.
                std::array<bool, gfx::kColors> present{};
                for (int y = 0; y < kSymbolPixels; ++y) {
                    const uint8_t* line = &samples[size_t((row - first) * kSymbolPixels + y) * size_t(samplesWide)];
                    for (int x = 0; x < kSymbolPixels; ++x) present[line[col * kSymbolPixels + x]] = true;
                }
                Cell cell;
                cell.symbol = chafa_canvas_get_char_at(canvas, col, row - first);
                gint fg = -1, bg = -1;
                chafa_canvas_get_raw_colors_at(canvas, col, row - first, &fg, &bg);
                uint8_t back = Nearest(present, palette, uint32_t(bg), -1);
                cell.bg = colours[back];
                cell.fg = -1;
                if (cell.symbol != ' ') cell.fg = colours[Nearest(present, palette, uint32_t(fg), back)];
                put(place.top + row, place.left + col, cell);
            }
        chafa_canvas_unref(canvas);
    }
}

void RenderPixels(const gfx::Pixels& pixels, const gfx::Palette& palette, const Geometry& geometry, Mode mode,
                  Shown& shown, std::string& out) {
    Converter& converter = ConverterFor(shown);
    PixelPlacement place = PlacePixels(geometry);
    if (place.columns <= 0 || place.rows <= 0) return;
    if (!shown.valid) {
        // Black around the picture, and nothing left of an earlier one.
        if (mode.graphics == Graphics::Kitty) out += term::kKittyDeleteAll.data();
        Writer writer{out, kColors16};
        for (int row = 0; row < geometry.rows; ++row)
            for (int col = 0; col < geometry.columns; ++col) writer.Put(row, col, {' ', -1, 0});
    }
    // Only the rows of cells that changed. Sixels are drawn over what is
    // there: one image from the first changed row to the last (fewer,
    // larger images are cheaper to decode). With kitty every row of cells
    // is an image of its own that replaces the row's last one (its id is
    // the row's), so images never pile up on top of each other.
    std::vector<std::pair<int, int>> runs = ChangedRows(pixels, shown, place.rows, place.cellHeight, place.height);
    if (mode.graphics == Graphics::Sixel && runs.size() > 1) runs = {{runs.front().first, runs.back().second}};
    if (mode.graphics == Graphics::Kitty) {
        std::vector<std::pair<int, int>> rows;
        for (auto [first, last] : runs)
            for (int row = first; row < last; ++row) rows.push_back({row, row + 1});
        runs.swap(rows);
    }
    const int boxWidth = place.columns * place.cellWidth;
    for (auto [first, last] : runs) {
        // A sixel image is as high as its bands of six rows: the band below
        // the last full one would be cut off, so the image reaches a few
        // rows into the next row of cells, with what the picture has there.
        const int top = first * place.cellHeight;
        int height = (last - first) * place.cellHeight;
        if (mode.graphics == Graphics::Sixel) height = (height + kSixelRows - 1) / kSixelRows * kSixelRows;
        std::vector<uint8_t>& rgba = converter.rgba;
        rgba.resize(size_t(boxWidth) * size_t(height) * 4);
        const gfx::Rgb black = palette[gfx::kBlack];  // right of and below the picture
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = black.r;
            rgba[i + 1] = black.g;
            rgba[i + 2] = black.b;
            rgba[i + 3] = 0xFF;
        }
        if (int end = std::min(top + height, place.height); top < end) {
            Prepare(pixels, place.width, place.height, top, end, converter.samples);
            for (int y = top; y < end; ++y)
                ToRgba(&converter.samples[size_t(y - top) * size_t(place.width)], size_t(place.width), palette,
                       &rgba[size_t(y - top) * size_t(boxWidth) * 4]);
        }
        ChafaCanvas* canvas =
            mode.graphics == Graphics::Sixel
                ? NewCanvas(mode, converter, place.columns, height / kSixelRows, place.cellWidth, kSixelRows)
                : NewCanvas(mode, converter, place.columns, last - first, place.cellWidth, place.cellHeight);
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), boxWidth, height,
                                     boxWidth * 4);
        if (mode.graphics == Graphics::Kitty) {
            const std::string begin = term::KittyImageBegin(first + 1);
            chafa_term_info_set_seq(converter.pixelSequences, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1,
                                    begin.c_str(), nullptr);
        }
        GString* image = chafa_canvas_print(canvas, converter.pixelSequences);
        term::AppendMove(out, place.top + first, place.left);
        out.append(image->str, image->len);
        g_string_free(image, TRUE);
        chafa_canvas_unref(canvas);
    }
}

}  // namespace

bool ShowsPixels(Mode mode) { return mode.graphics != Graphics::Cells; }

const char* ModeName(Mode mode) {
    switch (mode.graphics) {
        case Graphics::Sixel: return "sixel";
        case Graphics::Kitty: return "kitty graphics";
        case Graphics::Cells: break;
    }
    switch (mode.colors) {
        case term::ColorMode::Ansi16: return "16 colours";
        case term::ColorMode::Cube256: return "256 colours";
        case term::ColorMode::TrueColor: return "24-bit colour";
    }
    return "";
}

Mode ChooseMode(const term::TerminalFacts& facts) {
    if (facts.sixel) return kSixel;
    if (facts.kitty) return kKitty;
    return Mode{facts.colors};
}

Placement PlacePicture(int columns, int rows) {
    int width = std::max(columns, 0);
    int samples = width * 3 / 4;  // half-cell rows
    if (samples > 2 * rows) {
        samples = 2 * std::max(rows, 0);
        width = std::min(width, samples * 4 / 3);
    }
    int height = samples / 2;
    return {(columns - width) / 2, (rows - height) / 2, width, height};
}

PixelPlacement PlacePixels(const Geometry& g) {
    PixelPlacement p{};
    bool known = g.pixelWidth > 0 && g.pixelHeight > 0 && g.columns > 0 && g.rows > 0;
    p.cellWidth = known ? std::max(g.pixelWidth / g.columns, 1) : kAssumedCellWidth;
    p.cellHeight = known ? std::max(g.pixelHeight / g.rows, 1) : kAssumedCellHeight;
    p.width = gfx::kWidth;
    p.height = gfx::kHeight;
    // The rows of cells the image of the picture's first rows of cells
    // takes on the terminal: its height rounded up to whole bands of six,
    // in cells as small as they may be. A terminal that tells more pixels
    // than its cells have (xterm counts its border, and in a window not
    // sized in whole cells what is left over) has cells smaller than the
    // pixels divided by the rows, by up to one cell and a border over all.
    const bool whole = g.pixelWidth % std::max(g.columns, 1) == 0 && g.pixelHeight % std::max(g.rows, 1) == 0;
    const int smallest = whole ? p.cellHeight : std::max((g.pixelHeight - kBorderAllowance) / (g.rows + 1), 1);
    auto taken = [&](int rows) {
        const int image = (rows * p.cellHeight + kSixelRows - 1) / kSixelRows * kSixelRows;
        return (image + smallest - 1) / smallest;
    };
    if (known) {
        // The last row stays free: a sixel image that reaches it scrolls
        // the screen.
        int rows = std::max(g.rows - 1, 0);
        while (rows > 0 && taken(rows) > g.rows - 1) --rows;
        int roomWidth = g.columns * p.cellWidth;
        int roomHeight = rows * p.cellHeight;
        if (roomWidth < p.width || roomHeight < p.height) {
            if (int64_t(roomWidth) * gfx::kHeight <= int64_t(roomHeight) * gfx::kWidth) {
                p.width = roomWidth;
                p.height = roomWidth * gfx::kHeight / gfx::kWidth;
            } else {
                p.height = roomHeight;
                p.width = roomHeight * gfx::kWidth / gfx::kHeight;
            }
        }
    }
    p.columns = (p.width + p.cellWidth - 1) / p.cellWidth;
    p.rows = (p.height + p.cellHeight - 1) / p.cellHeight;
    if (p.width <= 0 || p.height <= 0) p.columns = p.rows = 0;
    p.left = std::max((g.columns - p.columns) / 2, 0);
    p.top = std::max((g.rows - 1 - p.rows) / 2, 0);
    if (known) p.top = std::max(std::min(p.top, g.rows - 1 - taken(p.rows)), 0);
    return p;
}

void RenderPicture(const gfx::Pixels& pixels, const gfx::Palette& palette, const Geometry& geometry, Mode mode,
                   Shown& shown, std::string& out, bool hurried) {
    if (geometry.columns <= 0 || geometry.rows <= 0) return;
    if (!shown.valid || shown.geometry != geometry || shown.mode != mode) {
        shown.valid = false;
        shown.geometry = geometry;
        shown.mode = mode;
        shown.cells.assign(size_t(geometry.columns) * size_t(geometry.rows), Cell{});
    }
    size_t start = out.size();
    if (ShowsPixels(mode))
        RenderPixels(pixels, palette, geometry, mode, shown, out);
    else
        RenderCells(pixels, palette, geometry, mode, shown, out, hurried);
    shown.valid = true;
    shown.pixels.assign(pixels.begin(), pixels.end());
    if (out.size() == start) return;
    out.insert(start, term::kSyncBegin);
    out += term::kResetPen;
    out += term::kSyncEnd;
}

}  // namespace termview
