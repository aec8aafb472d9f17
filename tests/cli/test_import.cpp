// import: files as other programs write them, mapped to the six fields;
// what the list cannot keep is reported; nothing reaches the file that
// would break it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "cli/columns.h"
#include "cli/csv.h"
#include "cli/list.h"
#include "cli/text.h"
#include "platform/dos_files.h"
#include "tests/cli/cli_test.h"
#include "tests/support/file_calls.h"
#include "tests/support/foreign_lock.h"
#include "tests/support/processes.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using cli_test::Corpus;
using cli_test::Korventa;
using testing_support::ListFile;
using testing_support::Slurp;
using testing_support::Spit;

class Import : public ::testing::Test {
protected:
    testing_support::TempDir dir;
};

// Each file of the corpus: the list it gives (as JSON) and the report,
// both as reviewed and kept next to the file.
TEST_F(Import, CorpusFilesMapToTheExpectedAddressesAndReport) {
    struct Case {
        const char* file;
        int status;
    } cases[] = {
        {"phone-android/contacts.vcf", 1},  // one card has nothing for the list
        {"mail-thunderbird/addressbook.vcf", 0}, {"apple-icloud/icloud.vcf", 0}, {"spreadsheet-de/adressen.csv", 0},
        {"webmail-google/contacts.csv", 0},      {"outlook/outlook-de.csv", 0},  {"outlook/outlook-en.csv", 0},
        {"mail-thunderbird/thunderbird.csv", 0},
    };
    for (const Case& c : cases) {
        std::remove("liste.dat");
        cli_test::Outcome imported = Korventa({"import", Corpus(c.file)});
        EXPECT_EQ(imported.status, c.status) << c.file;
        EXPECT_EQ(imported.err, Slurp(Corpus(std::string(c.file) + ".report")).value_or("?")) << c.file;
        cli_test::Outcome exported = Korventa({"export", "--format", "json"});
        EXPECT_EQ(exported.out, Slurp(Corpus(std::string(c.file) + ".expected.json")).value_or("?")) << c.file;
        // What the import wrote is a list addrman reads without a problem.
        EXPECT_EQ(Korventa({"check"}).status, 0) << c.file;
    }
}

TEST_F(Import, DryRunShowsTheMappingAndWritesNothing) {
    cli_test::Outcome dry = Korventa({"import", "--dry-run", Corpus("apple-icloud/icloud.vcf")});
    EXPECT_EQ(dry.status, 0);
    EXPECT_NE(dry.out.find("1: name=\"SCHRÖDER\" first name=\"LENA\" post code=\"04109\" town=\"LEIPZIG\" "
                           "street=\"SCHILLERSTRAßE 7\" phone=\"+49 341 2233445\""),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.err.find("nothing written"), std::string::npos);
    EXPECT_FALSE(Slurp("liste.dat").has_value());
}

TEST_F(Import, AnAddressAlreadyInTheListIsSkippedAndCounted) {
    ASSERT_EQ(Korventa({"import", Corpus("mail-thunderbird/addressbook.vcf")}).status, 0);
    const std::string once = ListFile();
    cli_test::Outcome again = Korventa({"import", Corpus("mail-thunderbird/addressbook.vcf")});
    EXPECT_EQ(again.status, 1);  // nothing imported
    EXPECT_NE(again.err.find("0 addresses imported, 2 already in the list, 0 refused"), std::string::npos) << again.err;
    EXPECT_EQ(ListFile(), once);

    // Written differently (case, blanks, phone punctuation): still the same address.
    Spit("same.csv",
         "Nachname;Vorname;PLZ;Ort;Straße;Telefon\r\nköhler;Sabine;01067;Dresden;Lindenallee  12 ;0351/471100\r\n");
    EXPECT_NE(Korventa({"import", "same.csv"}).err.find("1 already in the list"), std::string::npos);
}

// Characters code page 437 lacks are transliterated, never written as '?';
// those it has stay (ä ö ü ß é á ...); control characters never get through.
TEST_F(Import, ValuesBecomeWhatTheListCanHold) {
    struct Case {
        const char* in;
        const char* stored;  // code page 437
        bool exact;
    } cases[] = {
        {"Müller", "M\x81ller", true},
        {"Mu\xcc\x88ller", "M\x81ller", true},  // decomposed ü (macOS)
        {"Straße", "Stra\341e", true},
        {"Dvořák", "Dvor\xa0k", false},
        {"Łódź", "L\242dz", false},
        {"Wiśniewski", "Wisniewski", false},
        {"Ærøskøbing",
         "\x92rosk"
         "obing",
         false},  // ø is not in code page 437, Æ is
        {"Иванов", "Ivanov", false},
        {"€ 20", "EUR 20", false},
        {"ﬁnal", "final", false},
        {"a\r\nb", "a b", false},
        {"a\nb\rc", "a b c", false},
        {"Tab\there", "Tab here", false},
        {"x\x1ay\x7fz\x01", "xyz", false},
        {"say \"hi\"", "say 'hi'", false},
        {"\xf0\x9f\x98\x80 ok", "ok", false},
        {"non\xc2\240breaking", "non\377breaking", true},  // the hard blank of code page 437
        {"thin\xe2\x80\x89space", "thin space", false},
        {"zero\xe2\x80\x8bwidth", "zerowidth", false},
        {"Wang \xe7\x8e\x8b \xf0\x9f\x98\x80", "Wang wang", false},  // no blank left at the end
    };
    for (const Case& c : cases) {
        cli::ListText text = cli::ToListText(c.in);
        EXPECT_EQ(text.cp437, c.stored) << c.in;
        EXPECT_EQ(text.exact(), c.exact) << c.in;
        EXPECT_EQ(text.cp437.find('?'), std::string::npos) << c.in;
        for (char ch : text.cp437) EXPECT_TRUE(uint8_t(ch) >= 0x20 && uint8_t(ch) != 0x7F) << c.in;
    }
}

// A file's values are stored as ToListText makes them, whichever way the
// import takes to get there: every character of two bytes in UTF-8 between
// ASCII, and values that have such characters beside others.
TEST_F(Import, EveryValueIsStoredAsItsConversionToTheListSays) {
    std::vector<std::string> values;
    for (int c = 0x80; c <= 0xFF; ++c)
        values.push_back(std::string("a") + char(0xC0 | c >> 6) + char(0x80 | (c & 0x3F)) + "Z");
    for (const char* mixed :
         {"Mu\xcc\x88ller", "M\xc3\xbc\xcc\x81ller",
          "Stra\xc3\x9f"
          "e \xe2\x82\xac",
          "x\xc2\xa0y", "Dvo\xc5\x99\xc3\xa1k", "\xc3\xa9", "\xc3\xa4\xe2\x80\x8b", "say 'hi' \xc3\xb6"})
        values.push_back(mixed);
    std::string csv = "Name,Vorname\r\n";
    for (size_t i = 0; i < values.size(); ++i) csv += values[i] + "," + std::to_string(i) + "\r\n";
    Spit("in.csv", csv);
    ASSERT_EQ(Korventa({"import", "in.csv"}).status, 0);
    store::AddressReader reader;
    reader.open();
    store::AddressRecord record;
    for (const std::string& value : values) {
        ASSERT_FALSE(reader.atEnd()) << value;
        reader.next(record);
        EXPECT_EQ(record.name, store::UpperCaseCp437(cli::ToListText(value).cp437)) << value;
    }
    EXPECT_TRUE(reader.atEnd());
}

// A header in ASCII is looked up as folding makes it, byte by byte.
TEST(Columns, AnAsciiHeaderIsNamedByItsFoldedForm) {
    std::string header;
    for (int b = 1; b < 0x80; ++b) header += char(b);
    std::string folded, expected;
    cli::AppendFoldedCp437(folded, header, cli::Umlauts::Expanded);
    for (char ch : folded)
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) expected += ch;
    EXPECT_EQ(cli::NormalName(header), expected);
    EXPECT_EQ(cli::NormalName("E-Mail 2 Address"), "email2address");
}

// The edges of UTF-8 and of the character classes, where one reader's idea
// of them may differ from another's: overlong forms, surrogates and code
// points beyond U+10FFFF are no UTF-8, noncharacters are; C1 controls are
// controls; the marks of UTF-16 and UTF-8 are told apart from text.
TEST(Utf8, TheEdgesOfUtf8AndOfItsCharacterClasses) {
    struct Sequence {
        const char* bytes;
        bool valid;
        const char* printable;
        const char* orCp1252;
    } sequences[] = {
        {"\xc0\x80", false, "\uFFFD\uFFFD", "\u00c0\u20ac"},  // overlong NUL
        {"\xc1\xbf", false, "\uFFFD\uFFFD", "\u00c1\u00bf"},
        {"\xe0\x80\x80", false, "\uFFFD\uFFFD\uFFFD", "\u00e0\u20ac\u20ac"},
        {"\xe0\x9f\xbf", false, "\uFFFD\uFFFD\uFFFD", "\u00e0\u0178\u00bf"},
        {"\xf0\x8f\xbf\xbf", false, "\uFFFD\uFFFD\uFFFD\uFFFD", "\u00f0\u008f\u00bf\u00bf"},
        {"\xed\xa0\x80", false, "\uFFFD\uFFFD\uFFFD", "\u00ed\u00a0\u20ac"},  // a surrogate
        {"\xed\xbf\xbf", false, "\uFFFD\uFFFD\uFFFD", "\u00ed\u00bf\u00bf"},
        {"\xf4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD", "\u00f4\u0090\u20ac\u20ac"},  // beyond U+10FFFF
        {"\xf5\x80\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD", "\u00f5\u20ac\u20ac\u20ac"},
        {"\xe2\x82", false, "\uFFFD\uFFFD", "\u00e2\u201a"},  // cut short
        {"\x80", false, "\uFFFD", "\u20ac"},
        {"\xf4\x8f\xbf\xbf", true, "\U0010FFFF", "\U0010FFFF"},  // the last code point
        {"\xef\xbf\xbe", true, "\uFFFE", "\uFFFE"},              // noncharacters are characters
        {"\xef\xb7\x90", true, "\uFDD0", "\uFDD0"},
        {"\xc2\x85", true, "\uFFFD", "\u0085"},  // C1: NEL
        {"\xc2\x9f", true, "\uFFFD", "\u009f"},
        {"\xc2\xa0", true, "\u00a0", "\u00a0"},
        {"\x7f", true, "\u2421", "\x7f"},
    };
    for (const Sequence& s : sequences) {
        EXPECT_EQ(cli::IsValidUtf8(s.bytes), s.valid) << s.bytes;
        EXPECT_EQ(cli::Printable(s.bytes), s.printable) << s.bytes;
        EXPECT_EQ(cli::Utf8OrCp1252(s.bytes), s.orCp1252) << s.bytes;
    }

    using cli::Utf16;
    struct Marked {
        std::string bytes;
        Utf16 form;
        std::string withoutUtf8Mark;
    } marks[] = {
        {std::string("\xff\xfe"
                     "a\0",
                     4),
         Utf16::LittleEndianMarked, ""},
        {std::string("\xff\xfe\0\0", 4), Utf16::LittleEndianMarked, ""},  // UTF-32's mark begins so
        {std::string("\xfe\xff\0a", 4), Utf16::BigEndianMarked, ""},
        {std::string("\0\0\xfe\xff", 4), Utf16::None, std::string("\0\0\xfe\xff", 4)},
        {"+/v8-", Utf16::None, "+/v8-"},  // UTF-7's mark is no mark here
        {"\xef\xbb\xbf"
         "ab",
         Utf16::None, "ab"},
        {"\xef\xbb"
         "ab",
         Utf16::None,
         "\xef\xbb"
         "ab"},
        {"", Utf16::None, ""},
    };
    for (const Marked& m : marks) {
        EXPECT_EQ(cli::Utf16Form(m.bytes), m.form) << testing::PrintToString(m.bytes);
        if (m.form == Utf16::None) {
            EXPECT_EQ(cli::WithoutUtf8Mark(m.bytes), m.withoutUtf8Mark);
        }
    }

    // Line breaks become a blank, spaces of other widths a plain one; the
    // no-break space and the Ogham space mark stay what they are.
    struct Value {
        const char* in;
        const char* stored;
        bool lineBreaks;
    } values[] = {
        {"a\xc2\x85"
         "b",
         "a b", true},  // NEL
        {"a\xe2\x80\xa8"
         "b",
         "a b", true},  // LINE SEPARATOR
        {"a\xe2\x80\xa9"
         "b",
         "a b", true},  // PARAGRAPH SEPARATOR
        {"a\x0b"
         "b\x0c"
         "c",
         "a b c", true},  // VT, FF
        {"a\xc2\x9b"
         "b",
         "ab", false},  // CSI, a C1 control
        {"a\xe3\x80\x80"
         "b",
         "a b", false},  // IDEOGRAPHIC SPACE
        {"a\xe2\x80\xaf"
         "b",
         "a b", false},  // NARROW NO-BREAK SPACE
        {"a\xc2\xa0"
         "b",
         "a\xff"
         "b",
         false},  // the hard blank
        {"a\xe1\x9a\x80"
         "b",
         "ab", false},  // OGHAM SPACE MARK: nothing stands for it
    };
    for (const Value& v : values) {
        const cli::ListText text = cli::ToListText(v.in);
        EXPECT_EQ(text.cp437, v.stored) << v.in;
        EXPECT_EQ(text.lineBreaks, v.lineBreaks) << v.in;
    }
}

TEST_F(Import, StrictRefusesWhatCannotBeStoredExactly) {
    Spit("in.csv", "Nachname,Vorname,PLZ,Ort,Straße,Telefon\n"
                   "Dvořák,Antonín,11000,Praha,Národní 12,\n"
                   "Müller,Hans,10115,Berlin,Hauptstraße 5,030 1234567\n"
                   "Krüger,\"Karl \"\"Kalle\"\"\",69115,Heidelberg,Bergstraße 3,\n");
    cli_test::Outcome strict = Korventa({"import", "--strict", "in.csv"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("line 2: DVORáK, ANTONíN: transliterated: name \"Dvořák\" → \"DVORáK\""),
              std::string::npos)
        << strict.err;
    EXPECT_NE(strict.err.find("line 2: DVORáK, ANTONíN: refused (--strict)"), std::string::npos);
    EXPECT_NE(strict.err.find("line 4: KRÜGER, KARL 'KALLE': refused (--strict)"), std::string::npos);
    EXPECT_NE(strict.err.find("1 address imported, 0 already in the list, 2 refused"), std::string::npos);
    EXPECT_EQ(ListFile(),
              cli_test::StoredBytes({"M\x9aLLER", "HANS", "10115", "BERLIN", "HAUPTSTRA\341E 5", "030 1234567    "}));
}

TEST_F(Import, ControlCharactersAndLineBreaksNeverReachTheFile) {
    std::string csv = "Name,Vorname,PLZ,Wohnort,Strasse,Telefon\r\n";
    csv += "\"Zeile\r\nUmbruch\",\"Tab\tzeichen\",\"12\032345\",\"Ende\x7fmarke\",\"a\001b\002c\",\"030\0131\"\r\n";
    Spit("in.csv", csv);
    cli_test::Outcome outcome = Korventa({"import", "in.csv"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("line break in name stored as a blank"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("control characters in first name left out"), std::string::npos);
    EXPECT_EQ(ListFile(),
              cli_test::StoredBytes({"ZEILE UMBRUCH", "TAB ZEICHEN", "12345", "ENDEMARKE", "ABC", "030 1          "}));

    // Nor do they reach the terminal through the report: shown as their pictures.
    Spit("in.vcf",
         "BEGIN:VCARD\r\nN:Meier;Eva\r\nNOTE:\x1b]0;owned\x07\x1b[2J\xc2\x9b\r\nX-\x1b[2J:x\r\nEND:VCARD\r\n");
    cli_test::Outcome report = Korventa({"import", "in.vcf"});
    EXPECT_NE(report.err.find("MEIER, EVA: not imported: note: \u241b]0;owned\u2407\u241b[2J\ufffd\n"),
              std::string::npos)
        << report.err;
    EXPECT_NE(report.err.find("MEIER, EVA: not imported: X-\u241b[2J: x\n"), std::string::npos) << report.err;
    for (char ch : report.err) EXPECT_TRUE(uint8_t(ch) >= 0x20 || ch == '\n');
}

TEST_F(Import, LongValuesAreKeptWhole) {
    std::string street(400, 'x');
    street += " Straße";
    Spit("long.json", "[{\"name\":\"Lang\",\"strasse\":\"" + street + "\"}]");
    ASSERT_EQ(Korventa({"import", "long.json"}).status, 0);
    store::AddressReader reader;
    reader.open();
    store::AddressRecord record;
    reader.next(record);
    EXPECT_EQ(record.strasse, store::UpperCaseCp437(std::string(400, 'x') + " Stra\341e"));
}

// Entries of the array that are no objects, or objects without anything
// for the list, are refused and told, never taken as empty addresses.
TEST_F(Import, JsonEntriesThatAreNoAddress) {
    Spit("in.json", "[{\"name\":\"Meier\"}, 5, \"Text\", [\"Schulz\", \"Uwe\"], {}, null, {\"name\":\"\"}]");
    cli_test::Outcome outcome = Korventa({"import", "in.json"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "entry 2: (no name): refused: no name, address or phone number for the list\n"
                           "entry 3: (no name): refused: no name, address or phone number for the list\n"
                           "entry 4: (no name): refused: no name, address or phone number for the list\n"
                           "entry 5: (no name): refused: no name, address or phone number for the list\n"
                           "entry 6: (no name): refused: no name, address or phone number for the list\n"
                           "2 addresses imported, 0 already in the list, 5 refused\n");
    // An object with the list's keys, though empty, is an empty address (as exported).
    EXPECT_EQ(ListFile(), cli_test::StoredBytes({"MEIER", "", "     ", "", "", "               "}) +
                              cli_test::StoredBytes({"", "", "     ", "", "", "               "}));
}

// One object per line, as jq -c and mongoexport write them.
TEST_F(Import, JsonLinesAreAnEntryEach) {
    struct Case {
        const char* json;
        int status;
        const char* err;
    } cases[] = {
        {"{\"name\":\"Meier\",\"plz\":\"12345\"}\n{\"name\":\"Roth\",\"email\":\"r@example.org\"}\n\n", 0,
         "entry 2: ROTH: not imported: e-mail: r@example.org\n"
         "2 addresses imported, 0 already in the list, 0 refused\n"},
        {"{\"name\":\"Meier\"}\r\n\"Text\"\r\n{\"name\":\"Roth\"}", 1,
         "entry 2: (no name): refused: no name, address or phone number for the list\n"
         "2 addresses imported, 0 already in the list, 1 refused\n"},
        {"{\"name\":\"Meier\"}\n{\"name\":\n", 1,
         "korventa: in.json: not a JSON array of addresses ([json.exception.parse_error.101] parse error at line 2, "
         "column 9: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal)\n"},
    };
    for (const Case& c : cases) {
        std::remove("liste.dat");
        Spit("in.json", c.json);
        cli_test::Outcome outcome = Korventa({"import", "in.json"});
        EXPECT_EQ(outcome.status, c.status) << c.json;
        EXPECT_EQ(outcome.err, c.err);
    }
}

TEST_F(Import, JsonTakesNumbersAndReportsUnknownKeys) {
    Spit("in.json", "[{\"name\":\"Meier\",\"vorname\":\"Eva\",\"plz\":1067,\"wohnort\":\"Dresden\",\"telefon\":null,"
                    "\"email\":\"eva@example.org\",\"tags\":[\"Chor\",\"Nachbarin\"]}]");
    cli_test::Outcome outcome = Korventa({"import", "in.json"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.err.find("entry 1: MEIER, EVA: not imported: e-mail: eva@example.org"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("entry 1: MEIER, EVA: not imported: tags: Chor, Nachbarin"), std::string::npos);
    EXPECT_EQ(ListFile(), cli_test::StoredBytes({"MEIER", "EVA", "1067 ", "DRESDEN", "", "               "}));
}

// pandas writes a numeric column with gaps as floats: a whole number with
// a fraction or an exponent is its digits, and is pointed out as one
// where it is the post code or the phone number taken.
TEST_F(Import, AJsonNumberWithAFractionOrExponentIsItsDigits) {
    struct Case {
        const char* members;
        const char* plz;
        const char* telefon;
        const char* report;
    } cases[] = {
        {"\"plz\":1067.0", "1067 ", "               ",
         "entry 1: MEIER: post code 1067 has four digits: a spreadsheet may have dropped its leading 0\n"},
        {"\"plz\":1.0115e4", "10115", "               ", ""},
        {"\"telefon\":3.0123e9", "     ", "3012300000     ",
         "entry 1: MEIER: phone number 3012300000 was written as a number: its leading 0 is lost\n"},
        {"\"plz\":1067.5", "1067.5", "               ", ""},
        // the number is the mobile one, not the one taken
        {"\"telefon\":\"3012345\",\"mobile\":3012345", "     ", "3012345        ",
         "entry 1: MEIER: not imported: phone (mobile): 3012345\n"},
    };
    for (const Case& c : cases) {
        Spit("in.json", std::string("[{\"name\":\"Meier\",") + c.members + "}]");
        std::remove("liste.dat");
        cli_test::Outcome outcome = Korventa({"import", "in.json"});
        EXPECT_EQ(outcome.err, std::string(c.report) + "1 address imported, 0 already in the list, 0 refused\n");
        EXPECT_EQ(ListFile(), cli_test::StoredBytes({"MEIER", "", c.plz, "", "", c.telefon})) << c.members;
    }
}

// JSON as people have it: nested name and address objects, lists of
// numbers, wrapper objects, Google's People API, schema.org. Each value
// lands in its own field or is reported; no structure reaches a field.
TEST_F(Import, NestedJsonGoesIntoItsFieldsOrIsReported) {
    const std::string imported = "1 address imported, 0 already in the list, 0 refused\n";
    struct Case {
        const char* json;
        std::array<std::string, 6> stored;
        std::string report;
    } cases[] = {
        {R"([{"name": {"first": "Erika", "last": "Muster"}, "phone": ["030 1", "0171 2"],
              "address": {"street": "Hauptstr. 5", "city": "Berlin", "postalCode": "10115"}}])",
         {"MUSTER", "ERIKA", "10115", "BERLIN", "HAUPTSTR. 5", "030 1          "},
         "entry 1: MUSTER, ERIKA: not imported: phone (phone): 0171 2\n" + imported},
        // numbers lose their leading 0; true and false are no field's value
        {R"({"name": "Meier", "plz": 1067, "telefon": 3012345, "strasse": true})",
         {"MEIER", "", "1067 ", "", "", "3012345        "},
         "entry 1: MEIER: not imported: strasse: true\n"
         "entry 1: MEIER: post code 1067 has four digits: a spreadsheet may have dropped its leading 0\n"
         "entry 1: MEIER: phone number 3012345 was written as a number: its leading 0 is lost\n" +
             imported},
        // ... also inside a name, an address or a list of numbers
        {R"([{"name": {"first": true, "last": "Kurz"}, "address": {"city": false, "zip": "01067"},
              "phones": [{"type": "home", "value": true}, {"mobile": false}, false]}])",
         {"KURZ", "", "01067", "", "", "               "},
         "entry 1: KURZ: not imported: name.first: true\n"
         "entry 1: KURZ: not imported: address.city: false\n"
         "entry 1: KURZ: not imported: phones.type: home\n"
         "entry 1: KURZ: not imported: phones.value: true\n"
         "entry 1: KURZ: not imported: phones.mobile: false\n"
         "entry 1: KURZ: not imported: phones: false\n" +
             imported},
        // of a list for one field, the first; the others reported, as is what has no shape of the list's
        {R"([{"nachname": ["Schulz", "Schultze"], "vorname": "Uwe", "strasse": ["Weg 1", "Pfad 2"],
              "meta": {"created": "2020-01-01", "ids": [1, 2]}, "kinder": [{"name": "Anna"}]}])",
         {"SCHULZ", "UWE", "     ", "", "WEG 1", "               "},
         "entry 1: SCHULZ, UWE: not imported: nachname: Schultze\n"
         "entry 1: SCHULZ, UWE: not imported: strasse: Pfad 2\n"
         "entry 1: SCHULZ, UWE: not imported: meta.created: 2020-01-01\n"
         "entry 1: SCHULZ, UWE: not imported: meta.ids: 1, 2\n"
         "entry 1: SCHULZ, UWE: not imported: kinder.name: Anna\n" +
             imported},
        // an object whose one member is the array: a wrapper
        {R"({"contacts": [{"name": {"given": "Hans", "family": "Lang", "title": "Dr."},
                           "addresses": [{"type": "work", "line1": "Amt 1", "zip": "01067", "town": "Dresden"},
                                         {"type": "home", "streetAddress": "Heim 2", "locality": "Pirna"}],
                           "phones": [{"type": "work", "number": "0351 1"}, {"type": "mobile", "value": "0171 3"}],
                           "emails": ["hans@example.org"]}]})",
         {"LANG", "HANS", "     ", "PIRNA", "HEIM 2", "0171 3         "},
         "entry 1: LANG, HANS: not imported: name part (title): Dr.\n"
         "entry 1: LANG, HANS: not imported: e-mail: hans@example.org\n"
         "entry 1: LANG, HANS: not imported: address (work): Amt 1, 01067 Dresden\n"
         "entry 1: LANG, HANS: not imported: phone (work): 0351 1\n" +
             imported},
        // an address with a list of objects beside its name is one entry, no wrapper
        {R"({"name": "Meier", "kinder": [{"name": "Anna"}, {"name": "Paul"}]})",
         {"MEIER", "", "     ", "", "", "               "},
         "entry 1: MEIER: not imported: kinder.name: Anna\n"
         "entry 1: MEIER: not imported: kinder.name: Paul\n" +
             imported},
        // Google's People API
        {R"({"connections": [{"resourceName": "people/c1",
              "names": [{"metadata": {"primary": true}, "displayName": "Eva Roth", "familyName": "Roth",
                         "givenName": "Eva", "displayNameLastFirst": "Roth, Eva", "unstructuredName": "Eva Roth"}],
              "addresses": [{"metadata": {"primary": true}, "formattedValue": "Ring 4\n04109 Leipzig",
                             "type": "home", "formattedType": "Home", "streetAddress": "Ring 4", "city": "Leipzig",
                             "postalCode": "04109", "country": "Deutschland", "countryCode": "DE"}],
              "phoneNumbers": [{"value": "0341 5", "canonicalForm": "+493415", "type": "home",
                                "formattedType": "Home"}]}], "totalPeople": 1, "totalItems": 1})",
         {"ROTH", "EVA", "04109", "LEIPZIG", "RING 4", "0341 5         "},
         "entry 1: ROTH, EVA: not imported: resourceName: people/c1\n" + imported},
        // HubSpot, JSON:API and Airtable: paging beside the array, the record's members one level down
        {R"({"results": [{"id": "51", "properties": {"firstname": "Ida", "lastname": "Falk", "zip": "20095"}}],
             "paging": {"next": {"after": "52", "link": "https://api.hubapi.com/crm/v3/objects/contacts?after=52"}}})",
         {"FALK", "IDA", "20095", "", "", "               "},
         "entry 1: FALK, IDA: not imported: id: 51\n" + imported},
        {R"({"data": [{"type": "people", "id": "9", "attributes": {"vorname": "Ole", "name": "Lind"}}],
             "meta": {"total": 1}, "links": {"self": "/people?page=1"}})",
         {"LIND", "OLE", "     ", "", "", "               "},
         "entry 1: LIND, OLE: not imported: type: people\nentry 1: LIND, OLE: not imported: id: 9\n" + imported},
        {R"({"records": [{"id": "rec1", "createdTime": "2024-01-01T00:00:00.000Z",
                          "fields": {"Nachname": "Kern", "Telefon": "040 7"}}], "offset": "itr2"})",
         {"KERN", "", "     ", "", "", "040 7          "},
         "entry 1: KERN: not imported: id: rec1\nentry 1: KERN: not imported: createdTime: 2024-01-01T00:00:00.000Z\n" +
             imported},
        // Microsoft Graph: the array beside a keyword
        {R"({"@odata.context": "https://graph.microsoft.com/v1.0/$metadata#users('x')/contacts", "value": [
              {"@odata.etag": "W/\"EQAAABYAAAA\"", "displayName": "Max Muster", "givenName": "Max", "surname": "Muster",
               "emailAddresses": [{"name": "Max Muster", "address": "max@example.org"}],
               "businessPhones": ["+49 89 1"], "homePhones": ["089 2"], "mobilePhone": null,
               "homeAddress": {"street": "Ring 1", "city": "München", "postalCode": "80331",
                               "countryOrRegion": "Deutschland"}, "businessAddress": {}}]})",
         {"MUSTER", "MAX", "80331", "M\x9aNCHEN", "RING 1", "089 2          "},
         "entry 1: MUSTER, MAX: not imported: e-mail: max@example.org\n"
         "entry 1: MUSTER, MAX: not imported: phone (businessPhones): +49 89 1\n" +
             imported},
        // schema.org
        {R"({"@context": "https://schema.org", "@type": "Person", "givenName": "Jan", "familyName": "Berg",
             "telephone": "+43 1 234", "address": {"@type": "PostalAddress", "streetAddress": "Gasse 7",
             "addressLocality": "Wien", "postalCode": "1010", "addressCountry": {"@type": "Country", "name": "AT"}}})",
         {"BERG", "JAN", "1010 ", "WIEN", "GASSE 7", "+43 1 234      "},
         "entry 1: BERG, JAN: not imported: country: AT\n" + imported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::remove("liste.dat");
        Spit("in.json", c.json);
        cli_test::Outcome outcome = Korventa({"import", "in.json"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, c.report);
        EXPECT_EQ(ListFile(), cli_test::StoredBytes(c.stored));
    }
}

// German Excel: "sep=;", Windows-1252, empty rows at the end, and post
// codes as numbers, so that Dresden's 01067 arrives as 1067. Pointed out,
// not changed: Austria and Switzerland have post codes of four digits.
TEST_F(Import, ASpreadsheetsFourDigitPostCodeIsPointedOut) {
    Spit("excel.csv", "sep=;\r\nVorname;Nachname;Stra\337e;PLZ;Ort;Land\r\n"
                      "J\xfcrgen;M\xfcller;Hauptstra\337e 5;1067;Dresden;\r\n"
                      "Eva;Braun;Ring 1;\"1010\";Dresden;\r\n"
                      "Franz;Huber;Graben 1;1010;Wien;\xd6sterreich\r\n;;;;;\r\n;;;;;\r\n");
    cli_test::Outcome outcome = Korventa({"import", "excel.csv"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err,
              "line 3: MÜLLER, JÜRGEN: post code 1067 has four digits: a spreadsheet may have dropped its leading 0\n"
              "line 5: HUBER, FRANZ: not imported: country: Österreich\n"
              "3 addresses imported, 0 already in the list, 0 refused\n");
    EXPECT_EQ(
        ListFile(),
        cli_test::StoredBytes({"M\x9aLLER", "J\x9aRGEN", "1067 ", "DRESDEN", "HAUPTSTRA\341E 5", "               "}) +
            cli_test::StoredBytes({"BRAUN", "EVA", "1010 ", "DRESDEN", "RING 1", "               "}) +
            cli_test::StoredBytes({"HUBER", "FRANZ", "1010 ", "WIEN", "GRABEN 1", "               "}));
}

// A hint of a separator that is no ASCII character (here é, in UTF-8 or
// Windows-1252) would split the bytes of characters: the header row's is taken.
TEST(Csv, ASeparatorHintBeyondAsciiIsNotTaken) {
    for (std::string hint : {"sep=\xc3\xa9", "sep=\xe9"}) {
        std::vector<std::string> read;
        cli::CsvProblem problem;
        EXPECT_TRUE(cli::ReadCsv(
            hint + "\r\nName;Vorname\r\nM\xc3\xbcller;J\xc3\xb6rg\r\n",
            [&](cli::Contact&& c) { read.push_back(c.fields.name + "|" + c.fields.vorname); }, problem))
            << hint;
        EXPECT_EQ(read, std::vector<std::string>{"Müller|Jörg"}) << hint;
    }
}

// The same spreadsheet saved as UTF-8, UTF-8 with BOM, Windows-1252,
// UTF-16 with and without its mark, and pasted together from UTF-8 and
// Windows-1252: the same list.
TEST_F(Import, EncodingsAndSeparatorsAreDetected) {
    const std::string utf8 = "Nachname;Vorname;Straße;PLZ;Ort\r\nGrün;Jörg;Brückenstraße 1;01097;Dresden\r\n";
    std::string cp1252 =
        "Nachname,Vorname,Stra\337e,PLZ,Ort\r\nGr\xfcn,J\xf6rg,Br\374ckenstra\337e 1,01097,Dresden\r\n";
    std::string utf16 = "\xff\xfe";
    for (char ch : std::string("Nachname\tVorname\tPLZ\tOrt\tStra\337e\r\nGr\xfcn\tJ\xf6rg\t01097\tDresden\tBr\xfc"
                               "ckenstra\337e 1\r\n")) {
        utf16 += ch;
        utf16 += '\0';
    }
    std::string utf16be;  // and both without the mark
    for (size_t i = 2; i + 1 < utf16.size(); i += 2) utf16be += std::string{utf16[i + 1], utf16[i]};
    // Put together from two sources: UTF-8 and the Windows code page in one line, even in one value.
    const std::string mixed =
        "Nachname;Vorname;Straße;PLZ;Ort\r\nGr\xc3\xbcn;J\xf6rg;Br\374ckenstraße 1;01097;Dresden\r\n";
    const std::string expected =
        cli_test::StoredBytes({"GR\x9aN", "J\x99RG", "01097", "DRESDEN", "BR\232CKENSTRA\341E 1", "               "});
    for (const std::string& file : {utf8, "\xef\xbb\xbf" + utf8, cp1252, utf16, utf16.substr(2), utf16be, mixed}) {
        std::remove("liste.dat");
        Spit("in.csv", file);
        cli_test::Outcome outcome = Korventa({"import", "in.csv"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(ListFile(), expected);
    }
    // The same in a vCard, and a card in UTF-16 without its mark.
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Gr\xc3\xbcn;J\xf6rg\r\nEND:VCARD\r\n", card16;
    for (char ch : std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Gr\xfcn;J\xf6rg\r\nEND:VCARD\r\n"))
        card16 += {ch, '\0'};
    for (const std::string& file : {card, card16}) {
        std::remove("liste.dat");
        Spit("in.vcf", file);
        cli_test::Outcome outcome = Korventa({"import", "in.vcf"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(ListFile(), cli_test::StoredBytes({"GR\x9aN", "J\x99RG", "     ", "", "", "               "}));
    }
}

// A fold may fall inside a UTF-8 sequence (some writers count bytes, not
// characters); vCard 4.0 TEL URIs and several cards in one file.
TEST_F(Import, VcardFoldsAndUris) {
    Spit("in.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nN:M\xc3\r\n \xbcller;Hans;;;\r\nFN:Hans M\xc3\xbcller\r\n"
                   "TEL;VALUE=uri;TYPE=\"voice,home\":tel:+49-30-1234567\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Eva Braun-Lenz\r\nADR;LABEL=\"Ring 3\\n10115 Berlin: Hof\":;;Ring "
                   "3;Berlin;;10115;\r\n"
                   "END:VCARD\r\n");
    cli_test::Outcome outcome = Korventa({"import", "in.vcf"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "2 addresses imported, 0 already in the list, 0 refused\n");
    EXPECT_EQ(ListFile(),
              cli_test::StoredBytes({"M\x9aLLER", "HANS", "     ", "", "", "+49-30-1234567 "}) +
                  cli_test::StoredBytes({"BRAUN-LENZ", "EVA", "10115", "BERLIN", "RING 3", "               "}));
}

// A quoted-printable soft line break joins the next line to the value,
// except a card's END or BEGIN, which some phones put right after a last
// value that ends in '='.
TEST_F(Import, AQuotedPrintableSoftBreakDoesNotSwallowTheCardsEnd) {
    Spit("in.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:M=C3=BC=\r\nller;Hans=\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:Meier;Eva=\r\nBEGIN:VCARD\r\nN:Braun;Udo\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:Lang;Lena=\r\nend:vcard  \r\n");
    cli_test::Outcome outcome = Korventa({"import", "in.vcf"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "4 addresses imported, 0 already in the list, 0 refused\n");
    EXPECT_EQ(ListFile(), cli_test::StoredBytes({"M\x9aLLER", "HANS", "     ", "", "", "               "}) +
                              cli_test::StoredBytes({"MEIER", "EVA", "     ", "", "", "               "}) +
                              cli_test::StoredBytes({"BRAUN", "UDO", "     ", "", "", "               "}) +
                              cli_test::StoredBytes({"LANG", "LENA", "     ", "", "", "               "}));
}

// Cards that do not end where they should, cards inside cards (vCard 2.1
// and 3.0 embed the card of an AGENT), lines outside of any card, inline
// pictures: every address gets all of its own properties, and whatever the
// list does not keep is told.
TEST_F(Import, VcardShapesThatAreNotOneCardAfterAnother) {
    std::string photo = "data:image/jpeg;base64," + std::string(100000, 'Q');
    Spit("in.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Chef;Carla\r\nAGENT:\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Assistent;Anton\r\nTEL:111\r\nEND:VCARD\r\n"
         "TEL;WORK:0301\r\nEND:VCARD\r\n"  // 1: Chef, after the embedded card
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Boss;Bea\r\n"
         "AGENT:BEGIN:VCARD\\nVERSION:3.0\\nN:Helfer\\;Hugo\\nTEL:222\\nEND:VCARD\r\nEND:VCARD\r\n"  // 2
         "END:VCARD\r\nN:Lose;Lisa\r\n"  // outside of any card
         "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Foto;Frida;Maria,Luise;;\r\nPHOTO:" +
             photo +
             "\r\n"
             "NOTE:erste Zeile\r\nzweite Zeile ohne Faltung\r\nEND:VCARD\r\n"  // 3
             "BEGIN:VCARD\r\nEND:VCARD\r\n"                                    // 4: nothing in it
             "BEGIN:VCARD\r\nN:Ohne;Ende\r\n");                                // 5
    cli_test::Outcome outcome = Korventa({"import", "in.vcf"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;  // the empty card is refused
    EXPECT_EQ(outcome.err, "card 1, line 1: CHEF, CARLA: not imported: AGENT: Anton Assistent, 111\n"
                           "card 2, line 12: BOSS, BEA: not imported: AGENT: Hugo Helfer, 222\n"
                           "line 18: not understood, not imported: N:Lose;Lisa\n"
                           "line 24: not understood, not imported: zweite Zeile ohne Faltung\n"
                           "card 3, line 19: FOTO, FRIDA MARIA LUISE: not imported: picture (photo): (binary data)\n"
                           "card 3, line 19: FOTO, FRIDA MARIA LUISE: not imported: note: erste Zeile\n"
                           "card 4, line 26: (no name): refused: no name, address or phone number for the list\n"
                           "4 addresses imported, 0 already in the list, 1 refused\n");
    EXPECT_EQ(ListFile(), cli_test::StoredBytes({"CHEF", "CARLA", "     ", "", "", "0301           "}) +
                              cli_test::StoredBytes({"BOSS", "BEA", "     ", "", "", "               "}) +
                              cli_test::StoredBytes({"FOTO", "FRIDA MARIA LUISE", "     ", "", "", "               "}) +
                              cli_test::StoredBytes({"OHNE", "ENDE", "     ", "", "", "               "}));
}

// Address books export their contact groups as cards of their own: a
// name and the members' UIDs. They are no address and are skipped, said so.
TEST_F(Import, GroupCardsAreSkippedAndSaidSo) {
    Spit("in.vcf",
         // Apple Contacts / iCloud, vCard 3.0
         "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//macOS 13.4//EN\r\nN:Familie\r\nFN:Familie\r\n"
         "X-ADDRESSBOOKSERVER-KIND:group\r\n"
         "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:5B2F3A8C-1D7E-4F6A-9C3B-2E8D7F1A0B4C\r\n"
         "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:9E4D1C2B-7A6F-4B3E-8D5C-1F0A2B3C4D5E\r\n"
         "REV:2023-06-01T10:00:00Z\r\nUID:0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\r\nEND:VCARD\r\n"
         // an ordinary card between them
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Muster;Erika;;;\r\nFN:Erika Muster\r\nTEL;TYPE=HOME:030 1234\r\n"
         "UID:5B2F3A8C-1D7E-4F6A-9C3B-2E8D7F1A0B4C\r\nEND:VCARD\r\n"
         // Nextcloud / Radicale (DAVx5: groups as separate vCards), vCard 4.0
         "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//Sabre//Sabre VObject 4.4.2//EN\r\nUID:c2f0a1d4-group\r\n"
         "FN:Chor\r\nN:Chor;;;;\r\nKIND:Group\r\nMEMBER:urn:uuid:5b2f3a8c-1d7e-4f6a-9c3b-2e8d7f1a0b4c\r\n"
         "REV:20230601T100000Z\r\nEND:VCARD\r\n"
         // a group without members, as RFC 6350 allows
         "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Leer\r\nEND:VCARD\r\n");
    cli_test::Outcome outcome = Korventa({"import", "in.vcf"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "card 1, line 1: group \"Familie\" (2 members): skipped, a group of contacts is no address\n"
                           "card 3, line 19: group \"Chor\" (1 member): skipped, a group of contacts is no address\n"
                           "card 4, line 29: group \"Leer\" (0 members): skipped, a group of contacts is no address\n"
                           "1 address imported, 0 already in the list, 0 refused\n");
    EXPECT_EQ(ListFile(), cli_test::StoredBytes({"MUSTER", "ERIKA", "     ", "", "", "030 1234       "}));
}

// All new addresses go into the file in one write: a full disk keeps none
// of them, and a list whose last address was cut short gets it ended first.
TEST_F(Import, AllAddressesOrNone) {
    const std::string cutShort = "\"SCHMIDT\"\r\n\"ANNA\"\r\n";
    Spit("liste.dat", cutShort);
    cli_test::Outcome full;
    {
        testing_support::RecordedFileCalls failing(1, ENOSPC, false, "pwrite");
        full = Korventa({"import", Corpus("mail-thunderbird/addressbook.vcf")});
    }
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("korventa: liste.dat: no room left on the disk; nothing written, the list is as it was\n"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(ListFile(), cutShort);

    ASSERT_EQ(Korventa({"import", Corpus("mail-thunderbird/addressbook.vcf")}).status, 0);
    std::string list = ListFile();
    EXPECT_EQ(list.substr(0, cutShort.size() + 18), cutShort + "\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n");
    EXPECT_NE(list.find("\"K\x99HLER\"\r\n\"SABINE\"\r\n"), std::string::npos);
    EXPECT_EQ(Korventa({"check"}).status, 0);
}

// The process ends at a call, or the power goes there (and what was not
// synced is lost too).
class ImportCrash : public Import, public ::testing::WithParamInterface<testing_support::Crash> {};

// Killed in the middle of writing many addresses (the kernel writes them
// page by page): once the list is next opened, it holds all of them or
// none, never the first half and an address cut short.
TEST_P(ImportCrash, ACrashWhileWritingKeepsAllOrNone) {
    const std::string old = cli_test::StoredBytes({"SCHMIDT", "ANNA", "12345", "ORT", "WEG 1", "030 1          "});
    std::string csv = "Name,Vorname,PLZ\r\n";
    for (int i = 0; i < 40; ++i) csv += "Nummer" + std::to_string(i) + ",Eva,01067\r\n";
    Spit("in.csv", csv);
    Spit("liste.dat", old);
    ASSERT_EQ(Korventa({"import", "in.csv"}).status, 0);
    const std::string all = ListFile();
    long n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        Spit("liste.dat", old);
        bool crashed = testing_support::CrashedAtCall(
            n,
            [] {
                testing_support::CallLog().shortWrites = 200;  // a few records a write
                Korventa({"import", "in.csv"});
            },
            GetParam());
        pc::CloseFile(pc::OpenForInput("liste.dat"));  // the next open puts back what a crash cut off
        const std::string list = ListFile();
        EXPECT_TRUE(list == old || list == all) << list.size() << " bytes of " << all.size();
        if (!crashed) {
            EXPECT_EQ(list, all);
            break;
        }
    }
    EXPECT_GT(n, 10);
}

INSTANTIATE_TEST_SUITE_P(, ImportCrash,
                         ::testing::Values(testing_support::Crash::ProcessEnds, testing_support::Crash::PowerCut),
                         testing_support::kCrashNames);

// Written in place like a rewrite, the addresses wait while another
// program reads the list (addrman printing it): nothing written, and said.
TEST_F(Import, NotWhileAnotherProgramReadsTheList) {
    Spit("liste.dat", cli_test::StoredBytes({"SCHMIDT", "ANNA", "12345", "ORT", "WEG 1", "030 1          "}));
    const std::string old = ListFile();
    Spit("in.csv", "Name,Vorname\r\nMeier,Eva\r\n");
    int16_t reading = pc::OpenForInput("liste.dat");
    cli_test::Outcome busy = Korventa({"import", "in.csv"});
    pc::CloseFile(reading);
    EXPECT_EQ(busy.status, 1);
    EXPECT_NE(busy.err.find("korventa: liste.dat: another program is reading the list (addrman?); nothing written, "
                            "please try again\n"),
              std::string::npos)
        << busy.err;
    EXPECT_EQ(ListFile(), old);
    EXPECT_EQ(Korventa({"import", "in.csv"}).status, 0);
}

// What keeps the addresses out of the list is told by its cause, and the
// list stays as it was: addresses hidden behind an end-of-file mark that
// the append would overwrite, a directory that takes no journal.
TEST_F(Import, WhatKeepsTheAddressesOutIsToldByItsCause) {
    std::string hidden;
    for (int i = 0; i < 8; ++i)
        hidden += cli_test::StoredBytes({"VERSTECKT", "NUMMER " + std::to_string(i), "", "", "", ""});
    const std::string first = cli_test::StoredBytes({"SCHMIDT", "ANNA", "12345", "ORT", "WEG 1", "030 1          "});
    Spit("in.csv", "Name,Vorname\r\nMeier,Eva\r\n");
    // The journal is the file the import opens last.
    long journalOpen = 0;
    {
        Spit("liste.dat", first);
        testing_support::RecordedFileCalls recorded;
        ASSERT_EQ(Korventa({"import", "in.csv"}).status, 0);
        for (const std::string& call : testing_support::CallLog().calls)
            if (call.rfind("openat ", 0) == 0) {
                ++journalOpen;
                if (call == "openat .liste.dat.journal") break;
            }
    }
    struct Case {
        const char* what;
        std::string list;
        long failAt;  // of the openat calls; 0: none
        const char* english;
        const char* german;
    } cases[] = {
        {"addresses behind an end mark", first + "\x1A" + hidden, 0,
         "korventa: liste.dat: addresses behind an end-of-file mark (0x1A) would be overwritten (korventa check "
         "--repair); nothing written, the list is as it was\n",
         "korventa: liste.dat: Adressen hinter einer Dateiende-Marke (0x1A) würden überschrieben (korventa check "
         "--repair); nichts geschrieben, die Liste ist unverändert\n"},
        {"an address behind an end mark in the last bytes", first + "\x1A" + hidden.substr(0, hidden.size() / 8), 0,
         "korventa: liste.dat: addresses behind an end-of-file mark (0x1A) would be overwritten (korventa check "
         "--repair); nothing written, the list is as it was\n",
         "korventa: liste.dat: Adressen hinter einer Dateiende-Marke (0x1A) würden überschrieben (korventa check "
         "--repair); nichts geschrieben, die Liste ist unverändert\n"},
        {"a directory without room for the journal", first, journalOpen,
         "korventa: liste.dat: its directory takes no new file (read-only or no permission to write); nothing "
         "written, the list is as it was\n",
         "korventa: liste.dat: das Verzeichnis nimmt keine neue Datei an (schreibgeschützt oder keine "
         "Schreibberechtigung); nichts geschrieben, die Liste ist unverändert\n"},
    };
    for (const Case& c : cases) {
        for (bool german : {false, true}) {
            SCOPED_TRACE(c.what);
            Spit("liste.dat", c.list);
            cli_test::Outcome outcome;
            {
                std::optional<cli_test::GermanMessages> language;
                if (german) language.emplace();
                testing_support::RecordedFileCalls failing(c.failAt, EACCES, false, "openat");
                outcome = Korventa({"import", "in.csv"});
            }
            EXPECT_EQ(outcome.status, 1);
            EXPECT_NE(outcome.err.find(german ? c.german : c.english), std::string::npos) << outcome.err;
            EXPECT_EQ(ListFile(), c.list);
        }
    }
}

TEST_F(Import, FilesThatCannotBeImported) {
    Spit("unknown.csv", "Spalte A;Spalte B\r\n1;2\r\n");
    Spit("broken.json", "[{\"name\": \"Meier\"");
    // Nested deeper than any address file; its entry is walked by recursion.
    const std::string deep(100000, '[');
    Spit("deep.json", "[{\"name\": \"Meier\", \"x\": " + deep + std::string(deep.size(), ']') + "}]");
    Spit("value.json", "\"Meier\"");
    Spit("empty.vcf", "");
    Spit("blank.vcf", "\r\n\r\n");
    // The quote in line 3 would take the rest of the file into one name.
    Spit("unclosed.csv", "Name,Vorname,PLZ\r\nMeier,Eva,12345\r\n\"Offen,Hans,12345\r\nZu,Max,54321\r\n");
    std::filesystem::create_directory("folder.vcf");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"import", "missing.vcf"}, 1, "korventa: missing.vcf: no such file\n"},
        {{"import", "folder.vcf"}, 1, "korventa: folder.vcf: is a directory, not a file\n"},
        // A device that never ends is not read (it would fill the memory).
        {{"import", "/dev/zero"}, 1, "korventa: /dev/zero: is a device, not a file\n"},
        {{"import", "empty.vcf"}, 1, "korventa: empty.vcf: the file is empty: no address\n"},
        {{"import", "-"}, 1, "korventa: -: the file is empty: no address\n"},
        {{"import", "unknown.csv"}, 1, "not a known CSV address export"},
        {{"import", "broken.json"}, 1, "not a JSON array of addresses"},
        {{"import", "deep.json"}, 1, "not a JSON array of addresses (nested deeper than 1000 levels)\n"},
        {{"import", "--format", "json", "value.json"},
         1,
         "not a JSON array of addresses (a single value, no object)\n"},
        {{"import", "unclosed.csv"},
         1,
         "korventa: unclosed.csv: line 3: a double quote opened here is never closed; nothing imported\n"},
        {{"import", "--format", "vcard", "blank.vcf"}, 1, "no vCard found"},
        {{"import", "--format", "xml", "empty.vcf"}, 2, "value not accepted"},
        {{"import"}, 2, "something is missing"},
    };
    for (const Case& c : cases) {
        cli_test::Outcome outcome = Korventa(c.args);
        EXPECT_EQ(outcome.status, c.status) << c.message;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_FALSE(Slurp("liste.dat").has_value());
    }
}

// A column numbered beyond any export (Google numbers its "Address 1 -
// Street"): a column of its own name, not a number to count with.
TEST_F(Import, AColumnNumberedBeyondAnyExportIsAColumnOfItsOwn) {
    Spit("numbered.csv", "Name,Address 2147483647 - Street,Phone 99999999999 - Value\r\nMeier,Weg 1,030 1\r\n");
    cli_test::Outcome outcome = Korventa({"import", "numbered.csv"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "line 2: MEIER: not imported: Address 2147483647 - Street: Weg 1\n"
                           "line 2: MEIER: not imported: Phone 99999999999 - Value: 030 1\n"
                           "1 address imported, 0 already in the list, 0 refused\n");
}

// "-" is standard input; a pipe (as a shell's <(...) gives it) is read to its end.
TEST_F(Import, StandardInputAndPipes) {
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Meier;Eva\r\nEND:VCARD\r\n";
    cli_test::Outcome fromStdin = Korventa({"import", "-"}, card);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(ListFile(), cli_test::StoredBytes({"MEIER", "EVA", "     ", "", "", "               "}));

    std::remove("liste.dat");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string bytes;
    for (int i = 0; i < 2000; ++i) bytes += "BEGIN:VCARD\r\nN:Nr" + std::to_string(i) + ";Eva\r\nEND:VCARD\r\n";
    // More than a pipe holds: written while korventa reads.
    std::thread writer([&] {
        for (size_t at = 0; at < bytes.size();) {
            ssize_t n = write(ends[1], bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        close(ends[1]);
    });
    cli_test::Outcome fromPipe = Korventa({"import", "/dev/fd/" + std::to_string(ends[0])});
    writer.join();
    close(ends[0]);
    EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
    EXPECT_NE(fromPipe.err.find("2000 addresses imported"), std::string::npos) << fromPipe.err;
}

}  // namespace

namespace concurrent {

// The real korventa, its standard output and error going to `log`.
pid_t StartKorventa(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> all{KORVENTA_BUILD_DIR "/korventa"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    char lang[] = "LANG=C";
    char* env[] = {lang, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

long RecordsInList() {
    long n = 0;
    store::AddressReader reader;
    reader.open();
    store::AddressRecord record;
    while (!reader.atEnd()) {
        reader.next(record);
        ++n;
    }
    return n;
}

}  // namespace concurrent

// Imports at once of the same file: each address stored once, whichever
// of them comes first.
TEST_F(Import, ImportsAtOnceStoreEachAddressOnce) {
    constexpr int kAddresses = 5000, kImports = 4;
    std::string csv = "Name,Vorname,PLZ,Ort\r\n";
    for (int i = 0; i < kAddresses; ++i) csv += "Meier,Eva " + std::to_string(i) + ",12345,Berlin\r\n";
    Spit("in.csv", csv);
    std::vector<pid_t> imports;
    for (int i = 0; i < kImports; ++i) {
        imports.push_back(concurrent::StartKorventa({"import", "in.csv"}, "log" + std::to_string(i)));
        ASSERT_GT(imports.back(), 0);
    }
    for (pid_t pid : imports) testing_support::WaitForExit(pid);
    EXPECT_EQ(concurrent::RecordsInList(), kAddresses);
}

// Another program (addrman's "Aufnehmen") appends while the import reads
// its file: the import compares with the list as it is once its turn to
// append has come.
TEST_F(Import, AnAddressAppendedMeanwhileIsNotStoredTwice) {
    Spit("liste.dat", "");
    // The e-mail column is reported once the file is read, just before the append.
    Spit("in.csv", "Name,Vorname,E-Mail\r\nMeier,Eva,eva@example.org\r\n");
    pid_t import;
    {
        // Readers may open the list; appenders wait.
        testing_support::ForeignLock reading(".", LOCK_SH, 20);
        ASSERT_GT(reading.pid, 0);
        import = concurrent::StartKorventa({"import", "in.csv"}, "log");
        ASSERT_GT(import, 0);
        ASSERT_TRUE(testing_support::WaitUntil([] {
            return Slurp("log").value_or("").find("eva@") != std::string::npos;
        })) << Slurp("log").value_or("");
        std::ofstream("liste.dat", std::ios::binary | std::ios::app)
            << cli_test::StoredBytes({"MEIER", "EVA", "     ", "", "", "               "});
    }
    EXPECT_EQ(testing_support::WaitForExit(import), 1);
    EXPECT_EQ(ListFile(), cli_test::StoredBytes({"MEIER", "EVA", "     ", "", "", "               "}));
    EXPECT_NE(Slurp("log").value_or("").find("0 addresses imported, 1 already in the list, 0 refused"),
              std::string::npos)
        << Slurp("log").value_or("");
}

// The same contact twice in one file is one address, written alike or not.
TEST_F(Import, AContactTwiceInTheFileIsStoredOnce) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"in.csv", "Name,Vorname,Telefon\r\nMeier,Eva,030 123\r\nMEIER ,eva,030-123\r\n"},
        {"in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Meier;Eva\r\nEND:VCARD\r\n"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Meier;Eva\r\nEND:VCARD\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("liste.dat");
        Spit(c.name, c.file);
        cli_test::Outcome dry = Korventa({"import", "--dry-run", c.name});
        EXPECT_NE(dry.out.find("already in the list"), std::string::npos) << dry.out;
        EXPECT_NE(dry.err.find("1 address would be imported, 1 already in the list"), std::string::npos) << dry.err;
        cli_test::Outcome outcome = Korventa({"import", c.name});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_NE(outcome.err.find("1 address imported, 1 already in the list, 0 refused"), std::string::npos)
            << outcome.err;
        EXPECT_EQ(concurrent::RecordsInList(), 1);
    }
}

// A value longer than the readers take is never written: refused, or cut
// when asked to; either way the list reads back as written.
TEST_F(Import, AValueLongerThanTheReadersTakeIsRefusedOrCut) {
    const size_t max = store::AddressReader::kMaxValue;
    const std::string street(2'600'000, 'w');
    Spit("in.csv", "Name,Vorname,Strasse\r\nMeier,Eva," + street + "\r\nKurz,Karl,Weg 1\r\n");
    cli_test::Outcome refused = Korventa({"import", "in.csv"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("MEIER, EVA: refused: street is 2600000 bytes long, more than the list's readers take "
                               "(1048576); --cut-long keeps its first 1048576\n"),
              std::string::npos)
        << refused.err.substr(0, 500);
    EXPECT_NE(refused.err.find("1 address imported, 0 already in the list, 1 refused"), std::string::npos);
    EXPECT_EQ(concurrent::RecordsInList(), 1);

    cli_test::Outcome cut = Korventa({"import", "--cut-long", "in.csv"});
    EXPECT_EQ(cut.status, 0);
    EXPECT_NE(cut.err.find("street cut to its first 1048576 of 2600000 bytes (--cut-long)"), std::string::npos)
        << cut.err.substr(0, 500);
    cli::ListContents list = cli::ReadList();  // refuses a list its readers cut
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[1].record.strasse, std::string(max, 'W'));
    EXPECT_EQ(Korventa({"check"}).status, 0);
}

// Where addrman appends, import appends: over an end mark and what follows
// it in the last 256 bytes, told; addresses there are not overwritten. A
// dry run tells the same; nothing is told overwritten when nothing is written.
TEST_F(Import, AppendsWhereAddrmanAppends) {
    const std::string first = cli_test::StoredBytes({"SCHMIDT", "ANNA", "12345", "ORT", "WEG 1", "030 1          "});
    const std::string added = cli_test::StoredBytes({"MEIER", "EVA", "     ", "", "", "               "});
    const std::string refusal = "addresses behind an end-of-file mark (0x1A) would be overwritten";
    Spit("in.csv", "Name,Vorname\r\nMeier,Eva\r\n");
    struct Case {
        std::string list;
        bool appended;
        std::string toldDry, told;  // "": nothing said of what is behind the mark
    } cases[] = {
        {first + "\x1aJUNK", true,
         "liste.dat: 5 bytes behind the end-of-file mark (0x1A) would be overwritten: \u241aJUNK\n",
         "liste.dat: 5 bytes behind the end-of-file mark (0x1A) overwritten: \u241aJUNK\n"},
        {first + "\x1a\x1a\r\n", true, "", ""},
        {first + "\x1a" + cli_test::StoredBytes({"VERSTECKT", "", "", "", "", ""}), false, refusal, refusal},
        {first + "\x1a\"x", false, refusal, refusal},
        {first + "\x1a" + std::string(257, 'J'), false, refusal, refusal},  // junk further back than 256 bytes
        {added + "\x1aJUNK", false, "", ""},                                // already in the list: nothing written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.substr(c.list.find('\x1a')));
        Spit("liste.dat", c.list);
        for (bool dry : {true, false}) {
            cli_test::Outcome outcome = Korventa(dry ? std::vector<std::string>{"import", "--dry-run", "in.csv"}
                                                     : std::vector<std::string>{"import", "in.csv"});
            EXPECT_EQ(outcome.status, c.appended ? 0 : 1) << outcome.err;
            const std::string& told = dry ? c.toldDry : c.told;
            if (!told.empty())
                EXPECT_NE(outcome.err.find(told), std::string::npos) << outcome.err;
            else
                EXPECT_EQ(outcome.err.find("overwritten"), std::string::npos) << outcome.err;
        }
        EXPECT_EQ(ListFile(), c.appended ? first + added : c.list);
    }
}

// A line of the report shows a value by its first 200 bytes, however long
// the value: the address it is about, and the cause, stay readable.
TEST_F(Import, AReportLineShowsALongValueByItsBeginning) {
    const std::string mib(store::AddressReader::kMaxValue + 1, 'n');
    struct Case {
        const char* what;
        std::string csv;
        const char* told;
    } cases[] = {
        {"a name longer than the readers take", "Name,Vorname\r\n" + mib + ",Eva\r\n",
         ": refused: name is 1048577 bytes long"},
        {"a value the list has no field for", "Name,Notiz\r\nMeier," + std::string(300000, 'x') + "\r\n",
         "MEIER: not imported: note: xxx"},
        {"a transliterated value", "Name,Ort\r\nMeier," + std::string(300000, 'o') + "\xc5\x82\r\n",
         "MEIER: transliterated: town \"ooo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spit("in.csv", c.csv);
        cli_test::Outcome outcome = Korventa({"import", "--dry-run", "in.csv"});
        EXPECT_NE(outcome.err.find(c.told), std::string::npos) << outcome.err.substr(0, 1000);
        std::istringstream lines(outcome.err);
        for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 800u) << line.substr(0, 300);
    }
}

// Without the memory for its file the import says so, and the list stays
// as it was.
TEST_F(Import, TooLittleMemoryIsSaidAndTheListStaysAsItWas) {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space";
    const std::string list = cli_test::StoredBytes({"SCHMIDT", "ANNA", "12345", "ORT", "WEG 1", "030 1          "});
    Spit("liste.dat", list);
    std::string csv = "Name,Vorname,PLZ,Ort\r\n";
    for (int i = 0; csv.size() < 80 * 1024 * 1024; ++i) csv += "Meier,Eva " + std::to_string(i) + ",12345,Berlin\r\n";
    Spit("in.csv", csv);
    csv = std::string();
    // The real program (a fresh process) with room for its libraries and
    // about the file once, not for the addresses it makes of it.
    std::string err;
    EXPECT_EQ(cli_test::RunLimited({"import", "in.csv"}, 160u << 20, err), 1);
    EXPECT_EQ(err, "korventa: not enough memory for import of liste.dat; the list is unchanged\n");
    EXPECT_EQ(ListFile(), list);
}

// A file in UTF-16 is held once, as its text in UTF-8, while it is read:
// a limit of address space that an import of the file takes in UTF-8 is
// enough for the same file in UTF-16.
TEST_F(Import, AFileInUtf16TakesTheMemoryOfItsText) {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space";
    constexpr size_t kText = 8 * 1024 * 1024;
    std::string csv = "Name,Vorname,PLZ,Ort\r\n";
    for (int i = 0; csv.size() < kText; ++i) csv += "Meier,Eva " + std::to_string(i) + ",12345,Berlin\r\n";
    std::string utf16 = "\xff\xfe";
    for (char ch : csv) utf16 += {ch, '\0'};
    Spit("utf8.csv", csv);
    Spit("utf16.csv", utf16);
    csv = utf16 = std::string();
    for (const char* file : {"utf8.csv", "utf16.csv"}) {
        SCOPED_TRACE(file);
        std::filesystem::remove("liste.dat");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const uint64_t limit = testing_support::MappedBytes() + 7 * kText;
            rlimit space{limit, limit};
            if (setrlimit(RLIMIT_AS, &space) != 0) _exit(2);
            try {
                cli_test::Outcome imported = Korventa({"import", file});
                _exit(imported.status == 0 ? 0 : 3);
            } catch (...) {
                _exit(4);
            }
        }
        EXPECT_EQ(testing_support::WaitForExit(child), 0);
    }
}
