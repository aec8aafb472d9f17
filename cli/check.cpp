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
#include "store/fields.h"
#include "store/list_format.h"

namespace cli {

namespace {

constexpr int kValues = int(store::kFieldCount);

enum class Ending { CrLf, Lf, Cr, CrCrLf, None };

struct Line {
    std::string text;
    Ending ending;
    long number;
};

// The first CR or LF from `from`, or npos.
size_t LineEndIn(std::string_view bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] == '\r' || bytes[i] == '\n') return i;
    return std::string_view::npos;
}

// The lines of the file as they are read, in pieces: no more than one line
// and a piece of the file are held at a time; the lines of a piece are
// read from it where it lies, only a line that runs on into the next piece
// is copied. End marks at the very end of the file are the DOS end of it;
// they are handed on as `tail`.
class LineReader {
public:
    // A piece stays valid until the next one is asked for.
    explicit LineReader(std::function<std::string_view()> more) : more_(std::move(more)) {}

    bool next(Line& line) {
        while (true) {
            size_t end = LineEndIn(view_, std::max(start_, scanned_));
            // A CR at the end of the piece may have its LF (or CR LF) in the next one.
            auto at = [&](size_t i) { return i < view_.size() ? view_[i] : '\0'; };
            if (end != std::string::npos && (view_[end] == '\n' || ended_ || end + 2 < view_.size() ||
                                             (end + 1 < view_.size() && at(end + 1) != '\r'))) {
                line.number = ++number_;
                size_t next = end + 1;
                if (view_[end] == '\n') {
                    line.ending = Ending::Lf;
                } else if (at(end + 1) == '\n') {
                    line.ending = Ending::CrLf;
                    next = end + 2;
                } else if (at(end + 1) == '\r' && at(end + 2) == '\n') {
                    // A CR LF converted once more: one line end all the same.
                    line.ending = Ending::CrCrLf;
                    next = end + 3;
                } else {
                    line.ending = Ending::Cr;
                }
                if (inCarry_ && start_ == 0 && end > kLongLine) {
                    // A line of many pieces is handed on, not copied: it is held once.
                    line.text = std::move(carry_);
                    carry_.assign(line.text, next);
                    line.text.resize(end);
                    view_ = carry_;
                    start_ = 0;
                    scanned_ = 0;
                } else {
                    line.text.assign(view_.substr(start_, end - start_));
                    start_ = next;
                }
                return true;
            }
            if (ended_) {
                if (start_ == view_.size()) return false;
                size_t last = view_.find_last_not_of(char(store::kEndMark));
                size_t keep = last == std::string::npos || last < start_ ? start_ : last + 1;
                tail.assign(view_.substr(keep));
                line.text.assign(view_.substr(start_, keep - start_));
                start_ = view_.size();
                if (line.text.empty()) return false;
                line.number = ++number_;
                line.ending = Ending::None;
                return true;
            }
            // A long line is searched for its end only once.
            scanned_ = (end == std::string::npos ? view_.size() : end) - start_;
            // What is left of this piece is kept before the next one is asked for.
            if (inCarry_)
                carry_.erase(0, start_);
            else
                carry_.assign(view_.substr(start_));
            start_ = 0;
            std::string_view piece = more_();
            if (piece.empty())
                ended_ = true;
            else if (carry_.empty()) {
                view_ = piece;
                inCarry_ = false;
                continue;
            } else
                carry_ += piece;
            view_ = carry_;
            inCarry_ = true;
        }
    }

    std::string tail;  // the end marks the file ends with

private:
    static constexpr size_t kLongLine = 1024 * 1024;
    std::function<std::string_view()> more_;
    std::string_view view_;  // the piece read from, or carry_
    std::string carry_;      // a line begun in the piece before, and the piece it runs on into
    bool inCarry_ = false;
    size_t start_ = 0;
    size_t scanned_ = 0;  // no line end before it
    bool ended_ = false;
    long number_ = 0;
};

// Ç to Ñ, and ß.
bool IsCp437Letter(uint8_t b) { return (b >= 0x80 && b <= 0xA5) || b == 0xE1; }

bool IsAsciiLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

bool IsAsciiSmall(uint8_t b) { return b >= 'a' && b <= 'z'; }

bool IsAsciiCapital(uint8_t b) { return b >= 'A' && b <= 'Z'; }

// A value as a finding shows it: a long one by its beginning, so that a
// value of megabytes is not printed whole, twice.
constexpr size_t kShownChars = 80;

std::string ShownCp437(std::string_view cp437) {
    if (cp437.size() <= kShownChars) return Cp437ToUtf8(cp437);
    return Cp437ToUtf8(cp437.substr(0, kShownChars)) + "…";
}

std::string ShownUtf8(std::string_view utf8) {
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i)
        if ((uint8_t(utf8[i]) & 0xC0) != 0x80 && chars++ == kShownChars) return std::string(utf8.substr(0, i)) + "…";
    return std::string(utf8);
}

enum class Encoding { Cp437, Utf8, Cp1252 };

bool IsCp1252Letter(uint8_t b) { return b >= 0xC0 && b != 0xD7 && b != 0xF7 && b != 0xE1; }

// A letter of Windows-1252 between two letters of a word whose case it
// fits: "K\xF6ln" is the Windows "Köln" (code page 437: "K÷ln"), and
// "M\xDCLLER" its "MÜLLER"; but "M\xE4LLER" is the code page 437 "MΣLLER",
// not "MäLLER", and "Hans\xC4Peter" its "Hans─Peter". ß is in words of
// capitals too.
bool Cp1252InWord(uint8_t before, uint8_t b, uint8_t after) {
    if (!IsCp1252Letter(b) || !IsAsciiLetter(before) || !IsAsciiLetter(after)) return false;
    if (b == 0xDF) return true;
    if (b < 0xDF) return IsAsciiCapital(before) && IsAsciiCapital(after);
    return IsAsciiSmall(after);
}

// Windows-1252 throughout the file: a Windows letter inside a word
// somewhere and not one letter of code page 437 beyond ASCII anywhere.
// There a Windows letter at the start or end of a word ("Übel", "Weiß")
// is one too, where a value alone would not tell.
class Cp1252Evidence {
public:
    void add(std::string_view piece) {
        for (char ch : piece) {
            if (cp437Letter_) return;  // the file is not one of Windows-1252, whatever follows
            uint8_t b = uint8_t(ch);
            if (IsCp437Letter(b)) cp437Letter_ = true;
            if (Cp1252InWord(before_[0], before_[1], b)) inWord_ = true;
            before_[0] = before_[1];
            before_[1] = b;
        }
    }
    bool file() const { return inWord_ && !cp437Letter_; }
    bool settled() const { return cp437Letter_; }

private:
    uint8_t before_[2] = {0, 0};
    bool cp437Letter_ = false, inWord_ = false;
};

// Every byte from 0x20 up is text the form and import store themselves
// (box drawing, Greek, the hard blank): only what cannot be meant as code
// page 437 counts as another code page. UTF-8: a value that is valid UTF-8
// with a sequence of two bytes or more, each meaning a character the list
// can hold or a Latin letter. Windows: a letter of Windows-1252 (but 0xE1,
// ß in code page 437) inside a word (see Cp1252InWord), and no letter of
// code page 437 beyond ASCII in the value; in a file of Windows-1252, any
// Windows letter.
Encoding GuessEncoding(std::string_view value, bool cp1252File) {
    bool high = false, cp437Letter = false, cp1252InWord = false, cp1252Letter = false;
    for (size_t i = 0; i < value.size(); ++i) {
        uint8_t b = uint8_t(value[i]);
        if (b < 0x80) continue;
        high = true;
        if (IsCp437Letter(b)) cp437Letter = true;
        if (IsCp1252Letter(b)) cp1252Letter = true;
        if (i > 0 && i + 1 < value.size() && Cp1252InWord(uint8_t(value[i - 1]), b, uint8_t(value[i + 1])))
            cp1252InWord = true;
    }
    if (!high) return Encoding::Cp437;
    if (IsValidUtf8(value)) {
        // Letters the list lacks (ř) are transliterated, as import does.
        ListText text = ToListText(value);
        if (text.exact() || (text.dropped.empty() && !text.lineBreaks && !text.controls && !text.quotes &&
                             LatinWhereNotStorable(value)))
            return Encoding::Utf8;
    }
    if ((cp1252InWord || (cp1252File && cp1252Letter)) && !cp437Letter) return Encoding::Cp1252;
    return Encoding::Cp437;
}

// The items of one line by the reader's item rule, as far as the line
// goes, added to `items` (views into the line): hand-written records put
// several on a line, separated by commas. True when clean: no quote left
// open, none in the middle of an item.
bool AddItemsOf(std::string_view line, std::vector<std::string_view>& items) {
    bool clean = true;
    for (size_t pos = 0;;) {
        const store::Item item = store::ScanItem(line, pos);
        if (item.pastEnd) {  // only blanks left: the line ends an empty value
            items.emplace_back();
            return clean;
        }
        const std::string_view value = line.substr(item.begin, item.end - item.begin);
        items.push_back(value);
        if (item.unclosed || (!item.quoted && value.find('"') != std::string_view::npos)) clean = false;
        if (item.unclosed) return clean;
        pos = item.next;
        if (!item.terminated && pos == line.size()) return clean;
        if (!item.terminated) clean = false;  // the byte after the quote starts the next item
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
    Checker(CheckSink& sink, std::string* repaired, bool cp1252File, std::function<std::string_view()> more)
        : sink(sink), repaired(repaired), cp1252File(cp1252File), reader(std::move(more)) {}
    CheckSink& sink;
    std::string* repaired;  // nullptr: only checked
    bool cp1252File;
    LineReader reader;
    bool repairable = true;
    long lfOnly = 0, crOnly = 0, crCrLf = 0;
    bool behindMark = false;  // the readers stopped at an end mark before this line
    bool markInRecord = false;
    std::optional<Line> lookahead;
    std::vector<std::string_view> items_;  // the items of a record, and their lines
    std::vector<long> itemLines_;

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
        if (line.ending == Ending::CrCrLf && crCrLf++ == 0) problem(line.number, true, T(M::CheckCrCrLf));
        if ((line.ending == Ending::Lf || line.ending == Ending::Cr || line.ending == Ending::CrCrLf) &&
            lfOnly + crOnly + crCrLf == 1)
            change(line.number, T(M::RepairLineEnds));
        // What an editor puts before UTF-8 text; no part of any value.
        if (line.number == 1 && WithoutUtf8Mark(line.text).size() != line.text.size()) {
            problem(line.number, false, T(M::CheckByteOrderMark));
            change(line.number, T(M::RepairByteOrderMark));
            line.text.erase(0, 3);
        }
        size_t mark = line.text.find(char(store::kEndMark));
        if (mark == std::string::npos) return true;
        // An end mark inside the file: addrman stops reading there, and an
        // append may overwrite everything after it.
        problem(line.number, true, T(M::CheckEofMark));
        change(line.number, T(M::RepairEofMark));
        if (!behindMark && store::ScanItem(line.text, 0).pastEnd) {
            // Where the readers stop: what follows is kept only where it is addresses.
            behindMark = true;
            line.text.erase(0, mark);
        } else {
            markInRecord = true;  // the record goes on; those after it are behind the mark
        }
        std::string text;
        for (char ch : line.text)
            if (ch != char(store::kEndMark)) text += ch;
        line.text = std::move(text);
        return true;
    }

    // Value lines up to an empty line into `group`, which keeps its room;
    // false when the file has ended.
    bool nextGroup(Group& group) {
        if (markInRecord) behindMark = true;
        Line line;
        if (!nextLine(line)) return false;
        group.lines.clear();
        group.separated = false;
        group.separatorLine = 0;
        group.behindMark = behindMark;
        while (true) {
            if (behindMark && group.lines.empty()) group.behindMark = true;
            // Padding behind the end mark is nothing: neither values nor empty lines.
            if (behindMark && !line.text.empty() && store::IsPadding(line.text)) line.text.clear();
            if (line.text.empty()) {
                group.separated = true;
                group.separatorLine = line.number;
                return true;
            }
            if (behindMark && !group.behindMark && !group.lines.empty()) {
                // The mark started this line: the record before it ends here.
                lookahead = std::move(line);
                return true;
            }
            group.lines.push_back(std::move(line));
            if (!nextLine(line)) return true;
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
        mend(inner, n);
        return inner;
    }

    // A converted value that would again be taken for another code page
    // (the micro sign of code page 437 is the æ of Windows) would be
    // converted anew by the next repair: it is left to a person.
    bool Settled(std::string_view converted, long n) {
        if (GuessEncoding(converted, cp1252File) == Encoding::Cp437) return true;
        change(n, T(M::RepairNotPossible));
        repairable = false;
        return false;
    }

    // Whether mend would find something in the value.
    bool NeedsMending(std::string_view value) const {
        bool plain = value.size() <= store::AddressReader::kMaxValue;
        for (char ch : value) plain = plain && uint8_t(ch) >= 0x20 && uint8_t(ch) < 0x7F;
        if (plain) return false;
        return std::any_of(value.begin(), value.end(), [](char ch) { return store::IsControlByte(uint8_t(ch)); }) ||
               GuessEncoding(value, cp1252File) != Encoding::Cp437 || value.size() > store::AddressReader::kMaxValue;
    }

    // Control bytes, end marks, foreign encodings and over-long values,
    // mended in place (a value may be most of the file); true if changed.
    bool mend(std::string& clean, long n) {
        bool changed = false;
        if (std::any_of(clean.begin(), clean.end(), [](char ch) { return store::IsControlByte(uint8_t(ch)); })) {
            for (char& ch : clean)
                if (ch == '\t') ch = ' ';
            clean.erase(
                std::remove_if(clean.begin(), clean.end(), [](char ch) { return store::IsControlByte(uint8_t(ch)); }),
                clean.end());
            problem(n, false, T(M::CheckControl));
            change(n, T(M::RepairControl));
            changed = true;
        }
        switch (GuessEncoding(clean, cp1252File)) {
            case Encoding::Cp437: break;
            case Encoding::Utf8: {
                ListText text = ToListText(clean);
                problem(n, false, T(M::CheckUtf8, {ShownCp437(clean), ShownUtf8(clean)}));
                if (!Settled(text.cp437, n)) break;
                change(n, T(M::RepairUtf8, {ShownCp437(clean), ShownCp437(text.cp437)}));
                clean = std::move(text.cp437);
                changed = true;
                break;
            }
            case Encoding::Cp1252: {
                std::string utf8 = Cp1252ToUtf8(clean);
                ListText text = ToListText(utf8);
                problem(n, false, T(M::CheckCp1252, {ShownCp437(clean), ShownUtf8(utf8)}));
                if (!Settled(text.cp437, n)) break;
                change(n, T(M::RepairCp1252, {ShownCp437(clean), ShownCp437(text.cp437)}));
                clean = std::move(text.cp437);
                changed = true;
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
            changed = true;
        }
        return changed;
    }

    void appendRecord(const std::vector<std::string>& values) {
        if (!repaired) return;
        store::AddressRecord record;
        for (size_t k = 0; k < store::kFieldCount; ++k) record.*store::kAddressFields[k].value = values[k];
        store::AppendStoredRecord(*repaired, record, store::Values::AsTheyAre);  // mended already, as they are
    }

    static bool StartsValue(const Line& line) {
        size_t lead = line.text.find_first_not_of(' ');
        return lead != std::string::npos && line.text[lead] == '"';
    }

    // Behind an end mark only what a reader would take for an address is
    // one: six quoted values.
    bool IsRecord(const std::vector<const Line*>& group) {
        size_t items = 0;
        for (const Line* line : group) {
            if (!line) {
                ++items;
                continue;
            }
            if (!StartsValue(*line)) return false;
            items_.clear();
            if (!AddItemsOf(line->text, items_)) return false;
            items += items_.size();
        }
        return items == size_t(kValues);
    }

    void record(std::vector<const Line*>& group, bool separated, long separatorLine, bool last) {
        long first = group.front() ? group.front()->number : separatorLine;
        // Read item by item, as addrman does: six values, no quote out
        // of place. Such a record keeps its bytes unless a value needs
        // mending; hand-written ones with commas included.
        std::vector<std::string_view>& items = items_;
        items.clear();
        itemLines_.clear();
        bool itemsClean = true;
        for (const Line* line : group) {
            if (line)
                itemsClean = AddItemsOf(line->text, items) && itemsClean;
            else
                items.emplace_back();
            itemLines_.resize(items.size(), line ? line->number : first);
        }
        if (itemsClean && items.size() == size_t(kValues)) {
            bool mended = false;
            std::vector<std::string> values;
            // Values as they stand are only looked at; copied, only where one is mended.
            if (std::any_of(items.begin(), items.end(), [&](std::string_view item) { return NeedsMending(item); })) {
                values.assign(items.begin(), items.end());
                for (size_t k = 0; k < values.size(); ++k) mended = mend(values[k], itemLines_[k]) || mended;
            }
            if (!separated) {
                problem(group.back()->number, true, T(M::CheckCutShortSeparator));
                change(group.back()->number, T(M::RepairPadded));
            }
            if (!mended) {
                // An empty line that stood for an empty value is written as one.
                for (const Line* line : group) {
                    if (line) {
                        write(line->text);
                        write(store::kLineEnd);
                    } else if (repaired) {
                        store::AppendQuotedLine(*repaired, {});
                    }
                }
                write(store::kLineEnd);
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
                write(store::kLineEnd);
            }
            write(store::kLineEnd);
        }
    }

    void run() {
        Group group, current;  // their room is kept from record to record
        bool more = nextGroup(current);
        std::vector<const Line*> lines;
        while (more) {
            std::swap(group, current);
            more = nextGroup(current);
            if (group.lines.empty()) {
                // Empty lines behind the end mark are padding, gone with it.
                if (!group.behindMark) {
                    problem(group.separatorLine, true, T(M::CheckExtraEmpty));
                    change(group.separatorLine, T(M::RepairRemovedEmpty));
                }
                continue;
            }
            lines.clear();
            for (const Line& line : group.lines) lines.push_back(&line);
            // A hand-written empty value: an empty line inside a record.
            while (lines.size() < size_t(kValues) && group.separated && more &&
                   current.behindMark == group.behindMark &&
                   lines.size() + 1 + current.lines.size() == size_t(kValues)) {
                problem(group.separatorLine, false, T(M::CheckNotSeparator));
                change(group.separatorLine, T(M::RepairSeparator));
                lines.push_back(nullptr);
                for (Line& line : current.lines) lines.push_back(&group.lines.emplace_back(std::move(line)));
                group.separated = current.separated;
                group.separatorLine = current.separatorLine;
                more = nextGroup(current);
            }
            if (group.behindMark && !IsRecord(lines)) {
                // Text behind the mark that no reader takes for an address stays none.
                long first = lines.front() ? lines.front()->number : group.separatorLine;
                problem(first, true, T(M::CheckNoAddressBehindMark));
                change(first, T(M::RepairRemovedBehindMark));
                // Lines that start no value, right before the six values of an
                // address (one appended behind old text): the address is kept.
                size_t junk = 0;
                while (junk < lines.size() && lines[junk] && !StartsValue(*lines[junk])) ++junk;
                lines.erase(lines.begin(), lines.begin() + long(junk));
                if (junk > 0 && IsRecord(lines)) record(lines, group.separated, group.separatorLine, !more);
                continue;
            }
            record(lines, group.separated, group.separatorLine, !more);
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
    const std::string path = QuotedName(store::ListPath());  // once, not for every finding
    uint64_t count = 0;
    Printed(Io& io, bool problems) : io(io), problems(problems) {}
    void print(const Finding& f) { io.out << path << ":" << f.line << ": " << Printable(f.text) << '\n'; }
    void problem(Finding f) override {
        ++count;
        if (problems) print(f);
    }
    void change(Finding f) override {
        if (!problems) print(f);
    }
};

bool CheckPieces(CheckSink& sink, std::string* repaired, bool cp1252File, std::function<std::string_view()> more) {
    Checker checker(sink, repaired, cp1252File, std::move(more));
    checker.run();
    return checker.repairable;
}

bool IsCp1252File(std::string_view bytes) {
    Cp1252Evidence evidence;
    evidence.add(bytes);
    return evidence.file();
}

// What Windows calls "Unicode": UTF-16 behind its byte order mark, or
// without it a list whose first quote and the character after it are
// characters of two bytes.
const char* Utf16Name(std::string_view start) {
    const Utf16 form = Utf16Form(start);
    if (form == Utf16::LittleEndianMarked || form == Utf16::BigEndianMarked) return "UTF-16";
    if (start.size() < 4) return nullptr;
    if (start[0] == '"' && start[1] == '\0' && start[2] != '\0' && start[3] == '\0') return "UTF-16LE";
    if (start[0] == '\0' && start[1] == '"' && start[2] == '\0' && start[3] != '\0') return "UTF-16BE";
    return nullptr;
}

bool IsUtf16(std::string_view start) { return Utf16Name(start) != nullptr; }

// The repair of the whole list; a list in UTF-16 is repaired as the UTF-8 it holds.
bool RepairBytes(CheckSink& sink, std::string_view bytes, std::string& repaired) {
    std::optional<std::string> utf8;
    if (IsUtf16(bytes)) {
        sink.problem(Finding{1, true, T(M::CheckUtf16)});
        utf8 = DecodeCharset(bytes, Utf16Name(bytes));
        if (!utf8) {
            sink.change(Finding{1, false, T(M::RepairNotPossible)});
            repaired.assign(bytes);
            return false;
        }
        sink.change(Finding{1, false, T(M::RepairUtf16)});
        bytes = *utf8;
    }
    return CheckPieces(sink, &repaired, IsCp1252File(bytes), [&] { return std::exchange(bytes, std::string_view()); });
}

}  // namespace

int CheckCommand(Io& io, bool repair) {
    const std::string path = QuotedName(store::ListPath());
    // First the check alone, straight from the file: it holds no more than a line.
    Printed problems(io, true);
    uint64_t whole = 0;
    const bool read = ReadOrReport(io, [&] {
        Cp1252Evidence evidence;
        bool utf16 = false;
        {
            FilePieces file;
            std::string_view piece = file.next();
            utf16 = IsUtf16(piece);
            for (; !piece.empty() && !utf16 && !evidence.settled(); piece = file.next()) evidence.add(piece);
        }
        if (utf16) {
            // Its lines are no lines of the list: one problem, not one for every byte.
            problems.problem(Finding{1, true, T(M::CheckUtf16)});
        } else {
            FilePieces file;
            CheckPieces(problems, nullptr, evidence.file(), [&] { return file.next(); });
        }
        ForEachRecord([&](const store::AddressRecord&, long, bool isWhole, uint64_t) { whole += isWhole; },
                      CutValues::Read);
    });
    if (!read) return 1;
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
    if (!ReadOrReport(io, [&] { list.bytes = ReadListBytes(); })) return 1;
    std::string repaired;
    repaired.reserve(list.bytes.size() + list.bytes.size() / 16);
    Printed changes(io, false);
    bool repairable = RepairBytes(changes, list.bytes, repaired);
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
    result.repairable = RepairBytes(sink, bytes, result.repaired);
    return result;
}

bool HasStructuralProblem(std::string_view bytes) {
    struct Structural : CheckSink {
        bool found = false;
        void problem(Finding f) override { found = found || f.structural; }
        void change(Finding) override {}
    } sink;
    if (IsUtf16(bytes)) return true;
    CheckPieces(sink, nullptr, false, [&] { return std::exchange(bytes, std::string_view()); });
    return sink.found;
}

}  // namespace cli
