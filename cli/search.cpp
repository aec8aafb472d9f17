// find, delete and duplicates: the forgiving comparison of addresses.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string_view>
#include <vector>

#include "cli/choose.h"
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

// The query: every word must be found in some field, in either spelling
// of the umlauts; a query that is a telephone number also matches by digits.
struct Query {
    std::vector<std::string> expanded, plain;
    std::string digits;
    // For each word, the bytes of which a record must hold one to match it
    // in either spelling: most records are passed by without folding them.
    std::vector<std::array<bool, 256>> needed;

    static std::array<bool, 256> NeededBytes(const std::string& expanded, const std::string& plain) {
        std::array<bool, 256> best;
        best.fill(true);
        size_t fewest = best.size();
        auto consider = [&](char e, char p) {
            // The fields' separator is no byte of the record.
            if (e == '\x01' || p == '\x01') return;
            std::array<bool, 256> bytes = Cp437BytesFoldingTo(e, Umlauts::Expanded);
            for (Umlauts u : {Umlauts::Expanded, Umlauts::Plain}) {
                const std::array<bool, 256> more = Cp437BytesFoldingTo(p, u);
                for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = bytes[b] || more[b];
            }
            const size_t n = size_t(std::count(bytes.begin(), bytes.end(), true));
            if (n < fewest) {
                fewest = n;
                best = bytes;
            }
        };
        if (expanded.empty() || plain.empty()) return best;
        for (char ch : expanded)
            if (plain.find(ch) != std::string::npos) consider(ch, ch);
        if (fewest == best.size()) consider(expanded[0], plain[0]);
        return best;
    }

    explicit Query(const std::string& text) {
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            std::string e = FoldUtf8(word, Umlauts::Expanded), p = FoldUtf8(word, Umlauts::Plain);
            if (e.empty() && p.empty()) continue;
            expanded.push_back(e);
            plain.push_back(p);
        }
        if (LooksLikePhoneNumber(text)) digits = PhoneDigits(text);
        for (size_t i = 0; i < expanded.size(); ++i) needed.push_back(NeededBytes(expanded[i], plain[i]));
    }
    bool empty() const { return expanded.empty() && digits.empty(); }
};

struct Matcher {
    const Query& query;
    std::string expanded, plain;  // the folded fields, one after the other

    static bool Holds(const store::AddressRecord& r, const std::array<bool, 256>& bytes) {
        for (const store::AddressField& field : store::kAddressFields)
            for (char ch : r.*field.value)
                if (bytes[uint8_t(ch)]) return true;
        return false;
    }

    bool matches(const store::AddressRecord& r) {
        if (!query.digits.empty() && PhoneDigits(r.telefon).find(query.digits) != std::string::npos) return true;
        if (query.expanded.empty()) return false;
        for (const std::array<bool, 256>& bytes : query.needed)
            if (!Holds(r, bytes)) return false;
        expanded.clear();
        uint8_t high = 0;  // the bits of every byte together: beyond ASCII when the top one is set
        for (const store::AddressField& field : store::kAddressFields) {
            AppendFoldedCp437(expanded, r.*field.value, Umlauts::Expanded);
            expanded += '\x01';
            for (char ch : r.*field.value) high |= uint8_t(ch);
        }
        const bool ascii = high < 0x80;
        // Only letters beyond ASCII fold in two ways.
        if (!ascii) {
            plain.clear();
            for (const store::AddressField& field : store::kAddressFields) {
                AppendFoldedCp437(plain, r.*field.value, Umlauts::Plain);
                plain += '\x01';
            }
        }
        const std::string& other = ascii ? expanded : plain;
        for (size_t i = 0; i < query.expanded.size(); ++i)
            if (expanded.find(query.expanded[i]) == std::string::npos &&
                other.find(query.plain[i]) == std::string::npos)
                return false;
        return true;
    }
};

// find over a list of records in the usual shape, a block of the file at
// a time: the block lower-cased in one go, byte for byte, a piece of the
// query's longest word looked for in it, and only the records it is found
// in (or, for a telephone number, every record's number) matched one by
// one. False, having given nothing, when the list holds anything else: it
// is then read record by record.
class BlockFind {
public:
    BlockFind(const Query& query, Matcher& matcher) : query_(query), matcher_(matcher) {
        size_t longest = 0;
        for (size_t i = 0; i < query.expanded.size(); ++i) {
            const Tables& t = Folds();
            std::string e = Piece(query.expanded[i], t.notInExpanded), p = Piece(query.plain[i], t.notInPlain);
            if (std::min(e.size(), p.size()) > longest) {
                longest = std::min(e.size(), p.size());
                expandedPiece_ = std::move(e);
                plainPiece_ = std::move(p);
            }
        }
    }

    // Whether the list can be read so: a word has a piece to look for, and
    // none spans the fields' separator.
    bool suits() const {
        for (size_t i = 0; i < query_.expanded.size(); ++i)
            if (query_.expanded[i].find('\x01') != std::string::npos ||
                query_.plain[i].find('\x01') != std::string::npos)
                return false;
        return Folds().usable && (query_.expanded.empty() || !expandedPiece_.empty());
    }

    bool run(Io& io, std::string& lines, long& found) {
        // No value of a record that ends in a block is longer than a reader takes.
        static constexpr size_t kBlock = store::AddressReader::kMaxValue;
        struct Input {
            int16_t handle;
            ~Input() { pc::CloseFile(handle); }
        } input{pc::OpenForInput(store::ListPath())};
        Progress progress{io, "find", ListSize()};
        std::vector<uint8_t> buffer(kBlock);
        folded_.resize(kBlock);
        size_t held = 0;  // bytes in buffer
        uint64_t consumed = 0;
        bool atEof = false;
        while (true) {
            while (!atEof && held < buffer.size()) {
                const size_t n = pc::ReadBytes(input.handle, buffer.data() + held, buffer.size() - held);
                if (n == 0) atEof = true;
                held += n;
            }
            const size_t used = block(buffer.data(), held, lines, found);
            consumed += used;
            progress.update(consumed);
            std::memmove(buffer.data(), buffer.data() + used, held - used);
            held -= used;
            // Nothing after the records but the readers' end.
            if (atEof) return held == 0 || buffer[0] == store::kEndMark;
            if (used == 0) return false;  // a record longer than a block
        }
    }

private:
    static constexpr size_t kFields = store::kFieldCount;

    // The byte-for-byte lower case the blocks are looked through in, and
    // the letters of the two folded forms that do not stand for one byte of
    // it alone (ä = ae, ß = ss ...): a piece of a word without them is found
    // in the lower case wherever the word is found in the folded form.
    struct Tables {
        std::array<uint8_t, 256> lower;
        std::array<bool, 256> notInExpanded{}, notInPlain{};
        // No byte folds to nothing (the letters on either side would meet),
        // and ASCII folds alike in both forms (the matcher takes one for both).
        bool usable = true;
    };
    static const Tables& Folds() {
        static const Tables tables = [] {
            Tables t;
            for (size_t b = 0; b < 256; ++b) {
                const std::string byte(1, char(b));
                std::string e, p;
                AppendFoldedCp437(e, byte, Umlauts::Expanded);
                AppendFoldedCp437(p, byte, Umlauts::Plain);
                if (e.empty() || p.empty() || (b < 0x80 && e != p)) t.usable = false;
                t.lower[b] = b < 0x80 ? Lower(uint8_t(b)) : p.size() == 1 ? uint8_t(p[0]) : 0xFF;
                const std::string same(1, char(t.lower[b]));
                for (char ch : e)
                    if (e != same) t.notInExpanded[uint8_t(ch)] = true;
                for (char ch : p)
                    if (p != same) t.notInPlain[uint8_t(ch)] = true;
            }
            return t;
        }();
        return tables;
    }
    static constexpr uint8_t Lower(uint8_t b) { return uint8_t(b - 'A') < 26 ? uint8_t(b | 0x20) : b; }

    // The longest run of the word without a letter of `left`.
    static std::string Piece(const std::string& word, const std::array<bool, 256>& left) {
        size_t best = 0, bestAt = 0;
        for (size_t from = 0; from < word.size();) {
            size_t to = from;
            while (to < word.size() && !left[uint8_t(word[to])]) ++to;
            if (to - from > best) {
                best = to - from;
                bestAt = from;
            }
            from = to + 1;
        }
        return word.substr(bestAt, best);
    }

    // The whole records of the usual shape at the start of bytes[0, len):
    // matched, and where the last one ends.
    size_t block(const uint8_t* bytes, size_t len, std::string& lines, long& found) {
        ends_.clear();
        candidates_.clear();
        std::string_view values[kFields];
        // A telephone number is compared in every record: that needs its fields.
        const bool digits = !query_.digits.empty();
        store::UsualRecords records(bytes, len, 0);
        size_t at = 0;
        for (size_t end = 0; (end = records.recordEnd(at, values, digits ? kFields : 0)) != 0; at = end) {
            if (digits && PhoneDigits(values[kFields - 1]).find(query_.digits) != std::string::npos)
                candidates_.push_back(ends_.size());
            ends_.push_back(end);
        }
        if (!query_.expanded.empty() && at > 0) {
            // ASCII first, as the compiler can do it many bytes at once; then what lies beyond.
            uint8_t* to = folded_.data();
            uint8_t high = 0;
            for (size_t i = 0; i < at; ++i) {
                to[i] = Lower(bytes[i]);
                high |= bytes[i];
            }
            if (high >= 0x80) {
                const Tables& t = Folds();
                // Eight bytes at a time: most hold no such byte.
                for (size_t i = 0; i < at; i += 8) {
                    uint64_t word = 0;
                    std::memcpy(&word, bytes + i, std::min<size_t>(8, at - i));
                    if ((word & 0x8080808080808080u) == 0) continue;
                    for (size_t k = i; k < std::min(i + 8, at); ++k) to[k] = t.lower[bytes[k]];
                }
            }
            const std::string_view folded(reinterpret_cast<const char*>(to), at);
            look(folded, expandedPiece_);
            if (plainPiece_ != expandedPiece_) look(folded, plainPiece_);
        }
        std::sort(candidates_.begin(), candidates_.end());
        candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
        store::AddressRecord record;
        for (size_t index : candidates_) {
            const size_t start = index == 0 ? 0 : ends_[index - 1];
            store::UsualRecords(bytes, len, start).recordEnd(start, values, kFields);
            for (size_t k = 0; k < kFields; ++k) (record.*store::kAddressFields[k].value).assign(values[k]);
            if (matcher_.matches(record)) {
                lines += std::to_string(records_ + long(index) + 1);
                lines += "  ";
                lines += RecordLine(record);
                lines += '\n';
                ++found;
            }
        }
        records_ += long(ends_.size());
        return at;
    }

    // The records whose lower case holds `piece`.
    void look(std::string_view folded, const std::string& piece) {
        // A letter that is rare in German names, where the piece has one: memchr
        // passes over the bytes between its few places faster than memmem.
        static constexpr std::string_view kRare = "qxyjvpkzfw";
        size_t rare = std::string::npos;
        for (size_t r = 0; r < kRare.size() && rare == std::string::npos; ++r) rare = piece.find(kRare[r]);
        for (size_t from = 0; from < folded.size();) {
            size_t at = 0;
            if (rare == std::string::npos) {
                const void* hit = memmem(folded.data() + from, folded.size() - from, piece.data(), piece.size());
                if (!hit) return;
                at = size_t(static_cast<const char*>(hit) - folded.data());
            } else {
                if (from + rare >= folded.size()) return;
                const void* letter = std::memchr(folded.data() + from + rare, piece[rare], folded.size() - from - rare);
                if (!letter) return;
                at = size_t(static_cast<const char*>(letter) - folded.data()) - rare;
                if (folded.compare(at, piece.size(), piece) != 0) {
                    from = at + 1;
                    continue;
                }
            }
            const size_t k = size_t(std::upper_bound(ends_.begin(), ends_.end(), at) - ends_.begin());
            candidates_.push_back(k);
            from = ends_[k];
        }
    }

    const Query& query_;
    Matcher& matcher_;
    std::string expandedPiece_, plainPiece_;
    long records_ = 0;
    std::vector<size_t> ends_, candidates_;
    std::vector<uint8_t> folded_;
};

}  // namespace

int FindCommand(Io& io, const std::string& text) {
    Query query(text);
    if (query.empty()) {
        io.err << T(M::NothingFound, {Printable(text)}) << '\n';
        return 1;
    }
    Matcher matcher{query, {}, {}};
    long found = 0;
    bool cutShort = false;
    // The matches wait until the list was read to its end: a list refused
    // halfway gives none of them, without a second pass over it.
    std::string lines;
    bool fast = false;
    BlockFind blocks(query, matcher);
    if (blocks.suits() && !ReadOrReport(io, [&] { fast = blocks.run(io, lines, found); })) return 1;
    if (!fast) {
        lines.clear();
        found = 0;
        const bool read = ReadOrReport(io, [&] {
            Progress progress{io, "find", ListSize()};
            ForEachRecord([&](const store::AddressRecord& record, long number, bool whole, uint64_t offset) {
                if (!whole) cutShort = true;
                if (matcher.matches(record)) {
                    lines += std::to_string(number);
                    lines += "  ";
                    lines += RecordLine(record);
                    lines += '\n';
                    ++found;
                }
                progress.update(offset);
            });
        });
        if (!read) return 1;
    }
    io.out << lines;
    if (cutShort) io.err << T(M::CutShortWarning, {QuotedName(store::ListPath())}) << '\n';
    if (found == 0) {
        io.err << T(M::NothingFound, {Printable(text)}) << '\n';
        return 1;
    }
    return 0;
}

int DeleteCommand(Io& io, const std::string& text, bool yes) {
    Query query(text);
    ListContents list;
    if (!ReadOrReport(io, [&] { list = ReadList(); })) return 1;
    Matcher matcher{query, {}, {}};
    std::vector<size_t> matches;
    if (!query.empty())
        for (size_t i = 0; i < list.entries.size(); ++i)
            if (matcher.matches(list.entries[i].record)) matches.push_back(i);
    if (matches.empty()) {
        io.err << T(M::NothingFound, {Printable(text)}) << '\n';
        return 1;
    }
    if (!ShowChoices(io, list, matches)) return 1;  // the list to choose from did not get to the user

    std::vector<size_t> chosen;
    if (yes) {
        if (matches.size() != 1) {
            io.err << T(M::DeleteYesAmbiguous, {std::to_string(matches.size())}) << '\n';
            return 1;
        }
        chosen = matches;
    } else {
        std::optional<std::vector<size_t>> answer =
            AskWhich(io, matches, {M::DeleteTheOne, M::DeleteWhich, M::DeleteBadAnswer, M::DeleteNone});
        if (!answer) return 1;
        chosen = std::move(*answer);
    }

    std::string replacement;
    replacement.reserve(list.bytes.size());
    uint64_t at = 0;
    for (size_t index : chosen) {
        const ListEntry& entry = list.entries[index];
        replacement.append(list.bytes, size_t(at), size_t(entry.offset - at));
        at = entry.offset + entry.size;
    }
    replacement.append(list.bytes, size_t(at), std::string::npos);
    if (!Rewritten(io, list, replacement)) return 1;
    io.err << T(M::Deleted, {Count(chosen.size(), M::AddressOne, M::AddressMany), QuotedName(BackupPath())}) << '\n';
    return 0;
}

int DuplicatesCommand(Io& io, bool byName) {
    constexpr M kReasons[] = {M::DupPerson, M::DupPhone, M::DupStreet, M::DupName};  // by Sameness
    DuplicateKeys keys;
    std::string lines;
    std::vector<uint64_t> lineEnds;
    const bool read = ReadOrReport(io, [&] {
        ForEachRecord([&](const store::AddressRecord& r, long, bool, uint64_t) {
            keys.add(r);
            lines += RecordLine(r);
            lineEnds.push_back(lines.size());
        });
    });
    if (!read) return 1;
    auto line = [&](size_t i) {
        const uint64_t start = i == 0 ? 0 : lineEnds[i - 1];
        return std::string_view(lines).substr(size_t(start), size_t(lineEnds[i] - start));
    };

    const Duplicates duplicates(std::move(keys), byName);
    if (duplicates.groups().empty()) io.out << T(M::DuplicatesNone) << '\n';
    for (const Duplicates::Group& group : duplicates.groups()) {
        std::string why;
        for (Sameness reason : group.why) why += (why.empty() ? "" : "; ") + T(kReasons[size_t(reason)]);
        io.out << T(M::DupGroup, {std::to_string(group.records.size()), why}) << '\n';
        for (size_t i : group.records) io.out << "  " << (i + 1) << "  " << line(i) << '\n';
    }
    if (duplicates.byNameOnly() > 0) io.err << T(M::DupByNameOnly, {std::to_string(duplicates.byNameOnly())}) << '\n';
    return duplicates.groups().empty() ? 0 : 1;
}

}  // namespace cli
