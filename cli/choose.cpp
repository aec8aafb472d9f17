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

std::string_view DuplicateKeys::Block::key(size_t k) const {
    const uint64_t start = k == 0 ? 0 : ends[k - 1];
    return std::string_view(bytes).substr(size_t(start), size_t(ends[k] - start));
}

void DuplicateKeys::add(const store::AddressRecord& r) {
    if (count_ >= UINT32_MAX) throw std::length_error("records");
    const uint32_t i = uint32_t(count_++);
    auto add = [i](Block& block, std::string_view key) {
        block.bytes += key;
        block.ends.push_back(block.bytes.size());
        block.records.push_back(i);
    };
    std::string name = Folded(r.name), vorname = Folded(r.vorname), street = Folded(r.strasse);
    if (!name.empty() && !vorname.empty()) add(blocks_[size_t(Sameness::Name)], name + '\x01' + vorname);
    std::string digits = PhoneDigits(r.telefon);
    if (digits.size() >= 5) add(blocks_[size_t(Sameness::Phone)], digits);
    if (!name.empty() && !street.empty()) add(blocks_[size_t(Sameness::Street)], name + '\x01' + street);
}

Duplicates::Duplicates(DuplicateKeys&& keys) : count_(keys.count_) {
    // Records with the same key, by sorting them by key.
    for (size_t kind = 0; kind < kSamenessKinds; ++kind) {
        DuplicateKeys::Block& block = keys.blocks_[kind];
        std::vector<uint32_t> byKey(block.records.size());
        std::iota(byKey.begin(), byKey.end(), uint32_t(0));
        std::stable_sort(byKey.begin(), byKey.end(),
                         [&block](uint32_t a, uint32_t b) { return block.key(a) < block.key(b); });
        groupOf_[kind].assign(count_, kNoGroup);
        for (size_t from = 0; from < byKey.size();) {
            size_t to = from + 1;
            while (to < byKey.size() && block.key(byKey[to]) == block.key(byKey[from])) ++to;
            if (to - from > kLargestGroup) {
                std::vector<size_t> group;
                for (size_t k = from; k < to; ++k) group.push_back(block.records[byKey[k]]);
                groups_.push_back({Sameness(kind), std::move(group)});
            } else if (to - from >= 2) {
                const uint32_t id = uint32_t(groupStart_[kind].size());
                groupStart_[kind].push_back(members_[kind].size());
                for (size_t k = from; k < to; ++k) {
                    members_[kind].push_back(block.records[byKey[k]]);
                    groupOf_[kind][block.records[byKey[k]]] = id;
                }
            }
            from = to;
        }
        block = DuplicateKeys::Block{};                      // done with: its memory goes back
        groupStart_[kind].push_back(members_[kind].size());  // the last one's end
    }
    std::stable_sort(groups_.begin(), groups_.end(),
                     [](const Group& a, const Group& b) { return a.records < b.records; });
}

void Duplicates::forEachPair(
    const std::function<void(size_t first, size_t second, std::span<const Sameness> why)>& visit) const {
    // Made one first address at a time.
    std::vector<std::pair<uint32_t, Sameness>> partners;
    std::vector<Sameness> why;
    for (size_t a = 0; a < count_; ++a) {
        partners.clear();
        for (size_t kind = 0; kind < kSamenessKinds; ++kind) {
            const uint32_t id = groupOf_[kind][a];
            if (id == kNoGroup) continue;
            for (uint64_t k = groupStart_[kind][id]; k < groupStart_[kind][id + 1]; ++k)
                if (members_[kind][k] > a) partners.emplace_back(members_[kind][k], Sameness(kind));
        }
        std::sort(partners.begin(), partners.end());
        for (size_t k = 0; k < partners.size();) {
            const uint32_t b = partners[k].first;
            why.clear();
            for (; k < partners.size() && partners[k].first == b; ++k) why.push_back(partners[k].second);
            visit(a, b, why);
        }
    }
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
