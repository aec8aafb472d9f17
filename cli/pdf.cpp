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

const Paper* FindPaper(const std::string& name) {
    for (const Paper& paper : kPapers)
        if (name == paper.name) return &paper;
    return nullptr;
}

bool ParseGrid(const std::string& name, int& columns, int& rows);

// A known sheet, or any grid "CxR" spread evenly over the paper.
bool FindSheet(const std::string& name, const Paper& paper, Sheet& sheet) {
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

cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::ostream*>(closure);
    out->write(reinterpret_cast<const char*>(data), std::streamsize(length));
    return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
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
    Contact f = ExportedFields(record);
    std::vector<std::string> lines;
    for (const std::string& line :
         {JoinNonEmpty({f.vorname, f.name}, " "), f.strasse, JoinNonEmpty({f.plz, f.wohnort}, " ")}) {
        std::string collapsed = Collapsed(line);
        if (collapsed.empty()) continue;
        lines.push_back(titleCase ? TitleCase(collapsed) : collapsed);
    }
    return lines;
}

// The return address is one line: its lines (CR LF, LF or CR) are its
// parts, the empty ones left out.
std::string SenderLine(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        parts.push_back(Collapsed(text.substr(start, end - start)));
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    return JoinNonEmpty(parts, " \u00b7 ");
}

double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// Breaks a line into pieces no wider than `width` points: at blanks; a
// word wider than the line after its hyphens (a double name), and with
// `anywhere` between two of its letters. Without `anywhere` a word
// that does not fit stays whole (and the caller tries a smaller size).
std::vector<std::string> Wrapped(cairo_t* cr, const std::string& line, double width, bool anywhere) {
    // The pieces that may start a new line, each with whether a blank goes before it.
    std::vector<std::pair<std::string, bool>> atoms;
    for (size_t start = 0; start < line.size();) {
        size_t blank = line.find(' ', start);
        std::string word = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        start = blank == std::string::npos ? line.size() : blank + 1;
        bool blankBefore = !atoms.empty();
        if (TextWidth(cr, word) <= width) {  // a word that fits a line is broken nowhere
            atoms.emplace_back(std::move(word), blankBefore);
            continue;
        }
        for (size_t from = 0; from < word.size();) {
            size_t hyphen = word.find('-', from);
            std::string part = word.substr(from, hyphen == std::string::npos ? std::string::npos : hyphen + 1 - from);
            from = hyphen == std::string::npos ? word.size() : hyphen + 1;
            while (anywhere && TextWidth(cr, part) > width) {
                // The longest start of it that fits, in whole UTF-8 characters (one at least).
                size_t cut = 0, next = 0;
                while (next < part.size()) {
                    size_t after = next + 1;
                    while (after < part.size() && (uint8_t(part[after]) & 0xC0) == 0x80) ++after;
                    if (cut > 0 && TextWidth(cr, part.substr(0, after)) > width) break;
                    cut = next = after;
                }
                if (cut >= part.size()) break;
                atoms.emplace_back(part.substr(0, cut), blankBefore);
                blankBefore = false;
                part.erase(0, cut);
            }
            atoms.emplace_back(std::move(part), blankBefore);
            blankBefore = false;
        }
    }
    std::vector<std::string> pieces;
    std::string current;
    for (const auto& [atom, blankBefore] : atoms) {
        std::string candidate = current.empty() ? atom : current + (blankBefore ? " " : "") + atom;
        if (!current.empty() && TextWidth(cr, candidate) > width) {
            pieces.push_back(current);
            current = atom;
        } else {
            current = candidate;
        }
    }
    if (!current.empty()) pieces.push_back(current);
    return pieces;
}

// Draws the lines in the box (mm): at fontPt when they fit, else broken
// at blanks and hyphens, else smaller (down to minPt), and at minPt also
// within words; the block clipped to the box. centreVertically: in the
// middle of the box; else from its top. False when even so not all of it
// fits the box.
bool DrawBlock(cairo_t* cr, const std::vector<std::string>& lines, double x, double y, double width, double height,
               double fontPt, double minPt, bool centreVertically) {
    const double widthPt = width * kPointsPerMm;
    auto pitch = [](double size) { return size * 1.25 / kPointsPerMm; };  // line pitch in mm
    auto fits = [&](const std::vector<std::string>& block, double size) {
        if (pitch(size) * double(block.size()) > height + 1e-9) return false;
        for (const std::string& line : block)
            if (TextWidth(cr, line) > widthPt) return false;
        return true;
    };
    auto broken = [&](bool anywhere) {
        std::vector<std::string> pieces;
        for (const std::string& line : lines)
            for (std::string& piece : Wrapped(cr, line, widthPt, anywhere)) pieces.push_back(std::move(piece));
        return pieces;
    };
    std::vector<std::string> shown;
    double size = fontPt;
    bool whole = false;
    for (; size >= minPt; size -= 0.5) {
        cairo_set_font_size(cr, size);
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
        cairo_set_font_size(cr, size);
        shown = broken(true);
        whole = fits(shown, size);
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
    return whole;
}

struct Pdf {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Pdf(std::ostream& out, double widthMm, double heightMm) {
        surface =
            cairo_pdf_surface_create_for_stream(WriteToStream, &out, widthMm * kPointsPerMm, heightMm * kPointsPerMm);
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

// One address to print: its number in the list, who it is, its lines.
struct Block {
    long number;
    std::string who;
    std::vector<std::string> lines;
};

// The addresses of the list with anything to print; false when unreadable.
bool PrintableAddresses(Io& io, std::vector<Block>& blocks, bool titleCase, int& status) {
    bool cutShort = false;
    try {
        ForEachRecord([&](const store::AddressRecord& record, long number, bool whole, uint64_t) {
            if (!whole) cutShort = true;
            std::vector<std::string> lines = AddressLines(record, titleCase);
            if (!lines.empty()) blocks.push_back({number, WhoOf(record), std::move(lines)});
        });
    } catch (const pc::RunTimeError& error) {
        status = ReportListError(io, error);
        return false;
    }
    if (cutShort) io.err << T(M::CutShortWarning, {QuotedName(store::ListPath())}) << '\n';
    if (blocks.empty()) {
        io.err << T(M::PdfNothing, {QuotedName(store::ListPath())}) << '\n';
        status = 1;
        return false;
    }
    return true;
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
int Finish(Io& io, Pdf& pdf, const std::vector<const Block*>& cut, size_t addresses, size_t pages) {
    if (!pdf.close()) {
        if (!OutputFailed(io)) io.err << T(M::PdfWriteFailed) << '\n';
        return 1;
    }
    if (OutputFailed(io)) return 1;
    for (const Block* block : cut) io.err << T(M::PdfCut, {std::to_string(block->number), block->who}) << '\n';
    io.err << T(M::PdfWritten, {Count(addresses, M::AddressOne, M::AddressMany), Count(pages, M::PageOne, M::PageMany)})
           << '\n';
    return cut.empty() ? 0 : 1;
}

}  // namespace

int LabelsCommand(Io& io, const LabelOptions& options) {
    const Paper* paper = FindPaper(options.paper);
    Sheet sheet;
    if (!paper || !FindSheet(options.sheet, *paper, sheet)) {
        io.err << T(M::PdfUnknownSheet, {Printable(options.sheet), Printable(options.paper)}) << '\n';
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
    std::vector<Block> blocks;
    int status = 0;
    if (!PrintableAddresses(io, blocks, options.titleCase, status)) return status;

    const double padding = std::min(5.0, sheet.width / 10);
    Pdf pdf(io.out, paper->width, paper->height);
    int position = options.start - 1;
    std::vector<const Block*> cut;
    for (const Block& block : blocks) {
        if (position == perSheet) {
            cairo_show_page(pdf.cr);
            position = 0;
        }
        int column = position % sheet.columns, row = position / sheet.columns;
        double x = sheet.left + column * sheet.columnPitch, y = sheet.top + row * sheet.rowPitch;
        double fontPt = std::min(11.0, sheet.height / double(block.lines.size() + 1) * kPointsPerMm / 1.25);
        if (!DrawBlock(pdf.cr, block.lines, x + padding, y + 2, sheet.width - 2 * padding, sheet.height - 4, fontPt, 6,
                       true))
            cut.push_back(&block);
        ++position;
    }
    cairo_show_page(pdf.cr);
    const size_t pages = (blocks.size() + size_t(options.start - 1) + size_t(perSheet) - 1) / size_t(perSheet);
    return Finish(io, pdf, cut, blocks.size(), pages);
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
        io.err << T(M::PdfUnknownSheet, {Printable(options.format), ""}) << '\n';
        return 2;
    }
    constexpr double kFieldLeft = 20, kFieldWidth = 85, kFieldHeight = 45, kFromBottom = 15;
    constexpr double kRemarksZone = 17.7, kAddressZone = 27.3, kIndent = 5;
    constexpr double kSenderWidth = kFieldWidth - kIndent - 2, kSenderHeight = 3.6, kSenderMinPt = 5;
    const std::string sender = SenderLine(options.sender);
    if (!sender.empty()) {
        // Measured before anything is written: a return address cut short is no return address.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(scratch);
        cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, kSenderMinPt);
        bool fits = TextWidth(cr, sender) <= kSenderWidth * kPointsPerMm;
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
        if (!fits) {
            io.err << T(M::PdfSenderTooLong) << '\n';
            return 2;
        }
    }
    if (io.outIsTerminal) {
        io.err << T(M::PdfToTerminal, {"envelopes"}) << '\n';
        return 2;
    }
    std::vector<Block> blocks;
    int status = 0;
    if (!PrintableAddresses(io, blocks, options.titleCase, status)) return status;

    const double fieldTop = height - kFromBottom - kFieldHeight;
    Pdf pdf(io.out, width, height);
    std::vector<const Block*> cut;
    for (const Block& block : blocks) {
        if (!sender.empty()) {
            cairo_set_font_size(pdf.cr, 7);
            DrawBlock(pdf.cr, {sender}, kFieldLeft + kIndent, fieldTop + kRemarksZone - 4.2, kSenderWidth,
                      kSenderHeight, 7, kSenderMinPt, false);
            cairo_set_line_width(pdf.cr, 0.3);
            cairo_move_to(pdf.cr, (kFieldLeft + kIndent) * kPointsPerMm,
                          (fieldTop + kRemarksZone - 0.6) * kPointsPerMm);
            cairo_line_to(pdf.cr, (kFieldLeft + kFieldWidth - 2) * kPointsPerMm,
                          (fieldTop + kRemarksZone - 0.6) * kPointsPerMm);
            cairo_stroke(pdf.cr);
        }
        if (!DrawBlock(pdf.cr, block.lines, kFieldLeft + kIndent, fieldTop + kRemarksZone + 0.5,
                       kFieldWidth - kIndent - 2, kAddressZone - 1, 11, 7, false))
            cut.push_back(&block);
        cairo_show_page(pdf.cr);
    }
    return Finish(io, pdf, cut, blocks.size(), blocks.size());
}

}  // namespace cli
