#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/commands.h"
#include "cli/contact.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/errors.h"

namespace cli {

namespace {

std::string TrimRightBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

Contact ExportedFields(const store::AddressRecord& record) {
    Contact c;
    c.name = Cp437ToUtf8(record.name);
    c.vorname = Cp437ToUtf8(record.vorname);
    c.plz = Cp437ToUtf8(TrimRightBlanks(record.plz));
    c.wohnort = Cp437ToUtf8(record.wohnort);
    c.strasse = Cp437ToUtf8(record.strasse);
    c.telefon = Cp437ToUtf8(TrimRightBlanks(record.telefon));
    return c;
}

std::string WhoOf(const store::AddressRecord& record) {
    Contact f = ExportedFields(record);
    if (f.name.empty() && f.vorname.empty()) return T(M::NoName);
    if (f.vorname.empty()) return f.name;
    if (f.name.empty()) return f.vorname;
    return f.name + ", " + f.vorname;
}

std::string RecordLine(const store::AddressRecord& record) {
    Contact f = ExportedFields(record);
    std::string line = WhoOf(record);
    auto add = [&line](const std::string& part) {
        if (part.empty()) return;
        line += " \u00b7 ";
        line += part;
    };
    add(f.strasse);
    std::string town = f.plz.empty() ? f.wohnort : f.wohnort.empty() ? f.plz : f.plz + " " + f.wohnort;
    add(town);
    add(f.telefon);
    return line;
}

int ReportListError(Io& io, int16_t number) {
    switch (number) {
        case pc::FileNotFound: io.err << T(M::ListMissing, {store::ListPath()}) << '\n'; break;
        case pc::FileChanged: io.err << T(M::ListChanged, {store::ListPath()}) << '\n'; break;
        case pc::WriteFailed: io.err << T(M::WriteFailed, {store::ListPath()}) << '\n'; break;
        default: io.err << T(M::ListUnreadable, {store::ListPath(), std::to_string(number)}) << '\n'; break;
    }
    return 1;
}

void Progress::update(uint64_t done) {
    if (!io.errIsTerminal || (++calls & 0xFFF) != 0) return;
    auto now = std::chrono::steady_clock::now();
    if (now - start < std::chrono::seconds(1) || now - last < std::chrono::milliseconds(200)) return;
    last = now;
    shown = true;
    std::string line = total ? T(M::ProgressPercent, {what, std::to_string(std::min<uint64_t>(done * 100 / total, 100))})
                             : T(M::ProgressCount, {what, std::to_string(done)});
    io.err << '\r' << line << "\x1b[K" << std::flush;
}

void Progress::finish() {
    if (!shown) return;
    io.err << "\r\x1b[K" << std::flush;
    shown = false;
}

}  // namespace cli
