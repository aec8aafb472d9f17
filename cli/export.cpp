// export: the list in UTF-8 as vCard 4.0, CSV or JSON.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <stdexcept>

#include "cli/commands.h"
#include "cli/csv.h"
#include "cli/json.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "cli/vcard.h"
#include "platform/errors.h"
#include "store/fields.h"

namespace cli {

namespace {

// Gathers output into pieces of about 1 MiB before it goes to the stream. Nothing flushes the rest
// on destruction, so the user of a Writer must call flush at the end.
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

int ExportCommand(Io& io, ExportFormat format, bool sorted, bool formulaGuard, bool titleCase) {
    Writer writer{io.out, {}};
    long count = 0;
    bool cutShort = false;
    const bool csv = format == ExportFormat::Csv || format == ExportFormat::CsvDe;
    const char separator = format == ExportFormat::CsvDe ? ';' : ',';
    // Plain csv is data for any reader; what a spreadsheet opens is guarded.
    const bool guard = formulaGuard || format == ExportFormat::CsvDe;
    auto emit = [&](const store::AddressRecord& record, bool whole) {
        if (!whole) cutShort = true;
        switch (format) {
            case ExportFormat::Vcard: writer.put(VcardOf(record, titleCase)); break;
            case ExportFormat::Json:
                writer.put(count == 0 ? "[\n  " : ",\n  ");
                writer.put(JsonObject(record, titleCase));
                break;
            case ExportFormat::Csv:
            case ExportFormat::CsvDe: writer.put(CsvRow(record, separator, guard, titleCase)); break;
        }
        ++count;
    };
    // The byte order mark: a spreadsheet reads the file as UTF-8, and
    // import knows its apostrophes for the guard's (plain csv has no mark).
    if (guard) writer.put("\xEF\xBB\xBF");
    if (csv) writer.put(CsvHeader(separator));
    const bool read = ReadOrReport(io, [&] {
        Progress progress{io, "export", ListSize()};
        if (sorted) {
            // The records' fields one after the other in one block, each
            // record's place in it, and the collation keys: no string per value.
            struct Kept {
                uint64_t start, offset;
                uint32_t sizes[store::kFieldCount];
                bool whole;
            };
            std::string fields;
            std::vector<Kept> kept;
            PhoneBookKeys keys(SortKey::Name);
            // About the list's size each at most: reserved, they are not copied as they grow.
            fields.reserve(size_t(ListSize()));
            keys.reserve(size_t(ListSize()));
            ForEachRecord([&](const store::AddressRecord& record, long, bool whole, uint64_t offset) {
                Kept k{fields.size(), offset, {}, whole};
                int i = 0;
                for (const store::AddressField& field : store::kAddressFields) {
                    const std::string& value = record.*field.value;
                    if (value.size() > UINT32_MAX) throw std::length_error("field");
                    k.sizes[i++] = uint32_t(value.size());
                    fields += value;
                }
                kept.push_back(k);
                keys.add(record);
            });
            store::AddressRecord record;
            for (size_t index : keys.order()) {
                const Kept& k = kept[index];
                uint64_t at = k.start;
                int i = 0;
                for (const store::AddressField& field : store::kAddressFields) {
                    (record.*field.value).assign(fields, size_t(at), k.sizes[i]);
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
    });
    if (!read) return 1;
    if (format == ExportFormat::Json) writer.put(count == 0 ? "[]\n" : "\n]\n");
    writer.flush();
    if (cutShort) io.err << T(M::CutShortWarning, {QuotedName(store::ListPath())}) << '\n';
    return OutputFailed(io) ? 1 : 0;
}

}  // namespace cli
