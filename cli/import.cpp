// import: addresses from vCard, CSV or JSON files into the list, through
// the store's append path, with a report of everything the list cannot
// keep as it was.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/commands.h"
#include "cli/contact.h"
#include "cli/csv.h"
#include "cli/json.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "cli/vcard.h"
#include "platform/errors.h"
#include "store/fields.h"
#include "store/list_format.h"

namespace cli {

namespace {

// Two records are the same address when their fields agree after
// upper-casing and blank folding, and their telephone numbers by digits.
std::string SameAddressKey(const store::AddressRecord& r) {
    // Storing and upper-casing both go byte by byte: one table for the two.
    static const std::array<char, 256> folded = [] {
        std::array<char, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[size_t(b)] = store::UpperCaseCp437(store::StorableValue(std::string(1, char(b))))[0];
        return table;
    }();
    const std::string digits = PhoneDigits(r.telefon);
    size_t size = store::kFieldCount + digits.size();
    for (const store::AddressField& field : store::kAddressFields) size += (r.*field.value).size();
    std::string key(size, '\0');
    char* out = key.data();
    for (const store::AddressField& field : store::kAddressFields) {
        if (&field != store::kAddressFields) *out++ = '\x1f';
        if (field.value == &store::AddressRecord::telefon) {
            out = std::copy(digits.begin(), digits.end(), out);
            continue;
        }
        // Blanks folded: none first or last, never two.
        char* const start = out;
        for (char ch : r.*field.value) {
            const char c = folded[uint8_t(ch)];
            if (c == ' ' && (out == start || out[-1] == ' ')) continue;
            *out++ = c;
        }
        while (out > start && out[-1] == ' ') --out;
    }
    key.resize(size_t(out - key.data()));
    return key;
}

// A value as a line of the report shows it: its first 200 bytes (not
// inside a character), so that a value of megabytes does not become
// megabytes of report on every line about its address.
std::string Shown(std::string_view utf8) {
    constexpr size_t kShown = 200;
    if (utf8.size() <= kShown) return std::string(utf8);
    size_t cut = kShown;
    while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0) == 0x80) --cut;
    return std::string(utf8.substr(0, cut)) + "\u2026";
}

// The name of each field of the table in the report.
M FieldMessage(size_t index) {
    static constexpr M fields[] = {M::FieldName,    M::FieldVorname, M::FieldPlz,
                                   M::FieldWohnort, M::FieldStrasse, M::FieldTelefon};
    static_assert(std::size(fields) == store::kFieldCount, "every field has its name in the report");
    return fields[index];
}

std::string TypeText(const std::string& label) {
    std::string l = label;
    // Compared in lower case, so "CELL" and "cell" match; a label not listed below is returned in
    // its own spelling. The cast matters because tolower must not be given a negative char.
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
    for (char ch : Shown(item.value)) {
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

// The list's byte for a character of two bytes in UTF-8 (U+0080 to
// U+00FF: ä ö ü ß é ...) where it keeps it as it is, else 0: what
// ToListText makes of the character alone. Found when a value first has
// it, so that the transliteration is set up only for a file that needs it.
uint8_t KeptByte(uint8_t lead, uint8_t next) {
    static struct Known {
        std::atomic<int16_t> bytes[128];  // -1: not looked up yet
        Known() {
            for (std::atomic<int16_t>& byte : bytes) byte.store(-1);
        }
    } known;
    std::atomic<int16_t>& slot = known.bytes[(lead - 0xC2) * 64 + next - 0x80];
    int16_t byte = slot.load(std::memory_order_relaxed);
    if (byte < 0) {
        const char utf8[] = {char(lead), char(next)};
        const ListText text = ToListText(std::string_view(utf8, 2));
        byte = text.exact() && text.cp437.size() == 1 ? int16_t(uint8_t(text.cp437[0])) : 0;
        slot.store(byte, std::memory_order_relaxed);
    }
    return uint8_t(byte);
}

// ToListText's result for a value of printable ASCII (but the quote) and
// such characters, the usual one, without its round through UTF-16: each
// character stands for itself, none of them composes with another. False
// for any other value.
bool AsKeptText(std::string_view utf8, std::string& cp437) {
    cp437.clear();
    cp437.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        size_t plain = i;  // a run of ASCII at once
        for (uint8_t b; plain < utf8.size() && (b = uint8_t(utf8[plain])) >= 0x20 && b < 0x7F && b != '"';) ++plain;
        cp437.append(utf8.substr(i, plain - i));
        if ((i = plain) == utf8.size()) break;
        const uint8_t b = uint8_t(utf8[i]);
        if ((b != 0xC2 && b != 0xC3) || i + 1 == utf8.size()) return false;
        const uint8_t next = uint8_t(utf8[i + 1]);
        if ((next & 0xC0) != 0x80) return false;
        const uint8_t kept = KeptByte(b, next);
        if (kept == 0) return false;
        cp437 += char(kept);
        i += 2;
    }
    return true;
}

Converted Convert(const Contact& contact) {
    Converted out;
    for (size_t i = 0; i < store::kFieldCount; ++i) {
        const store::AddressField& field = store::kAddressFields[i];
        const std::string& in = contact.fields.*field.value;
        if (AsKeptText(in, out.record.*field.value)) continue;
        ListText text = ToListText(in);
        out.record.*field.value = text.cp437;
        if (text.exact()) continue;
        std::string label = T(FieldMessage(i));
        if (!text.transliterated.empty() || !text.dropped.empty()) {
            std::string stored = Cp437ToUtf8(field.upperCased ? store::UpperCaseCp437(text.cp437) : text.cp437);
            out.notes.push_back(T(M::Transliterated, {label, Shown(in), Shown(stored)}));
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
    store::FillAsTheForm(out.record);
    return out;
}

std::string MappingLine(long number, const store::AddressRecord& record) {
    std::string line = std::to_string(number) + ":";
    for (size_t i = 0; i < store::kFieldCount; ++i) {
        const store::AddressField& field = store::kAddressFields[i];
        std::string value = field.upperCased ? store::UpperCaseCp437(record.*field.value) : record.*field.value;
        // Without the blanks the form fills it up with.
        if (field.filled)
            while (!value.empty() && value.back() == ' ') value.pop_back();
        line += ' ';
        line += T(FieldMessage(i));
        line += "=\"";
        line += Cp437ToUtf8(value);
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
            case ENOENT: return M::InputMissing;
            case EACCES:
            case EPERM: return M::InputPermission;
            case EISDIR: return M::InputDirectory;
            default: return CauseOfSystemError(error).value_or(M::InputReadError);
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
                io.err << T(M::InputWaiting, {QuotedName(path)}) << '\n' << std::flush;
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
    // The beginning is enough to tell the formats apart, so a large file is not converted twice in
    // full.
    std::string text = FileText(bytes.substr(0, 4096));
    size_t i = text.find_first_not_of(" \r\n\t");
    // Blank input counts as CSV, and it is then up to ReadCsv to accept or reject it.
    if (i == std::string::npos) return Format::Csv;
    // Eleven characters are the length of "BEGIN:VCARD"; a shorter text simply yields a shorter
    // head, which does not match. Upper-cased below, since vCard allows any case here.
    std::string head = text.substr(i, 11);
    for (char& ch : head) ch = char(std::toupper(uint8_t(ch)));
    if (head == "BEGIN:VCARD") return Format::Vcard;
    if (text[i] == '[' || text[i] == '{') return Format::Json;
    return Format::Csv;
}

// The format --format names, else the one the file's first bytes say.
Format FormatOf(ImportFormat chosen, std::string_view bytes) {
    switch (chosen) {
        case ImportFormat::Vcard: return Format::Vcard;
        case ImportFormat::Csv: return Format::Csv;
        case ImportFormat::Json: return Format::Json;
        case ImportFormat::Auto: break;
    }
    return Detect(bytes);
}

// Bytes that grow by realloc: a large block is moved by the system rather
// than copied, so that it is never in memory twice while it grows.
class Bytes {
public:
    Bytes() = default;
    ~Bytes() { std::free(bytes); }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    void append(std::string_view more) {
        if (used + more.size() > capacity) {
            const size_t wanted = std::max({used + more.size(), capacity + capacity / 2, size_t(64 * 1024)});
            void* grown = std::realloc(bytes, wanted);
            if (!grown) throw std::bad_alloc();
            bytes = static_cast<char*>(grown);
            capacity = wanted;
        }
        if (!more.empty()) std::memcpy(bytes + used, more.data(), more.size());
        used += more.size();
    }
    void shrink(size_t size) { used = std::min(used, size); }
    char* data() { return bytes; }
    size_t size() const { return used; }
    std::string_view view() const { return {bytes, used}; }

private:
    char* bytes = nullptr;
    size_t used = 0, capacity = 0;
};

// Keys of addresses in little memory: an open table of their numbers,
// each slot one word with the upper half of the key's hash beside the
// number, the texts one after another in one string (or, where the caller
// has them already, got from it by number), so that an address costs two
// words and at most its key, and a lookup mostly one read of the table.
class KeySet {
public:
    static constexpr size_t npos = size_t(-1);
    explicit KeySet(std::function<std::string(size_t)> keyOf = nullptr) : keyOf(std::move(keyOf)) {}
    KeySet(const KeySet&) = delete;
    KeySet& operator=(const KeySet&) = delete;

    // The key's number, and whether it was new (it is added then).
    std::pair<size_t, bool> insert(std::string_view key) {
        if ((count + 1) * 2 > slots.size()) grow();
        const uint32_t tag = TagOf(key);
        size_t at = tag & (slots.size() - 1);
        for (; slots[at] != 0; at = (at + 1) & (slots.size() - 1))
            if (uint32_t(slots[at] >> 32) == tag && same(NumberIn(slots[at]), key)) return {NumberIn(slots[at]), false};
        // The number is kept plus one: 0 is an empty slot.
        if (count + 1 > UINT32_MAX) throw std::bad_alloc();
        slots[at] = uint64_t(tag) << 32 | uint64_t(count + 1);
        if (!keyOf) {
            starts.push_back(texts.size());
            texts.append(key);
        }
        return {count++, true};
    }
    // The key's number, or npos.
    size_t find(std::string_view key) const {
        if (count == 0) return npos;
        const uint32_t tag = TagOf(key);
        for (size_t at = tag & (slots.size() - 1); slots[at] != 0; at = (at + 1) & (slots.size() - 1))
            if (uint32_t(slots[at] >> 32) == tag && same(NumberIn(slots[at]), key)) return NumberIn(slots[at]);
        return npos;
    }

private:
    static uint32_t TagOf(std::string_view key) { return uint32_t(std::hash<std::string_view>{}(key) >> 32); }
    static size_t NumberIn(uint64_t slot) { return size_t(uint32_t(slot)) - 1; }
    bool same(size_t n, std::string_view key) const {
        if (keyOf) return keyOf(n) == key;
        const size_t end = n + 1 < count ? starts[n + 1] : texts.size();
        return texts.view().substr(starts[n], end - starts[n]) == key;
    }
    // Twice the room: a slot's place comes from its tag, no key is needed.
    void grow() {
        std::vector<uint64_t> wider(std::max<size_t>(slots.size() * 2, 1024), 0);
        for (uint64_t slot : slots) {
            if (slot == 0) continue;
            size_t at = uint32_t(slot >> 32) & (wider.size() - 1);
            while (wider[at] != 0) at = (at + 1) & (wider.size() - 1);
            wider[at] = slot;
        }
        slots.swap(wider);
    }
    std::function<std::string(size_t)> keyOf;
    Bytes texts;
    std::vector<size_t> starts;
    size_t count = 0;
    std::vector<uint64_t> slots;  // half empty at least, so that a search ends soon
};

// The values of a record as AppendStoredRecord wrote it.
store::AddressRecord FromStored(std::string_view bytes) {
    store::AddressRecord record;
    size_t at = 0;
    for (const store::AddressField& field : store::kAddressFields) {
        const store::Item item = store::ScanItem(bytes, at);
        (record.*field.value).assign(bytes.substr(item.begin, item.end - item.begin));
        at = item.next;
    }
    return record;
}

// Whether the bytes an append would overwrite behind the readers' end mark
// hold addresses: a quoted value there is what a reader would take for one.
bool HoldsAddresses(std::string_view overwritten) { return overwritten.find('"') != std::string_view::npos; }

}  // namespace

int ImportCommand(Io& io, const ImportOptions& options) {
    std::string bytes;
    if (std::optional<M> problem = ReadInput(io, options.file, bytes)) {
        io.err << T(M::ImportUnreadable, {QuotedName(options.file), T(*problem)}) << '\n';
        return 1;
    }
    const Format format = FormatOf(options.format, bytes);
    // A file in another encoding is read in UTF-8: the text takes the
    // place of the file's bytes, so that it is in memory once. (vCard reads
    // the charset of each line from the bytes themselves, unless in UTF-16.)
    if (format != Format::Vcard || Utf16Form(bytes) != Utf16::None) {
        std::string converted;
        if (format == Format::Vcard)
            converted = FileText(bytes);
        else
            FileTextView(bytes, converted);
        if (!converted.empty()) bytes.swap(converted);
    }

    // What the list holds already. A dry run tells it now; an import
    // decides under the append lock (see below), as the list is then.
    auto forEachKeyOfList = [](const std::function<void(const std::string&)>& visit) {
        try {
            // Appending leaves a value the reader cuts as it is: no reason to refuse.
            ForEachRecord(
                [&](const store::AddressRecord& record, long, bool, uint64_t) { visit(SameAddressKey(record)); },
                CutValues::Read);
        } catch (const pc::RunTimeError& error) {
            if (error.number != pc::FileNotFound) throw;
        }
    };
    KeySet existing;
    auto keep = [&existing](const std::string& key) { existing.insert(key); };
    if (options.dryRun && !ReadOrReport(io, [&] { forEachKeyOfList(keep); })) return 1;

    // The addresses to append, in the stored form one after another, and
    // where each one's bytes end; `seen` has their keys (which also finds
    // the file's own duplicates) and their numbers.
    std::vector<size_t> ends;
    Bytes pending;
    KeySet seen(options.dryRun ? std::function<std::string(size_t)>() : [&](size_t n) {
        const size_t from = n ? ends[n - 1] : 0;
        return SameAddressKey(FromStored(pending.view().substr(from, ends[n] - from)));
    });
    std::string stored;  // one record's bytes
    long total = 0, refused = 0, duplicates = 0, accepted = 0;
    std::string report;  // collected, so that it does not mix with the progress line
    Progress progress{io, "import", 0};
    progress.withOutput = options.dryRun;  // only then does it show what it would import
    auto where = [&](const Contact& c) {
        M kind = format == Format::Vcard ? M::WhereCard : format == Format::Csv ? M::WhereRow : M::WhereEntry;
        std::string text = T(kind, {std::to_string(c.number)});
        if (c.line > 0 && format != Format::Csv) text += ", " + T(M::WhereLine, {std::to_string(c.line)});
        if (format == Format::Csv && c.line > 0) text = T(kind, {std::to_string(c.line)});
        return text;
    };
    constexpr size_t kMaxValue = store::AddressReader::kMaxValue;
    const std::string maxValue = std::to_string(kMaxValue);
    auto sink = [&](Contact&& contact) {
        ++total;
        if (contact.group) {
            report += Printable(where(contact) + ": " +
                                T(M::GroupSkipped, {contact.fields.name,
                                                    Count(uint64_t(contact.members), M::MemberOne, M::MemberMany)})) +
                      "\n";
            progress.update(uint64_t(total));
            return;
        }
        Converted converted = Convert(contact);
        // Spreadsheets keep a post code as a number: Dresden's 01067 comes
        // out as 1067. Told, not changed (Austria and Switzerland have four digits).
        if (contact.plzAsNumber && std::none_of(contact.extras.begin(), contact.extras.end(),
                                                [](const ExtraItem& e) { return e.kind == Extra::Country; }))
            converted.notes.push_back(T(M::FourDigitPlz, {contact.fields.plz}));
        if (contact.telefonAsNumber) converted.notes.push_back(T(M::PhoneAsNumber, {contact.fields.telefon}));
        // The readers cut a longer value, and the list then reads otherwise
        // than it was written: such a value is refused, or cut when asked to.
        std::string tooLong;
        for (size_t i = 0; i < store::kFieldCount; ++i) {
            std::string& value = converted.record.*store::kAddressFields[i].value;
            if (value.size() <= kMaxValue) continue;
            const std::string size = std::to_string(value.size());
            if (!options.cutLong) {
                if (tooLong.empty()) tooLong = T(M::RefusedLong, {T(FieldMessage(i)), size, maxValue, maxValue});
                continue;
            }
            value.resize(kMaxValue);
            value.shrink_to_fit();
            converted.notes.push_back(T(M::CutLong, {T(FieldMessage(i)), maxValue, size}));
            converted.exact = false;
        }
        const bool empty =
            std::all_of(std::begin(store::kAddressFields), std::end(store::kAddressFields),
                        [&](const store::AddressField& field) { return (contact.fields.*field.value).empty(); });
        std::string prefix;
        if (!contact.extras.empty() || !converted.notes.empty() || !tooLong.empty() || (empty && !contact.anyField)) {
            store::AddressRecord shown = converted.record;
            for (const store::AddressField& field : store::kAddressFields)
                if (field.upperCased) shown.*field.value = store::UpperCaseCp437(shown.*field.value);
            prefix = where(contact) + ": " + Shown(WhoOf(shown)) + ": ";
        }
        for (const ExtraItem& item : contact.extras)
            report += Printable(prefix + T(M::NotImported, {ExtraText(item)})) + "\n";
        for (const std::string& note : converted.notes) report += Printable(prefix + note) + "\n";
        if (empty && (!contact.extras.empty() || !contact.anyField)) {
            ++refused;
            report += prefix + T(M::RefusedEmpty) + "\n";
        } else if (!tooLong.empty()) {
            ++refused;
            report += prefix + tooLong + "\n";
        } else if (options.strict && !converted.exact) {
            ++refused;
            report += prefix + T(M::RefusedStrict) + "\n";
        } else {
            std::string key = SameAddressKey(converted.record);
            if (existing.find(key) != KeySet::npos) {
                ++duplicates;
                if (options.dryRun)
                    io.out << MappingLine(contact.number, converted.record) << "  " << T(M::AlreadyThere) << '\n';
            } else if (!seen.insert(key).second) {
                ++duplicates;  // the same address earlier in the file
                if (options.dryRun)
                    io.out << MappingLine(contact.number, converted.record) << "  " << T(M::AlreadyThere) << '\n';
            } else {
                ++accepted;
                if (options.dryRun) {
                    io.out << MappingLine(contact.number, converted.record) << '\n';
                } else {
                    stored.clear();
                    store::AppendStoredRecord(stored, converted.record);
                    pending.append(stored);
                    ends.push_back(pending.size());
                }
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
        io.err << T(M::ImportUnclosedQuote, {QuotedName(options.file), std::to_string(csvProblem.line)}) << '\n';
        return 1;
    }
    if (!ok) {
        io.err << (format == Format::Csv ? T(M::ImportUnknownCsv, {QuotedName(options.file)})
                                         : T(M::ImportBadJson, {QuotedName(options.file), Printable(error)}))
               << '\n';
        return 1;
    }
    if (format == Format::Vcard && total == 0) io.err << T(M::ImportNoVcard, {QuotedName(options.file)}) << '\n';

    bytes = std::string();  // the file's text is not needed any more: room for the append
    long imported = accepted;
    // What the append overwrites behind the readers' end mark, told; an
    // address there (a quoted value) keeps the append from being written.
    std::string overwrittenReport;
    auto overwrite = [&](std::string_view overwritten) {
        if (HoldsAddresses(overwritten)) throw pc::RunTimeError{pc::DataBehindEndMark, true};
        if (store::IsPadding(overwritten)) return;
        std::string shown = Printable(Cp437ToUtf8(overwritten.substr(0, 200)));
        if (overwritten.size() > 200) shown += "\u2026";
        overwrittenReport =
            T(options.dryRun ? M::OverwrittenBehindMarkDry : M::OverwrittenBehindMark,
              {QuotedName(store::ListPath()), Count(overwritten.size(), M::ByteOne, M::ByteMany), shown});
    };
    if (options.dryRun && accepted > 0 && !ReadOrReport(io, [&] { overwrite(store::BehindReadersEnd()); })) return 1;
    if (!options.dryRun && !ends.empty()) {
        imported = 0;
        try {
            store::AppendComposed([&](std::string_view overwritten) {
                // Another import, or addrman's "Aufnehmen", may have added
                // some of these meanwhile: compared with the list as it is
                // now that nobody else can append.
                std::vector<bool> there(ends.size());
                forEachKeyOfList([&](const std::string& key) {
                    const size_t number = seen.find(key);
                    if (number != KeySet::npos) there[number] = true;
                });
                size_t kept = 0, from = 0;  // pending is packed in place
                for (size_t i = 0; i < ends.size(); ++i) {
                    const size_t size = ends[i] - from;
                    if (there[i]) {
                        ++duplicates;
                    } else {
                        if (kept != from) std::memmove(pending.data() + kept, pending.data() + from, size);
                        kept += size;
                        ++imported;
                    }
                    from = ends[i];
                }
                pending.shrink(kept);
                if (kept > 0) overwrite(overwritten);  // else nothing is written
                return pending.view();
            });
            io.listAppended = imported > 0;
        } catch (const pc::RunTimeError& e) {
            return ReportListError(io, e);
        }
    }
    if (!overwrittenReport.empty()) io.err << overwrittenReport << '\n';
    io.err << T(!options.dryRun ? M::ImportSummary
                : imported == 1 ? M::ImportSummaryDryOne
                                : M::ImportSummaryDry,
                {Count(uint64_t(imported), M::AddressOne, M::AddressMany), std::to_string(duplicates),
                 std::to_string(refused)})
           << '\n';
    return refused > 0 || imported == 0 ? 1 : 0;
}

}  // namespace cli
