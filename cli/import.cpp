// import: addresses from vCard, CSV or JSON files into the list, through
// the store's append path, with a report of everything the list cannot
// keep as it was.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <unordered_set>

#include "cli/commands.h"
#include "cli/contact.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/table.h"
#include "cli/text.h"
#include "cli/vcard.h"
#include "platform/errors.h"

namespace cli {

namespace {

constexpr size_t kPlzWidth = 5, kTelefonWidth = 15;  // as the form fills them up

std::string Collapsed(std::string_view text) {
    std::string out;
    for (char ch : text) {
        if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Two records are the same address when their fields agree after
// upper-casing and blank folding, and their telephone numbers by digits.
std::string SameAddressKey(const store::AddressRecord& r) {
    std::string key;
    for (const std::string* field : {&r.name, &r.vorname, &r.plz, &r.wohnort, &r.strasse}) {
        key += Collapsed(store::UpperCaseCp437(store::StorableValue(*field)));
        key += '\x1f';
    }
    key += PhoneDigits(r.telefon);
    return key;
}

M FieldMessage(int index) {
    static const M fields[] = {M::FieldName,    M::FieldVorname, M::FieldPlz,
                               M::FieldWohnort, M::FieldStrasse, M::FieldTelefon};
    return fields[index];
}

bool UpperCased(int index) { return index == 0 || index == 1 || index == 3 || index == 4; }

std::string TypeText(const std::string& label) {
    std::string l = label;
    for (char& ch : l) ch = char(std::tolower(uint8_t(ch)));
    if (l == "home") return T(M::TypeHome);
    if (l == "work") return T(M::TypeWork);
    if (l == "cell" || l == "mobile") return T(M::TypeCell);
    if (l == "fax") return T(M::TypeFax);
    if (l == "pager") return T(M::TypePager);
    if (l == "other") return T(M::TypeOther);
    if (l == "prefix") return T(M::TypePrefix);
    if (l == "suffix") return T(M::TypeSuffix);
    if (l == "pobox") return T(M::TypePobox);
    if (l == "photo") return T(M::TypePhoto);
    return label;
}

std::string ExtraText(const ExtraItem& item) {
    static const M kinds[] = {M::ExtraPhone,    M::ExtraEmail,       M::ExtraAddress,  M::ExtraRegion,
                              M::ExtraCountry,  M::ExtraCompany,     M::ExtraJobTitle, M::ExtraDepartment,
                              M::ExtraNamePart, M::ExtraNickname,    M::ExtraNote,     M::ExtraWeb,
                              M::ExtraBirthday, M::ExtraAnniversary, M::ExtraPicture,  M::ExtraOther};
    std::string text = item.kind == Extra::Other ? item.label : T(kinds[int(item.kind)]);
    if (item.kind != Extra::Other && !item.label.empty()) text += " (" + TypeText(item.label) + ")";
    // One line per item: line breaks inside (a note) shown as such.
    std::string value;
    if (item.value == "(binary)") return text + ": " + T(M::BinaryData);
    for (char ch : item.value) {
        if (ch == '\r') continue;
        value += ch == '\n' ? std::string(" \u21b5 ") : std::string(1, ch);
    }
    return text + ": " + value;
}

// A contact as the list would store it, and what that changed.
struct Converted {
    store::AddressRecord record;
    std::vector<std::string> notes;
    bool exact = true;
};

Converted Convert(const Contact& contact) {
    Converted out;
    const std::string* in[] = {&contact.name,    &contact.vorname, &contact.plz,
                               &contact.wohnort, &contact.strasse, &contact.telefon};
    std::string* field[] = {&out.record.name,    &out.record.vorname, &out.record.plz,
                            &out.record.wohnort, &out.record.strasse, &out.record.telefon};
    for (int i = 0; i < 6; ++i) {
        ListText text = ToListText(*in[i]);
        *field[i] = text.cp437;
        if (text.exact()) continue;
        std::string label = T(FieldMessage(i));
        if (!text.transliterated.empty() || !text.dropped.empty()) {
            std::string stored = Cp437ToUtf8(UpperCased(i) ? store::UpperCaseCp437(text.cp437) : text.cp437);
            out.notes.push_back(T(M::Transliterated, {label, *in[i], stored}));
            if (!text.dropped.empty()) {
                std::string dropped;
                for (const std::string& ch : text.dropped) dropped += ch;
                out.notes.push_back(T(M::Dropped, {label, dropped}));
            }
        }
        if (text.lineBreaks) out.notes.push_back(T(M::LineBreak, {label}));
        if (text.controls) out.notes.push_back(T(M::Controls, {label}));
        if (text.quotes) out.notes.push_back(T(M::Quote, {label}));
        out.exact = false;
    }
    if (out.record.plz.size() < kPlzWidth) out.record.plz.resize(kPlzWidth, ' ');
    if (out.record.telefon.size() < kTelefonWidth) out.record.telefon.resize(kTelefonWidth, ' ');
    return out;
}

std::string MappingLine(long number, const store::AddressRecord& record) {
    store::AddressRecord stored = record;
    for (std::string* f : {&stored.name, &stored.vorname, &stored.wohnort, &stored.strasse})
        *f = store::UpperCaseCp437(*f);
    // Without the blanks the form fills these up with.
    for (std::string* f : {&stored.plz, &stored.telefon})
        while (!f->empty() && f->back() == ' ') f->pop_back();
    std::string line = std::to_string(number) + ":";
    const std::string* values[] = {&stored.name,    &stored.vorname, &stored.plz,
                                   &stored.wohnort, &stored.strasse, &stored.telefon};
    for (int i = 0; i < 6; ++i) {
        line += ' ';
        line += T(FieldMessage(i));
        line += "=\"";
        line += Cp437ToUtf8(*values[i]);
        line += '"';
    }
    return line;
}

// More than any address book holds; what is larger is no address file
// (or is a device that never ends, as /dev/zero).
constexpr uint64_t kLargestInput = uint64_t(1) << 30;

// Reads the file to import whole ("-": standard input). A FIFO or a pipe
// is read to its end; a device other than a terminal is not read at all.
// While a FIFO has no writer yet, the user is told what it waits for.
// Returns the problem when it cannot be imported.
std::optional<M> ReadInput(Io& io, const std::string& path, std::string& bytes) {
    if (path == "-") {
        char chunk[64 * 1024];
        while (io.in.read(chunk, sizeof chunk) || io.in.gcount() > 0) {
            bytes.append(chunk, size_t(io.in.gcount()));
            if (bytes.size() > kLargestInput) return M::InputTooLarge;
        }
        if (io.in.bad()) return M::InputReadError;
        return bytes.empty() ? std::optional<M>(M::InputEmpty) : std::nullopt;
    }
    auto causeOf = [](int error) {
        switch (error) {
            case ENOENT:
            case ENOTDIR: return M::InputMissing;
            case EACCES:
            case EPERM: return M::InputPermission;
            case EISDIR: return M::InputDirectory;
            default: return M::InputReadError;
        }
    };
    // Without O_NONBLOCK the open of a FIFO would wait for a writer, untold.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return causeOf(errno);
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) return causeOf(errno);
    if (S_ISDIR(st.st_mode)) return M::InputDirectory;
    if ((S_ISCHR(st.st_mode) && !isatty(fd)) || S_ISBLK(st.st_mode)) return M::InputDevice;
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > kLargestInput) return M::InputTooLarge;
    if (S_ISREG(st.st_mode)) bytes.reserve(size_t(st.st_size));
    char chunk[64 * 1024];
    bool told = false;
    for (;;) {
        if (!S_ISREG(st.st_mode)) {
            // Until there is something to read, or the writer is gone.
            struct pollfd ready {
                fd, POLLIN, 0
            };
            int n = poll(&ready, 1, told || !bytes.empty() ? -1 : 1000);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return causeOf(errno);
            if (n == 0) {
                io.err << T(M::InputWaiting, {path}) << '\n' << std::flush;
                told = true;
                continue;
            }
        }
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return causeOf(errno);
        if (n == 0) break;
        bytes.append(chunk, size_t(n));
        if (bytes.size() > kLargestInput) return M::InputTooLarge;
    }
    return bytes.empty() ? std::optional<M>(M::InputEmpty) : std::nullopt;
}

enum class Format { Vcard, Csv, Json };

Format Detect(std::string_view bytes) {
    std::string text = FileText(bytes.substr(0, 4096));
    size_t i = text.find_first_not_of(" \r\n\t");
    if (i == std::string::npos) return Format::Csv;
    std::string head = text.substr(i, 11);
    for (char& ch : head) ch = char(std::toupper(uint8_t(ch)));
    if (head == "BEGIN:VCARD") return Format::Vcard;
    if (text[i] == '[' || text[i] == '{') return Format::Json;
    return Format::Csv;
}

}  // namespace

int ImportCommand(Io& io, const ImportOptions& options) {
    std::string bytes;
    if (std::optional<M> problem = ReadInput(io, options.file, bytes)) {
        io.err << T(M::ImportUnreadable, {options.file, T(*problem)}) << '\n';
        return 1;
    }
    Format format = options.format == "vcard"  ? Format::Vcard
                    : options.format == "csv"  ? Format::Csv
                    : options.format == "json" ? Format::Json
                                               : Detect(bytes);

    // What the list holds already.
    std::unordered_set<std::string> existing;
    try {
        uint64_t readersStop = 0;
        ForEachRecord([&](const store::AddressRecord& record, long, bool, uint64_t offset) {
            existing.insert(SameAddressKey(record));
            readersStop = offset;
        });
        // The new addresses go where the readers stop; what another program
        // added behind an end mark there would be lost under them.
        if (!options.dryRun && DataBehindReadersStop(readersStop))
            return ReportListError(io, pc::RunTimeError{pc::DataBehindEndMark, true});
    } catch (const pc::RunTimeError& error) {
        if (error.number != pc::FileNotFound) return ReportListError(io, error);
    }

    std::vector<store::AddressRecord> accepted;
    long total = 0, refused = 0, duplicates = 0;
    std::string report;  // collected, so that it does not mix with the progress line
    Progress progress{io, "import", 0};
    auto where = [&](const Contact& c) {
        M kind = format == Format::Vcard ? M::WhereCard : format == Format::Csv ? M::WhereRow : M::WhereEntry;
        std::string text = T(kind, {std::to_string(c.number)});
        if (c.line > 0 && format != Format::Csv) text += ", " + T(M::WhereLine, {std::to_string(c.line)});
        if (format == Format::Csv && c.line > 0) text = T(kind, {std::to_string(c.line)});
        return text;
    };
    auto sink = [&](Contact&& contact) {
        ++total;
        if (contact.group) {
            report += Printable(where(contact) + ": " +
                                T(M::GroupSkipped,
                                  {contact.name, Count(uint64_t(contact.members), M::MemberOne, M::MemberMany)})) +
                      "\n";
            progress.update(uint64_t(total));
            return;
        }
        Converted converted = Convert(contact);
        // Spreadsheets keep a post code as a number: Dresden's 01067 comes
        // out as 1067. Told, not changed (Austria and Switzerland have four digits).
        if (contact.plzAsNumber && std::none_of(contact.extras.begin(), contact.extras.end(),
                                                [](const ExtraItem& e) { return e.kind == Extra::Country; }))
            converted.notes.push_back(T(M::FourDigitPlz, {contact.plz}));
        if (contact.telefonAsNumber) converted.notes.push_back(T(M::PhoneAsNumber, {contact.telefon}));
        bool empty = contact.name.empty() && contact.vorname.empty() && contact.plz.empty() &&
                     contact.wohnort.empty() && contact.strasse.empty() && contact.telefon.empty();
        std::string prefix;
        if (!contact.extras.empty() || !converted.notes.empty() || (empty && !contact.anyField)) {
            store::AddressRecord shown = converted.record;
            for (std::string* f : {&shown.name, &shown.vorname}) *f = store::UpperCaseCp437(*f);
            prefix = where(contact) + ": " + WhoOf(shown) + ": ";
        }
        for (const ExtraItem& item : contact.extras)
            report += Printable(prefix + T(M::NotImported, {ExtraText(item)})) + "\n";
        for (const std::string& note : converted.notes) report += Printable(prefix + note) + "\n";
        if (empty && (!contact.extras.empty() || !contact.anyField)) {
            ++refused;
            report += prefix + T(M::RefusedEmpty) + "\n";
        } else if (options.strict && !converted.exact) {
            ++refused;
            report += prefix + T(M::RefusedStrict) + "\n";
        } else {
            std::string key = SameAddressKey(converted.record);
            if (existing.count(key)) {
                ++duplicates;
                if (options.dryRun)
                    io.out << MappingLine(contact.number, converted.record) << "  " << T(M::AlreadyThere) << '\n';
            } else {
                if (options.dryRun) io.out << MappingLine(contact.number, converted.record) << '\n';
                accepted.push_back(std::move(converted.record));
            }
        }
        progress.update(uint64_t(total));
    };

    std::string error;
    CsvProblem csvProblem;
    bool ok = true;
    auto unread = [&](long line, const std::string& text) {
        // One line of the report, however long the line of the file.
        size_t cut = text.size() > 200 ? 200 : text.size();
        while (cut < text.size() && cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        std::string shown = cut < text.size() ? text.substr(0, cut) + "\u2026" : text;
        report += Printable(T(M::WhereLine, {std::to_string(line)}) + ": " + T(M::NotUnderstood, {shown})) + "\n";
    };
    if (format == Format::Vcard)
        ReadVcards(bytes, sink, unread);
    else if (format == Format::Csv)
        ok = ReadCsv(bytes, sink, csvProblem);
    else
        ok = ReadJson(bytes, sink, error);
    progress.finish();
    io.err << report;
    if (!ok && format == Format::Csv && csvProblem.kind == CsvProblem::UnclosedQuote) {
        io.err << T(M::ImportUnclosedQuote, {options.file, std::to_string(csvProblem.line)}) << '\n';
        return 1;
    }
    if (!ok) {
        io.err << (format == Format::Csv ? T(M::ImportUnknownCsv, {options.file})
                                         : T(M::ImportBadJson, {options.file, Printable(error)}))
               << '\n';
        return 1;
    }
    if (format == Format::Vcard && total == 0) io.err << T(M::ImportNoVcard, {options.file}) << '\n';

    long imported = long(accepted.size());
    if (!options.dryRun && !accepted.empty()) {
        try {
            store::AppendAddresses(accepted);
        } catch (const pc::RunTimeError& e) {
            return ReportListError(io, e);
        }
    }
    io.err << T(!options.dryRun ? M::ImportSummary
                : imported == 1 ? M::ImportSummaryDryOne
                                : M::ImportSummaryDry,
                {Count(uint64_t(imported), M::AddressOne, M::AddressMany), std::to_string(duplicates),
                 std::to_string(refused)})
           << '\n';
    return refused > 0 || imported == 0 ? 1 : 0;
}

}  // namespace cli
