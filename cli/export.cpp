// export: the list in UTF-8 as vCard 4.0, CSV or JSON.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <stdexcept>

#include "cli/commands.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/table.h"
#include "cli/text.h"
#include "cli/vcard.h"
#include "platform/errors.h"

namespace cli {

namespace {

struct Writer {
    std::ostream& out;
    std::string buffer;
    void put(std::string_view text) {
        buffer.append(text);
        if (buffer.size() >= (1 << 20)) flush();
    }
    void flush() {
        out.write(buffer.data(), std::streamsize(buffer.size()));
        buffer.clear();
    }
};

}  // namespace

int ExportCommand(Io& io, const std::string& format, bool sorted, bool formulaGuard, bool titleCase) {
    Writer writer{io.out, {}};
    long count = 0;
    bool cutShort = false;
    const char separator = format == "csv-de" ? ';' : ',';
    // Plain csv is data for any reader; what a spreadsheet opens is guarded.
    const bool guard = formulaGuard || format == "csv-de";
    auto emit = [&](const store::AddressRecord& record, bool whole) {
        if (!whole) cutShort = true;
        if (format == "vcard") {
            writer.put(VcardOf(record, titleCase));
        } else if (format == "json") {
            writer.put(count == 0 ? "[\n  " : ",\n  ");
            writer.put(JsonObject(record, titleCase));
        } else {
            writer.put(CsvRow(record, separator, guard, titleCase));
        }
        ++count;
    };
    // The byte order mark: a spreadsheet reads the file as UTF-8, and
    // import knows its apostrophes for the guard's (plain csv has no mark).
    if (guard) writer.put("\xEF\xBB\xBF");
    if (format == "csv" || format == "csv-de") writer.put(CsvHeader(separator));
    try {
        Progress progress{io, "export", ListSize()};
        if (sorted) {
            // The records' fields one after the other in one block, each
            // record's place in it, and the collation keys: no string per value.
            struct Kept {
                uint64_t start, offset;
                uint32_t sizes[6];
                bool whole;
            };
            std::string fields;
            std::vector<Kept> kept;
            PhoneBookKeys keys("name");
            // About the list's size each at most: reserved, they are not copied as they grow.
            fields.reserve(size_t(ListSize()));
            keys.reserve(size_t(ListSize()));
            ForEachRecord([&](const store::AddressRecord& record, long, bool whole, uint64_t offset) {
                Kept k{fields.size(), offset, {}, whole};
                int i = 0;
                for (const std::string* field :
                     {&record.name, &record.vorname, &record.plz, &record.wohnort, &record.strasse, &record.telefon}) {
                    if (field->size() > UINT32_MAX) throw std::length_error("field");
                    k.sizes[i++] = uint32_t(field->size());
                    fields += *field;
                }
                kept.push_back(k);
                keys.add(record);
            });
            store::AddressRecord record;
            for (size_t index : keys.order()) {
                const Kept& k = kept[index];
                uint64_t at = k.start;
                int i = 0;
                for (std::string* field :
                     {&record.name, &record.vorname, &record.plz, &record.wohnort, &record.strasse, &record.telefon}) {
                    field->assign(fields, size_t(at), k.sizes[i]);
                    at += k.sizes[i++];
                }
                emit(record, k.whole);
                progress.update(k.offset);
            }
        } else {
            ReadThrough();  // a list refused halfway gives no export of its first part
            ForEachRecord([&](const store::AddressRecord& record, long, bool whole, uint64_t offset) {
                emit(record, whole);
                progress.update(offset);
            });
        }
    } catch (const pc::RunTimeError& error) {
        return ReportListError(io, error);
    }
    if (format == "json") writer.put(count == 0 ? "[]\n" : "\n]\n");
    writer.flush();
    if (cutShort) io.err << T(M::CutShortWarning, {QuotedName(store::ListPath())}) << '\n';
    return OutputFailed(io) ? 1 : 0;
}

}  // namespace cli
