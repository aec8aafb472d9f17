// labels and envelopes: the addresses as PDF, drawn by cairo in DejaVu Sans.

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "cli/commands.h"
#include "cli/contact.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/errors.h"

namespace cli {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr const char* kFont = "DejaVu Sans";

struct Paper {
    const char* name;
    double width, height;  // mm
};
constexpr Paper kPapers[] = {{"a4", 210, 297}, {"letter", 215.9, 279.4}};

// Label sheets: the grid and where it lies on the page (mm).
struct Sheet {
    const char* name;
    const char* paper;
    int columns, rows;
    double width, height, left, top, columnPitch, rowPitch;
};
constexpr Sheet kSheets[] = {
    {"3x8", "a4", 3, 8, 70, 37, 0, 0.5, 70, 37},            // Zweckform 3474, Avery L7409
    {"3x7", "a4", 3, 7, 70, 42.3, 0, 0.45, 70, 42.3},       // Zweckform 3652
    {"3x10", "a4", 3, 10, 70, 29.7, 0, 0, 70, 29.7},        // Zweckform 3489
    {"2x8", "a4", 2, 8, 105, 37, 0, 0.5, 105, 37},          // Zweckform 3484
    {"2x7", "a4", 2, 7, 105, 42.3, 0, 0.45, 105, 42.3},     // Zweckform 3653
    {"2x4", "a4", 2, 4, 105, 74, 0, 0.5, 105, 74},          // Zweckform 3483
    {"3x10", "letter", 3, 10, 66.675, 25.4, 4.7625, 12.7, 69.85, 25.4},   // Avery 5160
    {"2x10", "letter", 2, 10, 101.6, 25.4, 3.96875, 12.7, 104.775, 25.4},  // Avery 5161
    {"2x5", "letter", 2, 5, 101.6, 50.8, 3.96875, 12.7, 104.775, 50.8},    // Avery 5163
};

const Paper* FindPaper(const std::string& name) {
    for (const Paper& paper : kPapers)
        if (name == paper.name) return &paper;
    return nullptr;
}

// A known sheet, or any grid "CxR" spread evenly over the paper.
bool FindSheet(const std::string& name, const Paper& paper, Sheet& sheet) {
    for (const Sheet& known : kSheets)
        if (name == known.name && std::string(paper.name) == known.paper) {
            sheet = known;
            return true;
        }
    int columns = 0, rows = 0;
    char x = 0, rest = 0;
    if (std::sscanf(name.c_str(), "%d%c%d%c", &columns, &x, &rows, &rest) != 3 || (x != 'x' && x != 'X') ||
        columns < 1 || rows < 1 || columns > 10 || rows > 30)
        return false;
    double width = paper.width / columns, height = paper.height / rows;
    sheet = Sheet{"", paper.name, columns, rows, width, height, 0, 0, width, height};
    return true;
}

cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::ostream*>(closure);
    out->write(reinterpret_cast<const char*>(data), std::streamsize(length));
    return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The address block in German style: "Vorname Name", "Straße", "PLZ Ort".
std::vector<std::string> AddressLines(const store::AddressRecord& record, bool titleCase) {
    Contact f = ExportedFields(record);
    auto join = [](const std::string& a, const std::string& b) {
        return a.empty() ? b : b.empty() ? a : a + " " + b;
    };
    std::vector<std::string> lines;
    for (std::string line : {join(f.vorname, f.name), f.strasse, join(f.plz, f.wohnort)}) {
        // Blanks around the stored values and between them print as one.
        std::string collapsed;
        for (char ch : line)
            if (ch != ' ' || (!collapsed.empty() && collapsed.back() != ' ')) collapsed += ch;
        while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
        if (collapsed.empty()) continue;
        lines.push_back(titleCase ? TitleCase(collapsed) : collapsed);
    }
    return lines;
}

double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// Breaks a line at blanks into pieces no wider than `width` points; a
// single word wider than that stays whole (and is clipped).
std::vector<std::string> Wrapped(cairo_t* cr, const std::string& line, double width) {
    std::vector<std::string> pieces;
    std::string current;
    size_t start = 0;
    while (start < line.size()) {
        size_t blank = line.find(' ', start);
        std::string word = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        start = blank == std::string::npos ? line.size() : blank + 1;
        std::string candidate = current.empty() ? word : current + " " + word;
        if (!current.empty() && TextWidth(cr, candidate) > width) {
            pieces.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
    }
    if (!current.empty()) pieces.push_back(current);
    return pieces;
}

// Draws the lines in the box (mm): at fontPt when they fit, else broken
// at blanks, else smaller (down to minPt), the block clipped to the box.
// centreVertically: in the middle of the box; else from its top.
void DrawBlock(cairo_t* cr, const std::vector<std::string>& lines, double x, double y, double width, double height,
               double fontPt, double minPt, bool centreVertically) {
    const double widthPt = width * kPointsPerMm;
    auto pitch = [](double size) { return size * 1.25 / kPointsPerMm; };  // line pitch in mm
    std::vector<std::string> shown = lines;
    double size = fontPt;
    for (size = fontPt; size >= minPt; size -= 0.5) {
        cairo_set_font_size(cr, size);
        double widest = 0;
        for (const std::string& line : lines) widest = std::max(widest, TextWidth(cr, line));
        if (widest <= widthPt) {
            shown = lines;
            break;
        }
        std::vector<std::string> broken;
        for (const std::string& line : lines)
            for (std::string& piece : Wrapped(cr, line, widthPt)) broken.push_back(std::move(piece));
        if (pitch(size) * double(broken.size()) <= height) {
            shown = broken;
            break;
        }
    }
    if (size < minPt) {
        size = minPt;
        cairo_set_font_size(cr, size);
        shown.clear();
        for (const std::string& line : lines)
            for (std::string& piece : Wrapped(cr, line, widthPt)) shown.push_back(std::move(piece));
    }
    const double step = pitch(size), ascent = size * 0.8 / kPointsPerMm;
    double top = centreVertically ? y + (height - step * double(shown.size())) / 2 : y;
    cairo_save(cr);
    cairo_rectangle(cr, (x - 0.5) * kPointsPerMm, y * kPointsPerMm, (width + 1) * kPointsPerMm, height * kPointsPerMm);
    cairo_clip(cr);
    for (size_t i = 0; i < shown.size(); ++i) {
        cairo_move_to(cr, x * kPointsPerMm, (top + ascent + step * double(i)) * kPointsPerMm);
        cairo_show_text(cr, shown[i].c_str());
    }
    cairo_restore(cr);
}

struct Pdf {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Pdf(std::ostream& out, double widthMm, double heightMm) {
        surface = cairo_pdf_surface_create_for_stream(WriteToStream, &out, widthMm * kPointsPerMm, heightMm * kPointsPerMm);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "korventa");
        cr = cairo_create(surface);
        cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    ~Pdf() { close(); }
    bool close() {
        if (!surface) return true;
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        surface = nullptr;
        return ok;
    }
};

// The addresses of the list with anything to print; false when unreadable.
bool PrintableAddresses(Io& io, std::vector<std::vector<std::string>>& blocks, bool titleCase, int& status) {
    bool cutShort = false;
    try {
        ForEachRecord([&](const store::AddressRecord& record, long, bool whole, uint64_t) {
            if (!whole) cutShort = true;
            std::vector<std::string> lines = AddressLines(record, titleCase);
            if (!lines.empty()) blocks.push_back(std::move(lines));
        });
    } catch (const pc::RunTimeError& error) {
        status = ReportListError(io, error);
        return false;
    }
    if (cutShort) io.err << T(M::CutShortWarning, {store::ListPath()}) << '\n';
    if (blocks.empty()) {
        io.err << T(M::PdfNothing, {store::ListPath()}) << '\n';
        status = 1;
        return false;
    }
    return true;
}

}  // namespace

int LabelsCommand(Io& io, const LabelOptions& options) {
    const Paper* paper = FindPaper(options.paper);
    Sheet sheet;
    if (!paper || !FindSheet(options.sheet, *paper, sheet)) {
        io.err << T(M::PdfUnknownSheet, {options.sheet, options.paper}) << '\n';
        return 2;
    }
    if (io.outIsTerminal) {
        io.err << T(M::PdfToTerminal, {"labels"}) << '\n';
        return 2;
    }
    std::vector<std::vector<std::string>> blocks;
    int status = 0;
    if (!PrintableAddresses(io, blocks, options.titleCase, status)) return status;

    const int perSheet = sheet.columns * sheet.rows;
    const double padding = std::min(5.0, sheet.width / 10);
    Pdf pdf(io.out, paper->width, paper->height);
    int position = std::max(0, options.start - 1) % perSheet;
    for (const std::vector<std::string>& lines : blocks) {
        if (position == perSheet) {
            cairo_show_page(pdf.cr);
            position = 0;
        }
        int column = position % sheet.columns, row = position / sheet.columns;
        double x = sheet.left + column * sheet.columnPitch, y = sheet.top + row * sheet.rowPitch;
        double fontPt = std::min(11.0, sheet.height / double(lines.size() + 1) * kPointsPerMm / 1.25);
        DrawBlock(pdf.cr, lines, x + padding, y + 2, sheet.width - 2 * padding, sheet.height - 4, fontPt, 6, true);
        ++position;
    }
    cairo_show_page(pdf.cr);
    if (!pdf.close()) {
        if (!OutputFailed(io)) io.err << T(M::PdfWriteFailed) << '\n';
        return 1;
    }
    if (OutputFailed(io)) return 1;
    io.err << T(M::PdfWritten, {std::to_string(blocks.size()),
                                std::to_string((blocks.size() + size_t(std::max(0, options.start - 1) % perSheet) +
                                                size_t(perSheet) - 1) / size_t(perSheet))})
           << '\n';
    return 0;
}

int EnvelopesCommand(Io& io, const EnvelopeOptions& options) {
    // Envelope sizes (DIN 678) and the window of a window envelope (DIN 680):
    // 90 x 45 mm, 20 mm from the left edge and 15 mm from the bottom edge.
    // The address block inside it follows DIN 5008: the return address in
    // the top 17.7 mm (the additions and remarks zone), the address in the
    // 27.3 mm below, the text 5 mm in from the field's left edge.
    double width, height;
    if (options.format == "dl") {
        width = 220, height = 110;
    } else if (options.format == "c6") {
        width = 162, height = 114;
    } else {
        io.err << T(M::PdfUnknownSheet, {options.format, ""}) << '\n';
        return 2;
    }
    if (io.outIsTerminal) {
        io.err << T(M::PdfToTerminal, {"envelopes"}) << '\n';
        return 2;
    }
    std::vector<std::vector<std::string>> blocks;
    int status = 0;
    if (!PrintableAddresses(io, blocks, options.titleCase, status)) return status;

    constexpr double kFieldLeft = 20, kFieldWidth = 85, kFieldHeight = 45, kFromBottom = 15;
    constexpr double kRemarksZone = 17.7, kAddressZone = 27.3, kIndent = 5;
    const double fieldTop = height - kFromBottom - kFieldHeight;
    Pdf pdf(io.out, width, height);
    for (const std::vector<std::string>& lines : blocks) {
        if (!options.sender.empty()) {
            cairo_set_font_size(pdf.cr, 7);
            std::vector<std::string> sender{options.sender};
            DrawBlock(pdf.cr, sender, kFieldLeft + kIndent, fieldTop + kRemarksZone - 4.2, kFieldWidth - kIndent - 2, 3.6,
                      7, 5, false);
            cairo_set_line_width(pdf.cr, 0.3);
            cairo_move_to(pdf.cr, (kFieldLeft + kIndent) * kPointsPerMm, (fieldTop + kRemarksZone - 0.6) * kPointsPerMm);
            cairo_line_to(pdf.cr, (kFieldLeft + kFieldWidth - 2) * kPointsPerMm, (fieldTop + kRemarksZone - 0.6) * kPointsPerMm);
            cairo_stroke(pdf.cr);
        }
        DrawBlock(pdf.cr, lines, kFieldLeft + kIndent, fieldTop + kRemarksZone + 0.5, kFieldWidth - kIndent - 2,
                  kAddressZone - 1, 11, 7, false);
        cairo_show_page(pdf.cr);
    }
    if (!pdf.close()) {
        if (!OutputFailed(io)) io.err << T(M::PdfWriteFailed) << '\n';
        return 1;
    }
    if (OutputFailed(io)) return 1;
    io.err << T(M::PdfWritten, {std::to_string(blocks.size()), std::to_string(blocks.size())}) << '\n';
    return 0;
}

}  // namespace cli
