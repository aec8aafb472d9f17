#include "cli/check.h"

#include <deque>
#include <ostream>

#include "cli/commands.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/errors.h"

namespace cli {

namespace {

constexpr char kEofMark = 0x1A;
constexpr int kValues = 6;

enum class Ending { CrLf, Lf, Cr, None };

struct Line {
    std::string_view text;
    Ending ending;
    long number;
};

std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    size_t pos = 0;
    long number = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        Line line{bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos), Ending::None,
                  ++number};
        if (end == std::string_view::npos) {
            pos = bytes.size();
        } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
            line.ending = Ending::CrLf;
            pos = end + 2;
        } else {
            line.ending = bytes[end] == '\r' ? Ending::Cr : Ending::Lf;
            pos = end + 1;
        }
        lines.push_back(line);
    }
    return lines;
}

// Bytes no address written in code page 437 has: box drawing, shades,
// Greek and mathematical signs (ß excepted), the hard blank.
bool ImplausibleCp437(uint8_t b) { return (b >= 0xB0 && b <= 0xE0) || (b >= 0xE2); }

enum class Encoding { Cp437, Utf8, Cp1252 };

Encoding GuessEncoding(std::string_view value) {
    bool implausible = false, utf8Lead = false;
    for (char ch : value) {
        uint8_t b = uint8_t(ch);
        if (ImplausibleCp437(b)) implausible = true;
        if ((b >= 0xC2 && b <= 0xDF) || b == 0xE0 || (b >= 0xE2 && b <= 0xF4)) utf8Lead = true;
    }
    if (!implausible) return Encoding::Cp437;
    if (utf8Lead && IsValidUtf8(value)) return Encoding::Utf8;
    return Encoding::Cp1252;
}

// § (0x15) is what the § key types: a character of the list, not a control.
bool IsControl(uint8_t b) { return (b < 0x20 && b != uint8_t(kEofMark) && b != 0x15) || b == 0x7F; }

// The items of one line by the reader's item rule, as far as the line
// goes: hand-written records put several on a line, separated by commas.
struct LineItems {
    std::vector<std::string> items;
    bool clean = true;  // no quote left open, none in the middle of an item
};

LineItems ItemsOf(std::string_view line) {
    LineItems result;
    size_t pos = 0;
    while (true) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        std::string item;
        if (pos < line.size() && line[pos] == '"') {
            size_t close = line.find('"', pos + 1);
            if (close == std::string_view::npos) {
                result.clean = false;
                result.items.emplace_back(line.substr(pos + 1));
                return result;
            }
            item.assign(line.substr(pos + 1, close - pos - 1));
            pos = close + 1;
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
            result.items.push_back(std::move(item));
            if (pos == line.size()) return result;
            if (line[pos] != ',')
                result.clean = false;  // the byte after the quote starts the next item
            else
                ++pos;
            continue;
        }
        size_t comma = line.find(',', pos);
        std::string_view value =
            line.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        if (value.find('"') != std::string_view::npos) result.clean = false;
        result.items.emplace_back(value);
        if (comma == std::string_view::npos) return result;
        pos = comma + 1;
    }
}

struct Checker {
    CheckResult result;
    std::vector<Line> lines;
    std::string_view bytes;
    std::deque<std::string> cleaned;  // lines without the end marks inside them

    void problem(long line, bool structural, std::string text) {
        result.problems.push_back(Finding{line, structural, std::move(text)});
    }
    void change(long line, std::string text) { result.changes.push_back(Finding{line, false, std::move(text)}); }

    // One value line: the value as the repair writes it.
    std::string value(const Line& line) {
        std::string_view text = line.text;
        long n = line.number;
        std::string inner;
        size_t lead = text.find_first_not_of(' ');
        std::string_view body = lead == std::string_view::npos ? std::string_view() : text.substr(lead);
        bool opens = !body.empty() && body.front() == '"';
        bool closes = body.size() >= 2 && opens && body.back() == '"';
        if (opens && closes) {
            inner.assign(body.substr(1, body.size() - 2));
        } else if (opens) {
            inner.assign(body.substr(1));
            problem(n, true, T(M::CheckNoClosingQuote));
            change(n, T(M::RepairClosingQuote));
        } else if (!body.empty() && body.back() == '"') {
            inner.assign(body.substr(0, body.size() - 1));
            problem(n, true, T(M::CheckNoOpeningQuote));
            change(n, T(M::RepairOpeningQuote));
        } else {
            inner.assign(text);
            bool comma = inner.find(',') != std::string::npos;
            problem(n, comma, T(comma ? M::CheckNoQuotesComma : M::CheckNoQuotes));
            change(n, T(M::RepairQuotes));
        }
        if (inner.find('"') != std::string::npos) {
            problem(n, true, T(M::CheckStrayQuote));
            change(n, T(M::RepairStrayQuote));
            for (char& ch : inner)
                if (ch == '"') ch = '\'';
        }
        return content(inner, n);
    }

    // Control bytes, end marks and foreign encodings inside a value.
    std::string content(std::string inner, long n) {
        bool controls = false;
        std::string clean;
        for (char ch : inner) {
            uint8_t b = uint8_t(ch);
            if (IsControl(b)) {
                controls = true;
                if (ch == '\t') clean += ' ';
            } else {
                clean += ch;
            }
        }
        if (controls) {
            problem(n, false, T(M::CheckControl));
            change(n, T(M::RepairControl));
        }
        switch (GuessEncoding(clean)) {
            case Encoding::Cp437: break;
            case Encoding::Utf8: {
                ListText text = ToListText(clean);
                problem(n, false, T(M::CheckUtf8, {Cp437ToUtf8(clean), clean}));
                change(n, T(M::RepairUtf8, {Cp437ToUtf8(text.cp437)}));
                clean = text.cp437;
                break;
            }
            case Encoding::Cp1252: {
                std::string utf8 = Cp1252ToUtf8(clean);
                ListText text = ToListText(utf8);
                problem(n, false, T(M::CheckCp1252, {Cp437ToUtf8(clean), utf8}));
                change(n, T(M::RepairCp1252, {Cp437ToUtf8(text.cp437)}));
                clean = text.cp437;
                break;
            }
        }
        return clean;
    }

    // The line the k-th item of a group stands on.
    static long LineOfItem(const std::vector<const Line*>& group, size_t k, long fallback) {
        size_t seen = 0;
        for (const Line* line : group) {
            size_t n = line ? ItemsOf(line->text).items.size() : 1;
            if (k < seen + n) return line ? line->number : fallback;
            seen += n;
        }
        return fallback;
    }

    void appendRecord(const std::vector<std::string>& values) {
        for (const std::string& v : values) result.repaired += "\"" + v + "\"\r\n";
        result.repaired += "\r\n";
    }

    void run(std::string_view file) {
        bytes = file;
        // End marks at the very end are the DOS end of the file; any other is a problem.
        size_t end = bytes.size();
        while (end > 0 && bytes[end - 1] == kEofMark) --end;
        std::string_view body = bytes.substr(0, end);
        std::string_view tail = bytes.substr(end);
        lines = SplitLines(body);
        // An end mark inside the file: addrman stops reading there, and an
        // append may overwrite everything after it.
        for (Line& line : lines) {
            if (line.text.find(kEofMark) == std::string_view::npos) continue;
            problem(line.number, true, T(M::CheckEofMark));
            change(line.number, T(M::RepairEofMark));
            std::string text;
            for (char ch : line.text)
                if (ch != kEofMark) text += ch;
            cleaned.push_back(std::move(text));
            line.text = cleaned.back();
        }

        // Line ends.
        long lfOnly = 0, crOnly = 0;
        for (const Line& line : lines) {
            if (line.ending == Ending::Lf && lfOnly++ == 0) problem(line.number, true, T(M::CheckLfOnly));
            if (line.ending == Ending::Cr && crOnly++ == 0) problem(line.number, false, T(M::CheckCrOnly));
        }
        if (lfOnly || crOnly) change(lines.empty() ? 1 : lines.front().number, T(M::RepairLineEnds));

        // Records: value lines up to an empty line.
        size_t i = 0;
        while (i < lines.size()) {
            std::vector<const Line*> group;
            while (i < lines.size() && !lines[i].text.empty()) group.push_back(&lines[i++]);
            bool separated = i < lines.size();
            long separatorLine = separated ? lines[i].number : 0;
            if (separated) ++i;
            if (group.empty()) {
                problem(separatorLine, true, T(M::CheckExtraEmpty));
                change(separatorLine, T(M::RepairRemovedEmpty));
                continue;
            }
            // A hand-written empty value: an empty line inside a record.
            while (group.size() < size_t(kValues) && separated && i < lines.size()) {
                size_t j = i;
                std::vector<const Line*> next;
                while (j < lines.size() && !lines[j].text.empty()) next.push_back(&lines[j++]);
                if (group.size() + 1 + next.size() != size_t(kValues)) break;
                problem(separatorLine, false, T(M::CheckNotSeparator));
                change(separatorLine, T(M::RepairSeparator));
                group.push_back(nullptr);
                group.insert(group.end(), next.begin(), next.end());
                i = j;
                separated = i < lines.size();
                separatorLine = separated ? lines[i].number : 0;
                if (separated) ++i;
            }
            long first = group.front() ? group.front()->number : separatorLine;
            // Read item by item, as addrman does: six values, no quote out
            // of place. Such a record keeps its bytes unless a value needs
            // mending; hand-written ones with commas included.
            std::vector<std::string> items;
            bool itemsClean = true;
            for (const Line* line : group) {
                LineItems li = line ? ItemsOf(line->text) : LineItems{{std::string()}, true};
                itemsClean = itemsClean && li.clean;
                for (std::string& item : li.items) items.push_back(std::move(item));
            }
            if (itemsClean && items.size() == size_t(kValues)) {
                size_t before = result.problems.size();
                std::vector<std::string> values;
                for (size_t k = 0; k < items.size(); ++k)
                    values.push_back(content(items[k], LineOfItem(group, k, first)));
                if (!separated) {
                    problem(group.back()->number, true, T(M::CheckCutShortSeparator));
                    change(group.back()->number, T(M::RepairPadded));
                }
                if (result.problems.size() == before || values == items) {
                    // An empty line that stood for an empty value is written as one.
                    for (const Line* line : group) result.repaired += std::string(line ? line->text : "\"\"") + "\r\n";
                    result.repaired += "\r\n";
                } else {
                    appendRecord(values);
                }
                continue;
            }
            std::vector<std::string> values;
            for (const Line* line : group) values.push_back(line ? value(*line) : std::string());
            if (group.size() == size_t(kValues)) {
                if (!separated) {
                    problem(group.back()->number, true, T(M::CheckCutShortSeparator));
                    change(group.back()->number, T(M::RepairPadded));
                }
                appendRecord(values);
            } else if (group.size() < size_t(kValues)) {
                bool last = i >= lines.size();
                problem(first, true,
                        last ? T(M::CheckCutShort, {std::to_string(group.size())})
                             : T(M::CheckLines, {std::to_string(group.size())}));
                change(first, T(M::RepairPadded));
                values.resize(kValues);
                appendRecord(values);
            } else if (group.size() % kValues == 0) {
                // Records without the empty line between them.
                problem(first, true, T(M::CheckLines, {std::to_string(group.size())}));
                change(first, T(M::RepairSplit));
                for (size_t k = 0; k < values.size(); k += kValues)
                    appendRecord(
                        std::vector<std::string>(values.begin() + long(k), values.begin() + long(k + kValues)));
            } else {
                problem(first, true, T(M::CheckLines, {std::to_string(group.size())}));
                change(first, T(M::RepairNotPossible));
                result.repairable = false;
                for (const Line* line : group) result.repaired += std::string(line ? line->text : "") + "\r\n";
                result.repaired += "\r\n";
            }
        }
        result.repaired += tail;
    }
};

}  // namespace

CheckResult CheckListBytes(std::string_view bytes) {
    Checker checker;
    checker.run(bytes);
    return checker.result;
}

int CheckCommand(Io& io, bool repair) {
    ListContents list;
    try {
        list = ReadList();
    } catch (const pc::RunTimeError& error) {
        return ReportListError(io, error);
    }
    CheckResult result = CheckListBytes(list.bytes);
    const std::string path = QuotedName(store::ListPath());
    for (const Finding& f : result.problems) io.out << path << ":" << f.line << ": " << Printable(f.text) << '\n';
    long whole = 0;
    for (const ListEntry& e : list.entries)
        if (e.whole) ++whole;
    io.out << T(M::CheckReads, {Count(uint64_t(whole), M::AddressOne, M::AddressMany)}) << '\n';
    if (result.problems.empty()) {
        io.out << T(M::CheckClean, {path}) << '\n';
        return 0;
    }
    io.out << Count(result.problems.size(), M::ProblemOne, M::ProblemMany) << '\n';
    if (!repair) return 1;

    for (const Finding& f : result.changes) io.out << path << ":" << f.line << ": " << Printable(f.text) << '\n';
    if (result.repaired == list.bytes) {
        io.out << T(M::RepairNothing) << '\n';
        return 1;
    }
    if (!Rewritten(io, list, result.repaired)) return 1;
    io.out << T(M::Repaired, {path, QuotedName(BackupPath())}) << '\n';
    if (!result.repairable) {
        io.out << T(M::RepairStillBroken) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace cli
