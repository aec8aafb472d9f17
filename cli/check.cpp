#include "cli/check.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <utility>

#include "cli/commands.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/dos_files.h"
#include "platform/errors.h"
#include "store/address.h"

namespace cli {

namespace {

constexpr char kEofMark = 0x1A;
constexpr int kValues = 6;

enum class Ending { CrLf, Lf, Cr, None };

struct Line {
    std::string text;
    Ending ending;
    long number;
};

// The lines of the file as they are read, in pieces: no more than one line
// and a piece of the file are held at a time. End marks at the very end of
// the file are the DOS end of it; they are handed on as `tail`.
class LineReader {
public:
    explicit LineReader(std::function<std::string_view()> more) : more_(std::move(more)) {}

    bool next(Line& line) {
        while (true) {
            size_t end = buffer_.find_first_of("\r\n", std::max(start_, scanned_));
            // A CR at the end of the piece may have its LF in the next one.
            if (end != std::string::npos && (buffer_[end] == '\n' || end + 1 < buffer_.size() || ended_)) {
                line.text.assign(buffer_, start_, end - start_);
                line.number = ++number_;
                if (buffer_[end] == '\r' && end + 1 < buffer_.size() && buffer_[end + 1] == '\n') {
                    line.ending = Ending::CrLf;
                    start_ = end + 2;
                } else {
                    line.ending = buffer_[end] == '\r' ? Ending::Cr : Ending::Lf;
                    start_ = end + 1;
                }
                return true;
            }
            if (ended_) {
                if (start_ == buffer_.size()) return false;
                size_t last = buffer_.find_last_not_of(kEofMark);
                size_t keep = last == std::string::npos || last < start_ ? start_ : last + 1;
                tail.assign(buffer_, keep);
                line.text.assign(buffer_, start_, keep - start_);
                start_ = buffer_.size();
                if (line.text.empty()) return false;
                line.number = ++number_;
                line.ending = Ending::None;
                return true;
            }
            // A long line is searched for its end only once.
            scanned_ = (end == std::string::npos ? buffer_.size() : end) - start_;
            buffer_.erase(0, start_);
            start_ = 0;
            std::string_view piece = more_();
            if (piece.empty())
                ended_ = true;
            else
                buffer_ += piece;
        }
    }

    std::string tail;  // the end marks the file ends with

private:
    std::function<std::string_view()> more_;
    std::string buffer_;
    size_t start_ = 0;
    size_t scanned_ = 0;  // no line end before it
    bool ended_ = false;
    long number_ = 0;
};

// Ç to Ñ, and ß.
bool IsCp437Letter(uint8_t b) { return (b >= 0x80 && b <= 0xA5) || b == 0xE1; }

bool IsAsciiLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

enum class Encoding { Cp437, Utf8, Cp1252 };

// Every byte from 0x20 up is text the form and import store themselves
// (box drawing, Greek, the hard blank): only what cannot be meant as code
// page 437 counts as another code page. UTF-8: a value that is valid UTF-8
// with a sequence of two bytes or more, each meaning a character the list
// can hold. Windows: a letter of Windows-1252 (but 0xE1, ß in code page
// 437) between two letters of a word, where code page 437 has a sign, and
// no letter of code page 437 beyond ASCII in the value.
Encoding GuessEncoding(std::string_view value) {
    bool high = false, cp437Letter = false, cp1252InWord = false;
    for (size_t i = 0; i < value.size(); ++i) {
        uint8_t b = uint8_t(value[i]);
        if (b < 0x80) continue;
        high = true;
        if (IsCp437Letter(b)) cp437Letter = true;
        bool cp1252Letter = b >= 0xC0 && b != 0xD7 && b != 0xF7 && b != 0xE1;
        if (cp1252Letter && i > 0 && i + 1 < value.size() && IsAsciiLetter(uint8_t(value[i - 1])) &&
            IsAsciiLetter(uint8_t(value[i + 1])))
            cp1252InWord = true;
    }
    if (!high) return Encoding::Cp437;
    if (IsValidUtf8(value) && ToListText(value).exact()) return Encoding::Utf8;
    if (cp1252InWord && !cp437Letter) return Encoding::Cp1252;
    return Encoding::Cp437;
}

// § (0x15) is what the § key types: a character of the list, not a control.
bool IsControl(uint8_t b) { return (b < 0x20 && b != uint8_t(kEofMark) && b != 0x15) || b == 0x7F; }

// What may follow an end mark without being anything: blanks, line ends,
// TABs, NUL bytes and more marks.
bool IsPadding(std::string_view text) {
    for (char ch : text)
        if (ch != ' ' && ch != '\t' && ch != '\0' && ch != kEofMark) return false;
    return true;
}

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

// Value lines up to an empty line; `lines` keeps its elements in place.
struct Group {
    std::deque<Line> lines;
    bool separated = false;  // an empty line follows
    long separatorLine = 0;
    bool behindMark = false;  // read behind an end mark
};

struct Checker {
    Checker(CheckSink& sink, std::string* repaired, std::function<std::string_view()> more)
        : sink(sink), repaired(repaired), reader(std::move(more)) {}
    CheckSink& sink;
    std::string* repaired;  // nullptr: only checked
    LineReader reader;
    bool repairable = true;
    long lfOnly = 0, crOnly = 0;
    bool behindMark = false;  // the readers stopped at an end mark before this line
    bool markInRecord = false;
    std::optional<Line> lookahead;

    void problem(long line, bool structural, std::string text) {
        sink.problem(Finding{line, structural, std::move(text)});
    }
    void change(long line, std::string text) { sink.change(Finding{line, false, std::move(text)}); }
    void write(std::string_view bytes) {
        if (repaired) repaired->append(bytes);
    }

    // The next line, its line end and end marks seen to.
    bool nextLine(Line& line) {
        if (lookahead) {
            line = std::move(*lookahead);
            lookahead.reset();
            return true;
        }
        if (!reader.next(line)) return false;
        if (line.ending == Ending::Lf && lfOnly++ == 0) problem(line.number, true, T(M::CheckLfOnly));
        if (line.ending == Ending::Cr && crOnly++ == 0) problem(line.number, false, T(M::CheckCrOnly));
        if ((line.ending == Ending::Lf || line.ending == Ending::Cr) && lfOnly + crOnly == 1)
            change(line.number, T(M::RepairLineEnds));
        size_t mark = line.text.find(kEofMark);
        if (mark == std::string::npos) return true;
        // An end mark inside the file: addrman stops reading there, and an
        // append may overwrite everything after it.
        problem(line.number, true, T(M::CheckEofMark));
        change(line.number, T(M::RepairEofMark));
        if (!behindMark && line.text.find_first_not_of(' ') == mark) {
            // Where the readers stop: what follows is kept only where it is addresses.
            behindMark = true;
            line.text.erase(0, mark);
        } else {
            markInRecord = true;  // the record goes on; those after it are behind the mark
        }
        std::string text;
        for (char ch : line.text)
            if (ch != kEofMark) text += ch;
        line.text = std::move(text);
        return true;
    }

    // Value lines up to an empty line; nothing when the file has ended.
    std::optional<Group> nextGroup() {
        if (markInRecord) behindMark = true;
        Line line;
        if (!nextLine(line)) return std::nullopt;
        Group group;
        group.behindMark = behindMark;
        while (true) {
            if (behindMark && group.lines.empty()) group.behindMark = true;
            // Padding behind the end mark is nothing: neither values nor empty lines.
            if (behindMark && !line.text.empty() && IsPadding(line.text)) line.text.clear();
            if (line.text.empty()) {
                group.separated = true;
                group.separatorLine = line.number;
                return group;
            }
            if (behindMark && !group.behindMark && !group.lines.empty()) {
                // The mark started this line: the record before it ends here.
                lookahead = std::move(line);
                return group;
            }
            group.lines.push_back(std::move(line));
            if (!nextLine(line)) return group;
        }
    }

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

    // A converted value that would again be taken for another code page
    // (the micro sign of code page 437 is the æ of Windows) would be
    // converted anew by the next repair: it is left to a person.
    bool Settled(std::string_view converted, long n) {
        if (GuessEncoding(converted) == Encoding::Cp437) return true;
        change(n, T(M::RepairNotPossible));
        repairable = false;
        return false;
    }

    // Control bytes, end marks, foreign encodings and over-long values.
    std::string content(const std::string& inner, long n) {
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
                if (!Settled(text.cp437, n)) break;
                change(n, T(M::RepairUtf8, {Cp437ToUtf8(clean), Cp437ToUtf8(text.cp437)}));
                clean = text.cp437;
                break;
            }
            case Encoding::Cp1252: {
                std::string utf8 = Cp1252ToUtf8(clean);
                ListText text = ToListText(utf8);
                problem(n, false, T(M::CheckCp1252, {Cp437ToUtf8(clean), utf8}));
                if (!Settled(text.cp437, n)) break;
                change(n, T(M::RepairCp1252, {Cp437ToUtf8(clean), Cp437ToUtf8(text.cp437)}));
                clean = text.cp437;
                break;
            }
        }
        // The readers take no more of a value (and every rewrite of the
        // list refuses the records they read cut).
        constexpr size_t limit = store::AddressReader::kMaxValue;
        if (clean.size() > limit) {
            problem(n, true, T(M::CheckTooLong, {std::to_string(clean.size()), std::to_string(limit)}));
            change(n, T(M::RepairTooLong, {std::to_string(limit)}));
            clean.resize(limit);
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
        if (!repaired) return;
        for (const std::string& v : values) {
            *repaired += '"';
            *repaired += v;
            *repaired += "\"\r\n";
        }
        *repaired += "\r\n";
    }

    // Behind an end mark only what a reader would take for an address is
    // one: six quoted values.
    static bool IsRecord(const std::vector<const Line*>& group) {
        size_t items = 0;
        for (const Line* line : group) {
            if (!line) {
                ++items;
                continue;
            }
            size_t lead = line->text.find_first_not_of(' ');
            if (lead == std::string::npos || line->text[lead] != '"') return false;
            LineItems li = ItemsOf(line->text);
            if (!li.clean) return false;
            items += li.items.size();
        }
        return items == size_t(kValues);
    }

    void record(std::vector<const Line*>& group, bool separated, long separatorLine, bool last) {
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
            bool mended = false;
            std::vector<std::string> values;
            for (size_t k = 0; k < items.size(); ++k) {
                values.push_back(content(items[k], LineOfItem(group, k, first)));
                mended = mended || values.back() != items[k];
            }
            if (!separated) {
                problem(group.back()->number, true, T(M::CheckCutShortSeparator));
                change(group.back()->number, T(M::RepairPadded));
            }
            if (!mended) {
                // An empty line that stood for an empty value is written as one.
                for (const Line* line : group) {
                    write(line ? std::string_view(line->text) : "\"\"");
                    write("\r\n");
                }
                write("\r\n");
            } else {
                appendRecord(values);
            }
            return;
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
                appendRecord(std::vector<std::string>(values.begin() + long(k), values.begin() + long(k + kValues)));
        } else {
            problem(first, true, T(M::CheckLines, {std::to_string(group.size())}));
            change(first, T(M::RepairNotPossible));
            repairable = false;
            for (const Line* line : group) {
                write(line ? std::string_view(line->text) : "");
                write("\r\n");
            }
            write("\r\n");
        }
    }

    void run() {
        std::optional<Group> current = nextGroup();
        while (current) {
            Group group = std::move(*current);
            current = nextGroup();
            if (group.lines.empty()) {
                // Empty lines behind the end mark are padding, gone with it.
                if (!group.behindMark) {
                    problem(group.separatorLine, true, T(M::CheckExtraEmpty));
                    change(group.separatorLine, T(M::RepairRemovedEmpty));
                }
                continue;
            }
            std::vector<const Line*> lines;
            for (const Line& line : group.lines) lines.push_back(&line);
            // A hand-written empty value: an empty line inside a record.
            while (lines.size() < size_t(kValues) && group.separated && current &&
                   current->behindMark == group.behindMark &&
                   lines.size() + 1 + current->lines.size() == size_t(kValues)) {
                problem(group.separatorLine, false, T(M::CheckNotSeparator));
                change(group.separatorLine, T(M::RepairSeparator));
                lines.push_back(nullptr);
                Group next = std::move(*current);
                for (Line& line : next.lines) lines.push_back(&group.lines.emplace_back(std::move(line)));
                group.separated = next.separated;
                group.separatorLine = next.separatorLine;
                current = nextGroup();
            }
            if (group.behindMark && !IsRecord(lines)) {
                // Text behind the mark that no reader takes for an address stays none.
                long first = lines.front() ? lines.front()->number : group.separatorLine;
                problem(first, true, T(M::CheckNoAddressBehindMark));
                change(first, T(M::RepairRemovedBehindMark));
                continue;
            }
            record(lines, group.separated, group.separatorLine, !current);
        }
        write(reader.tail);
    }
};

// The list file piece by piece.
class FilePieces {
public:
    // The buffer first: a handle opened before an allocation that fails would stay open, locked.
    FilePieces() : buffer_(new char[kPiece]), file_(pc::OpenForInput(store::ListPath())) {}
    ~FilePieces() { pc::CloseFile(file_); }
    FilePieces(const FilePieces&) = delete;
    FilePieces& operator=(const FilePieces&) = delete;
    std::string_view next() {
        size_t n = pc::ReadBytes(file_, reinterpret_cast<uint8_t*>(buffer_.get()), kPiece);
        return {buffer_.get(), n};
    }

private:
    static constexpr size_t kPiece = 64 * 1024;
    std::unique_ptr<char[]> buffer_;
    int16_t file_;
};

struct Collected : CheckSink {
    CheckResult& result;
    explicit Collected(CheckResult& r) : result(r) {}
    void problem(Finding f) override { result.problems.push_back(std::move(f)); }
    void change(Finding f) override { result.changes.push_back(std::move(f)); }
};

// Prints the findings of one kind as they come.
struct Printed : CheckSink {
    Io& io;
    bool problems;
    uint64_t count = 0;
    Printed(Io& io, bool problems) : io(io), problems(problems) {}
    void print(const Finding& f) {
        io.out << QuotedName(store::ListPath()) << ":" << f.line << ": " << Printable(f.text) << '\n';
    }
    void problem(Finding f) override {
        ++count;
        if (problems) print(f);
    }
    void change(Finding f) override {
        if (!problems) print(f);
    }
};

bool CheckPieces(CheckSink& sink, std::string* repaired, std::function<std::string_view()> more) {
    Checker checker(sink, repaired, std::move(more));
    checker.run();
    return checker.repairable;
}

}  // namespace

int CheckCommand(Io& io, bool repair) {
    const std::string path = QuotedName(store::ListPath());
    // First the check alone, straight from the file: it holds no more than a line.
    Printed problems(io, true);
    uint64_t whole = 0;
    try {
        FilePieces file;
        CheckPieces(problems, nullptr, [&] { return file.next(); });
        ForEachRecord([&](const store::AddressRecord&, long, bool isWhole, uint64_t) { whole += isWhole; },
                      CutValues::Read);
    } catch (const pc::RunTimeError& error) {
        return ReportListError(io, error);
    }
    io.out << T(M::CheckReads, {Count(whole, M::AddressOne, M::AddressMany)}) << '\n';
    if (problems.count == 0) {
        io.out << T(M::CheckClean, {path}) << '\n';
        return 0;
    }
    io.out << Count(problems.count, M::ProblemOne, M::ProblemMany) << '\n';
    if (!repair) return 1;

    // The repair works on the bytes the backup keeps: the list read once
    // more, and its repaired copy.
    ListContents list;
    try {
        list.bytes = ReadListBytes();
    } catch (const pc::RunTimeError& error) {
        return ReportListError(io, error);
    }
    std::string repaired;
    repaired.reserve(list.bytes.size() + list.bytes.size() / 16);
    Printed changes(io, false);
    std::string_view rest = list.bytes;
    bool repairable = CheckPieces(changes, &repaired, [&] { return std::exchange(rest, std::string_view()); });
    if (repaired == list.bytes) {
        io.out << T(M::RepairNothing) << '\n';
        return 1;
    }
    if (OutputFailed(io)) return 1;  // the changes did not get to the user: none made
    if (!Rewritten(io, list, repaired)) return 1;
    io.out << T(M::Repaired, {path, QuotedName(BackupPath())}) << '\n';
    if (!repairable) {
        io.out << T(M::RepairStillBroken) << '\n';
        return 1;
    }
    return 0;
}

CheckResult CheckListBytes(std::string_view bytes) {
    CheckResult result;
    Collected sink(result);
    result.repairable = CheckPieces(sink, &result.repaired, [&] { return std::exchange(bytes, std::string_view()); });
    return result;
}

bool HasStructuralProblem(std::string_view bytes) {
    struct Structural : CheckSink {
        bool found = false;
        void problem(Finding f) override { found = found || f.structural; }
        void change(Finding) override {}
    } sink;
    CheckPieces(sink, nullptr, [&] { return std::exchange(bytes, std::string_view()); });
    return sink.found;
}

}  // namespace cli
