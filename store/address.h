// The address store: "liste.dat" in the current directory, a plain sequence
// of seven-line records in code page 437. New addresses are appended; a
// changed address is put in place of its old bytes (ReplaceAddress), every
// other byte staying as it is.
//
//   "NAME"CR LF "VORNAME"CR LF "PLZ  "CR LF "WOHNORT"CR LF "STRASSE"CR LF
//   "TELEFON        "CR LF CR LF
//
// The file services below (platform/dos_files.h) keep the file the same
// file (links, owner, mode), refuse one that is read-only or no regular
// file, and leave the old content or the new one whole after any failure
// or crash. Every failure raises a RunTimeError whose number says its
// cause; those of a save carry `saving`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "store/fields.h"
#include "store/list_format.h"

namespace store {

inline constexpr const char* kListFile = "liste.dat";

// The list file every store function works on: kListFile in the current
// directory unless set otherwise (korventa's --file).
void SetListPath(std::string path);
const std::string& ListPath();

// a-z and the lower-case letters ä ö ü é ñ å ç to upper case; every other
// byte (ß among them) stays as it is.
std::string UpperCaseCp437(std::string_view text);

// A double quote inside a value would end it early when read back and
// shift every later item of the file by one; the file keeps an apostrophe
// in its place. A control byte (below 0x20 but §, and 0x7F) would end the value
// for some reader (CR, LF, the end-of-file mark 0x1A) or show as a symbol;
// the file keeps a blank in its place, so a value keeps its length. This is
// the value as it will be stored (before upper-casing). What the file
// already holds is read as it stands.
std::string StorableValue(std::string_view value);

// Appends the record where every reader of the file will see it: at its
// end, or at the first 0x1A the readers stop at (that byte and everything
// after it are replaced), creating the file when missing. Where more than
// end marks and padding (blanks, line ends, NUL) would be replaced further
// back than the last 256 bytes of the file (addresses added behind a mark
// by another program), nothing is written: DataBehindEndMark. A file that ends
// inside a record (cut short by a crash of some other writer) first gets
// that record ended — the open quote closed, the missing lines added empty
// — so the new address reads back as it was saved instead of shifting into
// the broken one. Name, first name, town and street are stored upper-cased.
// Raises the error of the cause (DiskFull, ReadOnlyFile, PermissionDenied,
// DiskMediaError for a read error on the way …) with `saving` set when the
// record could not be written whole; the file is then as it was before.
void AppendAddress(const AddressRecord& record);

// AppendAddress for many records at once: all of them are kept or none,
// also after a crash in the middle (they are written behind the journal,
// as ReplaceAddress writes, so the next open puts a cut-off append back).
// Like ReplaceAddress it raises FileInUse while another program reads the
// file. The file is scanned for a broken last record only once.
void AppendAddresses(const std::vector<AddressRecord>& records);

// AppendAddresses for records chosen once nobody else can append (an
// import that must not add what another program has just added): `compose`
// runs under the append lock and may read the list (its readers closed
// before it returns). It is told what the append will overwrite behind the
// readers' end (an end mark and what follows it) and returns the records'
// bytes (AppendStoredRecord), kept by the caller until AppendComposed
// returns; nothing is written when they are empty.
void AppendComposed(const std::function<std::string_view(std::string_view overwritten)>& compose);

// What an append would overwrite now, as AppendComposed tells compose
// ("" when the file does not exist); raises what would keep the append
// from being written behind an end mark (DataBehindEndMark). Only reads.
std::string BehindReadersEnd();

// Whether bytes behind the readers' end are only what an append may write
// over: end marks, blanks, line ends, TABs and NUL bytes.
bool IsPadding(std::string_view bytes);

// Whether the bytes are nothing but whole records as AppendAddress writes
// them (each value quoted, holding no quote or control byte and no more
// than a reader takes, every line ended by CR LF), then end marks at most:
// a list in which nothing can be out of step.
bool IsPlainList(std::string_view bytes);

// The seven lines of a record as AppendAddress writes them, added to out:
// every writer of record bytes goes through here. Values already in the
// file's own form (a repair of the list) are written AsTheyAre.
enum class Values { Entered, AsTheyAre };
void AppendStoredRecord(std::string& out, const AddressRecord& record, Values values = Values::Entered);

// Where a record stands in the list file, as a reader found it: its offset,
// its bytes exactly as stored and the size of the file then. `whole` is
// false until a record has been read to its end, or to the end of its
// fields when the file ends there (`separated` false: the empty line after
// it is missing, and next() raised InputPastEnd for it). `itemEnds` tells
// where in `bytes` each of the fields' items ends (its comma or line
// end included), `read` what they gave.
struct RecordPlace {
    uint64_t offset = 0;
    std::string bytes;
    uint64_t fileSize = 0;
    bool whole = false;
    bool separated = true;
    std::array<size_t, kFieldCount> itemEnds{};
    AddressRecord read;
};

// Puts record in place of the bytes of `place`: a field whose value is
// still the one read keeps its bytes as they stand (written by hand,
// perhaps, in lower case or unquoted), every other one is stored as
// AppendAddress stores it, and the line between records stays as it is
// (or is added when it was missing); every other byte of the file stays as
// it is (pc::ReplaceBytes: in place, behind a journal, so the file has the
// old content or the new one, never a mix). Raises FileChanged and writes
// nothing when the file is no longer as it was read (an address was
// appended or changed meanwhile, or `place` holds no whole record);
// FileInUse while another program reads the file (the reader that found
// `place` must be closed first); the error of the cause when the change
// could not be written. All with `saving`.
void ReplaceAddress(const RecordPlace& place, const AddressRecord& record);

// Sequential reading from the start of the list file:
//   reader.open(); while (!reader.atEnd()) { reader.next(record); ... } reader.close();
// The reader sees the file as it was at open().
//
// A value read is at most kMaxValue bytes long; the rest of a longer one
// (no dialog writes one: a broken or hostile file, a quote never closed)
// is passed over, so that such a file cannot take all memory. A record
// with such a value has no place (not whole), so it is never written back
// cut.
//
// A record cut short raises InputPastEnd at the first item that is missing.
// Each field is assigned as soon as its item has been read, so the fields
// before that item hold the new values and the later ones keep what they
// had: the error handler goes on with the next statement, and the caller
// then shows the previous record's values in those fields.
struct AddressReader {
    AddressReader() = default;
    ~AddressReader();
    AddressReader(const AddressReader&) = delete;
    AddressReader& operator=(const AddressReader&) = delete;

    // Raises FileNotFound when the file does not exist, PermissionDenied
    // when it may not be read, PathFileAccessError when it is no regular
    // file. A read error later raises DiskMediaError and ends the reading.
    void open();
    bool atEnd();                      // no byte left, or the next byte is the end-of-file mark 0x1A
    void next(AddressRecord& record);  // seven items; the seventh (empty line) is dropped
    void nextLine(std::string& text);  // one line verbatim
    void close();
    // The record the last next() read (not whole when it was cut short);
    // kept only with keepPlaces set before reading.
    const RecordPlace& lastPlace() const { return place; }
    bool keepPlaces = false;

    // next() in two steps, for a search: the surname first, then the rest
    // of the record read — or skipped without being decoded, which is what
    // lets a search over a large file keep up with grep.
    void nextName(AddressRecord& record);
    void restOfRecord(AddressRecord& record);
    void skipRestOfRecord();
    // Passes over the records of the usual shape (see UsualRecords) whose
    // surname pass(name) says to pass, as far as they stand whole in what
    // has been read ahead, and returns how many: it reads nothing more, so
    // it raises nothing. It stops before any other record, which is read
    // as before. The first `fields` fields of `record` then hold the values
    // of the last record passed, as next() would have left them.
    template <class Pass>
    long passRecords(AddressRecord& record, size_t fields, Pass&& pass);

    // The file offset of the next byte to be read.
    uint64_t position() const { return bufferStart + pos; }

    static constexpr size_t kMaxValue = 1024 * 1024;

    // Internals.
    static constexpr size_t kBufferSize = 64 * 1024;
    static constexpr size_t kMaxRecordBytes = (kFieldCount + 1) * (kMaxValue + 4);
    void Keep(std::string& value, const uint8_t* bytes, size_t count);
    bool recordCut = false;  // a value of the record being read was cut to kMaxValue
    int peek();              // next byte, -1 at the end
    bool fill();
    // Keeps the bytes from pos on (fewer than kReadAhead) and reads the
    // next block behind them, as fill() would; false when nothing more
    // came. A read error is kept for the fill() that would have met it, so
    // that it comes where it always came.
    bool readAhead();
    static constexpr size_t kReadAhead = 1024;  // left in the buffer, below which passRecords reads ahead
    std::optional<pc::RunTimeError> readError;
    bool nothingAhead = false;
    void readItem(std::string* value);  // nullptr: the item is skipped
    // How the last item read ended: inside a quote that never closed, or
    // without the comma or line end that ends an item.
    bool lastItemUnclosed = false;
    bool lastItemTerminated = true;

    int16_t handle = -1;
    std::unique_ptr<uint8_t[]> buffer;
    size_t pos = 0, len = 0;
    uint64_t bufferStart = 0;  // file offset of buffer[0]
    bool ended = true;
    std::string scratch;
    // While next() runs, the bytes it consumes are kept for `place`; a
    // refill first saves what is left of the buffer from captureFrom on.
    bool capturing = false;
    size_t captureFrom = 0;
    RecordPlace place;
};

template <class Pass>
long AddressReader::passRecords(AddressRecord& record, size_t fields, Pass&& pass) {
    static_assert(kBufferSize + kReadAhead <= kMaxValue, "no value in the buffer is cut");
    std::string_view values[kFieldCount];
    long passed = 0;
    for (;;) {
        UsualRecords records(buffer.get(), len, pos);
        size_t at = pos, last = pos, end = 0;
        long here = 0;
        for (; (end = records.recordEnd(at, values, 1)) != 0 && pass(values[0]); at = end) {
            last = at;
            ++here;
        }
        pos = at;
        if (here > 0) {
            UsualRecords(buffer.get(), len, last).recordEnd(last, values, kFieldCount);
            for (size_t k = 0; k < fields && k < kFieldCount; ++k) (record.*kAddressFields[k].value).assign(values[k]);
            passed += here;
        }
        // A record that runs on past what was read is looked at once more with the bytes after it.
        if (end != 0 || len - pos >= kReadAhead || !readAhead()) break;
    }
    if (passed == 0) return 0;
    recordCut = false;
    lastItemUnclosed = false;
    lastItemTerminated = true;
    place = RecordPlace{};  // no record of its own was read
    return passed;
}

}  // namespace store
