// find, delete and duplicates: the forgiving comparison of addresses.

#include <algorithm>
#include <array>
#include <cstdint>
#include <istream>
#include <numeric>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "cli/commands.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/errors.h"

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
        for (const std::string* field : {&r.name, &r.vorname, &r.plz, &r.wohnort, &r.strasse, &r.telefon})
            for (char ch : *field)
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
        for (const std::string* field : {&r.name, &r.vorname, &r.plz, &r.wohnort, &r.strasse, &r.telefon}) {
            AppendFoldedCp437(expanded, *field, Umlauts::Expanded);
            expanded += '\x01';
            for (char ch : *field) high |= uint8_t(ch);
        }
        const bool ascii = high < 0x80;
        // Only letters beyond ASCII fold in two ways.
        if (!ascii) {
            plain.clear();
            for (const std::string* field : {&r.name, &r.vorname, &r.plz, &r.wohnort, &r.strasse, &r.telefon}) {
                AppendFoldedCp437(plain, *field, Umlauts::Plain);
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

std::string Folded(const std::string& cp437) {
    std::string out, collapsed;
    AppendFoldedCp437(out, cp437, Umlauts::Expanded);
    for (char ch : out) {
        if (ch == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
        collapsed += ch;
    }
    while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    return collapsed;
}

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
    for (size_t k = 0; k < matches.size(); ++k)
        io.out << (k + 1) << ")  " << RecordLine(list.entries[matches[k]].record) << '\n';
    if (OutputFailed(io)) return 1;  // the list to choose from did not get to the user

    std::set<size_t> chosen;
    if (yes) {
        if (matches.size() != 1) {
            io.err << T(M::DeleteYesAmbiguous, {std::to_string(matches.size())}) << '\n';
            return 1;
        }
        chosen.insert(matches[0]);
    } else {
        if (matches.size() == 1)
            io.err << T(M::DeleteTheOne) << std::flush;
        else
            io.err << T(M::DeleteWhich, {std::to_string(matches.size())}) << std::flush;
        std::string answer;
        if (!std::getline(io.in, answer)) io.err << '\n';  // the end of the input: the message on a line of its own
        for (char& ch : answer)
            if (ch == ',' || ch == ';') ch = ' ';
        std::istringstream numbers(answer);
        for (std::string word; numbers >> word;) {
            char* end = nullptr;
            long n = std::strtol(word.c_str(), &end, 10);
            if (*end != '\0' || n < 0 || n > long(matches.size())) {
                io.err << T(M::DeleteBadAnswer, {Printable(word)}) << '\n';
                return 1;
            }
            if (n > 0) chosen.insert(matches[size_t(n - 1)]);
        }
        if (chosen.empty()) {
            io.err << T(M::DeleteNone) << '\n';
            return 1;
        }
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

namespace {

// One kind of key of every record that has one, one after the other in
// one block: no string, and no map node, per record.
struct KeyBlock {
    std::string bytes;
    std::vector<uint64_t> ends;
    std::vector<uint32_t> records;  // whose key each is, ascending
    void add(uint32_t record, std::string_view key) {
        bytes += key;
        ends.push_back(bytes.size());
        records.push_back(record);
    }
    std::string_view key(size_t k) const {
        const uint64_t start = k == 0 ? 0 : ends[k - 1];
        return std::string_view(bytes).substr(size_t(start), size_t(ends[k] - start));
    }
};

constexpr uint32_t kNoGroup = UINT32_MAX;

}  // namespace

int DuplicatesCommand(Io& io) {
    // Addresses that share a key are likely the same person. Each record's
    // line is made once, however many pairs it is in.
    constexpr M kReasons[] = {M::DupName, M::DupPhone, M::DupStreet};
    KeyBlock keys[3];
    std::string lines;
    std::vector<uint64_t> lineEnds;
    const bool read = ReadOrReport(io, [&] {
        ForEachRecord([&](const store::AddressRecord& r, long, bool, uint64_t) {
            const uint32_t i = uint32_t(lineEnds.size());
            if (i == kNoGroup) throw std::length_error("records");
            std::string name = Folded(r.name), vorname = Folded(r.vorname), street = Folded(r.strasse);
            if (!name.empty() && !vorname.empty()) keys[0].add(i, name + '\x01' + vorname);
            std::string digits = PhoneDigits(r.telefon);
            if (digits.size() >= 5) keys[1].add(i, digits);
            if (!name.empty() && !street.empty()) keys[2].add(i, name + '\x01' + street);
            lines += RecordLine(r);
            lineEnds.push_back(lines.size());
        });
    });
    if (!read) return 1;
    auto line = [&](size_t i) {
        const uint64_t start = i == 0 ? 0 : lineEnds[i - 1];
        return std::string_view(lines).substr(size_t(start), size_t(lineEnds[i] - start));
    };
    const size_t count = lineEnds.size();

    // Records with the same key, by sorting them by key; each record's
    // group of each kind and the groups' members, ascending.
    constexpr size_t kLargestGroup = 50;  // beyond it the pairs say nothing: the group is shown as one
    std::vector<std::pair<M, std::vector<size_t>>> groups;
    std::vector<uint32_t> groupOf[3];
    std::vector<uint32_t> members[3];
    std::vector<uint64_t> groupStart[3];
    for (int kind = 0; kind < 3; ++kind) {
        KeyBlock& block = keys[kind];
        std::vector<uint32_t> byKey(block.records.size());
        std::iota(byKey.begin(), byKey.end(), uint32_t(0));
        std::stable_sort(byKey.begin(), byKey.end(),
                         [&block](uint32_t a, uint32_t b) { return block.key(a) < block.key(b); });
        groupOf[kind].assign(count, kNoGroup);
        for (size_t from = 0; from < byKey.size();) {
            size_t to = from + 1;
            while (to < byKey.size() && block.key(byKey[to]) == block.key(byKey[from])) ++to;
            if (to - from > kLargestGroup) {
                std::vector<size_t> group;
                for (size_t k = from; k < to; ++k) group.push_back(block.records[byKey[k]]);
                groups.push_back({kReasons[kind], std::move(group)});
            } else if (to - from >= 2) {
                const uint32_t id = uint32_t(groupStart[kind].size());
                groupStart[kind].push_back(members[kind].size());
                for (size_t k = from; k < to; ++k) {
                    members[kind].push_back(block.records[byKey[k]]);
                    groupOf[kind][block.records[byKey[k]]] = id;
                }
            }
            from = to;
        }
        block = KeyBlock{};  // done with: its memory goes back
    }
    for (int kind = 0; kind < 3; ++kind) groupStart[kind].push_back(members[kind].size());  // the last one's end

    // The pairs in order of their first, then their second address, each
    // with its reasons, made one first address at a time.
    bool any = !groups.empty();
    std::vector<std::pair<uint32_t, int>> partners;
    for (size_t a = 0; a < count; ++a) {
        partners.clear();
        for (int kind = 0; kind < 3; ++kind) {
            const uint32_t id = groupOf[kind][a];
            if (id == kNoGroup) continue;
            for (uint64_t k = groupStart[kind][id]; k < groupStart[kind][id + 1]; ++k)
                if (members[kind][k] > a) partners.emplace_back(members[kind][k], kind);
        }
        std::sort(partners.begin(), partners.end());
        for (size_t k = 0; k < partners.size();) {
            const uint32_t b = partners[k].first;
            std::string why;
            for (; k < partners.size() && partners[k].first == b; ++k)
                why += (why.empty() ? "" : ", ") + T(kReasons[partners[k].second]);
            io.out << T(M::DuplicatesFound, {std::to_string(a + 1), std::to_string(b + 1), why}) << '\n';
            io.out << "  " << (a + 1) << "  " << line(a) << '\n';
            io.out << "  " << (b + 1) << "  " << line(b) << '\n';
            any = true;
        }
    }
    if (!any) {
        io.out << T(M::DuplicatesNone) << '\n';
        return 0;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [reason, group] : groups) {
        io.out << T(M::DupGroup, {std::to_string(group.size()), T(reason)}) << '\n';
        for (size_t i : group) io.out << "  " << (i + 1) << "  " << line(i) << '\n';
    }
    return 1;
}

}  // namespace cli
