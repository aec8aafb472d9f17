// The list file: writing records, and the item and line rules for reading.

#include "store/address.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/errors.h"
#include "store/list_format.h"

namespace store {

namespace {

std::string& ListPathSetting() {
    static std::string path = kListFile;
    return path;
}

// What may stand behind the readers' end and be written over: end marks,
// blanks, line ends, TABs and NUL bytes.
constexpr std::array<bool, 256> kPadding = [] {
    std::array<bool, 256> table{};
    table[kEndMark] = table[' '] = table['\r'] = table['\n'] = table['\t'] = table[0] = true;
    return table;
}();

// What the file keeps for each byte of a value (see StorableValue).
constexpr std::array<uint8_t, 256> kStorable = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = IsControlByte(uint8_t(i)) ? ' ' : uint8_t(i);
    table['"'] = '\'';
    return table;
}();

// One stored line: the value between double quotes, then CR LF; in the
// stored form (see StorableValue), unless it is in it already.
void AppendValueLine(std::string& out, std::string_view value, bool upperCase, Values values = Values::Entered) {
    const size_t from = out.size() + 1;
    AppendQuotedLine(out, value);
    if (values == Values::AsTheyAre) return;
    for (size_t i = from; i < from + value.size(); ++i)
        out[i] = char(kStorable[upperCase ? cp437::UpperStored(uint8_t(out[i])) : uint8_t(out[i])]);
}

struct HandleGuard {
    int16_t handle;
    ~HandleGuard() { pc::CloseFile(handle); }
};

[[noreturn]] void RaisePastEnd() { throw pc::RunTimeError{pc::InputPastEnd}; }

constexpr int kItemsPerRecord = int(kFieldCount) + 1;  // and the empty line

// Where every reader stops, and what ends a record the file was cut short
// in so that the next record starts on its own ("" when the file ends
// between records). Read under the append lock, through the same item
// rule every reader follows: the readers stop at the end of the file or at
// the first 0x1A outside a quoted value, so that is where an append must
// go. (The line rule stops at the first 0x1A of all; one inside a value
// keeps every later record from the list view, the new one with them.)
struct ReaderStop {
    uint64_t offset = 0;
    std::string recordEnd;
};

ReaderStop WhereReadersStop(AddressReader& reader) {
    long items = 0;
    try {
        while (!reader.atEnd()) {
            reader.readItem(nullptr);
            ++items;
        }
    } catch (const pc::RunTimeError& error) {
        // Only blanks were left before the end or its mark: nothing of an item.
        // Any other error (a read error) stops the save.
        if (error.number != pc::InputPastEnd) throw;
    }
    ReaderStop stop;
    stop.offset = reader.position();
    // The append replaces everything from there on, unseen by the readers.
    // That may be end marks and padding, and whatever the last 256 bytes
    // hold (DOS appends over them too), but not addresses behind a mark
    // further back (a list appended to by another program after its mark):
    // they would be lost.
    const uint64_t size = pc::InputSize(reader.handle);
    const uint64_t window = size > pc::kAppendWindow ? size - pc::kAppendWindow : 0;
    while (reader.position() < window && reader.peek() >= 0 && kPadding[size_t(reader.peek())]) ++reader.pos;
    if (reader.position() < window && reader.peek() >= 0) throw pc::RunTimeError{pc::DataBehindEndMark, true};
    if (items > 0 && reader.lastItemUnclosed) stop.recordEnd += '"';
    if (items > 0 && !reader.lastItemTerminated) stop.recordEnd += kLineEnd;
    for (long item = items % kItemsPerRecord; item != 0 && item < kItemsPerRecord; ++item) {
        if (item + 1 < kItemsPerRecord)
            AppendQuotedLine(stop.recordEnd, {});
        else
            stop.recordEnd += kLineEnd;
    }
    return stop;
}

// The bytes from the readers' stop to the end of the file.
std::string TailFrom(AddressReader& reader, const ReaderStop& stop) {
    const uint64_t size = pc::InputSize(reader.handle);
    std::string tail(size_t(size - stop.offset), '\0');
    pc::SeekInput(reader.handle, stop.offset);
    for (size_t done = 0, n = 1; done < tail.size() && n > 0; done += n)
        n = pc::ReadBytes(reader.handle, reinterpret_cast<uint8_t*>(tail.data()) + done, tail.size() - done);
    return tail;
}

ReaderStop WhereReadersStop() {
    AddressReader reader;
    try {
        reader.open();
    } catch (const pc::RunTimeError& error) {
        if (error.number != pc::FileNotFound) throw;
        return {};  // the record makes the file
    }
    return WhereReadersStop(reader);
}

}  // namespace

void SetListPath(std::string path) { ListPathSetting() = std::move(path); }
const std::string& ListPath() { return ListPathSetting(); }

std::string StorableValue(std::string_view value) {
    std::string stored(value);
    for (char& ch : stored) ch = char(kStorable[uint8_t(ch)]);
    return stored;
}

std::string UpperCaseCp437(std::string_view text) {
    std::string result(text);
    for (char& ch : result) ch = char(cp437::UpperStored(uint8_t(ch)));
    return result;
}

void AppendStoredRecord(std::string& bytes, const AddressRecord& record, Values values) {
    for (const AddressField& field : kAddressFields)
        AppendValueLine(bytes, record.*field.value, field.upperCased, values);
    bytes += kLineEnd;
}

namespace {

// The record as it will stand in place of `place`: the items of the fields
// not changed as they were, the others in the stored form.
std::string ReplacedRecord(const RecordPlace& place, const AddressRecord& record) {
    std::string bytes;
    size_t from = 0;
    for (size_t k = 0; k < kFieldCount; ++k) {
        const AddressField& field = kAddressFields[k];
        const size_t end = place.itemEnds[k];
        if (record.*field.value == place.read.*field.value)
            bytes.append(place.bytes, from, end - from);
        else
            AppendValueLine(bytes, record.*field.value, field.upperCased);
        from = end;
    }
    bytes.append(place.bytes, from);  // the line between records
    if (!place.separated) bytes += kLineEnd;
    return bytes;
}

// The seven lines of a record as the file keeps them.
std::string StoredRecord(const AddressRecord& record) {
    // Each value with its quotes and CR LF, and the empty line.
    size_t size = 2;
    for (const AddressField& field : kAddressFields) size += (record.*field.value).size() + 4;
    std::string bytes;
    bytes.reserve(size);
    AppendStoredRecord(bytes, record);
    return bytes;
}

}  // namespace

namespace {

// Appends bytes (whole records) where every reader stops, after ending a
// record the file was cut short in.
void AppendRecords(const std::string& bytes) {
    try {
        // One write for all of it: it is kept whole or not at all.
        HandleGuard file{pc::OpenForAppend(ListPath())};
        ReaderStop stop = WhereReadersStop();
        pc::SetAppendPosition(file.handle, stop.offset);
        pc::WriteWhole(file.handle, stop.recordEnd + bytes);
    } catch (pc::RunTimeError& error) {
        error.saving = true;  // also a read error on the way: nothing was saved
        throw;
    }
}

}  // namespace

void AppendAddress(const AddressRecord& record) { AppendRecords(StoredRecord(record)); }

void AppendAddresses(const std::vector<AddressRecord>& records) {
    if (records.empty()) return;
    std::string bytes;
    for (const AddressRecord& record : records) AppendStoredRecord(bytes, record);
    AppendComposed([&](std::string_view) { return std::string_view(bytes); });
}

void AppendComposed(const std::function<std::string_view(std::string_view overwritten)>& compose) {
    // Many records are many pages to write: a crash in the middle of an
    // append would keep a part of them. So they go in as a change in place
    // does, behind the journal: after a crash the next open puts the file
    // back as it was. A missing file is made whole or not at all anyway.
    try {
        HandleGuard file{pc::OpenForAppend(ListPath())};  // nobody else appends until it is done
        AddressReader reader;
        try {
            reader.open();
        } catch (const pc::RunTimeError& error) {
            if (error.number != pc::FileNotFound) throw;
            const std::string_view bytes = compose({});
            if (!bytes.empty()) pc::WriteWhole(file.handle, bytes);
            return;
        }
        const ReaderStop stop = WhereReadersStop(reader);
        const uint64_t size = pc::InputSize(reader.handle);
        // What the readers do not see (an end mark and what follows it) is replaced.
        const std::string tail = TailFrom(reader, stop);
        reader.close();
        const std::string_view records = compose(tail);
        if (records.empty()) return;
        if (stop.recordEnd.empty()) {
            pc::ReplaceBytes(ListPath(), size, stop.offset, tail, records);  // the usual case: no copy of them
        } else {
            std::string bytes = stop.recordEnd;
            bytes += records;
            pc::ReplaceBytes(ListPath(), size, stop.offset, tail, bytes);
        }
    } catch (pc::RunTimeError& error) {
        error.saving = true;  // also a read error on the way: nothing was saved
        throw;
    }
}

bool IsPadding(std::string_view bytes) {
    for (char ch : bytes)
        if (!kPadding[uint8_t(ch)]) return false;
    return true;
}

bool IsPlainList(std::string_view bytes) {
    // The usual records the fast readers pass, whose values hold no control
    // byte and no more than a reader takes.
    UsualRecords records(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
    std::string_view values[kFieldCount];
    size_t at = 0;
    while (at < bytes.size() && uint8_t(bytes[at]) != kEndMark) {
        const size_t end = records.recordEnd(at, values, kFieldCount);
        if (end == 0) return false;
        for (std::string_view value : values)
            if (value.size() > AddressReader::kMaxValue ||
                std::any_of(value.begin(), value.end(), [](char c) { return IsControlByte(uint8_t(c)); }))
                return false;
        at = end;
    }
    return bytes.find_first_not_of(char(kEndMark), at) == std::string_view::npos;
}

std::string BehindReadersEnd() {
    AddressReader reader;
    try {
        reader.open();
    } catch (const pc::RunTimeError& error) {
        if (error.number != pc::FileNotFound) throw;
        return {};
    }
    return TailFrom(reader, WhereReadersStop(reader));
}

void ReplaceAddress(const RecordPlace& place, const AddressRecord& record) {
    if (!place.whole) throw pc::RunTimeError{pc::FileChanged, true};
    std::string bytes = ReplacedRecord(place, record);
    if (bytes == place.bytes) return;  // e.g. only the case of a letter changed: the file has it so already
    pc::ReplaceBytes(ListPath(), place.fileSize, place.offset, place.bytes, bytes);
}

// ---- Reading --------------------------------------------------------------------

AddressReader::~AddressReader() { close(); }

void AddressReader::open() {
    close();
    handle = pc::OpenForInput(ListPath());
    if (!buffer) buffer.reset(new uint8_t[kBufferSize + kReadAhead]);  // room for what readAhead keeps
    ended = false;
}

void AddressReader::close() {
    if (handle >= 0) pc::CloseFile(handle);
    handle = -1;
    pos = len = 0;
    bufferStart = 0;
    ended = true;
    capturing = false;
    readError.reset();
    nothingAhead = false;
}

bool AddressReader::fill() {
    if (ended) return false;
    if (capturing && len > captureFrom)
        place.bytes.append(reinterpret_cast<const char*>(buffer.get()) + captureFrom, len - captureFrom);
    if (capturing && place.bytes.size() > kMaxRecordBytes) {  // no record the dialogs could have written
        capturing = false;
        recordCut = true;
        place.bytes.clear();
    }
    captureFrom = 0;
    bufferStart += len;
    pos = len = 0;
    try {
        if (readError) {  // met by readAhead for these bytes
            const pc::RunTimeError error = *readError;
            readError.reset();
            throw error;
        }
        len = pc::ReadBytes(handle, buffer.get(), kBufferSize);
    } catch (const pc::RunTimeError&) {
        // A read error ends the reading: told once, and no byte read twice.
        ended = true;
        throw;
    }
    if (len == 0) ended = true;
    return len != 0;
}

bool AddressReader::readAhead() {
    if (ended || nothingAhead || readError || capturing || !buffer) return false;
    const size_t kept = len - pos;
    std::memmove(buffer.get(), buffer.get() + pos, kept);
    bufferStart += pos;
    pos = 0;
    len = kept;
    size_t more = 0;
    try {
        // The block fill() would have read next: the file is read in the
        // same pieces either way, so a read error comes where it came.
        more = pc::ReadBytes(handle, buffer.get() + len, kBufferSize);
    } catch (const pc::RunTimeError& error) {
        readError = error;
        return false;
    }
    len += more;
    nothingAhead = more == 0;  // the end of the file; fill() finds it as before
    return more != 0;
}

int AddressReader::peek() {
    if (pos == len && !fill()) return -1;
    return buffer[pos];
}

bool AddressReader::atEnd() { return EndsReading(peek()); }

// An item by the item rule (store/list_format.h).
void AddressReader::readItem(std::string* value) {
    if (value) value->clear();
    ItemScanner item;
    const auto keep = [&](const uint8_t* bytes, size_t count) {
        if (value) Keep(*value, bytes, count);
    };
    while (!item.done()) {
        if (pos == len && !fill())
            item.finish();
        else
            pos = item.scan(buffer.get(), pos, len, keep);
    }
    if (item.pastEnd()) RaisePastEnd();
    lastItemUnclosed = item.unclosed();
    lastItemTerminated = item.terminated();
}

// Adds bytes to a value as far as it may grow (see kMaxValue).
void AddressReader::Keep(std::string& value, const uint8_t* bytes, size_t count) {
    const size_t room = kMaxValue - std::min(kMaxValue, value.size());
    if (count > room) recordCut = true;
    value.append(reinterpret_cast<const char*>(bytes), std::min(count, room));
}

// Each field takes its value the moment its item is complete (see the header).
void AddressReader::nextName(AddressRecord& record) {
    recordCut = false;
    readItem(&scratch);
    record.name.swap(scratch);
}

void AddressReader::restOfRecord(AddressRecord& record) {
    for (size_t k = 1; k < kFieldCount; ++k) {  // the name came first
        readItem(&scratch);
        (record.*kAddressFields[k].value).swap(scratch);
    }
    readItem(nullptr);  // the empty line between records
}

void AddressReader::skipRestOfRecord() {
    for (size_t item = 0; item < kFieldCount; ++item) {  // the fields after the name, and the empty line
        // Its usual shapes are passed over at once; anything else goes through the scanner.
        if (const size_t next = UsualItemEnd(buffer.get(), pos, len)) {
            pos = next;
            lastItemUnclosed = false;
            lastItemTerminated = true;
            continue;
        }
        readItem(nullptr);
    }
}

void AddressReader::next(AddressRecord& record) {
    place = RecordPlace{};
    recordCut = false;
    if (!keepPlaces) {
        nextName(record);
        restOfRecord(record);
        return;
    }
    place.offset = position();
    capturing = true;
    captureFrom = pos;
    struct CaptureEnd {
        bool& capturing;
        ~CaptureEnd() { capturing = false; }  // also when the record is cut short
    } captureEnd{capturing};

    // As nextName and restOfRecord read it, with the end of each item.
    for (size_t k = 0; k < kFieldCount; ++k) {
        readItem(&scratch);
        (record.*kAddressFields[k].value).swap(scratch);
        place.itemEnds[k] = size_t(position() - place.offset);
    }
    // An editor may have dropped the empty line after the file's last
    // record: its fields are whole all the same.
    bool separated = true;
    try {
        readItem(nullptr);
    } catch (const pc::RunTimeError& error) {
        if (error.number != pc::InputPastEnd) throw;
        separated = false;
    }
    if (recordCut) {
        place = RecordPlace{};  // its values were cut: it cannot be put back as it was
        if (!separated) RaisePastEnd();
        return;
    }

    if (pos > captureFrom)
        place.bytes.append(reinterpret_cast<const char*>(buffer.get()) + captureFrom, pos - captureFrom);
    place.fileSize = pc::InputSize(handle);
    place.read = record;
    place.whole = true;
    place.separated = separated;
    if (!separated) RaisePastEnd();  // as for every record cut short
}

// One line by the line rule (store/list_format.h); nothing left, or 0x1A
// next: InputPastEnd.
void AddressReader::nextLine(std::string& text) {
    if (atEnd()) RaisePastEnd();
    scratch.clear();
    while (pos < len || fill()) {
        const uint8_t* from = buffer.get() + pos;
        const uint8_t* stop = LineTextEnd(from, buffer.get() + len);
        scratch.append(reinterpret_cast<const char*>(from), size_t(stop - from));
        pos = size_t(stop - buffer.get());
        if (pos == len) continue;
        if (*stop == '\r') {
            ++pos;
            if (peek() == '\n') ++pos;
        }
        break;  // at its CR, or at the end mark, which stays unread
    }
    text.swap(scratch);
}

}  // namespace store
