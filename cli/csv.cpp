#include "cli/csv.h"

#include <algorithm>

#include "cli/columns.h"
#include "cli/text.h"
#include "store/fields.h"

namespace cli {

namespace {

// RFC 4180 records; a quote inside an unquoted field is taken literally.
struct CsvParser {
    std::string_view text;
    char separator;
    size_t pos = 0;
    long line = 1;

    bool anyQuoted = false;           // in the last record read: an empty field written as "" is a value
    bool unclosed = false;            // the last record read ends inside a quoted field: at the end of the file
    std::vector<bool> fieldQuoted{};  // of the last record read: which fields were quoted

    bool next(std::vector<std::string>& fields, long& startLine) {
        fields.clear();
        fieldQuoted.clear();
        anyQuoted = false;
        if (pos >= text.size()) return false;
        startLine = line;
        std::string field;
        bool quoted = false, wasQuoted = false;
        while (pos < text.size()) {
            // The bytes up to the next one that means something, at once.
            if (quoted) {
                const size_t end = std::min(text.find('"', pos), text.size());
                const std::string_view run = text.substr(pos, end - pos);
                line += long(std::count(run.begin(), run.end(), '\n'));
                field.append(run);
                pos = end;
            } else {
                size_t end = pos;
                for (char c; end < text.size() && (c = text[end]) != separator && c != '"' && c != '\r' && c != '\n';)
                    ++end;
                field.append(text.substr(pos, end - pos));
                pos = end;
            }
            if (pos == text.size()) break;
            char ch = text[pos];
            if (quoted) {
                if (ch == '"') {
                    if (pos + 1 < text.size() && text[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    quoted = false;
                    ++pos;
                    continue;
                }
                if (ch == '\n') ++line;
                field += ch;
                ++pos;
                continue;
            }
            if (ch == '"' && field.empty() && !wasQuoted) {
                quoted = wasQuoted = anyQuoted = true;
                ++pos;
                continue;
            }
            if (ch == separator) {
                fields.push_back(std::move(field));
                fieldQuoted.push_back(wasQuoted);
                field.clear();
                wasQuoted = false;
                ++pos;
                continue;
            }
            if (ch == '\r' || ch == '\n') {
                ++pos;
                if (ch == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
                ++line;
                break;
            }
            field += ch;
            ++pos;
        }
        unclosed = quoted;
        fields.push_back(std::move(field));
        fieldQuoted.push_back(wasQuoted);
        return true;
    }
};

char DetectSeparator(std::string_view firstLine) {
    size_t counts[3] = {0, 0, 0};
    const char candidates[3] = {',', ';', '\t'};
    bool quoted = false;
    for (char ch : firstLine) {
        if (ch == '"') quoted = !quoted;
        if (quoted) continue;
        for (int k = 0; k < 3; ++k)
            if (ch == candidates[k]) ++counts[k];
    }
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (counts[k] > counts[best]) best = k;
    return candidates[best];
}

bool AllEmpty(const std::vector<std::string>& fields) {
    for (const std::string& f : fields)
        if (!f.empty()) return false;
    return true;
}

// A spreadsheet takes a field that begins with = + - or @ for a formula
// (=HYPERLINK(...) in a hand-made list, or just +49 30 ... giving #NAME?).
// Such a value is written behind an apostrophe, which makes it text; the
// apostrophes before the sign count along, so that reading takes exactly
// the one written away again and every value comes back as it was.
bool TakenForFormula(std::string_view value) {
    size_t first = value.find_first_not_of('\'');
    return first != std::string_view::npos && std::string_view("=+-@").find(value[first]) != std::string_view::npos;
}

void WithoutFormulaGuard(std::string& value) {
    if (!value.empty() && value.front() == '\'' && TakenForFormula(value)) value.erase(0, 1);
}

// A file written with the guard never holds a value that begins with the
// sign itself; where one does, its apostrophes are data.
bool Unguarded(std::string_view value) {
    return !value.empty() && std::string_view("=+-@").find(value.front()) != std::string_view::npos;
}

bool HasByteOrderMark(std::string_view bytes) {
    return bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
}

// CSV's quoting: every field between quotes, quotes doubled. Quoting all
// keeps blanks around a value and leading zeros of post codes as text.
void AppendCsvField(std::string& out, std::string_view value, bool formulaGuard) {
    out += '"';
    if (formulaGuard && TakenForFormula(value)) out += '\'';
    for (char ch : value) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

}  // namespace

bool ReadCsv(std::string_view bytes, const std::function<void(Contact&&)>& sink, CsvProblem& problem) {
    std::string converted;
    std::string_view view = FileTextView(bytes, converted);
    long lineOffset = 0;
    char separator = 0;
    // Excel's hint line "sep=;". A separator beyond ASCII would cut
    // characters apart: then the header row tells it.
    if (view.size() > 4 && (view.substr(0, 4) == "sep=" || view.substr(0, 4) == "SEP=")) {
        if (uint8_t(view[4]) < 0x80) separator = view[4];
        size_t eol = view.find('\n');
        view.remove_prefix(eol == std::string_view::npos ? view.size() : eol + 1);
        lineOffset = 1;
    }
    if (!separator) separator = DetectSeparator(view.substr(0, view.find_first_of("\r\n")));
    CsvParser parser{view, separator};
    std::vector<std::string> header, fields;
    long startLine = 0;
    // A quote that is never closed would take the rest of the file into one
    // field: the file is refused rather than read shifted.
    auto unclosed = [&] {
        if (!parser.unclosed) return false;
        problem = {CsvProblem::UnclosedQuote, startLine + lineOffset};
        return true;
    };
    while (parser.next(header, startLine) && AllEmpty(header) && !parser.unclosed) {
    }
    if (unclosed()) return false;
    Columns columns = ColumnsOf(header);
    if (!columns.anyKnown) {
        problem = {CsvProblem::UnknownColumns, startLine + lineOffset};
        return false;
    }
    // The apostrophe of the formula guard is taken away only from a file
    // for spreadsheets (with a byte order mark, as csv-de and --formula-guard
    // write it) that has it throughout: plain csv keeps a value '+49 as it is.
    bool guarded = HasByteOrderMark(bytes);
    for (CsvParser scan = parser; guarded && scan.next(fields, startLine);)
        guarded = std::none_of(fields.begin(), fields.end(), Unguarded);
    long number = 0;
    while (parser.next(fields, startLine)) {
        if (unclosed()) return false;
        // Spreadsheets end with empty rows (";;;;"); an address whose fields
        // are all empty is written "","","" ... and kept.
        if (AllEmpty(fields) && !parser.anyQuoted) continue;
        if (guarded)
            for (std::string& field : fields) WithoutFormulaGuard(field);
        std::vector<std::string>& values = fields;
        Contact c;
        if (values.size() > columns.names.size()) {
            // Values beyond the header's columns: reported under their position.
            Columns wider = columns;
            for (size_t i = columns.names.size(); i < values.size(); ++i) {
                std::string position(1, '#');
                position += std::to_string(i + 1);
                wider.names.push_back(std::move(position));
                wider.roles.push_back(R(Part::Other));
            }
            c = MapRow(wider, values);
        } else {
            c = MapRow(columns, values);
        }
        if (c.fields.plz.size() == 4 && c.fields.plz.find_first_not_of("0123456789") == std::string::npos)
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i] == c.fields.plz && !parser.fieldQuoted[i]) c.plzAsNumber = true;
        c.number = ++number;
        c.line = startLine + lineOffset;
        sink(std::move(c));
    }
    return true;
}

std::string CsvHeader(char separator) {
    std::string out;
    for (const store::AddressField& field : store::kAddressFields) {
        if (&field != store::kAddressFields) out += separator;
        AppendCsvField(out, field.csv, false);
    }
    out += "\r\n";
    return out;
}

std::string CsvRow(const store::AddressRecord& record, char separator, bool formulaGuard, bool titleCase) {
    const store::AddressRecord f = ExportedFields(record, titleCase);
    std::string out;
    for (const store::AddressField& field : store::kAddressFields) {
        if (&field != store::kAddressFields) out += separator;
        AppendCsvField(out, f.*field.value, formulaGuard);
    }
    out += "\r\n";
    return out;
}

}  // namespace cli
