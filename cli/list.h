// The list file as korventa sees it: every record through the store's
// reader (the same item rules as addrman), and whole-file rewrites that
// keep the previous contents in a backup beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "store/address.h"

namespace cli {

struct ValueHash {
    using is_transparent = void;
    size_t operator()(std::string_view value) const { return std::hash<std::string_view>{}(value); }
};

// One record as the reader found it. A record cut short at the end of the
// file is not whole; its missing fields are empty.
struct ListEntry {
    store::AddressRecord record;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool whole = true;
};

struct ListContents {
    std::string bytes;               // the whole file as it was read
    std::vector<ListEntry> entries;  // in file order
    uint64_t recordsEnd = 0;         // offset after the last whole record
};

// Reads the list file whole. Raises pc::RunTimeError: FileNotFound when it
// is missing, FileChanged when it changed while being read, ValueTooLong
// when a record holds a value the reader cuts (it cannot be written back).
ListContents ReadList();

// The list file's bytes alone.
std::string ReadListBytes();

// Where a record lies, without the record.
struct ListPlace {
    uint64_t offset = 0;
    uint64_t size = 0;
    bool whole = true;
};

// ReadList without keeping the records: each goes to `visit` as it is
// read, with its index; `places` get where each lies, and the entries
// stay empty.
ListContents ReadList(std::vector<ListPlace>& places,
                      const std::function<void(size_t index, const store::AddressRecord&)>& visit);

// Streams the records without keeping them (export, find). The callback
// gets each record, its number (from 1) and the offset after it; a record
// cut short at the end comes last, with whole = false. A record with a
// value the reader cuts raises ValueTooLong (what is shown or exported
// would not be what the list holds), unless cut values are to be read.
enum class CutValues { Refuse, Read };
void ForEachRecord(
    const std::function<void(const store::AddressRecord&, long number, bool whole, uint64_t offset)>& visit,
    CutValues cut = CutValues::Refuse);
// Reads the list through as ForEachRecord does, keeping nothing: what
// writes as it reads learns first whether the list is refused.
void ReadThrough();
uint64_t ListSize();  // 0 when missing

// German phone-book order (DIN 5007 variant 2), stable: by name (surname,
// first name, town), plz (post code, then as by name) or ort (town,
// surname, first name).
enum class SortKey { Name, Plz, Ort };

// That order built up record by record: the records' collation keys one
// after the other in one block, so that a million addresses need no
// million strings.
class PhoneBookKeys {
public:
    explicit PhoneBookKeys(SortKey by) : by_(by) {}
    void add(const store::AddressRecord& record);
    void reserve(size_t bytes) { keys_.reserve(bytes); }  // about as many as the list's bytes
    std::vector<size_t> order() const;                    // the indices of the records added, stable

private:
    std::string_view keyOf(std::string_view value);  // a value's full key, valid until the next call

    static constexpr size_t kCached = 1 << 16;
    SortKey by_;
    std::string keys_;
    std::vector<uint64_t> ends_;  // where each record's key ends in keys_
    std::unordered_map<std::string, std::string, ValueHash, std::equal_to<>> cache_;  // value -> full key
    std::string last_, uncached_[4];
};

// The backup beside the list file: liste.dat -> liste.bak.
std::string BackupPath();

// The backup could not be written; the list was not touched.
struct BackupFailed {
    pc::RunTimeError error;
};

// Puts `replacement` in place of the whole file as `old` read it: first the
// old bytes go to the backup (a hidden file beside it, synced, renamed over
// the old backup, the directory synced), then the list is rewritten in
// place behind the store's journal. Raises BackupFailed with the cause when
// the backup could not be written, else pc::RunTimeError: FileChanged
// (nothing written to the list) when the file changed since it was read,
// FileInUse while another program reads it, the cause when the new
// contents could not be written; the list file is then as it was. The
// caller's own readers of the list must be closed.
void RewriteList(const ListContents& old, std::string_view replacement);

}  // namespace cli
