// export: the list in UTF-8 as vCard 4.0, CSV or JSON.

#include <algorithm>
#include <numeric>
#include <ostream>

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

int ExportCommand(Io& io, const std::string& format, bool sorted, bool formulaGuard) {
    Writer writer{io.out, {}};
    long count = 0;
    bool cutShort = false;
    const char separator = format == "csv-de" ? ';' : ',';
    // Plain csv is data for any reader; what a spreadsheet opens is guarded.
    const bool guard = formulaGuard || format == "csv-de";
    auto emit = [&](const store::AddressRecord& record, bool whole) {
        if (!whole) cutShort = true;
        if (format == "vcard") {
            writer.put(VcardOf(record));
        } else if (format == "json") {
            writer.put(count == 0 ? "[\n  " : ",\n  ");
            writer.put(JsonObject(record));
        } else {
            writer.put(CsvRow(record, separator, guard));
        }
        ++count;
    };
    if (format == "csv-de") writer.put("\xEF\xBB\xBF");
    if (format == "csv" || format == "csv-de") writer.put(CsvHeader(separator));
    try {
        Progress progress{io, "export", ListSize()};
        if (sorted) {
            ListContents list = ReadList();
            for (size_t index : PhoneBookOrder(list.entries, "name")) {
                emit(list.entries[index].record, list.entries[index].whole);
                progress.update(list.entries[index].offset);
            }
        } else {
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
