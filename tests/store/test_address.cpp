// The list file: exact bytes written, the item and line rules, failed
// writes, and several processes at work on the same file.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dos_files.h"
#include "platform/errors.h"
#include "store/address.h"
#include "store/fields.h"
#include "tests/support/file_calls.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/run_time_error.h"
#include "tests/support/temp_dir.h"

namespace {

using store::AddressReader;
using store::AddressRecord;
using testing_support::Slurp;
using testing_support::Spit;
using testing_support::TempDir;
using Fields = std::array<std::string, store::kFieldCount>;

// Walks the member pointers in store::kAddressFields, so the array has the order of that table. As
// an array the six values can be compared with one == and picked by index; index 1 is vorname,
// which later tests rely on.
Fields FieldsOf(const AddressRecord& r) {
    Fields fields;
    for (size_t k = 0; k < store::kFieldCount; ++k) fields[k] = r.*store::kAddressFields[k].value;
    return fields;
}
// The inverse of FieldsOf over the same table, so a record turned into Fields and back is
// unchanged whatever order the table has.
AddressRecord RecordOf(const Fields& f) {
    AddressRecord record;
    for (size_t k = 0; k < store::kFieldCount; ++k) record.*store::kAddressFields[k].value = f[k];
    return record;
}

// Every record of the list file, read with the record loop.
std::vector<Fields> ReadAllRecords() {
    // One record object serves the whole loop, and an error from open() or next() leaves the
    // function. A missing file or a record cut short therefore reaches the caller as
    // pc::RunTimeError and not as a shorter list.
    std::vector<Fields> records;
    AddressReader reader;
    reader.open();
    AddressRecord record;
    while (!reader.atEnd()) {
        reader.next(record);
        records.push_back(FieldsOf(record));
    }
    reader.close();
    return records;
}

using testing_support::ErrorIn;
using testing_support::ErrorOf;

// Records the record loop meets, one cut short among them.
size_t RecordCount() {
    // Unlike ReadAllRecords this goes on after an error. The count rises before next() is called,
    // so a record that throws is counted too; the loop ends only because a failed next() still
    // brings the reader to its end.
    AddressReader reader;
    reader.open();
    AddressRecord record;
    size_t count = 0;
    while (!reader.atEnd()) {
        ++count;
        try {
            reader.next(record);
        } catch (const pc::RunTimeError&) {
        }
    }
    return count;
}

// Every line of the list file, read with the line rule.
std::vector<std::string> ReadAllLines() {
    // The lines come without their CR LF. A stored record gives seven of them: six quoted values
    // and the empty line that closes the record.
    std::vector<std::string> lines;
    AddressReader reader;
    reader.open();
    std::string line;
    while (!reader.atEnd()) {
        reader.nextLine(line);
        lines.push_back(line);
    }
    return lines;
}

// Given in mixed case on purpose, so that a comparison with the stored form also shows the change
// to capitals: \x81 is the small u umlaut of code page 437 and \x9a its capital.
const AddressRecord kFirst{"M\x81ller", "Hans", "12345", "Berlin", "Am Weg 1", "030 123456     "};
// What the store must write for kFirst: each value in quotes with CR LF, then an empty line, 70
// bytes in all. Many expected files below are built by joining copies of it.
const std::string kFirstBytes =
    "\"M\x9aLLER\"\r\n\"HANS\"\r\n\"12345\"\r\n\"BERLIN\"\r\n\"AM WEG 1\"\r\n\"030 123456     \"\r\n\r\n";

// Code page 437 has no capital for a or e with a grave accent, nor for sharp s, so those bytes
// have nothing to turn into. Bytes that are capitals already must stay, or text read from the file
// would change when it is saved again.
TEST(UpperCaseCp437, Letters) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"abcxyz ABC 019", "ABCXYZ ABC 019"},
        {"\x84\x94\x81\x82\xA4\x86\x87", "\x8E\x99\x9A\x90\xA5\x8F\x80"},  // ä ö ü é ñ å ç
        {"\xE1\x85\x8A\x8E\x9A", "\xE1\x85\x8A\x8E\x9A"},                  // ß, à, è and capitals stay
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(store::UpperCaseCp437(c.in), c.out) << c.in;
}

// Checks each append twice, against the raw bytes and through the reader, so that a mistake made
// alike in writing and reading still shows in the bytes.
TEST(AppendAddress, ExactBytesAndReadBack) {
    // Some bytes are written in octal because a hex escape takes every hex digit that follows:
    // \341e is sharp s and the letter e, while \xE1e would be read as one number too large for a
    // char.
    struct Case {
        const char* what;
        AddressRecord record;
        std::string bytes;
        // The values as stored, not as given: capitals, apostrophes and blanks have already taken
        // the place of what was typed.
        Fields readBack;
    } cases[] = {
        {"first address creates a file of one record",
         kFirst,
         kFirstBytes,
         {"M\x9aLLER", "HANS", "12345", "BERLIN", "AM WEG 1", "030 123456     "}},
        {"post code and telephone keep their case; sharp s stays",
         {"j\x94rg", "\x84nne", "d-123", "k\x94ln", "Stra\341e 9", "tel. 0221 abc  "},
         "\"J\x99RG\"\r\n\"\x8ENNE\"\r\n\"d-123\"\r\n\"K\x99LN\"\r\n\"STRA\341E 9\"\r\n\"tel. 0221 abc  \"\r\n\r\n",
         {"J\x99RG", "\x8ENNE", "d-123", "K\x99LN", "STRA\341E 9", "tel. 0221 abc  "}},
        {"empty values and a blank post code",
         {"", "", "     ", "", "", std::string(15, ' ')},
         "\"\"\r\n\"\"\r\n\"     \"\r\n\"\"\r\n\"\"\r\n\"" + std::string(15, ' ') + "\"\r\n\r\n",
         {"", "", "     ", "", "", std::string(15, ' ')}},
        {"a comma stays inside the value",
         {"Li", "", "12345", "Ulm", "Am Markt, Hof 3", ""},
         "\"LI\"\r\n\"\"\r\n\"12345\"\r\n\"ULM\"\r\n\"AM MARKT, HOF 3\"\r\n\"\"\r\n\r\n",
         {"LI", "", "12345", "ULM", "AM MARKT, HOF 3", ""}},
        {"a double quote is stored as an apostrophe",
         {"O\"Neil", "", "1\"345", "", "", ""},
         "\"O'NEIL\"\r\n\"\"\r\n\"1'345\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n",
         {"O'NEIL", "", "1'345", "", "", ""}},
        // CR, LF or the end-of-file mark inside a value would end it early
        // for one reader or another; every control byte is kept as a blank.
        {"control bytes are stored as blanks",
         {"a\rb", "c\nd", "1\03234\t", "\x01\x7f", "", "0\0331"},
         "\"A B\"\r\n\"C D\"\r\n\"1 34 \"\r\n\"  \"\r\n\"\"\r\n\"0 1\"\r\n\r\n",
         {"A B", "C D", "1 34 ", "  ", "", "0 1"}},
        {"\x15 is the paragraph sign the German keyboard types, and stays",
         {"\x15 3", "", "", "", "", ""},
         "\"\x15 3\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n",
         {"\x15 3", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so that each append finds no list file and has to create
        // it.
        TempDir dir;
        store::AppendAddress(c.record);
        EXPECT_EQ(Slurp(store::kListFile), c.bytes);
        EXPECT_EQ(ReadAllRecords(), std::vector<Fields>{c.readBack});
    }
}

// The address goes where every reader stops: at the first end-of-file mark
// outside a quoted value, however far it is from the end.
TEST(AppendAddress, EndOfFileMark) {
    // Here 0x1A stands between the quotes of the name. The item rule takes it as data, so this is
    // one whole record and not the end of the file.
    const std::string quotedMark = "\"M\x1ALLER\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n";
    // recordsBefore counts a record cut short as well, hence 1 for the file that has only "A"
    // before its mark. In that case the append must first complete the record with five empty
    // values and the empty line.
    struct Case {
        const char* what;
        std::string initial;
        size_t recordsBefore;
        // The whole file is compared, so a rest of the old tail would show. The new record is 70
        // bytes long and some tails have 300 blanks, so overwriting alone is not enough: the file
        // must also get shorter.
        std::string after;
    } cases[] = {
        {"mark right after the last record is overwritten", kFirstBytes + "\x1A", 1, kFirstBytes + kFirstBytes},
        {"mark and junk after it are replaced", kFirstBytes + "\x1Ajunk\r\n", 1, kFirstBytes + kFirstBytes},
        {"mark alone in the file", "\x1A", 0, kFirstBytes},
        {"mark more than 256 bytes from the end", kFirstBytes + "\x1A" + std::string(300, ' '), 1,
         kFirstBytes + kFirstBytes},
        {"a run of 300 marks", kFirstBytes + std::string(300, '\x1A'), 1, kFirstBytes + kFirstBytes},
        {"a mark inside a value is data", quotedMark + "\x1A", 1, quotedMark + kFirstBytes},
        {"a mark inside the last value is data", quotedMark, 1, quotedMark + kFirstBytes},
        {"between the items of a record", "\"A\"\r\n\x1A" + std::string(300, ' '), 1,
         "\"A\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n" + kFirstBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Spit(store::kListFile, c.initial);
        EXPECT_EQ(RecordCount(), c.recordsBefore);  // the end is reported before the mark
        store::AppendAddress(kFirst);
        EXPECT_EQ(Slurp(store::kListFile), c.after);
        // Every reader sees it: the record loop and the line rule.
        std::vector<Fields> records = ReadAllRecords();
        // back() of an empty vector is undefined, so the test has to stop here if nothing was
        // read.
        ASSERT_FALSE(records.empty());
        // Compared with the stored form spelled out, since kFirst itself holds small letters and
        // would not match.
        EXPECT_EQ(records.back(), FieldsOf(store::AddressRecord{"M\x9aLLER", "HANS", "12345", "BERLIN", "AM WEG 1",
                                                                "030 123456     "}));
        // The line rule knows no quotes and ends the file at any 0x1A, so in files that start with
        // quotedMark it never gets to the new record. In the others the last seven lines are that
        // record, and rbegin()[6] is the first of the seven, the name.
        if (c.initial.find("\"M\x1A") == std::string::npos) {
            EXPECT_EQ(ReadAllLines().rbegin()[6], "\"M\x9aLLER\"");
        }
    }
}

// Addresses behind an end mark further back than the last 256 bytes (put
// there by another program after the mark) are unseen by every reader; an
// append over them would destroy them. It is refused and nothing written.
TEST(AppendAddress, AddressesBehindAnEndMarkAreNeverWrittenOver) {
    // Ten records are 700 bytes, so part of them lies further back than the last 256 bytes
    // wherever the mark before them stands.
    std::string behind;
    for (int i = 0; i < 10; ++i) behind += kFirstBytes;
    // 322 bytes of what may follow an end mark without being an address: more marks, a line end,
    // blanks and zero bytes. It is longer than 256 bytes, so the store has to tell padding from
    // text beyond that distance.
    const std::string padding = std::string(10, '\x1A') + "\r\n" + std::string(300, ' ') + std::string(10, '\0');
    // An error of 0 means that the append must go through. The cases with x and with junk differ
    // in distance: x has 300 bytes behind it and is refused, junk is the last four bytes and is
    // given up.
    struct Case {
        const char* what;
        std::string initial;
        int16_t error;
    } cases[] = {
        {"addresses behind the mark", kFirstBytes + "\x1A" + behind, pc::DataBehindEndMark},
        {"behind end marks and padding", kFirstBytes + padding + behind, pc::DataBehindEndMark},
        {"a byte of text further back than 256 bytes", kFirstBytes + "\x1Ax" + std::string(300, '\x1A'),
         pc::DataBehindEndMark},
        {"padding alone", kFirstBytes + padding, 0},
        {"text in the last 256 bytes only, as DOS appends over it", kFirstBytes + padding + "junk", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Spit(store::kListFile, c.initial);
        // ErrorIn gives the whole error object where ErrorOf gives only its number; the object is
        // needed here for the saving flag.
        pc::RunTimeError error = ErrorIn([] { store::AppendAddress(kFirst); });
        EXPECT_EQ(error.number, c.error);
        if (c.error) {
            // The flag marks an error raised while saving, as against one met while reading the
            // list.
            EXPECT_TRUE(error.saving);
            // A refusal has to come before the first write, so even the end mark must still be in
            // its place.
            EXPECT_EQ(Slurp(store::kListFile), c.initial);
        } else {
            // When the append is allowed, everything from the first mark on gives way to the new
            // record, padding and junk included.
            EXPECT_EQ(Slurp(store::kListFile), kFirstBytes + kFirstBytes);
        }
    }
}

// Each row is a whole file; the fields start out as o1..o6 so that an item
// that was never read shows.
TEST(AddressReader, ItemRule) {
    const Fields old{"o1", "o2", "o3", "o4", "o5", "o6"};
    // next() takes seven items, the six fields and one more whose value is dropped, normally the
    // empty line. In the row with "z"q,1,2 the sixth field is 1 and the 2 is that seventh item.
    // Without a seventh item all six fields are filled and the call still ends with InputPastEnd.
    struct Case {
        const char* what;
        std::string bytes;
        Fields fields;
        bool pastEnd;
        bool atEndAfter;
    } cases[] = {
        {"quoted values",
         "\"A\"\r\n\"B\"\r\n\"C\"\r\n\"D\"\r\n\"E\"\r\n\"F\"\r\n\r\n",
         {"A", "B", "C", "D", "E", "F"},
         false,
         true},
        {"unquoted: leading blanks skipped, trailing kept",
         "  a b  ,  c\r\nd,e,f,g\r\n\r\n",
         {"a b  ", "c", "d", "e", "f", "g"},
         false,
         true},
        {"unquoted: LF and TAB left out", "a\tb\nc,\td\n,e,f,g,h,\r\n", {"abc", "d", "e", "f", "g", "h"}, false, true},
        {"commas give empty items", ",,,,,,\r\n", {"", "", "", "", "", ""}, false, true},
        {"quoted: line ends and commas inside; what follows the quote",
         "\"a\r\nb, c\",\"x\" \t\n,\"y\"\n\r\n\"z\"q,1,2\r\n",
         {"a\r\nb, c", "x", "y", "z", "q", "1"},
         false,
         true},
        {"quoted: CR takes one LF only",
         "\"a\"\r\r\n\"c\"\r\n\"d\"\r\n\"e\"\r\n\"f\"\r\n\r\n",
         {"a", "", "c", "d", "e", "f"},
         false,
         true},
        {"unquoted: CR without LF", "a\rb\rc\rd\re\rf\r\r", {"a", "b", "c", "d", "e", "f"}, false, true},
        {"0x1A inside quotes is data", "\"a\032b\"\r\n,,,,,\r\n", {"a\032b", "", "", "", "", ""}, false, true},
        {"missing closing quote runs to the end", "\"a,b\r\nc", {"a,b\r\nc", "o2", "o3", "o4", "o5", "o6"}, true, true},
        {"0x1A ends an unquoted value", "ab\032cd,e\r\n", {"ab", "o2", "o3", "o4", "o5", "o6"}, true, true},
        {"blanks only", "   ", old, true, true},
        {"record without its empty line",
         "\"A\"\r\n\"B\"\r\n\"C\"\r\n\"D\"\r\n\"E\"\r\n\"F\"\r\n",
         {"A", "B", "C", "D", "E", "F"},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Spit(store::kListFile, c.bytes);
        AddressReader reader;
        reader.open();
        // The fields are preset because next() fills them one by one. For ab, 0x1A and cd,e the
        // name becomes ab, the error follows, and o2 to o6 stay.
        AddressRecord record = RecordOf(old);
        // ErrorOf gives 0 when nothing is thrown, so one comparison covers the rows with and
        // without an error.
        EXPECT_EQ(ErrorOf([&] { reader.next(record); }), c.pastEnd ? pc::InputPastEnd : 0);
        EXPECT_EQ(FieldsOf(record), c.fields);
        // Checked after the failing rows too: a reader that raised InputPastEnd without reaching
        // its end would keep the usual reading loop going for ever.
        EXPECT_EQ(reader.atEnd(), c.atEndAfter);
    }
}

// The line rule splits at CR, with one LF after it if there is one, and knows neither quotes nor
// commas. A last line without CR is still handed out without an error; only a call after the end
// fails.
TEST(AddressReader, LineRule) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"a stored value line and the empty line", "\"A\"\r\n\r\n", {"\"A\"", ""}},
        {"LF alone stays in the line; last line without CR", "a\nb\r\nc", {"a\nb", "c"}},
        {"CR takes one LF only", "a\r\r\nb\r", {"a", "", "b"}},
        {"commas and quotes verbatim", "a,\"b\" c\r\n", {"a,\"b\" c"}},
        {"0x1A ends the line and the file", "ab\032cd\r\n", {"ab"}},
        {"0x1A at the start", "\x1A", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Spit(store::kListFile, c.bytes);
        AddressReader reader;
        reader.open();
        std::vector<std::string> lines;
        std::string line;
        while (!reader.atEnd()) {
            reader.nextLine(line);
            lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines);
        // A failing nextLine() must not clear the caller's string, so it is given a value that
        // would show the loss.
        line = "untouched";
        EXPECT_EQ(ErrorOf([&] { reader.nextLine(line); }), pc::InputPastEnd);
        EXPECT_EQ(line, "untouched");
    }
}

// A missing file is an error of open(), an empty one is not: it opens and is at its end at once.
// The same reader is used for both, so a failed open() must leave it fit for another try.
TEST(AddressReader, EmptyAndMissingFile) {
    TempDir dir;
    AddressReader reader;
    EXPECT_EQ(ErrorOf([&] { reader.open(); }), pc::FileNotFound);
    Spit(store::kListFile, "");
    reader.open();
    EXPECT_TRUE(reader.atEnd());
    AddressRecord record;
    EXPECT_EQ(ErrorOf([&] { reader.next(record); }), pc::InputPastEnd);
}

// next() writes straight into the caller's record and does not clear it first. The second record
// supplies only SCHMIDT and ANNA, so post code, town, street and telephone still show the values
// of the first.
TEST(AddressReader, RecordCutShortKeepsThePreviousValues) {
    TempDir dir;
    Spit(store::kListFile, kFirstBytes + "\"SCHMIDT\"\r\n\"ANNA\"\r\n");
    AddressReader reader;
    reader.open();
    AddressRecord record;
    reader.next(record);
    // atEnd() says only whether bytes are left, not whether they make a whole record. Code that
    // loops on it must still expect next() to fail.
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(ErrorOf([&] { reader.next(record); }), pc::InputPastEnd);
    EXPECT_EQ(FieldsOf(record), (Fields{"SCHMIDT", "ANNA", "12345", "BERLIN", "AM WEG 1", "030 123456     "}));
    EXPECT_TRUE(reader.atEnd());
}

// Values so long that the reader's buffer ends inside them, on the closing
// quote, between CR and LF, and just after.
TEST(AddressReader, ItemsAcrossBufferBoundaries) {
    // The name starts after one quote, so its closing quote is at byte length + 1. With length =
    // boundary - 2 the quote is the last byte of the first buffer; with boundary - 3 it is the CR,
    // and the LF comes with the next buffer; with boundary - 4 the buffer ends just after the LF.
    const size_t boundary = AddressReader::kBufferSize;
    const AddressRecord second{"ZWEI", "", "54321", "", "", ""};
    for (size_t length = boundary - 6; length <= boundary + 3; ++length) {
        SCOPED_TRACE(length);
        TempDir dir;
        AddressRecord first{std::string(length, 'N'), "V", "12345", "ORT", "", "T"};
        store::AppendAddress(first);
        store::AppendAddress(second);
        // The values consist of capitals and digits only, so what is stored equals what was given
        // and no converted copy is needed for the comparison.
        EXPECT_EQ(ReadAllRecords(), (std::vector<Fields>{FieldsOf(first), FieldsOf(second)}));

        AddressReader reader;
        reader.open();
        std::vector<std::string> lines;
        std::string line;
        while (!reader.atEnd()) {
            reader.nextLine(line);
            lines.push_back(line);
        }
        // Two records of seven lines each, which puts the name of the second at index 7. An
        // ASSERT, because the checks below use fixed indexes.
        ASSERT_EQ(lines.size(), 14u);
        EXPECT_EQ(lines[0], "\"" + first.name + "\"");
        EXPECT_EQ(lines[1], "\"V\"");
        EXPECT_EQ(lines[7], "\"ZWEI\"");

        // The same lengths without quotes. The value now starts at byte 0 and its CR is at byte
        // length, so length = boundary - 1 parts CR and LF. The comma after f makes the empty
        // seventh item that next() needs.
        Spit(store::kListFile, std::string(length, 'u') + "\r\nb,c,d,e,f,\r\n");
        EXPECT_EQ(ReadAllRecords(), (std::vector<Fields>{{std::string(length, 'u'), "b", "c", "d", "e", "f"}}));
    }
}

// The end of the file is fixed when the reader opens it. Addresses saved later stay out of that
// pass and show up for a reader opened afterwards.
TEST(AddressReader, SnapshotAtOpen) {
    const AddressRecord added{"NEU", "", "00000", "", "", ""};
    for (const std::string& initial : {kFirstBytes, kFirstBytes + "\x1A"}) {
        SCOPED_TRACE(initial.size());
        TempDir dir;
        Spit(store::kListFile, initial);
        AddressReader reader;
        reader.open();
        // With the end mark in the file the new record is written over it, at the very spot where
        // the open reader is to stop. A reader that looked for the mark again there would run on
        // into NEU.
        store::AppendAddress(added);
        AddressRecord record;
        reader.next(record);
        EXPECT_EQ(record.name, "M\x9aLLER");
        EXPECT_TRUE(reader.atEnd());
        // A fresh open finds both records, which shows that the append did reach the file and only
        // the older reader left it out.
        EXPECT_EQ(ReadAllRecords().size(), 2u);
    }
}

TEST(AppendAddress, AFullDiskKeepsTheFile) {
    struct Case {
        const char* what;
        // No value means that there is no file, which is different from an empty one.
        std::optional<std::string> initial;
    } cases[] = {
        {"no file yet", std::nullopt},
        {"one record", kFirstBytes},
        {"one record and a tail after the mark", kFirstBytes + "\x1A" + std::string(40, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.initial) Spit(store::kListFile, *c.initial);
        testing_support::RecordedFileCalls failing(2, ENOSPC, false, "pwrite");  // after a first part
        // With short writes the first pwrite stores only part of the record before the second one
        // fails, so the store has bytes in the file which it must take back.
        testing_support::CallLog().shortWrites = 10;
        pc::RunTimeError error = ErrorIn([] { store::AppendAddress(kFirst); });
        EXPECT_EQ(error.number, pc::DiskFull);
        EXPECT_TRUE(error.saving);
        // Slurp gives an optional too, so for the case without a file this asks that the one just
        // created is gone again and not left behind empty.
        EXPECT_EQ(Slurp(store::kListFile), c.initial);
    }
}

// A read error on the way (finding where the readers stop) is no end of
// the file: nothing is appended, and the error says why.
TEST(AppendAddress, AReadErrorStopsTheSave) {
    TempDir dir;
    // Ends inside a record, so the append has to read the file to find out what is missing before
    // it can write.
    const std::string cut = kFirstBytes + "\"KURZ\"\r\n";
    Spit(store::kListFile, cut);
    // Fails the first pread, then the second, and so on, with a new save each time. The file is
    // written only once, since each turn checks that it was left as it was.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        pc::RunTimeError error{0};
        long reads;
        {
            testing_support::RecordedFileCalls failing(n, EIO, false, "pread");
            error = ErrorIn([] { store::AppendAddress(kFirst); });
            // Read inside the block, while the recorder is still there; the block then ends the
            // fault before Slurp looks at the file.
            reads = testing_support::CallLog().count;
        }
        // Fewer reads than n means that the fault never came and this save went through, so every
        // read has had its turn. The checks below would be wrong for such a save.
        if (reads < n) break;
        EXPECT_EQ(error.number, pc::DiskMediaError);
        EXPECT_TRUE(error.saving);
        EXPECT_EQ(Slurp(store::kListFile), cut);
    }
}

TEST(AddressReader, AReadErrorEndsTheReading) {
    TempDir dir;
    std::string file;
    // 3000 records of 70 bytes are 210000 bytes, so the reader must read again long after the
    // first record.
    for (int i = 0; i < 3000; ++i) file += kFirstBytes;  // more than one buffer
    Spit(store::kListFile, file);
    AddressReader reader;
    reader.open();
    AddressRecord record;
    reader.next(record);
    int errors = 0;
    {
        // Set up only after the first next(), so that the opening and the first buffer succeed and
        // the fault meets a read in the middle of the list.
        testing_support::RecordedFileCalls failing(1, EIO, false, "pread");
        while (!reader.atEnd()) {
            int16_t error = ErrorOf([&] { reader.next(record); });
            if (error == pc::DiskMediaError) ++errors;
            // Inside the loop and as an ASSERT: a reader that reported the same error again and
            // again without reaching its end would otherwise hang the test.
            ASSERT_LE(errors, 1);
        }
    }
    EXPECT_EQ(errors, 1) << "told once, and nothing read twice";
}

using testing_support::WaitForExit;

TEST(AppendAddress, FileSizeLimitKeepsTheFile) {
    TempDir dir;
    store::AppendAddress(kFirst);
    const std::string before = *Slurp(store::kListFile);
    // The size limit holds for a whole process and may not be raised again without privilege, so
    // it is set in a child that does nothing else.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit leaves room for 10 of the 70 bytes of the next record, so the write can begin
        // but not finish, and the part written must be taken back.
        rlimit limit{before.size() + 10, before.size() + 10};
        signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it: the store must not be ended by it
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        // The child leaves with _exit so that it neither runs the rest of the tests nor writes out
        // the parent's buffered output a second time. Code 1 means a wrong result, 2 that the
        // limit could not be set, and death by the signal would show as neither.
        _exit(ErrorOf([] { store::AppendAddress(kFirst); }) == pc::DiskFull ? 0 : 1);
    }
    EXPECT_EQ(WaitForExit(child), 0);
    EXPECT_EQ(Slurp(store::kListFile), before);
}

// ---- Changing a record in place --------------------------------------------------

// Where the records stand, read back with the record loop.
std::vector<store::RecordPlace> ReadAllPlaces() {
    // keepPlaces is set before open(), and lastPlace() speaks of the latest record read, so it is
    // fetched after each next() and before the following one.
    std::vector<store::RecordPlace> places;
    AddressReader reader;
    reader.keepPlaces = true;
    reader.open();
    AddressRecord record;
    while (!reader.atEnd()) {
        reader.next(record);
        places.push_back(reader.lastPlace());
    }
    return places;
}

// A place must cover the exact bytes of its record, separators included, since ReplaceAddress uses
// it to find and compare them. The hand-written record shows that the bytes are kept as they stand
// and not rebuilt from the values.
TEST(AddressReader, RemembersWhereEachRecordStandsAndItsBytes) {
    const size_t boundary = AddressReader::kBufferSize;
    const std::string byHand = "  meier, anna ,1,ORT,\"Weg, 2\" ,x\r\n\r\n";
    // The first record takes 36 bytes, so the long name starts at byte 37. With boundary - 40 its
    // line ends exactly at the end of the first buffer, with boundary - 5 the value itself is cut,
    // and with boundary + 3 the name alone is longer than a buffer.
    for (size_t length : {size_t(10), boundary - 40, boundary - 5, boundary + 3}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string longRecord = "\"" + std::string(length, 'L') +
                                       "\"\r\n\"\"\r\n\"     \"\r\n\"\"\r\n\"\"\r\n\"" + std::string(15, ' ') +
                                       "\"\r\n\r\n";
        const std::string parts[] = {byHand, longRecord, kFirstBytes};
        const std::string file = parts[0] + parts[1] + parts[2] + "\x1Arest";
        Spit(store::kListFile, file);
        std::vector<store::RecordPlace> places = ReadAllPlaces();
        ASSERT_EQ(places.size(), 3u);
        // A running sum of the sizes. For length 10 the records have 36, 56 and 70 bytes, so they
        // start at 0, 36 and 92, and fileSize is 167 because the mark and the text after it count
        // as well.
        uint64_t offset = 0;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(places[i].offset, offset) << i;
            EXPECT_EQ(places[i].bytes, parts[i]) << i;
            EXPECT_EQ(places[i].fileSize, file.size()) << i;
            EXPECT_TRUE(places[i].whole) << i;
            offset += parts[i].size();
        }
    }
}

// lastPlace() changes even when next() throws, so the place of the record before it is not left
// standing as if it belonged to the broken one.
TEST(AddressReader, ARecordCutShortHasNoPlace) {
    TempDir dir;
    Spit(store::kListFile, kFirstBytes + "\"SCHMIDT\"\r\n");
    AddressReader reader;
    reader.keepPlaces = true;
    reader.open();
    AddressRecord record;
    reader.next(record);
    EXPECT_TRUE(reader.lastPlace().whole);
    EXPECT_THROW(reader.next(record), pc::RunTimeError);
    EXPECT_FALSE(reader.lastPlace().whole);
}

// A value far longer than any dialog writes (a broken or hostile file; a
// quote that is never closed) is cut, so that reading such a file cannot
// take all memory and end the program; its record is never written back.
TEST(AddressReader, AValueLongerThanAnyDialogWritesIsCutAndItsRecordNeverWrittenBack) {
    const size_t longest = AddressReader::kMaxValue;
    struct Case {
        const char* what;
        std::string value;  // the first item
    } cases[] = {
        {"quoted", "\"" + std::string(longest + 1000, 'N') + "\"\r\n"},
        {"unquoted", std::string(longest + 1000, 'N') + "\r\n"},
        {"a quote never closed", "\"" + std::string(3 * longest, 'N')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Only a value that ends with its line end can be followed by more items. After an open
        // quote the rest would just become part of the value, so it is left out.
        const bool closed = c.value.back() == '\n';
        const std::string rest = "\"V\"\r\n\"12345\"\r\n\"ORT\"\r\n\"\"\r\n\"T\"\r\n\r\n";
        const std::string file = c.value + (closed ? rest + kFirstBytes : "");
        Spit(store::kListFile, file);
        AddressReader reader;
        reader.keepPlaces = true;
        reader.open();
        AddressRecord record;
        // The result is not looked at because it differs: the closed values read without an error,
        // the open quote runs into the end of the file. The name must be cut to the same length
        // either way.
        ErrorOf([&] { reader.next(record); });
        EXPECT_EQ(record.name, std::string(longest, 'N'));
        const store::RecordPlace place = reader.lastPlace();
        // The values no longer match the bytes in the file, so the record counts as not whole even
        // where all its items were read.
        EXPECT_FALSE(place.whole);
        if (closed) {
            // The bytes beyond the limit are dropped but still read past, up to the end of the
            // item. If reading stopped at the limit, the rest of the N would become the first name
            // and everything after it would shift.
            EXPECT_EQ(record.telefon, "T");
            ASSERT_FALSE(reader.atEnd());
            reader.next(record);
            EXPECT_EQ(record.name, "M\x9aLLER");
            EXPECT_TRUE(reader.lastPlace().whole);
        }
        reader.close();
        pc::RunTimeError error = ErrorIn([&] { store::ReplaceAddress(place, kFirst); });
        // The file has not changed at all, but a place that is not whole is refused with the same
        // error, before anything is written.
        EXPECT_EQ(error.number, pc::FileChanged);
        EXPECT_EQ(Slurp(store::kListFile), file);
    }
}

const AddressRecord kSecond{"Schmidt", "Anna", "54321", "Hamburg", "Ring 5", "040 1          "};
// Differs in all six fields from each record it replaces, so no old value can be left unnoticed.
const AddressRecord kChanged{"schmidt", "anna-lena", "54322", "hamburg", "ring 7", "040 2          "};
// 75 bytes, against 70 for kFirstBytes and 36 for the hand-written record, so each replacement has
// to move all that follows it.
const std::string kChangedBytes =
    "\"SCHMIDT\"\r\n\"ANNA-LENA\"\r\n\"54322\"\r\n\"HAMBURG\"\r\n\"RING 7\"\r\n\"040 2          \"\r\n\r\n";

// Unlike an append, a replacement also keeps the end mark and whatever stands after it; only the
// bytes of the one record give way.
TEST(ReplaceAddress, ReplacesTheRecordAndKeepsEveryOtherByte) {
    const std::string byHand = "  meier, anna ,1,ORT,\"Weg, 2\" ,x\r\n\r\n";
    const std::string tail = "\032after the mark";
    struct Case {
        size_t which;
        std::string after;
    } cases[] = {
        {0, kChangedBytes + kFirstBytes + byHand + tail},
        {1, byHand + kChangedBytes + byHand + tail},
        {2, byHand + kFirstBytes + kChangedBytes + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        TempDir dir;
        Spit(store::kListFile, byHand + kFirstBytes + byHand + tail);
        store::ReplaceAddress(ReadAllPlaces()[c.which], kChanged);
        EXPECT_EQ(Slurp(store::kListFile), c.after);
    }
}

// Each field changed on its own in records written by hand: the others
// keep their bytes, and the file reads back with just that change.
TEST(ReplaceAddress, FieldsNotChangedKeepTheirBytes) {
    // The second record has a quote inside an unquoted value, b"c, which is plain data there, and
    // a seventh item that is not empty, notiz. It must still count as one record after the change.
    const std::string records[] = {
        "  meier, anna ,1,ORT,\"Weg, 2\" ,x\r\n\r\n",
        "\"a\"x\r\nb\"c\r\n\"12\"\n\r\n\"d\"\t,e\r\nnotiz\r\n",  // x is the first name
        kFirstBytes,
    };
    for (const std::string& byHand : records) {
        for (size_t field = 0; field < store::kFieldCount; ++field) {
            SCOPED_TRACE(testing::Message() << byHand << " field " << field);
            TempDir dir;
            Spit(store::kListFile, kFirstBytes + byHand + kFirstBytes);
            const store::RecordPlace place = ReadAllPlaces()[1];
            // Starts from the values as they were read, so exactly one field differs and the store
            // can tell which bytes it has to touch.
            AddressRecord changed = place.read;
            std::string AddressRecord::*const value = store::kAddressFields[field].value;
            changed.*value = "NEU";
            store::ReplaceAddress(place, changed);
            const std::optional<std::string> after = Slurp(store::kListFile);
            ASSERT_TRUE(after);
            // The neighbours are compared from both ends of the file, since the record between
            // them may have become longer or shorter.
            EXPECT_EQ(after->substr(0, kFirstBytes.size()), kFirstBytes);
            EXPECT_EQ(after->substr(after->size() - kFirstBytes.size()), kFirstBytes);
            EXPECT_EQ(ReadAllPlaces()[1].read.*value, "NEU");
            for (size_t other = 0; other < store::kFieldCount; ++other) {
                if (other == field) continue;
                std::string AddressRecord::*const otherValue = store::kAddressFields[other].value;
                EXPECT_EQ(ReadAllPlaces()[1].read.*otherValue, place.read.*otherValue) << other;
            }
            // A lost or doubled separator would shift every later item and change the number of
            // records, even if the changed field itself read well.
            EXPECT_EQ(ReadAllPlaces().size(), 3u);
        }
    }
}

// The first record has neither moved nor changed, yet the change is refused because the file has
// grown since it was read. The caller has to read the list again and retry.
TEST(ReplaceAddress, WritesNothingWhenTheFileChangedSinceItWasRead) {
    TempDir dir;
    store::AppendAddress(kFirst);
    store::AppendAddress(kSecond);
    store::RecordPlace place = ReadAllPlaces()[0];
    store::AppendAddress(kSecond);  // another program saves an address meanwhile
    const std::optional<std::string> before = Slurp(store::kListFile);
    EXPECT_EQ(ErrorOf([&] { store::ReplaceAddress(place, kChanged); }), pc::FileChanged);
    EXPECT_EQ(Slurp(store::kListFile), before);
    // A place that was never filled by a reader is refused in the same way and does not count as a
    // record at offset 0.
    EXPECT_EQ(ErrorOf([] { store::ReplaceAddress(store::RecordPlace{}, kChanged); }), pc::FileChanged);
    EXPECT_EQ(Slurp(store::kListFile), before);
}

// One process keeps changing the first record while another appends: no
// appended address may get lost, and each change lands whole or not at all.
TEST(ReplaceAddress, ConcurrentAppendsAreNeverLost) {
    TempDir dir;
    store::AppendAddress(kFirst);
    constexpr int kAppends = 300;
    // The child appends and the parent changes, so the two meet as separate processes, the way two
    // running programs would.
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        try {
            for (int i = 0; i < kAppends; ++i) store::AppendAddress({"ADD", std::to_string(i), "", "", "", ""});
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int changes = 0, status = 0;
    for (bool last = false; !last;) {
        // WNOHANG lets the loop go on while the child still works. Once it has ended, one more
        // change is made with nobody else at the file.
        last = waitpid(writer, &status, WNOHANG) == writer;
        AddressRecord changed = kFirst;
        // Each successful change writes its own number, so the file tells at the end which one was
        // the last.
        changed.vorname = std::to_string(changes);
        int16_t error = ErrorOf([&] { store::ReplaceAddress(ReadAllPlaces()[0], changed); });
        if (error == 0) ++changes;
        // FileChanged is fair while the writer is alive, as it may append between the reading and
        // the change. In the last turn there is no such excuse, which also makes sure that at
        // least one change succeeds.
        ASSERT_TRUE(error == 0 || (error == pc::FileChanged && !last)) << error;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<Fields> records = ReadAllRecords();
    ASSERT_EQ(records.size(), size_t(kAppends + 1));
    // changes rises only after a success, so the last number written is one less than the count.
    EXPECT_EQ(records[0][1], std::to_string(changes - 1));
    for (int i = 0; i < kAppends; ++i) EXPECT_EQ(records[size_t(i + 1)][1], std::to_string(i));
}

// ---- Every call failing ----------------------------------------------------------

// A save whose n-th file-system call fails, for every n: it is told exactly
// when nothing was kept, and the readers find the old records or the new.
TEST(SavingAnAddress, EveryFailingCallLeavesTheOldOrTheNewList) {
    const std::string other = "\"OTTO\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n";
    const std::string two = kFirstBytes + other;
    using Save = std::function<void()>;
    const Save append = [] { store::AppendAddress(kFirst); };
    const Save change = [] {};  // stands for ReplaceAddress on the place read before
    struct Case {
        const char* what;
        std::optional<std::string> before;
        // The case points at its save, so that the loop can tell by the address whether it has to
        // put a ReplaceAddress call in its place.
        const Save* save;
        std::string after;
    } cases[] = {
        {"the first address", std::nullopt, &append, kFirstBytes},
        {"an address at the end", kFirstBytes, &append, kFirstBytes + kFirstBytes},
        {"after a record cut short", "\"KURZ\"\r\n", &append,
         "\"KURZ\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n" + kFirstBytes},
        {"after a long run of end-of-file marks", kFirstBytes + std::string(300, '\x1a'), &append,
         kFirstBytes + kFirstBytes},
        {"a changed address", two, &change, kChangedBytes + other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long calls = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            TempDir dir;
            if (c.before) Spit(store::kListFile, *c.before);
            Save save = *c.save;
            if (c.save == &change) {
                // The place belongs to the file just written, so it has to be read anew in each
                // turn. This happens before the recorder starts, so that these reads are neither
                // counted nor made to fail.
                store::RecordPlace place = ReadAllPlaces()[0];
                // Holds its own copy of the place, because the call runs after this block has
                // ended.
                save = [place] { store::ReplaceAddress(place, kChanged); };
            }
            pc::RunTimeError error{0};
            {
                // Without a name to pick out one kind, the count runs over all recorded calls, so
                // syncing, cutting and the like get their turn as well as reads and writes.
                testing_support::RecordedFileCalls failing(n, EIO);
                error = ErrorIn(save);
                calls = testing_support::CallLog().count;
            }
            // The save made fewer than n calls, so none of them failed and there is no later one
            // left to try.
            if (calls < n) break;
            // A save may survive a failing call, but then the new list must be complete. If it
            // reports an error the old bytes must be back, or there must be no file if there was
            // none.
            EXPECT_EQ(Slurp(store::kListFile), error.number ? c.before : std::optional(c.after));
            if (error.number) {
                EXPECT_TRUE(error.saving);
            }
        }
        std::printf("%s: each of its %ld file-system calls failed once\n", c.what, calls);
    }
}

// ---- Several processes ----------------------------------------------------------

constexpr int kPerWriter = 1000;

// All values are already in the form in which they are stored, so records read back can be
// compared directly. The street has 20 to 79 letters, which makes the lengths vary: writer 1 with
// index 61 gives BETA, 61, 10061, ORT 427 and 21 times B.
AddressRecord WriterRecord(int writer, int index) {
    return {writer == 0 ? "ALPHA" : "BETA",
            std::to_string(index),
            std::to_string(10000 + index),
            "ORT " + std::to_string(index * 7),
            std::string(20 + index % 60, char('A' + writer)),
            "0" + std::to_string(writer) + std::string(13, '9')};
}

// Checks the records of the file: each one written by one of the writers,
// each writer's records complete up to some index and in order. Returns
// the count, or -1 for an invalid file.
int CheckRecords(const std::vector<Fields>& records) {
    // The next index expected from each writer. The two may be mixed in any way, but within one
    // writer a gap, a repeat or a torn record fails the comparison with the one expected next.
    int nextIndex[2] = {0, 0};
    for (const Fields& fields : records) {
        int writer = fields[0] == "ALPHA" ? 0 : fields[0] == "BETA" ? 1 : -1;
        if (writer < 0 || nextIndex[writer] >= kPerWriter) return -1;
        if (fields != FieldsOf(WriterRecord(writer, nextIndex[writer]))) return -1;
        ++nextIndex[writer];
    }
    return int(records.size());
}

TEST(AppendAddress, ConcurrentWritersAndAReader) {
    TempDir dir;
    int done[2];
    ASSERT_EQ(pipe(done), 0);

    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // The reader has to give up its copy of the writing end. The pipe reports its end only
        // when every copy is closed, and its own would keep it waiting for ever.
        close(done[1]);
        int seen = 0;
        for (bool last = false; !last;) {
            pollfd p{done[0], POLLIN, 0};
            // Nothing is ever written to the pipe; poll returns a positive number when the last
            // writing end is closed. It is asked before the file is read, so the pass that follows
            // is sure to see all the records.
            last = poll(&p, 1, 0) > 0;  // the writers are finished: one more pass
            int count;
            try {
                count = CheckRecords(ReadAllRecords());
            } catch (const pc::RunTimeError& e) {
                // Until the first append there is no list file, which counts as no records. Any
                // other error is a failure.
                if (e.number != pc::FileNotFound) _exit(3);
                count = 0;
            }
            // An invalid file gives -1, which is below every earlier count, so one test covers
            // both cases.
            if (count < seen) _exit(4);  // invalid, or records went missing
            seen = count;
        }
        _exit(seen == 2 * kPerWriter ? 0 : 5);
    }
    // Only the child listens at the pipe. The parent keeps the writing end open until both writers
    // have ended.
    close(done[0]);

    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            try {
                for (int i = 0; i < kPerWriter; ++i) store::AppendAddress(WriterRecord(w, i));
            } catch (...) {
                // An exception must not leave the child's branch, or the child would go on as a
                // second copy of the test program.
                _exit(1);
            }
            _exit(0);
        }
    }
    EXPECT_EQ(WaitForExit(writers[0]), 0);
    EXPECT_EQ(WaitForExit(writers[1]), 0);
    // Closed only after both writers were waited for. With this the last writing end is gone and
    // the reader makes its final pass.
    close(done[1]);
    EXPECT_EQ(WaitForExit(reader), 0);
    EXPECT_EQ(CheckRecords(ReadAllRecords()), 2 * kPerWriter);
}

}  // namespace

// A file cut short inside a record (by a crash of some other writer): the
// next address is appended after that record has been ended, so it reads
// back whole and the broken record keeps what it had.
TEST(AppendAddress, EndsARecordTheFileWasCutShortIn) {
    // added depends on how far the broken record got. An open quote is closed first, a value
    // without a line end gets one, and then each missing value is added as an empty one. After
    // "KURZ" and its line end that makes five empty values and the empty line.
    struct Case {
        const char* what;
        std::string before;
        std::string added;  // what ends the broken record
    };
    const std::string whole = "\"A\"\r\n\"B\"\r\n\"12345\"\r\n\"C\"\r\n\"D\"\r\n\"0               \"\r\n\r\n";
    const Case cases[] = {
        {"between records", whole, ""},
        {"after the name line", whole + "\"KURZ\"\r\n", "\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n"},
        {"inside an open quote", whole + "\"KURZ\"\r\n\"AN", "\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n"},
        {"after a value without its line end", whole + "\"KURZ\"", "\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n"},
        {"after an unquoted value", whole + "KURZ", "\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n"},
        {"before the empty line", whole + "\"K\"\r\n\"V\"\r\n\"P\"\r\n\"W\"\r\n\"S\"\r\n\"T\"\r\n", "\r\n"},
        {"before an end-of-file mark", whole + "\x1a", ""},
    };
    const AddressRecord added{"NEU", "MANN", "54321", "ORT", "WEG 1", "0 1            "};
    for (const Case& c : cases) {
        TempDir dir;
        Spit(store::kListFile, c.before);
        store::AppendAddress(added);
        std::string expected = c.before;
        // The mark is the one byte that is not kept, since the new record is written over it.
        if (!expected.empty() && expected.back() == '\x1a') expected.pop_back();
        expected += c.added + "\"NEU\"\r\n\"MANN\"\r\n\"54321\"\r\n\"ORT\"\r\n\"WEG 1\"\r\n\"0 1            \"\r\n\r\n";
        EXPECT_EQ(Slurp(store::kListFile), expected) << c.what;
        AddressReader reader;
        reader.open();
        // One record for the whole loop: afterwards it holds the last one read, which must be the
        // new address. Had the broken record not been completed, a call of next() would throw and
        // fail the test.
        AddressRecord record;
        while (!reader.atEnd()) reader.next(record);
        EXPECT_EQ(record.name, "NEU") << c.what;
        EXPECT_EQ(record.telefon, "0 1            ") << c.what;
    }
}

// The search's way through the file (the surname, the rest skipped) must
// meet the same records as the full record loop, whatever shape the items
// have and wherever the 64 KiB reads cut them.
TEST(AddressReader, SkippingTheRestOfARecordFollowsTheItemRule) {
    TempDir dir;
    // Each shape is one item: quoted or not, ended by a comma or a line end, with a comma or line
    // end inside the quotes, or empty. The shapes without %d are fine too, as snprintf ignores
    // arguments it does not need.
    const char* shapes[] = {"\"V%d\"\r\n",    "V%d\r\n",          "\"V%d\" ,", "V%d,", "  \"V%d\"\r\n",
                            "\"V,%d\"\n\r\n", "\"V%d\r\nX\"\r\n", ",",         "\r\n", "\"\"\r\n"};
    std::string file;
    // A fixed seed gives the same file in every run, so a failure can be repeated.
    uint32_t seed = 7;
    for (int record = 0; record < 6000; ++record) {
        char name[32];
        std::snprintf(name, sizeof name, "\"N%d\"\r\n", record);
        file += name;
        // The name and six items make the seven that the reader takes as one record. Even with the
        // shortest shapes the file has over 88000 bytes, so at least one 64 KiB read ends within
        // it.
        for (int item = 0; item < 6; ++item) {
            // Unsigned arithmetic wraps without harm. The choice uses the upper bits, since the
            // low bits of such a generator repeat after a few steps. The first step gives
            // 3429651764; shifted by 16 that is 52332, and modulo 10 it picks shape 2, a quoted
            // value with a blank and a comma.
            seed = seed * 1103515245u + 12345u;
            char text[32];
            std::snprintf(text, sizeof text, shapes[(seed >> 16) % std::size(shapes)], record);
            file += text;
        }
    }
    Spit(store::kListFile, file);
    auto names = [](bool skipping) {
        std::vector<std::string> seen;
        AddressReader reader;
        reader.open();
        AddressRecord record;
        while (!reader.atEnd()) {
            if (skipping) {
                // The two calls belong together. Without the skip the next nextName() would take
                // the first name of the same record for a surname.
                reader.nextName(record);
                reader.skipRestOfRecord();
            } else {
                reader.next(record);
            }
            seen.push_back(record.name);
        }
        return seen;
    };
    std::vector<std::string> full = names(false);
    // Two lists that both stopped early could be equal as well; this makes sure that a good part
    // of the file was read.
    EXPECT_GT(full.size(), 1000u);
    EXPECT_EQ(names(true), full);
}

// Passing over records by their names, then reading the one not passed,
// must leave each record, its place and the values of the records cut short
// as the full record loop leaves them, wherever the 64 KiB reads cut the file.
TEST(AddressReader, PassingRecordsByTheirNamesLeavesWhatReadingThemLeaves) {
    TempDir dir;
    // The first shape has a name with S, which is not passed over, and unquoted values after it.
    // The others have names that are passed, one behind blanks and one with a line end inside.
    const char* odd[] = {"\"S%d\",V\r\n1\r\nO\r\nS\r\nT\r\n\r\n",
                         "  \"N%d\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n",
                         "\"N%d\r\nX\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n"};
    std::string file;
    uint32_t seed = 11;
    for (int record = 0; record < 5000; ++record) {
        // One number serves several choices, each from bits of its own: whether the record has an
        // odd shape, which of the shapes, and whether its name starts with N or S. About one in 16
        // of the regular names gets the S.
        seed = seed * 1103515245u + 12345u;
        char text[96];
        // From 2500 to 2600 the file holds 2 + 99 * 7 + 12 = 707 items, which is 101 * 7. The
        // reader takes its names from the wrong items in between, yet is in step again afterwards
        // and the number of records stays the same.
        if (record == 2500 || record == 2600)  // out of step from one to the other: 2 + 12 items
            std::snprintf(text, sizeof text, "\"S%d\"\r\n%s\r\n", record, record == 2500 ? "" : ",,,,,,,,,,");
        else if ((seed >> 16) % 16 == 0)
            std::snprintf(text, sizeof text, odd[(seed >> 20) % std::size(odd)], record);
        else
            std::snprintf(text, sizeof text, "\"%c%d\"\r\n\"V%d\"\r\n\"1\"\r\n\"O\"\r\n\"S\"\r\n\"T\"\r\n\r\n",
                          (seed >> 24) % 16 ? 'N' : 'S', record, record);
        file += text;
    }
    // Ends inside a record, so that the values left over from the record before it are compared
    // too.
    file += "\"N\"\r\n\"CUT\"\r\n";
    Spit(store::kListFile, file);
    struct Seen {
        long index;
        AddressRecord record;
        store::RecordPlace place;
        bool passed = false;  // passed over: no place of its own
        // passed is left out, as it only tells how the entry came about; index, values and place
        // decide.
        bool operator==(const Seen& o) const {
            return index == o.index && record == o.record && place.offset == o.place.offset &&
                   place.bytes == o.place.bytes && place.whole == o.place.whole;
        }
    };
    // Every record as next() leaves it; passing: only those it does not pass, and the last passed.
    auto read = [](bool passing) {
        std::vector<Seen> seen;
        AddressReader reader;
        reader.keepPlaces = true;
        reader.open();
        AddressRecord record;
        // Starts at -1 so that adding the number passed gives the index of the last one: after
        // three records passed it is 2.
        long index = -1;
        while (!reader.atEnd()) {
            if (passing) {
                // Returns how many records were passed, 0 if the next one has to be read with
                // next(). After a run the record must hold what next() would have left for the
                // last one passed, which the comparison below checks.
                const long passed = reader.passRecords(record, store::kFieldCount,
                                                       [](std::string_view name) { return name[0] != 'S'; });
                if (passed) {
                    index += passed;
                    seen.push_back({index, record, {}, true});
                    continue;
                }
            }
            ++index;
            // The error is ignored on purpose: the last record is cut short, and what counts is
            // the state it leaves behind.
            ErrorOf([&] { reader.next(record); });
            seen.push_back({index, record, reader.lastPlace()});
        }
        return seen;
    };
    const std::vector<Seen> full = read(false);
    // The 5000 records written in the loop and the one cut short at the end.
    ASSERT_EQ(full.size(), 5001u);
    const std::vector<Seen> passing = read(true);
    // Shows that records are really passed in runs. Otherwise a passRecords() that gave 0 each
    // time would meet every other check here.
    EXPECT_LT(passing.size(), full.size() / 2);
    for (const Seen& seen : passing) {
        // Checked before the index is used. A negative index becomes a huge number in the
        // conversion and fails here as well.
        ASSERT_LT(size_t(seen.index), full.size());
        Seen want = full[size_t(seen.index)];
        // A record passed over has no place of its own, so only its index and values are compared.
        if (seen.passed) want.place = {};
        EXPECT_EQ(seen, want) << seen.index;
    }
    // The loop above checks only the entries it has; this one makes sure that passing did not stop
    // before the end of the file.
    EXPECT_EQ(passing.back().index, full.back().index);
}

// A read error met while passing records ahead comes where reading them
// meets it: with the record that runs on into the bytes that failed.
TEST(AddressReader, AReadErrorWhilePassingRecordsComesWhereReadingMeetsIt) {
    TempDir dir;
    std::string file;
    for (int i = 0; i < 3000; ++i) file += kFirstBytes;  // more than one buffer
    Spit(store::kListFile, file);
    // Goes through the file in one of the two ways and returns the index of the record that met
    // the error, where it began and the bytes read of it.
    auto errorAt = [](bool passing, long failAt) {
        AddressReader reader;
        reader.keepPlaces = true;
        reader.open();
        AddressRecord record;
        // Read before the fault is set up, so that the first buffer is filled and failAt counts
        // the reads after it.
        reader.next(record);
        long index = 0, at = -1;
        uint64_t position = 0;
        std::string bytes;  // of the record the error cut short
        testing_support::RecordedFileCalls failing(failAt, EIO, false, "pread");
        while (!reader.atEnd()) {
            if (passing) {
                // The predicate accepts every name, so only the end of the bytes at hand can stop
                // a run. The call is not wrapped in ErrorOf: an error thrown here and not by
                // next() would fail the test.
                if (const long passed = reader.passRecords(record, 1, [](std::string_view) { return true; })) {
                    index += passed;
                    continue;
                }
            }
            ++index;
            // Taken before next(), as the failed call moves the reader on and the start of the
            // record would be lost.
            const uint64_t from = reader.position();
            if (ErrorOf([&] { reader.next(record); }) == pc::DiskMediaError) {
                EXPECT_EQ(at, -1) << "told once";
                at = index;
                position = from;
                bytes = reader.lastPlace().bytes;
            }
        }
        return std::tuple(at, position, bytes);
    };
    // Also a later read: passing reads the file in the same pieces as reading.
    for (long failAt : {1, 2, 3}) {
        SCOPED_TRACE(failAt);
        const auto reading = errorAt(false, failAt);
        // at stays -1 if the error never came, and then both ways would agree without having shown
        // anything.
        EXPECT_GT(std::get<0>(reading), 0);
        EXPECT_FALSE(std::get<2>(reading).empty());
        EXPECT_EQ(errorAt(true, failAt), reading);
    }
}
