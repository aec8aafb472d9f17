// labels and envelopes: the addresses as PDF, set by pango in DejaVu Sans
// and drawn by cairo.

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <vector>

#include "cli/commands.h"
#include "cli/contact.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/pdf.h"
#include "cli/text.h"
#include "platform/errors.h"

namespace cli {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr const char* kFont = "DejaVu Sans";

struct PaperSize {
    const char* name;
    double width, height;  // mm
};
constexpr PaperSize kPapers[] = {{"a4", 210, 297}, {"letter", 215.9, 279.4}};  // by Paper

// Label sheets: the grid and where it lies on the page (mm).
struct Sheet {
    const char* name;
    const char* paper;
    int columns, rows;
    double width, height, left, top, columnPitch, rowPitch;
};
constexpr Sheet kSheets[] = {
    {"3x8", "a4", 3, 8, 70, 37, 0, 0.5, 70, 37},                           // Zweckform 3474, Avery L7409
    {"3x7", "a4", 3, 7, 70, 42.3, 0, 0.45, 70, 42.3},                      // Zweckform 3652
    {"3x10", "a4", 3, 10, 70, 29.7, 0, 0, 70, 29.7},                       // Zweckform 3489
    {"2x8", "a4", 2, 8, 105, 37, 0, 0.5, 105, 37},                         // Zweckform 3484
    {"2x7", "a4", 2, 7, 105, 42.3, 0, 0.45, 105, 42.3},                    // Zweckform 3653
    {"2x4", "a4", 2, 4, 105, 74, 0, 0.5, 105, 74},                         // Zweckform 3483
    {"3x10", "letter", 3, 10, 66.675, 25.4, 4.7625, 12.7, 69.85, 25.4},    // Avery 5160
    {"2x10", "letter", 2, 10, 101.6, 25.4, 3.96875, 12.7, 104.775, 25.4},  // Avery 5161
    {"2x5", "letter", 2, 5, 101.6, 50.8, 3.96875, 12.7, 104.775, 50.8},    // Avery 5163
};

const PaperSize& SizeOf(Paper paper) { return kPapers[size_t(paper)]; }

bool ParseGrid(const std::string& name, int& columns, int& rows);

// A known sheet, or any grid "CxR" spread evenly over the paper.
bool FindSheet(const std::string& name, const PaperSize& paper, Sheet& sheet) {
    for (const Sheet& known : kSheets)
        if (name == known.name && std::string(paper.name) == known.paper) {
            sheet = known;
            return true;
        }
    int columns = 0, rows = 0;
    if (!ParseGrid(name, columns, rows) || columns < 1 || rows < 1 || columns > 10 || rows > 30) return false;
    double width = paper.width / columns, height = paper.height / rows;
    sheet = Sheet{"", paper.name, columns, rows, width, height, 0, 0, width, height};
    return true;
}

// cairo takes whatever fontconfig offers for a family it lacks, without a
// word: labels in another font, perhaps without the umlauts. So the
// family of fontconfig's best match must be ours.
bool FontInstalled() {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern || !FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFont))) {
        if (pattern) FcPatternDestroy(pattern);
        throw std::bad_alloc();
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match && result == FcResultOutOfMemory) throw std::bad_alloc();
    bool found = false;
    FcChar8* family = nullptr;
    for (int i = 0; match && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(kFont)) == 0) found = true;
    // Its book face: the family alone may stand for its bold, light,
    // condensed or oblique face, the only one fontconfig has.
    int weight = 0, slant = -1, width = 0;
    if (found && (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) != FcResultMatch ||
                  FcPatternGetInteger(match, FC_SLANT, 0, &slant) != FcResultMatch ||
                  FcPatternGetInteger(match, FC_WIDTH, 0, &width) != FcResultMatch || weight < FC_WEIGHT_BOOK ||
                  weight >= FC_WEIGHT_MEDIUM || slant != FC_SLANT_ROMAN || width != FC_WIDTH_NORMAL))
        found = false;
    if (match) FcPatternDestroy(match);
    return found;
}

// Where cairo writes the PDF. An abandoned one gets no more bytes: what
// went out before stays a PDF without its end, not one that looks whole.
struct Sink {
    std::ostream* out;
    bool abandoned = false;
};

cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<Sink*>(closure);
    if (sink->abandoned) return CAIRO_STATUS_WRITE_ERROR;
    sink->out->write(reinterpret_cast<const char*>(data), std::streamsize(length));
    return *sink->out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// A line as printed: blanks around the values and between them print as
// one, and a control byte (a list written by hand) as a blank.
std::string Collapsed(std::string_view line) {
    std::string collapsed;
    for (char ch : line) {
        if (uint8_t(ch) < 0x20 || ch == 0x7F) ch = ' ';
        if (ch != ' ' || (!collapsed.empty() && collapsed.back() != ' ')) collapsed += ch;
    }
    while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    return collapsed;
}

// The address block in German style: "Vorname Name", "Straße", "PLZ Ort".
std::vector<std::string> AddressLines(const store::AddressRecord& record, bool titleCase) {
    const store::AddressRecord f = ExportedFields(record);
    std::vector<std::string> lines;
    for (const std::string& line :
         {JoinNonEmpty({f.vorname, f.name}, " "), f.strasse, JoinNonEmpty({f.plz, f.wohnort}, " ")}) {
        std::string collapsed = Collapsed(line);
        if (collapsed.empty()) continue;
        lines.push_back(titleCase ? TitleCase(collapsed) : collapsed);
    }
    return lines;
}

// The return address is one line: its lines (CR LF, LF or CR, or the
// line and paragraph separators of Unicode) are its parts, the empty ones
// left out.
std::string SenderLine(std::string_view text) {
    auto breakAt = [&text](size_t at) -> size_t {  // the length of a line break there, or 0
        if (at == text.size() || text.substr(at, 2) == "\r\n") return 2;
        if (text[at] == '\r' || text[at] == '\n') return 1;
        return text.substr(at, 3) == "\u2028" || text.substr(at, 3) == "\u2029" ? 3 : 0;
    };
    std::vector<std::string> parts;
    for (size_t start = 0, at = 0; at <= text.size();) {
        if (size_t length = breakAt(at)) {
            parts.push_back(Collapsed(text.substr(start, at - start)));
            start = at += length;
        } else {
            ++at;
        }
    }
    return JoinNonEmpty(parts, " \u00b7 ");
}

// One line of text as pango sets it: shaped, in the order of its script
// (a Hebrew name right to left), and what DejaVu Sans lacks taken from
// another font that has it.
class Text {
public:
    explicit Text(cairo_t* cr) : cr_(cr), font_(pango_font_description_new()) {
        pango_font_description_set_family_static(font_, kFont);
        pango_font_description_set_style(font_, PANGO_STYLE_NORMAL);
        pango_font_description_set_weight(font_, PANGO_WEIGHT_NORMAL);
        PangoContext* context = pango_cairo_create_context(cr);
        // Glyphs where the font puts them, not rounded to whole device
        // units: those are points here, half a point off for any letter.
        pango_context_set_round_glyph_positions(context, FALSE);
        for (Set& set : sets_) {
            set.layout = pango_layout_new(context);
            // One line, whatever separator a value holds.
            pango_layout_set_single_paragraph_mode(set.layout, TRUE);
        }
        g_object_unref(context);
        setSize(11);
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() {
        pango_font_description_free(font_);
        for (Set& set : sets_) g_object_unref(set.layout);
    }
    // The size in points, as the page's units are.
    void setSize(double points) {
        pango_font_description_set_absolute_size(font_, points * PANGO_SCALE);
        for (Set& set : sets_) pango_layout_set_font_description(set.layout, font_);
    }
    // The width; a long text only as far as it is wider than any page, as
    // no line is wanted wider than that.
    double width(std::string_view text) {
        constexpr size_t kStart = 4096;  // bytes
        constexpr double kPage = 1000;   // points, beyond the width of A4 and of letter
        if (text.size() > kStart) {
            size_t cut = kStart;
            while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
            if (double start = measured(text.substr(0, cut)); start > kPage) return start;
        }
        return measured(text);
    }
    // The line from its left end at x, on the baseline at y (points).
    void draw(std::string_view text, double x, double y) {
        PangoLayout* layout = set(text);
        cairo_move_to(cr_, x, y);
        pango_cairo_show_layout_line(cr_, pango_layout_get_line_readonly(layout, 0));
    }
    // The first character of `text` that no installed font has, or 0.
    gunichar missing(std::string_view text) {
        PangoLayout* layout = set(text);
        if (pango_layout_get_unknown_glyphs_count(layout) == 0) return 0;
        for (GSList* run = pango_layout_get_line_readonly(layout, 0)->runs; run; run = run->next) {
            const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(run->data)->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i)
                if (glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG)
                    return glyphs->glyphs[i].glyph & ~PANGO_GLYPH_UNKNOWN_FLAG;
        }
        return 0;
    }

private:
    // Added up glyph by glyph: the layout's own extents are an int of
    // 1/1024 points, which a value of a few hundred thousand letters
    // overflows.
    double measured(std::string_view text) {
        int64_t units = 0;
        for (GSList* run = pango_layout_get_line_readonly(set(text), 0)->runs; run; run = run->next) {
            const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(run->data)->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i) units += glyphs->glyphs[i].geometry.width;
        }
        return double(units) / PANGO_SCALE;
    }
    // The last few texts stay set: the lines of an address are measured,
    // then drawn, and a long one is long to set.
    PangoLayout* set(std::string_view text) {
        for (Set& set : sets_)
            if (set.text == text) return set.layout;
        Set& set = sets_[next_];
        next_ = (next_ + 1) % sets_.size();
        set.text = text;
        pango_layout_set_text(set.layout, set.text.data(), int(set.text.size()));
        return set.layout;
    }
    struct Set {
        std::string text;
        PangoLayout* layout = nullptr;
    };
    cairo_t* cr_;
    PangoFontDescription* font_;
    std::array<Set, 4> sets_;
    size_t next_ = 0;
};

// The longest start of `text` from `from` that fits `width`, in whole
// UTF-8 characters and one at least: its end. Grown by doubling, then
// halved back, so that a long value is measured a few times over, not
// once for every character in it.
size_t LongestFit(const TextMeasure& measure, std::string_view text, size_t from, double width) {
    auto after = [&text](size_t at) {  // the end of the character at `at`
        ++at;
        while (at < text.size() && (uint8_t(text[at]) & 0xC0) == 0x80) ++at;
        return at;
    };
    auto ahead = [&](size_t at, size_t characters) {
        while (characters-- > 0 && at < text.size()) at = after(at);
        return at;
    };
    size_t fits = after(from);  // the first character goes whatever its width
    if (fits >= text.size() || measure(text.substr(from, ahead(fits, 1) - from)) > width) return fits;
    fits = ahead(fits, 1);
    size_t step = 1, tooWide = text.size() + 1;  // known to fit / the first end known not to
    while (fits < text.size()) {
        size_t end = ahead(fits, step);
        if (measure(text.substr(from, end - from)) > width) {
            tooWide = end;
            break;
        }
        fits = end;
        step *= 2;
    }
    // Between the two: halve the characters in between until none is left.
    while (tooWide <= text.size()) {
        size_t count = 0;
        for (size_t at = fits; at < tooWide; at = after(at)) ++count;
        if (count <= 1) break;
        size_t middle = ahead(fits, count / 2);
        if (measure(text.substr(from, middle - from)) > width)
            tooWide = middle;
        else
            fits = middle;
    }
    return fits;
}

}  // namespace

std::vector<std::string> Wrapped(const TextMeasure& measure, const std::string& line, double width, bool anywhere) {
    // The pieces that may start a new line, each with whether a blank goes before it.
    std::vector<std::pair<std::string, bool>> atoms;
    for (size_t start = 0; start < line.size();) {
        size_t blank = line.find(' ', start);
        std::string word = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        start = blank == std::string::npos ? line.size() : blank + 1;
        bool blankBefore = !atoms.empty();
        if (measure(word) <= width) {  // a word that fits a line is broken nowhere
            atoms.emplace_back(std::move(word), blankBefore);
            continue;
        }
        for (size_t from = 0; from < word.size();) {
            size_t hyphen = word.find('-', from);
            std::string part = word.substr(from, hyphen == std::string::npos ? std::string::npos : hyphen + 1 - from);
            from = hyphen == std::string::npos ? word.size() : hyphen + 1;
            if (anywhere && measure(part) > width) {
                size_t at = 0;
                for (size_t cut; (cut = LongestFit(measure, part, at, width)) < part.size(); at = cut) {
                    atoms.emplace_back(part.substr(at, cut - at), blankBefore);
                    blankBefore = false;
                }
                part.erase(0, at);
            }
            atoms.emplace_back(std::move(part), blankBefore);
            blankBefore = false;
        }
    }
    std::vector<std::string> pieces;
    std::string current;
    for (const auto& [atom, blankBefore] : atoms) {
        std::string candidate = current.empty() ? atom : current + (blankBefore ? " " : "") + atom;
        if (!current.empty() && measure(candidate) > width) {
            pieces.push_back(current);
            current = atom;
        } else {
            current = candidate;
        }
    }
    if (!current.empty()) pieces.push_back(current);
    return pieces;
}

namespace {

// What `measure` finds on a PDF that goes nowhere, set as on the pages.
template <typename Measure>
auto OnScratch(const Measure& measure) {
    // Given back also when memory runs out on the way.
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> scratch(
        cairo_pdf_surface_create_for_stream(nullptr, nullptr, 1, 1), &cairo_surface_destroy);
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(scratch.get()), &cairo_destroy);
    Text text(cr.get());
    return measure(text);
}

// Draws the lines in the box (mm): at fontPt when they fit, else broken
// at blanks and hyphens, else smaller (down to minPt), and at minPt also
// within words; the block clipped to the box. centreVertically: in the
// middle of the box; else from its top. False when even so not all of it
// fits the box.
bool DrawBlock(cairo_t* cr, Text& text, const std::vector<std::string>& lines, double x, double y, double width,
               double height, double fontPt, double minPt, bool centreVertically) {
    const double widthPt = width * kPointsPerMm;
    const TextMeasure measure = [&text](std::string_view piece) { return text.width(piece); };
    auto pitch = [](double size) { return size * 1.25 / kPointsPerMm; };  // line pitch in mm
    auto fits = [&](const std::vector<std::string>& block, double size) {
        if (pitch(size) * double(block.size()) > height + 1e-9) return false;
        for (const std::string& line : block)
            if (text.width(line) > widthPt) return false;
        return true;
    };
    auto broken = [&](bool anywhere) {
        std::vector<std::string> pieces;
        for (const std::string& line : lines)
            for (std::string& piece : Wrapped(measure, line, widthPt, anywhere)) pieces.push_back(std::move(piece));
        return pieces;
    };
    std::vector<std::string> shown;
    double size = fontPt;
    bool whole = false;
    for (; size >= minPt; size -= 0.5) {
        text.setSize(size);
        if (fits(lines, size)) {
            shown = lines;
            whole = true;
            break;
        }
        shown = broken(false);
        if (fits(shown, size)) {
            whole = true;
            break;
        }
    }
    if (!whole) {
        size = minPt;
        text.setSize(size);
        shown = broken(true);
        whole = fits(shown, size);
    }
    const double step = pitch(size), ascent = size * 0.8 / kPointsPerMm;
    double top = centreVertically ? y + (height - step * double(shown.size())) / 2 : y;
    // The clip a little above the box: the dots and rings over the
    // capitals of the first line rise that far above the box's top.
    const double above = size * 0.25 / kPointsPerMm;
    cairo_save(cr);
    cairo_rectangle(cr, (x - 0.5) * kPointsPerMm, (y - above) * kPointsPerMm, (width + 1) * kPointsPerMm,
                    (height + above) * kPointsPerMm);
    cairo_clip(cr);
    for (size_t i = 0; i < shown.size(); ++i)
        text.draw(shown[i], x * kPointsPerMm, (top + ascent + step * double(i)) * kPointsPerMm);
    cairo_restore(cr);
    return whole;
}

struct Pdf {
    Sink sink;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::optional<Text> text;  // set on cr
    Pdf(std::ostream& out, double widthMm, double heightMm) : sink{&out} {
        surface =
            cairo_pdf_surface_create_for_stream(WriteToStream, &sink, widthMm * kPointsPerMm, heightMm * kPointsPerMm);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "korventa");
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        try {
            text.emplace(cr);
        } catch (...) {  // no destructor for what is not made whole
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            throw;
        }
    }
    Pdf(const Pdf&) = delete;
    Pdf& operator=(const Pdf&) = delete;
    // Not closed: the command failed on the way (the list, memory).
    ~Pdf() {
        if (!surface) return;
        sink.abandoned = true;
        text.reset();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // False when the PDF could not be written; memory that ran out (cairo
    // stops drawing then) is raised as such.
    bool close() {
        if (!surface) return true;
        const cairo_status_t drawn = cairo_status(cr);
        text.reset();
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        const cairo_status_t status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        surface = nullptr;
        if (drawn == CAIRO_STATUS_NO_MEMORY || status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
        return status == CAIRO_STATUS_SUCCESS;
    }
};

// One address to print: its number in the list, who it is, its lines.
struct Block {
    long number;
    std::string who;
    std::vector<std::string> lines;
};

// The addresses of the list with anything to print, one at a time to
// `draw` (which says whether it fitted its place) as they are read, so that
// the pages are made as the list goes by. False (and the status) when the
// list is unreadable or has nothing to print.
struct Printed {
    size_t addresses = 0;
    std::vector<std::pair<long, std::string>> cut;  // number and who of those that did not fit
};
bool PrintAddresses(Io& io, bool titleCase, Printed& printed, int& status,
                    const std::function<bool(const Block&)>& draw) {
    bool cutShort = false;
    const bool read = ReadOrReport(io, [&] {
        // Read through once before anything is drawn: the pages go out as
        // they are made, and a list refused halfway would leave a PDF of
        // the addresses before it.
        ReadThrough();
        Block block;
        ForEachRecord([&](const store::AddressRecord& record, long number, bool whole, uint64_t) {
            if (!whole) cutShort = true;
            block.lines = AddressLines(record, titleCase);
            if (block.lines.empty()) return;
            block.number = number;
            block.who = WhoOf(record);
            ++printed.addresses;
            if (!draw(block)) printed.cut.emplace_back(block.number, block.who);
        });
    });
    if (!read) {
        status = 1;
        return false;
    }
    if (cutShort) io.err << T(M::CutShortWarning, {QuotedName(store::ListPath())}) << '\n';
    if (printed.addresses == 0) {
        io.err << T(M::PdfNothing, {QuotedName(store::ListPath())}) << '\n';
        status = 1;
        return false;
    }
    return true;
}

// pango sets fontconfig up and sorts its font sets on threads of its own,
// and a thread GLib cannot start ends the program with a trap. Small
// stacks let them fit where memory is short; one that cannot start all
// the same ends the command as memory that runs out does, with its
// message and status 1.
void PrepareTextThreads(const char* command) {
    static std::string message;  // written as it stands: nothing may be allocated then
    message = T(M::OutOfMemory, {command, QuotedName(store::ListPath())}) + "\n";
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_setstacksize(&attr, 512 * 1024);
        pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
    g_log_set_handler(
        "GLib", GLogLevelFlags(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {
            const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
            (void)written;
            _exit(1);
        },
        nullptr);
}

// A grid "CxR" in digits, as --sheet gives it.
bool ParseGrid(const std::string& name, int& columns, int& rows) {
    size_t x = name.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 == name.size() || x > 2 || name.size() - x - 1 > 2) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (i != x && (name[i] < '0' || name[i] > '9')) return false;
    columns = std::stoi(name.substr(0, x));
    rows = std::stoi(name.substr(x + 1));
    return true;
}

// The document finished and told: what did not fit (a label, the window)
// is printed in part and named, then how many addresses on how many pages.
int Finish(Io& io, Pdf& pdf, const Printed& printed, size_t pages) {
    if (!pdf.close()) {
        if (!OutputFailed(io)) io.err << T(M::PdfWriteFailed) << '\n';
        return 1;
    }
    if (OutputFailed(io)) return 1;
    for (const auto& [number, who] : printed.cut) io.err << T(M::PdfCut, {std::to_string(number), who}) << '\n';
    io.err << T(M::PdfWritten,
                {Count(printed.addresses, M::AddressOne, M::AddressMany), Count(pages, M::PageOne, M::PageMany)})
           << '\n';
    return printed.cut.empty() ? 0 : 1;
}

}  // namespace

int LabelsCommand(Io& io, const LabelOptions& options) {
    PrepareTextThreads("labels");
    const PaperSize& paper = SizeOf(options.paper);
    Sheet sheet;
    if (!FindSheet(options.sheet, paper, sheet)) {
        // A grid, but with more columns or rows than a label leaves room for (or none).
        int columns = 0, rows = 0;
        if (ParseGrid(options.sheet, columns, rows))
            io.err << T(M::PdfGridOutOfRange, {Printable(options.sheet)}) << '\n';
        else
            io.err << T(M::PdfUnknownSheet, {Printable(options.sheet), paper.name}) << '\n';
        return 2;
    }
    const int perSheet = sheet.columns * sheet.rows;
    if (options.start > perSheet) {
        io.err << T(M::PdfStartBeyondSheet,
                    {std::to_string(options.start), Printable(options.sheet), std::to_string(perSheet)})
               << '\n';
        return 2;
    }
    if (io.outIsTerminal) {
        io.err << T(M::PdfToTerminal, {"labels"}) << '\n';
        return 2;
    }
    if (!FontInstalled()) {
        io.err << T(M::PdfFontMissing) << '\n';
        return 1;
    }
    const double padding = std::min(5.0, sheet.width / 10);
    std::optional<Pdf> pdf;  // begun with the first address: none, no PDF
    int position = options.start - 1, status = 0;
    Printed printed;
    auto draw = [&](const Block& block) {
        if (!pdf) pdf.emplace(io.out, paper.width, paper.height);
        if (position == perSheet) {
            cairo_show_page(pdf->cr);
            position = 0;
        }
        int column = position % sheet.columns, row = position / sheet.columns;
        double x = sheet.left + column * sheet.columnPitch, y = sheet.top + row * sheet.rowPitch;
        double fontPt = std::min(11.0, sheet.height / double(block.lines.size() + 1) * kPointsPerMm / 1.25);
        ++position;
        return DrawBlock(pdf->cr, *pdf->text, block.lines, x + padding, y + 2, sheet.width - 2 * padding,
                         sheet.height - 4, fontPt, 6, true);
    };
    if (!PrintAddresses(io, options.titleCase, printed, status, draw)) return status;
    cairo_show_page(pdf->cr);
    const size_t pages = (printed.addresses + size_t(options.start - 1) + size_t(perSheet) - 1) / size_t(perSheet);
    return Finish(io, *pdf, printed, pages);
}

int EnvelopesCommand(Io& io, const EnvelopeOptions& options) {
    PrepareTextThreads("envelopes");
    // Envelope sizes (DIN 678) and the window of a window envelope (DIN 680):
    // 90 x 45 mm, 20 mm from the left edge and 15 mm from the bottom edge.
    // The address block inside it follows DIN 5008: the return address in
    // the top 17.7 mm (the additions and remarks zone), the address in the
    // 27.3 mm below, the text 5 mm in from the field's left edge.
    constexpr struct { double width, height; } kEnvelopes[] = {{220, 110}, {162, 114}};  // by EnvelopeFormat
    const double width = kEnvelopes[size_t(options.format)].width, height = kEnvelopes[size_t(options.format)].height;
    constexpr double kFieldLeft = 20, kFieldWidth = 85, kFieldHeight = 45, kFromBottom = 15;
    constexpr double kRemarksZone = 17.7, kAddressZone = 27.3, kIndent = 5;
    constexpr double kSenderWidth = kFieldWidth - kIndent - 2, kSenderHeight = 3.6, kSenderMinPt = 5;
    const std::string sender = SenderLine(options.sender);
    if (!sender.empty()) {
        // Measured before anything is written: a return address cut short is no return address.
        if (OnScratch([&sender](Text& text) {
                text.setSize(kSenderMinPt);
                return text.width(sender);
            }) > kSenderWidth * kPointsPerMm) {
            io.err << T(M::PdfSenderTooLong) << '\n';
            return 2;
        }
    }
    if (io.outIsTerminal) {
        io.err << T(M::PdfToTerminal, {"envelopes"}) << '\n';
        return 2;
    }
    if (!FontInstalled()) {
        io.err << T(M::PdfFontMissing) << '\n';
        return 1;
    }
    // A character that no font has would be a box on every envelope.
    if (gunichar missing = sender.empty() ? 0 : OnScratch([&sender](Text& text) { return text.missing(sender); })) {
        char utf8[6];
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(missing));
        io.err << T(M::PdfSenderNoFont,
                    {Printable(std::string_view(utf8, size_t(g_unichar_to_utf8(missing, utf8)))), code})
               << '\n';
        return 1;
    }
    const double fieldTop = height - kFromBottom - kFieldHeight;
    std::optional<Pdf> pdf;  // begun with the first address: none, no PDF
    int status = 0;
    Printed printed;
    auto draw = [&](const Block& block) {
        if (!pdf) pdf.emplace(io.out, width, height);
        if (!sender.empty()) {
            DrawBlock(pdf->cr, *pdf->text, {sender}, kFieldLeft + kIndent, fieldTop + kRemarksZone - 4.2, kSenderWidth,
                      kSenderHeight, 7, kSenderMinPt, false);
            cairo_set_line_width(pdf->cr, 0.3);
            cairo_move_to(pdf->cr, (kFieldLeft + kIndent) * kPointsPerMm,
                          (fieldTop + kRemarksZone - 0.6) * kPointsPerMm);
            cairo_line_to(pdf->cr, (kFieldLeft + kFieldWidth - 2) * kPointsPerMm,
                          (fieldTop + kRemarksZone - 0.6) * kPointsPerMm);
            cairo_stroke(pdf->cr);
        }
        bool fits = DrawBlock(pdf->cr, *pdf->text, block.lines, kFieldLeft + kIndent, fieldTop + kRemarksZone + 0.5,
                              kFieldWidth - kIndent - 2, kAddressZone - 1, 11, 7, false);
        cairo_show_page(pdf->cr);
        return fits;
    };
    if (!PrintAddresses(io, options.titleCase, printed, status, draw)) return status;
    return Finish(io, *pdf, printed, printed.addresses);
}

}  // namespace cli
