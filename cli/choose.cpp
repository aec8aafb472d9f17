#include "cli/choose.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <numeric>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "cli/text.h"

namespace cli {

namespace {

// Lower case, without diacritics, blanks collapsed and none at the end.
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

std::string_view DuplicateKeys::Block::value(size_t record) const {
    const uint64_t start = record == 0 ? 0 : ends[record - 1];
    return std::string_view(bytes).substr(size_t(start), size_t(ends[record] - start));
}

void DuplicateKeys::add(const store::AddressRecord& r) {
    if (count_ >= UINT32_MAX) throw std::length_error("records");
    ++count_;
    auto add = [](Block& block, std::string_view value) {
        block.bytes += value;
        block.ends.push_back(block.bytes.size());
    };
    add(parts_[Name], Folded(r.name));
    add(parts_[Vorname], Folded(r.vorname));
    // The same street in another town is another address.
    std::string address = Folded(r.strasse);
    if (!address.empty()) address += '\x01' + Folded(r.plz) + '\x01' + Folded(r.wohnort);
    add(parts_[Address], address);
    std::string digits = PhoneDigits(r.telefon);
    add(parts_[Phone], digits.size() >= 5 ? digits : std::string());
}

namespace {

// The parts each kind compares (by Sameness); a record without one of them
// has no key of that kind.
using Part = DuplicateKeys::Part;
const std::vector<Part> kKindParts[kSamenessKinds] = {{Part::Name, Part::Vorname, Part::Address},
                                                      {Part::Phone},
                                                      {Part::Name, Part::Address},
                                                      {Part::Name, Part::Vorname}};

// The runs of records with equal keys of one kind, each as its records,
// ascending. Sorted by a hash of the key first, which is one number to
// compare; only records of the same hash are compared by their keys.
template <class Visit>
void ForEachRun(const DuplicateKeys::Block* parts, size_t count, const std::vector<Part>& kind, Visit&& visit) {
    auto key = [&](uint32_t r, size_t k) { return parts[kind[k]].value(r); };
    std::vector<std::pair<uint64_t, uint32_t>> byHash;
    for (uint32_t r = 0; r < count; ++r) {
        uint64_t hash = 0;
        bool has = true;
        for (size_t k = 0; k < kind.size() && has; ++k) {
            const std::string_view value = key(r, k);
            has = !value.empty();
            hash = hash * 0x9E3779B97F4A7C15u + std::hash<std::string_view>{}(value);
        }
        if (has) byHash.emplace_back(hash, r);
    }
    std::sort(byHash.begin(), byHash.end());
    auto compare = [&](uint32_t a, uint32_t b) {
        for (size_t k = 0; k < kind.size(); ++k)
            if (const int c = key(a, k).compare(key(b, k)); c != 0) return c;
        return 0;
    };
    std::vector<uint32_t> same;
    std::vector<size_t> run;
    for (size_t from = 0; from < byHash.size();) {
        size_t to = from + 1;
        while (to < byHash.size() && byHash[to].first == byHash[from].first) ++to;
        if (to - from >= 2) {
            same.clear();
            for (size_t k = from; k < to; ++k) same.push_back(byHash[k].second);
            // Mostly they are one key: sorted only when they are not.
            if (!std::all_of(same.begin() + 1, same.end(), [&](uint32_t r) { return compare(same[0], r) == 0; }))
                std::stable_sort(same.begin(), same.end(), [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
            for (size_t i = 0; i < same.size();) {
                size_t j = i + 1;
                while (j < same.size() && compare(same[i], same[j]) == 0) ++j;
                if (j - i >= 2) {
                    run.assign(same.begin() + long(i), same.begin() + long(j));
                    visit(run);
                }
                i = j;
            }
        }
        from = to;
    }
}

}  // namespace

Duplicates::Duplicates(DuplicateKeys&& keys, bool byName) {
    // The group of each kind each record is in.
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> groupOf[kSamenessKinds];
    for (size_t kind = 0; kind < kSamenessKinds; ++kind) {
        const Sameness why = Sameness(kind);
        const bool shown = why != Sameness::Name || byName;
        groupOf[kind].assign(keys.count_, kNone);
        ForEachRun(keys.parts_, keys.count_, kKindParts[kind], [&](const std::vector<size_t>& run) {
            // What a stronger kind has in one group already says nothing new;
            // the same records again tell what else they share.
            for (size_t stronger = 0; stronger < kind; ++stronger) {
                const uint32_t g = groupOf[stronger][run.front()];
                if (g == kNone ||
                    !std::all_of(run.begin(), run.end(), [&](size_t r) { return groupOf[stronger][r] == g; }))
                    continue;
                // Name and address, or name alone, go without saying beside name, first name and address.
                std::vector<Sameness>& told = groups_[g].why;
                const bool implied = why != Sameness::Phone && told.front() == Sameness::Person;
                if (shown && !implied && groups_[g].records.size() == run.size()) told.push_back(why);
                return;
            }
            if (!shown) {
                ++byNameOnly_;
                return;
            }
            for (size_t r : run) groupOf[kind][r] = uint32_t(groups_.size());
            groups_.push_back({{why}, run});
        });
    }
    for (DuplicateKeys::Block& part : keys.parts_) part = DuplicateKeys::Block{};  // done with: the memory goes back
    // By kind they were found in; each kind's in order of their first records.
    std::stable_sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) {
        if (a.why.front() != b.why.front()) return a.why.front() < b.why.front();
        return a.records.front() < b.records.front();
    });
}

bool ShowChoices(Io& io, const ListContents& list, const std::vector<size_t>& shown) {
    for (size_t k = 0; k < shown.size(); ++k)
        io.out << (k + 1) << ")  " << RecordLine(list.entries[shown[k]].record) << '\n';
    return !OutputFailed(io);
}

std::optional<std::vector<size_t>> AskWhich(Io& io, const std::vector<size_t>& shown, const WhichTexts& texts) {
    if (shown.size() == 1)
        io.err << T(texts.theOne) << std::flush;
    else
        io.err << T(texts.which, {std::to_string(shown.size())}) << std::flush;
    std::string answer;
    if (!std::getline(io.in, answer)) io.err << '\n';  // the end of the input: the message on a line of its own
    for (char& ch : answer)
        if (ch == ',' || ch == ';') ch = ' ';
    std::set<size_t> chosen;
    std::istringstream numbers(answer);
    for (std::string word; numbers >> word;) {
        char* end = nullptr;
        long n = std::strtol(word.c_str(), &end, 10);
        if (*end != '\0' || n < 0 || n > long(shown.size())) {
            io.err << T(texts.badAnswer, {Printable(word)}) << '\n';
            return std::nullopt;
        }
        if (n > 0) chosen.insert(shown[size_t(n - 1)]);
    }
    if (chosen.empty()) {
        io.err << T(texts.none) << '\n';
        return std::nullopt;
    }
    return std::vector<size_t>(chosen.begin(), chosen.end());
}

}  // namespace cli
