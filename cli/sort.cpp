// sort: the list in German phone-book order, each record's bytes moved
// as they are.

#include <algorithm>
#include <numeric>
#include <ostream>

#include "cli/check.h"
#include "cli/commands.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/errors.h"

namespace cli {

std::vector<size_t> PhoneBookOrder(const std::vector<ListEntry>& entries, const std::string& by) {
    std::vector<std::string> keys(entries.size());
    // Letters first over all fields ("Mueller, Grete" before "Müller,
    // Hans", as in a phone book), then case and umlaut spelling.
    for (size_t i = 0; i < entries.size(); ++i) {
        const store::AddressRecord& r = entries[i].record;
        std::vector<const std::string*> fields;
        if (by == "plz")
            fields = {&r.plz, &r.name, &r.vorname, &r.wohnort};
        else if (by == "ort")
            fields = {&r.wohnort, &r.name, &r.vorname};
        else
            fields = {&r.name, &r.vorname, &r.wohnort};
        // Blanks around a value (typed by hand) do not move it to the front.
        for (bool primaryOnly : {true, false})
            for (const std::string* field : fields) {
                size_t first = field->find_first_not_of(' ');
                std::string_view value =
                    first == std::string::npos
                        ? std::string_view()
                        : std::string_view(*field).substr(first, field->find_last_not_of(' ') - first + 1);
                AppendSortKey(keys[i], value, primaryOnly);
            }
    }
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    return order;
}

int SortCommand(Io& io, const std::string& by) {
    ListContents list;
    try {
        list = ReadList();
    } catch (const pc::RunTimeError& error) {
        return ReportListError(io, error);
    }
    // Moving records of a file whose records are out of step would mix the
    // fields of different addresses: such a file is repaired first. So is
    // a record cut short at the end, or anything after the last record but
    // the end-of-file mark.
    CheckResult check = CheckListBytes(list.bytes);
    bool tailIsMark = list.bytes.find_first_not_of('\x1A', size_t(list.recordsEnd)) == std::string::npos;
    bool allWhole = std::all_of(list.entries.begin(), list.entries.end(), [](const ListEntry& e) { return e.whole; });
    if (check.structural() || !tailIsMark || !allWhole) {
        io.err << T(M::SortRefused, {QuotedName(store::ListPath())}) << '\n';
        return 1;
    }
    std::vector<size_t> order = PhoneBookOrder(list.entries, by);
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
        const ListEntry& entry = list.entries[index];
        replacement.append(list.bytes, size_t(entry.offset), size_t(entry.size));
    }
    replacement.append(list.bytes, size_t(list.recordsEnd), std::string::npos);  // the end mark stays last
    if (!Rewritten(io, list, replacement)) return 1;
    io.err << T(M::Sorted, {Count(order.size(), M::AddressOne, M::AddressMany), QuotedName(BackupPath())}) << '\n';
    return 0;
}

}  // namespace cli
