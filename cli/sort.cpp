// sort: the list in German phone-book order, each record's bytes moved
// as they are.

#include <algorithm>
#include <numeric>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>

#include "cli/check.h"
#include "cli/commands.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/errors.h"
#include "store/list_format.h"

namespace cli {

namespace {

// A full key is the letters' key, a 1 byte, then the rest: its letters
// alone are what stands before the first 1 byte (with its 0 at the end),
// and need no key of their own. Once the letters of every field are
// equal, the full keys differ only in their rests: those alone are kept.
std::string_view PrimaryPart(std::string_view key) { return key.substr(0, key.find('\x01')); }

}  // namespace

std::string_view PhoneBookKeys::keyOf(std::string_view value) {
    auto cached = cache_.find(value);
    if (cached != cache_.end()) return cached->second;
    std::string key;
    AppendSortKey(key, value, false);
    // Names, first names and towns repeat in any list; a list of all
    // different values does not grow the cache beyond its bound.
    if (cache_.size() < kCached) return cache_.emplace(std::string(value), std::move(key)).first->second;
    last_ = std::move(key);
    return last_;
}

void PhoneBookKeys::add(const store::AddressRecord& r) {
    const std::string* byPlz[] = {&r.plz, &r.name, &r.vorname, &r.wohnort};
    const std::string* byOrt[] = {&r.wohnort, &r.name, &r.vorname};
    const std::string* byName[] = {&r.name, &r.vorname, &r.wohnort};
    std::span<const std::string* const> fields;
    switch (by_) {
        case SortKey::Name: fields = byName; break;
        case SortKey::Plz: fields = byPlz; break;
        case SortKey::Ort: fields = byOrt; break;
    }
    // Letters first over all fields ("Mueller, Grete" before "Müller,
    // Hans", as in a phone book), then case and umlaut spelling. Blanks
    // around a value (typed by hand) do not move it to the front.
    std::string_view full[4];
    size_t count = 0;
    for (const std::string* field : fields) {
        size_t first = field->find_first_not_of(' ');
        std::string_view value = first == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(*field).substr(first, field->find_last_not_of(' ') - first + 1);
        std::string_view key = keyOf(value);
        keys_ += PrimaryPart(key);
        keys_ += '\0';
        if (key.data() == last_.data()) {
            // Not cached: kept until the full keys are appended.
            uncached_[count].assign(key);
            key = uncached_[count];
        }
        full[count++] = key;
    }
    for (size_t i = 0; i < count; ++i) keys_ += full[i].substr(PrimaryPart(full[i]).size());
    ends_.push_back(keys_.size());
}

std::vector<size_t> PhoneBookKeys::order() const {
    auto key = [this](size_t i) {
        const uint64_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(keys_).substr(size_t(start), size_t(ends_[i] - start));
    };
    // The keys' first bytes beside the index decide most comparisons
    // without a look into the keys; equal keys keep the list's order.
    struct Item {
        uint64_t prefix;
        size_t index;
    };
    std::vector<Item> items(ends_.size());
    for (size_t i = 0; i < items.size(); ++i) {
        std::string_view k = key(i);
        uint64_t prefix = 0;
        for (size_t b = 0; b < 8; ++b) prefix = prefix << 8 | (b < k.size() ? uint8_t(k[b]) : 0);
        items[i] = {prefix, i};
    }
    std::sort(items.begin(), items.end(), [&key](const Item& a, const Item& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int c = key(a.index).compare(key(b.index));
        return c != 0 ? c < 0 : a.index < b.index;
    });
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < items.size(); ++i) order[i] = items[i].index;
    return order;
}

int SortCommand(Io& io, SortKey by) {
    // Only each record's place and key are kept, not the record.
    ListContents list;
    std::vector<ListPlace> places;
    PhoneBookKeys keys(by);
    keys.reserve(size_t(ListSize()));  // no copy of them as they grow
    auto add = [&keys](size_t, const store::AddressRecord& record) { keys.add(record); };
    if (!ReadOrReport(io, [&] { list = ReadList(places, add); })) return 1;
    // Moving records of a file whose records are out of step would mix the
    // fields of different addresses: such a file is repaired first. So is
    // a record cut short at the end, or anything after the last record but
    // the end-of-file mark.
    const bool outOfStep = !store::IsPlainList(list.bytes) && HasStructuralProblem(list.bytes);
    bool tailIsMark = list.bytes.find_first_not_of(char(store::kEndMark), size_t(list.recordsEnd)) == std::string::npos;
    bool allWhole = std::all_of(places.begin(), places.end(), [](const ListPlace& e) { return e.whole; });
    if (outOfStep || !tailIsMark || !allWhole) {
        io.err << T(M::SortRefused, {QuotedName(store::ListPath())}) << '\n';
        return 1;
    }
    std::vector<size_t> order = keys.order();
    { PhoneBookKeys done(std::move(keys)); }  // their memory goes back before the rewrite
    bool unchanged = true;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] != i) unchanged = false;
    if (unchanged) {
        io.err << T(M::SortAlready, {Count(order.size(), M::AddressOne, M::AddressMany)}) << '\n';
        return 0;
    }
    std::string replacement;
    replacement.reserve(list.bytes.size());
    for (size_t index : order) {
        const ListPlace& entry = places[index];
        replacement.append(list.bytes, size_t(entry.offset), size_t(entry.size));
    }
    replacement.append(list.bytes, size_t(list.recordsEnd), std::string::npos);  // the end mark stays last
    if (!Rewritten(io, list, replacement)) return 1;
    io.err << T(M::Sorted, {Count(order.size(), M::AddressOne, M::AddressMany), QuotedName(BackupPath())}) << '\n';
    return 0;
}

}  // namespace cli
