// check: every broken shape of the list file found with its line number,
// and repaired through the safe rewrite with the previous file kept.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "cli/check.h"
#include "cli/text.h"
#include "tests/cli/cli_test.h"
#include "tests/support/processes.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"

namespace {

using cli_test::Korventa;
using cli_test::StoredBytes;
using testing_support::Slurp;
using testing_support::Spit;

const std::string kHans = StoredBytes({"M\x9aLLER", "HANS", "10115", "BERLIN", "HAUPTSTRA\341E 5", "030 1234567    "});
const std::string kAnna = StoredBytes({"SCHMIDT", "ANNA", "80331", "M\x9aNCHEN", "", "               "});

// Drops the CR of each CRLF, which leaves the same lines ended by LF.
std::string LfOnly(std::string crlf) {
    std::string out;
    for (char ch : crlf)
        if (ch != '\r') out += ch;
    return out;
}

// Every CR LF converted once more, as a text transfer of a DOS file from a DOS machine does.
std::string CrCrLf(std::string crlf) {
    std::string out;
    for (char ch : crlf) out += ch == '\r' ? std::string("\r\r") : std::string(1, ch);
    return out;
}

// The list as Windows saves it as "Unicode": UTF-16 LE behind its byte order mark.
std::string Utf16(const std::string& cp437, std::string out = "\xff\xfe") {
    const std::string utf8 = cli::Cp437ToUtf8(cp437);
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = uint8_t(utf8[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;  // code page 437 is all in the BMP
        uint32_t c = n == 1 ? b : n == 2 ? b & 0x1F : b & 0x0F;
        for (size_t k = 1; k < n; ++k) c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        out += char(c & 0xFF);
        out += char(c >> 8);
        i += n;
    }
    return out;
}

class Check : public ::testing::Test {
protected:
    testing_support::TempDir dir;
};

TEST_F(Check, ACleanListIsClean) {
    // § (0x15) is what the form's § key stores: no control character to repair away.
    const std::string paragraph = StoredBytes({"WEBER", "EVA", "12345", "ORT", "\x15 5", "               "});
    // An empty file counts as clean, and so does an end mark (0x1A) as the very last byte. The
    // same byte between two addresses is a problem, as the table in the next test has it.
    for (const std::string& file : {std::string(), kHans + kAnna, kHans + kAnna + "\x1a", paragraph}) {
        Spit("liste.dat", file);
        cli_test::Outcome outcome = Korventa({"check"});
        EXPECT_EQ(outcome.status, 0) << outcome.out;
        EXPECT_NE(outcome.out.find("liste.dat: no problems"), std::string::npos) << outcome.out;
    }
}

TEST_F(Check, EachBrokenShapeIsFoundAndRepaired) {
    struct Case {
        const char* what;
        std::string file;
        std::string firstProblem;  // the first line check prints
        std::string repaired;
    } cases[] = {
        {"cut short", kHans + "\"SCHMIDT\"\r\n\"ANNA\"\r\n",
         "liste.dat:8: address cut short: 2 of 6 lines, then the file ends",
         kHans + StoredBytes({"SCHMIDT", "ANNA", "", "", "", ""})},
        {"last empty line missing", kHans.substr(0, kHans.size() - 2),
         "liste.dat:6: the empty line after the last address is missing", kHans},
        {"stray quote", StoredBytes({"O\"BRIEN", "HANS", "10115", "BERLIN", "", ""}) + kAnna,
         "liste.dat:1: double quote inside the value: it ends the value early",
         StoredBytes({"O'BRIEN", "HANS", "10115", "BERLIN", "", ""}) + kAnna},
        {"closing quote missing", "\"M\x9aLLER\r\n" + kHans.substr(kHans.find("\"HANS")) + kAnna,
         "liste.dat:1: closing double quote missing: the value runs on into the next lines", kHans + kAnna},
        {"opening quote missing", kAnna + "M\x9aLLER\"\r\n" + kHans.substr(kHans.find("\"HANS")),
         "liste.dat:8: opening double quote missing", kAnna + kHans},
        {"no quotes, with a comma", kAnna + "SCHMIDT, ANNA\r\n" + kAnna.substr(kAnna.find("\"ANNA")),
         "liste.dat:8: value without double quotes holds a comma: it is read as two values",
         kAnna + StoredBytes({"SCHMIDT, ANNA", "ANNA", "80331", "M\x9aNCHEN", "", "               "})},
        {"control bytes", StoredBytes({"M\x9aLLER", "HANS\tPETER", "10115", "BER\x01LIN", "", "\x7f"}),
         "liste.dat:2: control characters inside the value",
         StoredBytes({"M\x9aLLER", "HANS PETER", "10115", "BERLIN", "", ""})},
        {"end mark in the middle", kHans + "\x1a" + kAnna,
         "liste.dat:8: end-of-file mark (0x1A) inside the file: addrman stops reading there", kHans + kAnna},
        {"LF only", LfOnly(kHans + kAnna),
         "liste.dat:1: line ends in LF only (from here on): the empty lines between addresses are lost on reading",
         kHans + kAnna},
        {"CR only",
         kHans +
             [] {
                 std::string cr;
                 for (char ch : kAnna)
                     if (ch != '\n') cr += ch;
                 return cr;
             }(),
         "liste.dat:8: line ends in CR only (from here on)", kHans + kAnna},
        {"CR CR LF", CrCrLf(kHans + kAnna),
         "liste.dat:1: line ends in CR CR LF (from here on), a CR LF converted once more: every value is read as an "
         "address",
         kHans + kAnna},
        {"byte order mark", "\xef\xbb\xbf" + kHans + kAnna,
         "liste.dat:1: UTF-8 byte order mark at the start of the file: it is read as part of the first value",
         kHans + kAnna},
        {"UTF-16", Utf16(kHans + kAnna),
         "liste.dat:1: the file is UTF-16 text (Windows' \"Unicode\"): addrman reads none of it as meant",
         kHans + kAnna},
        {"UTF-16 without its mark", Utf16(kHans + kAnna, ""),
         "liste.dat:1: the file is UTF-16 text (Windows' \"Unicode\"): addrman reads none of it as meant",
         kHans + kAnna},
        {"UTF-8 text", StoredBytes({"M\xc3\x9cLLER", "J\xc3\x96RG", "", "K\xc3\x96LN", "STRA\xc3\237E", ""}),
         "liste.dat:1: looks like UTF-8 text: \"M├£LLER\" is meant as \"MÜLLER\"",
         StoredBytes({"M\x9aLLER", "J\x99RG", "", "K\x99LN", "STRA\341E", ""})},
        {"UTF-8 Greek", StoredBytes({"M\xce\xa3LLER", "HANS", "", "", "", ""}),
         "liste.dat:1: looks like UTF-8 text: \"M╬úLLER\" is meant as \"MΣLLER\"",
         StoredBytes({"M\xe4LLER", "HANS", "", "", "", ""})},
        {"Windows text", StoredBytes({"M\xdcLLER", "J\xd6RG", "", "K\xf6ln", "STRA\337E", ""}),
         "liste.dat:1: looks like Windows/Latin-1 text: \"M▄LLER\" is meant as \"MÜLLER\"",
         StoredBytes({"M\x9aLLER", "J\x99RG", "", "K\x94ln", "STRA\341E", ""})},
        {"empty line too many", kHans + "\r\n" + kAnna,
         "liste.dat:8: empty line too many: the addresses after it are read shifted", kHans + kAnna},
        {"empty line between two addresses missing", kHans.substr(0, kHans.size() - 2) + kAnna,
         "liste.dat:1: address of 12 lines instead of 6: the addresses after it are read shifted", kHans + kAnna},
        {"empty line for an empty value",
         kHans + "\"WEBER\"\r\n\"EVA\"\r\n\"12345\"\r\n\r\n\"WEG 1\"\r\n\"030\"\r\n\r\n",
         "liste.dat:11: empty line inside an address (read as an empty value)",
         kHans + StoredBytes({"WEBER", "EVA", "12345", "", "WEG 1", "030"})},
    };
    for (const Case& c : cases) {
        std::remove("liste.bak");
        Spit("liste.dat", c.file);
        cli_test::Outcome checked = Korventa({"check"});
        EXPECT_EQ(checked.status, 1) << c.what;
        EXPECT_EQ(checked.out.substr(0, checked.out.find('\n')), c.firstProblem) << c.what << "\n" << checked.out;
        EXPECT_EQ(Slurp("liste.dat"), c.file) << c.what;  // check alone changes nothing

        cli_test::Outcome repaired = Korventa({"check", "--repair"});
        EXPECT_EQ(repaired.status, 0) << c.what << "\n" << repaired.out;
        EXPECT_NE(repaired.out.find("liste.dat repaired; previous contents in liste.bak"), std::string::npos) << c.what;
        EXPECT_EQ(Slurp("liste.dat"), c.repaired) << c.what;
        EXPECT_EQ(Slurp("liste.bak"), c.file) << c.what;
        EXPECT_EQ(Korventa({"check"}).status, 0) << c.what;
    }
}

// What addrman reads of it: the record count the store's reader gives.
TEST_F(Check, TellsHowManyAddressesAddrmanReads) {
    // The lone surname at the end is not counted as a third address.
    Spit("liste.dat", kHans + kAnna + "\"SCHMIDT\"\r\n");
    EXPECT_NE(Korventa({"check"}).out.find("addrman reads 2 addresses"), std::string::npos);
    Spit("liste.dat", kHans + "\x1a" + kAnna);
    // The end mark hides kAnna from the count. The line end in the expected text rules out "1
    // addresses".
    EXPECT_NE(Korventa({"check"}).out.find("addrman reads 1 address\n"), std::string::npos);
}

TEST_F(Check, AShapeOnlyAPersonCanMendIsReportedAndLeftAsItIs) {
    // Seven value lines: which one is too many cannot be known.
    std::string file = kHans.substr(0, kHans.size() - 2) + "\"EXTRA\"\r\n\r\n" + kAnna;
    // Twelve value lines in a row can be split into six and six, as in the table above. Seven
    // cannot: dropping the wrong one would shift the values into other fields, so the file has to
    // stay byte for byte as it was.
    Spit("liste.dat", file);
    cli_test::Outcome repaired = Korventa({"check", "--repair"});
    // Asking for a repair is not enough for status 0 while a problem remains.
    EXPECT_EQ(repaired.status, 1);
    EXPECT_NE(repaired.out.find("liste.dat:1: cannot be repaired automatically"), std::string::npos) << repaired.out;
    EXPECT_EQ(Slurp("liste.dat"), file);
}

// Every character from the blank up is one the form types and import
// stores (box drawing, Greek, the hard blank among them): none of them is
// a problem, and the repair leaves all of them as they are.
TEST_F(Check, EveryCharacterImportStoresIsNoProblem) {
    std::string csv = "Nachname;Vorname;PLZ;Ort;Stra\u00dfe;Telefon\r\n";
    for (int b = 0x20; b <= 0xFF; ++b) {
        std::string c = cli::Cp437ToUtf8(std::string(1, char(b)));
        if (c == "\"") c = "\"\"";
        const std::string n = std::to_string(b);
        csv += "\"NAME " + n + " " + c + "\";\"" + c + "\";\"" + c + "\";\"" + c + " ORT\";\"HAUPTSTR. 1 " + c +
               " HINTERHAUS\";\"+49" + c + "30" + c + n + "\"\r\n";
    }
    Spit("all.csv", csv);
    cli_test::Outcome imported = Korventa({"import", "all.csv"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const std::string stored = *Slurp("liste.dat");
    ASSERT_NE(stored.find("\"+49\37730\377255"), std::string::npos);  // the hard blank as typed

    cli_test::Outcome checked = Korventa({"check"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    cli_test::Outcome repaired = Korventa({"check", "--repair"});
    EXPECT_EQ(repaired.status, 0) << repaired.out;
    EXPECT_EQ(*Slurp("liste.dat"), stored);
}

// What is taken for another code page needs evidence that it is none of
// the list's text; the same bytes in other places stay as they are.
TEST_F(Check, AnotherCodePageOnlyOnEvidence) {
    struct Case {
        std::string value;
        std::string repaired;  // as it was: no problem
    } cases[] = {
        {"HAUPTSTR. 1 \xfa HINTERHAUS", "HAUPTSTR. 1 \xfa HINTERHAUS"},
        {"+49\37730\377123456", "+49\37730\377123456"},
        {"5 \346F, 20 \370C", "5 \346F, 20 \370C"},
        {"\xe0-\xe1-\xe2 \xe3 \xe4\xe5\xe6", "\xe0-\xe1-\xe2 \xe3 \xe4\xe5\xe6"},
        {"\xc9\xcd\xbb \xba \xc8\xbc", "\xc9\xcd\xbb \xba \xc8\xbc"},
        {"STRA\341E \xe4 1", "STRA\341E \xe4 1"},
        {"M\xe4LLER", "M\xe4LLER"},  // a Greek letter of code page 437 in capitals
        {"\xe0NGSTR\xe2M \xeaSTR\xe8", "\xe0NGSTR\xe2M \xeaSTR\xe8"},
        {"K\xf6ln", "K\x94ln"},                 // a Windows letter inside a word
        {"K\xe4se", "K\x84se"},                 // before small letters, also where code page 437 has Greek
        {"Hans\xc4Peter", "Hans\xc4Peter"},     // a line of code page 437 as a dash, not a capital Ä
        {"M\xc3\xbcller", "M\x81ller"},         // UTF-8
        {"Dvo\xc5\x99\xc3\xa1k", "Dvor\xa0k"},  // UTF-8 of Latin letters the list lacks: transliterated
        {"\303\207A\304\236LAR", "\200AGLAR"},
        {"\xe6\x84\x94", "\xe6\x84\x94"},      // UTF-8 of a character the list cannot hold: not meant so
        {"M\xe4LLER \x81", "M\xe4LLER \x81"},  // a letter of code page 437 beside it
    };
    for (const Case& c : cases) {
        const std::string file = StoredBytes({"A", "B", "", "C", c.value, ""});
        cli::CheckResult result = cli::CheckListBytes(file);
        EXPECT_EQ(result.repaired, StoredBytes({"A", "B", "", "C", c.repaired, ""})) << c.value;
        EXPECT_EQ(result.problems.empty(), c.value == c.repaired) << c.value;
    }
}

// Where the file is Windows text throughout (a Windows letter inside a word
// somewhere, no letter of code page 437 anywhere), a Windows letter at the
// start or end of a word is one too; beside code page 437 letters it is not.
TEST_F(Check, AFileOfWindowsTextIsConvertedThroughout) {
    const std::string windows = StoredBytes({"\334bel", "Wei\337", "", "K\366ln", "Gr\366\337e 1", "Jos\351"});
    const std::string cp437 = StoredBytes({"\232bel", "Wei\341", "", "K\224ln", "Gr\224\341e 1", "Jos\202"});
    const std::string edges = StoredBytes({"\334bel", "Wei\337", "", "", "", "Jos\351"});
    struct Case {
        const char* what;
        std::string file, repaired;
    } cases[] = {
        {"Windows throughout", windows, cp437},
        {"Windows letters only at word edges", edges, edges},
        {"beside a letter of code page 437", edges + kHans + StoredBytes({"K\xf6ln", "", "", "", "", ""}),
         edges + kHans + StoredBytes({"K\x94ln", "", "", "", "", ""})},
    };
    for (const Case& c : cases) {
        Spit("liste.dat", c.file);
        EXPECT_EQ(cli::CheckListBytes(c.file).repaired, c.repaired) << c.what;
        Korventa({"check", "--repair"});
        EXPECT_EQ(*Slurp("liste.dat"), c.repaired) << c.what;
        EXPECT_EQ(Korventa({"check"}).status, 0) << c.what;
    }
}

// A repaired list checked again has nothing more to repair. A converted
// value the next check would take for Windows text once more (code page
// 437's micro sign is Windows' æ) would be converted anew: it stays for a
// person to mend.
TEST_F(Check, ARepairedValueIsRepairedNoFurther) {
    struct Case {
        std::string value;
        bool repairable;
    } cases[] = {
        {"K\xf6ln", true},
        {"M\xc3\xbcller", true},
        {"JO\xc3O A\xb5"
         "B",
         false},  // Windows "JOÃO AµB": "JOAO AµB" reads as Windows "JOAO AæB"
    };
    for (const Case& c : cases) {
        const std::string file = StoredBytes({"A", "B", "", "C", c.value, ""});
        cli::CheckResult first = cli::CheckListBytes(file);
        EXPECT_EQ(first.repairable, c.repairable) << c.value;
        cli::CheckResult again = cli::CheckListBytes(first.repaired);
        EXPECT_EQ(again.repaired, first.repaired) << c.value;
        if (c.repairable)
            for (const cli::Finding& change : again.changes) ADD_FAILURE() << c.value << ": " << change.text;
        else
            EXPECT_EQ(first.repaired, file) << c.value;
    }
}

// The repair tells each conversion with the value before and after.
TEST_F(Check, TheRepairShowsEachConversion) {
    Spit("liste.dat", StoredBytes({"M\xdcLLER", "HANS", "", "", "", ""}));
    cli_test::Outcome repaired = Korventa({"check", "--repair"});
    EXPECT_NE(repaired.out.find("liste.dat:1: \"M▄LLER\" converted to \"MÜLLER\"\n"), std::string::npos)
        << repaired.out;

    // A long value by its beginning: not megabytes in a line, twice.
    Spit("liste.dat", StoredBytes({"\xc3\xbc" + std::string(600 * 1024, 'L'), "HANS", "", "", "", ""}));
    const std::string asRead = "\"├╝" + std::string(78, 'L') + "…\"", meant = "\"ü" + std::string(79, 'L') + "…\"";
    for (const std::vector<std::string>& command : {std::vector<std::string>{"check"}, {"check", "--repair"}}) {
        const std::string out = Korventa(command).out;
        EXPECT_LT(out.size(), 1000u) << command.size();
        EXPECT_NE(out.find(asRead + " is meant as " + meant), std::string::npos) << out.substr(0, 500);
    }
    EXPECT_NE(Korventa({"check"}).out.find("liste.dat: no problems"), std::string::npos);
}

// A value longer than the readers take is read cut, and no command could
// write such a record back: check names it, the repair cuts it, and until
// then the commands that rewrite the list say so instead of "changed".
TEST_F(Check, AValueLongerThanTheReadersTakeIsNamedAndCut) {
    const size_t limit = store::AddressReader::kMaxValue;
    const std::string street(2600 * 1024, 'S');
    const std::string file = kHans + StoredBytes({"LANG", "LISA", "12345", "ORT", street, ""}) + kAnna;
    Spit("liste.dat", file);
    const std::vector<std::vector<std::string>> rewriting = {
        {"sort", "--by", "name"}, {"delete", "--yes", "SCHMIDT"}, {"duplicates"}, {"export", "--sort"}};
    for (const std::vector<std::string>& command : rewriting) {
        cli_test::Outcome refused = Korventa(command);
        EXPECT_EQ(refused.status, 1) << command[0];
        EXPECT_EQ(refused.err.find("changed meanwhile"), std::string::npos) << command[0] << ": " << refused.err;
        EXPECT_NE(refused.err.find("korventa check --repair"), std::string::npos) << command[0] << ": " << refused.err;
        EXPECT_EQ(*Slurp("liste.dat"), file) << command[0];
    }

    cli_test::Outcome checked = Korventa({"check"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find("liste.dat:12: value of " + std::to_string(street.size()) + " bytes, longer than the " +
                               std::to_string(limit) + " a reader takes"),
              std::string::npos)
        << checked.out.substr(0, 2000);
    cli_test::Outcome repaired = Korventa({"check", "--repair"});
    EXPECT_EQ(repaired.status, 0) << repaired.out.substr(0, 2000);
    EXPECT_NE(repaired.out.find("liste.dat:12: value cut to its first " + std::to_string(limit) + " bytes"),
              std::string::npos);
    EXPECT_EQ(*Slurp("liste.dat"),
              kHans + StoredBytes({"LANG", "LISA", "12345", "ORT", street.substr(0, limit), ""}) + kAnna);
    EXPECT_EQ(Korventa({"check"}).status, 0);
    for (const std::vector<std::string>& command : rewriting) {
        cli_test::Outcome outcome = Korventa(command);
        EXPECT_EQ(outcome.err.find("changed meanwhile"), std::string::npos) << command[0] << ": " << outcome.err;
        EXPECT_EQ(outcome.err.find("check --repair"), std::string::npos) << command[0] << ": " << outcome.err;
    }
}

// The commands that write as they read go through the list first: one
// refused behind its first addresses gives nothing of those, no export or
// PDF that looks like the list's.
TEST_F(Check, AListRefusedBehindItsFirstAddressesGivesNothingOfThem) {
    std::string file;
    for (int i = 0; i < 20'000; ++i) file += kHans;  // more than export and find hold back
    file += StoredBytes({"LANG", "LISA", "12345", "ORT", std::string(store::AddressReader::kMaxValue + 1, 'S'), ""});
    Spit("liste.dat", file);
    const std::vector<std::vector<std::string>> streaming = {
        {"export"}, {"export", "--format", "csv"}, {"find", "HANS"}, {"labels"}, {"envelopes"}};
    for (const std::vector<std::string>& command : streaming) {
        cli_test::Outcome refused = Korventa(command);
        EXPECT_EQ(refused.status, 1) << command[0];
        EXPECT_NE(refused.err.find("korventa check --repair"), std::string::npos) << command[0] << ": " << refused.err;
        EXPECT_EQ(refused.out.size(), 0u) << command[0] << " " << command.back();
    }
}

// Behind an end mark only six quoted values are taken for an address;
// other text there is removed with the mark, never made an address.
TEST_F(Check, BehindAnEndMarkOnlyAddressesAreRecovered) {
    struct Case {
        const char* what;
        std::string file;
        std::string repaired;
    } cases[] = {
        {"junk text", kHans + "\x1aJUNK", kHans},
        {"junk lines", kHans + "\x1a\r\nJUNK\r\nMORE JUNK\r\n", kHans},
        {"quoted junk", kHans + "\x1a\"JUNK\"\r\n\r\n", kHans},
        {"padding", kHans + "\x1a  \r\n\r\n\t\0\r\n", kHans},
        {"an address", kHans + "\x1a" + kAnna, kHans + kAnna},
        {"addresses and padding", kHans + "\x1a\r\n" + kAnna + "\r\n" + kHans + "  \r\n", kHans + kAnna + kHans},
        {"mixed", kHans + "\x1aJUNK\r\n\r\n" + kAnna + "GARBAGE\r\n\r\n", kHans + kAnna},
        {"junk lines right before an address", kHans + "\x1a" + std::string(300, 'J') + "\r\nJUNK\r\n" + kAnna,
         kHans + kAnna},
        {"a quoted line right before an address: which six are one is not known", kHans + "\x1a\"JUNK\"\r\n" + kAnna,
         kHans},
        {"a mark inside an address, junk behind it", kHans.substr(0, kHans.size() - 4) + "\x1a\r\n\r\nJUNK\r\n", kHans},
        {"a mark inside an address, an address behind it",
         "\"M\x9aLLER\"\x1a" + kHans.substr(kHans.find("\r\n")) + kAnna, kHans + kAnna},
    };
    for (const Case& c : cases) {
        Spit("liste.dat", c.file);
        cli_test::Outcome checked = Korventa({"check"});
        EXPECT_EQ(checked.status, 1) << c.what;
        cli_test::Outcome repaired = Korventa({"check", "--repair"});
        EXPECT_EQ(*Slurp("liste.dat"), c.repaired) << c.what << "\n" << repaired.out;
        EXPECT_EQ(Korventa({"check"}).status, 0) << c.what;
    }
}

// check reads the file in pieces: a line end split between two of them
// (CR in one, LF in the next) is one line end all the same.
TEST_F(Check, TheFileInPiecesReadsAsTheWholeFile) {
    // The first line end at the end of the first piece of 65,536 bytes: CR LF split, CR CR LF split after
    // either CR, and whole before it.
    struct Case {
        size_t length;
        bool crCrLf;
    } cases[] = {{65533, false}, {65532, true}, {65533, true}, {65531, true}};
    for (const Case& c : cases) {
        std::string first = StoredBytes({std::string(c.length, 'X'), "", "", "", "", ""});
        std::string file = c.crCrLf ? CrCrLf(first) : first;
        for (int i = 0; file.size() < 300 * 1024; ++i) file += i % 97 == 0 ? LfOnly(kAnna) : kHans + "\"ODD\"\r\n";
        Spit("liste.dat", file);
        std::string whole;
        for (const cli::Finding& f : cli::CheckListBytes(file).problems)
            whole += "liste.dat:" + std::to_string(f.line) + ": " + f.text + "\n";
        cli_test::Outcome checked = Korventa({"check"});
        EXPECT_EQ(checked.out.substr(0, whole.size()), whole) << c.length;
        EXPECT_EQ(whole.find("liste.dat:1: line ends in CR CR LF") == 0, c.crCrLf) << c.length;
    }
}

// A line of many pieces is held about once, not once for every step.
TEST_F(Check, ALongLineIsHeldOnce) {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space";
    const size_t length = 24 * 1024 * 1024;
    Spit("liste.dat", StoredBytes({std::string(length, 'S'), "", "", "", "", ""}));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint64_t limit = testing_support::MappedBytes() + 80 * 1024 * 1024;
        rlimit space{limit, limit};
        if (limit == 80 * 1024 * 1024 || setrlimit(RLIMIT_AS, &space) != 0) _exit(2);
        try {
            cli_test::Outcome checked = Korventa({"check"});
            _exit(checked.out.find("liste.dat:1: value of " + std::to_string(length) + " bytes") == 0 ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    EXPECT_EQ(testing_support::WaitForExit(child), 0);
}

// The repair holds the list and its repaired copy, no third copy of the
// file while its lines are read.
TEST_F(Check, TheRepairOfALargeListHoldsNoSpareCopies) {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space";
    std::string file;
    for (uint32_t i = 0; file.size() < 24 * 1024 * 1024; ++i)
        file += StoredBytes(
            {"NAME" + std::to_string(i), i % 1000 == 0 ? "HANS\tPETER" : "HANS", "10115", "BERLIN", "WEG 1", "030 1"});
    Spit("liste.dat", file);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint64_t limit = testing_support::MappedBytes() + 3 * file.size();
        rlimit space{limit, limit};
        if (limit == 3 * file.size() || setrlimit(RLIMIT_AS, &space) != 0) _exit(2);
        try {
            _exit(Korventa({"check", "--repair"}).status == 0 ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    EXPECT_EQ(testing_support::WaitForExit(child), 0);
    EXPECT_TRUE(Slurp("liste.bak") == file);
    EXPECT_EQ(Slurp("liste.dat")->find('\t'), std::string::npos);
}

TEST_F(Check, MissingListFile) {
    // No list is written first. This failure goes to standard error, whereas problems inside a
    // list are reported on standard output.
    cli_test::Outcome outcome = Korventa({"check"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("liste.dat: no such file"), std::string::npos);
}

}  // namespace
