// find, delete and duplicates: the forgiving comparison of addresses.

#include <algorithm>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <unordered_map>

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

    explicit Query(const std::string& text) {
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            std::string e = FoldUtf8(word, Umlauts::Expanded), p = FoldUtf8(word, Umlauts::Plain);
            if (e.empty() && p.empty()) continue;
            expanded.push_back(e);
            plain.push_back(p);
        }
        if (LooksLikePhoneNumber(text)) digits = PhoneDigits(text);
    }
    bool empty() const { return expanded.empty() && digits.empty(); }
};

struct Matcher {
    const Query& query;
    std::string expanded, plain;  // the folded fields, one after the other

    bool matches(const store::AddressRecord& r) {
        if (!query.digits.empty() && PhoneDigits(r.telefon).find(query.digits) != std::string::npos) return true;
        if (query.expanded.empty()) return false;
        expanded.clear();
        bool ascii = true;
        for (const std::string* field : {&r.name, &r.vorname, &r.plz, &r.wohnort, &r.strasse, &r.telefon}) {
            AppendFoldedCp437(expanded, *field, Umlauts::Expanded);
            expanded += '\x01';
            for (char ch : *field) ascii = ascii && uint8_t(ch) < 0x80;
        }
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
    try {
        Progress progress{io, "find", ListSize()};
        ForEachRecord([&](const store::AddressRecord& record, long number, bool whole, uint64_t offset) {
            if (!whole) cutShort = true;
            if (matcher.matches(record)) {
                io.out << std::to_string(number) << "  " << RecordLine(record) << '\n';
                ++found;
            }
            progress.update(offset);
        });
    } catch (const pc::RunTimeError& error) {
        return ReportListError(io, error);
    }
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
    try {
        list = ReadList();
    } catch (const pc::RunTimeError& error) {
        return ReportListError(io, error);
    }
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

int DuplicatesCommand(Io& io) {
    ListContents list;
    try {
        list = ReadList();
    } catch (const pc::RunTimeError& error) {
        return ReportListError(io, error);
    }
    // Addresses that share a key are likely the same person.
    std::unordered_map<std::string, std::vector<size_t>> byName, byPhone, byStreet;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const store::AddressRecord& r = list.entries[i].record;
        std::string name = Folded(r.name), vorname = Folded(r.vorname), street = Folded(r.strasse);
        if (!name.empty() && !vorname.empty()) byName[name + '\x01' + vorname].push_back(i);
        if (!name.empty() && !street.empty()) byStreet[name + '\x01' + street].push_back(i);
        std::string digits = PhoneDigits(r.telefon);
        if (digits.size() >= 5) byPhone[digits].push_back(i);
    }
    std::map<std::pair<size_t, size_t>, std::vector<M>> pairs;
    constexpr size_t kLargestGroup = 50;  // beyond it the pairs say nothing: the group is shown as one
    std::vector<std::pair<M, std::vector<size_t>>> groups;
    for (auto [index, reason] : {std::pair{&byName, M::DupName}, {&byPhone, M::DupPhone}, {&byStreet, M::DupStreet}}) {
        for (const auto& [key, members] : *index) {
            if (members.size() < 2) continue;
            if (members.size() > kLargestGroup) {
                groups.push_back({reason, members});
                continue;
            }
            for (size_t a = 0; a < members.size(); ++a)
                for (size_t b = a + 1; b < members.size(); ++b) pairs[{members[a], members[b]}].push_back(reason);
        }
    }
    if (pairs.empty() && groups.empty()) {
        io.out << T(M::DuplicatesNone) << '\n';
        return 0;
    }
    for (const auto& [pair, reasons] : pairs) {
        std::string why;
        for (M reason : reasons) why += (why.empty() ? "" : ", ") + T(reason);
        io.out << T(M::DuplicatesFound, {std::to_string(pair.first + 1), std::to_string(pair.second + 1), why}) << '\n';
        io.out << "  " << (pair.first + 1) << "  " << RecordLine(list.entries[pair.first].record) << '\n';
        io.out << "  " << (pair.second + 1) << "  " << RecordLine(list.entries[pair.second].record) << '\n';
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [reason, members] : groups) {
        io.out << T(M::DupGroup, {std::to_string(members.size()), T(reason)}) << '\n';
        for (size_t i : members) io.out << "  " << (i + 1) << "  " << RecordLine(list.entries[i].record) << '\n';
    }
    return 1;
}

}  // namespace cli
