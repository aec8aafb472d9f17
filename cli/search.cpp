// find, delete and duplicates: the forgiving comparison of addresses.

#include <algorithm>
#include <array>
#include <cstdint>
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
#include "platform/errors.h"
#include "store/fields.h"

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

int DuplicatesCommand(Io& io) {
    // Each record's line is made once, however many pairs it is in.
    constexpr M kReasons[] = {M::DupName, M::DupPhone, M::DupStreet};  // by Sameness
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

    const Duplicates duplicates(std::move(keys));
    bool any = !duplicates.groups().empty();
    duplicates.forEachPair([&](size_t a, size_t b, std::span<const Sameness> reasons) {
        std::string why;
        for (Sameness reason : reasons) why += (why.empty() ? "" : ", ") + T(kReasons[size_t(reason)]);
        io.out << T(M::DuplicatesFound, {std::to_string(a + 1), std::to_string(b + 1), why}) << '\n';
        io.out << "  " << (a + 1) << "  " << line(a) << '\n';
        io.out << "  " << (b + 1) << "  " << line(b) << '\n';
        any = true;
    });
    if (!any) {
        io.out << T(M::DuplicatesNone) << '\n';
        return 0;
    }
    for (const Duplicates::Group& group : duplicates.groups()) {
        io.out << T(M::DupGroup, {std::to_string(group.records.size()), T(kReasons[size_t(group.why)])}) << '\n';
        for (size_t i : group.records) io.out << "  " << (i + 1) << "  " << line(i) << '\n';
    }
    return 1;
}

}  // namespace cli
