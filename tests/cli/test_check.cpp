// check: every broken shape of the list file found with its line number,
// and repaired through the safe rewrite with the previous file kept.

#include <gtest/gtest.h>

#include "tests/cli/cli_test.h"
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

class Check : public ::testing::Test {
protected:
    // The language is a setting of the process and outlasts a single Korventa call; the messages
    // compared below are the English ones.
    void SetUp() override { cli::SetLanguage(cli::Language::English); }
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
    // A repair restores the structure, not lost content: an address cut short gets empty values
    // for its missing lines, and a stray quote becomes an apostrophe. In the control bytes case
    // the tab turns into a blank, while 0x01 and 0x7F are dropped.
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
        {"UTF-8 text", StoredBytes({"M\xc3\x9cLLER", "J\xc3\x96RG", "", "K\xc3\x96LN", "STRA\xc3\237E", ""}),
         "liste.dat:1: looks like UTF-8 text: \"M├£LLER\" is meant as \"MÜLLER\"",
         StoredBytes({"M\x9aLLER", "J\x99RG", "", "K\x99LN", "STRA\341E", ""})},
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
        // The cases share one directory. A backup left by the case before could otherwise pass for
        // this one's.
        std::remove("liste.bak");
        Spit("liste.dat", c.file);
        cli_test::Outcome checked = Korventa({"check"});
        EXPECT_EQ(checked.status, 1) << c.what;
        // One fault can bring further messages after it, so only the text up to the first line end
        // is compared.
        EXPECT_EQ(checked.out.substr(0, checked.out.find('\n')), c.firstProblem) << c.what << "\n" << checked.out;
        EXPECT_EQ(Slurp("liste.dat"), c.file) << c.what;  // check alone changes nothing

        cli_test::Outcome repaired = Korventa({"check", "--repair"});
        // Status 0 although problems were found: with --repair it tells that they were mended.
        EXPECT_EQ(repaired.status, 0) << c.what << "\n" << repaired.out;
        EXPECT_NE(repaired.out.find("liste.dat repaired; previous contents in liste.bak"), std::string::npos) << c.what;
        EXPECT_EQ(Slurp("liste.dat"), c.repaired) << c.what;
        EXPECT_EQ(Slurp("liste.bak"), c.file) << c.what;
        // The repaired file must pass a plain check, so a repair may not leave or cause another
        // problem.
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

TEST_F(Check, MissingListFile) {
    // No list is written first. This failure goes to standard error, whereas problems inside a
    // list are reported on standard output.
    cli_test::Outcome outcome = Korventa({"check"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("liste.dat: no such file"), std::string::npos);
}

}  // namespace
