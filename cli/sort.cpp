// sort: the list in German phone-book order, each record's bytes moved
// as they are.

#include <algorithm>
#include <numeric>
#include <ostream>
#include <span>
#include <string_view>

#include "cli/check.h"
#include "cli/commands.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/errors.h"
#include "store/list_format.h"

namespace cli {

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
    for (bool primaryOnly : {true, false})
        for (const std::string* field : fields) {
            size_t first = field->find_first_not_of(' ');
            std::string_view value = first == std::string::npos ? std::string_view()
                                                                : std::string_view(*field).substr(
                                                                      first, field->find_last_not_of(' ') - first + 1);
            AppendSortKey(keys_, value, primaryOnly);
        }
    ends_.push_back(keys_.size());
}

std::vector<size_t> PhoneBookKeys::order() const {
    auto key = [this](size_t i) {
        const uint64_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(keys_).substr(size_t(start), size_t(ends_[i] - start));
    };
    std::vector<size_t> order(ends_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&key](size_t a, size_t b) { return key(a) < key(b); });
    return order;
}

int SortCommand(Io& io, SortKey by) {
    // Only each record's place and key are kept, not the record.
    ListContents list;
    std::vector<ListPlace> places;
    PhoneBookKeys keys(by);
    auto add = [&keys](size_t, const store::AddressRecord& record) { keys.add(record); };
    if (!ReadOrReport(io, [&] { list = ReadList(places, add); })) return 1;
    // Moving records of a file whose records are out of step would mix the
    // fields of different addresses: such a file is repaired first. So is
    // a record cut short at the end, or anything after the last record but
    // the end-of-file mark.
    const bool outOfStep = HasStructuralProblem(list.bytes);
    bool tailIsMark = list.bytes.find_first_not_of(char(store::kEndMark), size_t(list.recordsEnd)) == std::string::npos;
    bool allWhole = std::all_of(places.begin(), places.end(), [](const ListPlace& e) { return e.whole; });
    if (outOfStep || !tailIsMark || !allWhole) {
        io.err << T(M::SortRefused, {QuotedName(store::ListPath())}) << '\n';
        return 1;
    }
    std::vector<size_t> order = keys.order();
    keys = PhoneBookKeys(by);  // the keys are done with: their memory goes back before the rewrite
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
