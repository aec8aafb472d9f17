// find, delete, duplicates and sort: forgiving matching, German order,
// and rewrites that move or remove records' bytes without touching others.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <streambuf>

#include "cli/choose.h"
#include "cli/list.h"
#include "tests/cli/cli_test.h"
#include "tests/support/processes.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"

namespace {

using cli_test::FormRecord;
using cli_test::Korventa;
using testing_support::ListFile;
using testing_support::Slurp;
using testing_support::Spit;

// Values are bytes of code page 437, as the store keeps them. The numbers at the ends of the lines
// count from 1 in the order of appending, which is how find reports them. Expectations throughout
// the tests use these positions, so a new person belongs at the end, and even then the exact lists
// of hits may need more numbers.
const std::vector<store::AddressRecord> kPeople = {
    FormRecord("M\x81LLER", "HANS", "10115", "BERLIN", "HAUPTSTRA\341E 5", "030/123 4567"),  // 1
    FormRecord("MUELLER", "GRETE", "50667", "K\x94LN", "DOMPLATZ 1", "0221 998877"),         // 2
    FormRecord("STRA\341BURGER", "OTTO", "79098", "FREIBURG", "", ""),                       // 3
    FormRecord("LEF\x8aVRE", "MARIE", "75004", "PARIS", "RUE DE RIVOLI 12", "+33 1 42 68"),  // 4
    FormRecord("DVOR\xa0K", "ANTON\xa1N", "11000", "PRAHA", "", ""),                         // 5
    FormRecord("SCHMIDT", "ANNA", "80331", "M\x81NCHEN", "", "+49 89 555 66"),               // 6
};

// Each test starts with the six addresses of kPeople in a fresh list. The name liste.dat is
// relative, so the fixture depends on TempDir making its directory the current one. As a member,
// dir is constructed before SetUp runs, and so before anything is appended.
class Search : public ::testing::Test {
protected:
    void SetUp() override {
        store::SetListPath("liste.dat");
        store::AppendAddresses(kPeople);
    }
    // The numbers of the addresses find prints.
    static std::vector<int> Found(const std::string& query) {
        // std::stoi reads the digits at the start of a line and stops at the blank: "2  MUELLER,
        // GRETE ..." gives 2. A line without a leading number makes it throw, which fails the
        // test. No output gives an empty vector; the exit status is not looked at here.
        std::vector<int> numbers;
        std::istringstream out(Korventa({"find", query}).out);
        for (std::string line; std::getline(out, line);) numbers.push_back(std::stoi(line));
        return numbers;
    }
    testing_support::TempDir dir;
};

TEST_F(Search, FindForgivesCaseUmlautsAccentsAndPhoneFormats) {
    // The lists are exact and in file order, so one hit too many fails as well. An umlaut matches
    // both ways of writing it: "müller" finds 1 and 2, while "Muller" finds only 1, since MUELLER
    // has no "uller" in it. For telephone numbers +49 and 0049 stand for the leading 0, so "+49 30
    // 123" finds 030/123 4567.
    struct Case {
        const char* query;
        std::vector<int> found;
    } cases[] = {
        {"müller", {1, 2}},
        {"MUELLER", {1, 2}},
        {"Muller", {1}},
        {"straßburger", {3}},
        {"Strassburger", {3}},
        {"lefevre", {4}},
        {"Lefèvre", {4}},
        {"Dvořák", {5}},
        {"antonin", {5}},
        {"koeln", {2}},
        {"Köln", {2}},
        {"hans müller", {1}},
        {"+49 30 123", {1}},
        {"030 1234567", {1}},
        {"0049 89 555", {6}},
        {"(089) 55566", {6}},
        {"+33 1 42", {4}},
        {"10115", {1}},
        {"m\xfcller k\xf6ln", {2}},  // typed on a terminal in Latin-1
        {"xyz", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(c.query), c.found) << c.query;
}

// Every word and a number's digits are found within one field, never
// across the end of one and the start of the next.
TEST_F(Search, FindMatchesWithinAFieldOnly) {
    // Words may come in any order and from different fields, but each has to fit inside one.
    // "1011503012" is the postcode 10115 of address 1 run together with the start of its number
    // 030 12, and finds nothing; "10115 030 123" finds it. "rass" finds 1 and 3 because ß is
    // compared as ss, in HAUPTSTRASSE and STRASSBURGER.
    struct Case {
        const char* query;
        std::vector<int> found;
    } cases[] = {
        {"ller", {1, 2}},
        {"ueller", {1, 2}},
        {"uller", {1}},
        {"mueller hans", {1}},
        {"muellerhans", {}},
        {"hansberlin", {}},
        {"hauptstrasse 5", {1}},
        {"5 10115", {1}},
        {"10115berlin", {}},
        {"berlin hauptstrasse", {1}},
        {"1011503012", {}},
        {"10115 030 123", {1}},
        {"8033189555", {}},
        {"4567 030", {1}},
        {"998877", {2}},
        {"0221998877", {2}},
        {"otto freiburg", {3}},
        {"freiburgotto", {}},
        {"ann", {6}},
        {"anton", {5}},
        {"nin praha", {5}},
        {"rass", {1, 3}},
        {"oeln", {2}},
        {"evre", {4}},
        {"rak", {5}},
        {"ssb", {3}},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(c.query), c.found) << c.query;
}

TEST_F(Search, FindPrintsMatchesReadablyAndSaysWhenNothingMatches) {
    // Matches go to the output and the message about finding none to the error stream, so a
    // program reading the output gets either addresses or nothing. The status tells the two apart:
    // 0 with a match, 1 without.
    cli_test::Outcome found = Korventa({"find", "+49 30 123"});
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, "1  MÜLLER, HANS · HAUPTSTRAßE 5 · 10115 BERLIN · 030/123 4567\n");
    cli_test::Outcome none = Korventa({"find", "Nirgendwer"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "korventa: nothing matches \"Nirgendwer\"\n");
}

// A list written by some other program may hold control bytes (ESC, BEL
// ...): shown as what they are, they never reach the terminal to clear it,
// move the cursor or set its title.
TEST_F(Search, ControlBytesOfTheListNeverReachTheTerminal) {
    // The bytes are written directly, with two nearly identical records so that duplicates has a
    // group to show. Their telephone numbers differ, so "030 111" picks out the first alone.
    Spit("liste.dat",
         cli_test::StoredBytes({"B\x1b]0;owned\x07\x1b[2JOSE", "EVA", "12345", "ORT", "WEG\x7f", "030 111"}) +
             cli_test::StoredBytes({"B\x1b]0;owned\x07\x1b[2JOSE", "EVA", "12345", "ORT", "WEG", "030 222"}));
    // A control byte is shown as the Unicode symbol at 0x2400 plus its value: ESC, 0x1b, becomes
    // U+241B and BEL, 0x07, becomes U+2407. DEL, 0x7f, lies outside that row and has its own
    // symbol, U+2421.
    const std::string shown = "B\u241b]0;owned\u2407\u241b[2JOSE, EVA · WEG\u2421 · 12345 ORT · 030 111";
    EXPECT_EQ(Korventa({"find", "eva"}).out,
              "1  " + shown + "\n2  B\u241b]0;owned\u2407\u241b[2JOSE, EVA · WEG · 12345 ORT · 030 222\n");
    // The answer 0 lets delete print its choices and then leave the list alone, so the commands
    // below still see both records.
    EXPECT_EQ(Korventa({"delete", "030 111"}, "0\n").out, "1)  " + shown + "\n");
    EXPECT_NE(Korventa({"duplicates"}).out.find("  1  " + shown + "\n"), std::string::npos);
    // The cast to uint8_t matters where char is signed: the bytes of UTF-8 characters from 0x80 up
    // would otherwise be negative and fail the comparison. DEL passes this check, being above
    // 0x20; the exact strings above cover it.
    for (const std::string& out :
         {Korventa({"find", "eva"}).out, Korventa({"duplicates"}).out, Korventa({"check"}).out})
        for (char ch : out) EXPECT_TRUE(uint8_t(ch) >= 0x20 || ch == '\n') << out;
}

// The list's bytes without the records of the given numbers (from 1).
std::string Without(std::initializer_list<int> numbers) {
    std::vector<store::AddressRecord> kept;
    for (size_t i = 0; i < kPeople.size(); ++i)
        if (std::find(numbers.begin(), numbers.end(), int(i + 1)) == numbers.end()) kept.push_back(kPeople[i]);
    // The kept records go into a list of their own in a second directory, which works only if
    // TempDir switches to it and back again when it goes out of scope. The return value is built
    // before other is destroyed, so ListFile still reads the new list and not the fixture's.
    testing_support::TempDir other;
    store::AppendAddresses(kept);
    return ListFile();
}

TEST_F(Search, DeleteAsksWhichAndRemovesOnlyThose) {
    const std::string original = ListFile();
    // Answers count the choices shown, not the records of the list; the two agree here only
    // because the matches are addresses 1 and 2. One unusable item, be it out of range, negative,
    // too large for an integer or with letters behind it, means nothing is deleted and the status
    // is 1.
    struct Case {
        const char* answer;
        int status;
        std::string after;
    } cases[] = {
        {"2\n", 0, Without({2})},
        {"1, 2\n", 0, Without({1, 2})},
        {"\n", 1, original},
        {"0\n", 1, original},
        {"", 1, original},     // no answer at all
        {"3\n", 1, original},  // not a number shown
        {"eins\n", 1, original},
        {"-1\n", 1, original},
        {"99999999999999999999999\n", 1, original},
        {"1x\n", 1, original},
    };
    for (const Case& c : cases) {
        // Every case starts from the full list and without a backup. A liste.bak left by an
        // earlier case would otherwise satisfy, or break, the check that a backup exists exactly
        // when something was deleted.
        Spit("liste.dat", original);
        std::remove("liste.bak");
        cli_test::Outcome outcome = Korventa({"delete", "Müller"}, c.answer);
        EXPECT_EQ(outcome.status, c.status) << c.answer;
        EXPECT_EQ(outcome.out, "1)  MÜLLER, HANS · HAUPTSTRAßE 5 · 10115 BERLIN · 030/123 4567\n"
                               "2)  MUELLER, GRETE · DOMPLATZ 1 · 50667 KÖLN · 0221 998877\n");
        EXPECT_EQ(ListFile(), c.after) << c.answer;
        EXPECT_EQ(Slurp("liste.bak").has_value(), c.status == 0) << c.answer;
        if (c.status == 0) {
            EXPECT_EQ(Slurp("liste.bak"), original);
        }
    }
    // The end of the input ends the question's line.
    EXPECT_EQ(Korventa({"delete", "Müller"}, "").err,
              "Delete which? (number 1-2, several with blanks; 0 or empty: none) \nnothing deleted\n");
    // One match: a yes-or-no question, 1 deleting it.
    cli_test::Outcome one = Korventa({"delete", "Dvorak"}, "1\n");
    EXPECT_EQ(one.status, 0);
    // No line break follows the question when an answer was read, because on a terminal the user's
    // own Enter ends that line. Only at the end of the input does korventa write the break itself.
    EXPECT_EQ(one.err, "Delete it? (1: yes; 0 or empty: no) 1 address deleted; previous contents in liste.bak\n");
    // The answer 1 meant the only choice shown, which is number 5 in the list.
    EXPECT_EQ(ListFile(), Without({5}));
}

TEST_F(Search, DeleteWithYesTakesOnlyASingleMatch) {
    const std::string original = ListFile();
    cli_test::Outcome two = Korventa({"delete", "--yes", "müller"});
    EXPECT_EQ(two.status, 1);
    EXPECT_NE(two.err.find("2 addresses match; --yes deletes only when exactly one does"), std::string::npos);
    EXPECT_EQ(ListFile(), original);

    cli_test::Outcome one = Korventa({"delete", "--yes", "Dvorak"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(ListFile(), Without({5}));
    EXPECT_EQ(Korventa({"delete", "--yes", "Dvorak"}).status, 1);  // gone
    // The whole error text is compared, which also shows that --yes asked no question.
    EXPECT_EQ(one.err, "1 address deleted; previous contents in liste.bak\n");
    // Declared outside the block so that the outcome outlives the German messages, which are meant
    // for this one call only. Addresses 1 and 2 are still in the list, so "1 2" deletes both.
    cli_test::Outcome zwei;
    {
        cli_test::GermanMessages german;
        zwei = Korventa({"delete", "M\u00fcller"}, "1 2\n");
    }
    EXPECT_NE(zwei.err.find(") 2 Adressen gelöscht; vorige Fassung in liste.bak\n"), std::string::npos) << zwei.err;
}

// A stream whose first read runs `action` first: something happens while
// korventa waits for the answer.
struct ActingInput : std::streambuf {
    std::function<void()> action;
    std::string text;
    bool acted = false;
    // The stream calls this whenever its buffer is empty, and no buffer is set at the start, so
    // the first read ends up here. It runs action, then offers the whole of text at once. When
    // that is used up the next call finds gptr() equal to egptr() and reports the end of the
    // input. text must stay unchanged from the first read on, as the buffer points into it.
    int_type underflow() override {
        if (!acted) {
            acted = true;
            action();
            setg(text.data(), text.data(), text.data() + text.size());
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }
};

TEST_F(Search, DeleteRefusesWhenTheListChangedMeanwhile) {
    ActingInput input;
    input.text = "1\n";
    input.action = [] { store::AppendAddress(FormRecord("NEU", "NINA", "", "", "", "")); };  // addrman saves one
    std::istream in(&input);
    std::ostringstream out, err;
    cli::Io io{in, out, err};
    const char* argv[] = {"korventa", "delete", "Dvorak"};
    // Read before Run, since the append happens inside it: delete has found its match and asked by
    // the time the new address arrives.
    const std::string before = ListFile();
    EXPECT_EQ(cli::Run(3, argv, io), 1);
    EXPECT_NE(err.str().find("the list was changed meanwhile; nothing written"), std::string::npos) << err.str();
    store::AddressRecord nina = FormRecord("NEU", "NINA", "", "", "", "");
    // The file must hold the old bytes plus the new address: the match is not deleted, and the
    // record saved meanwhile is not lost by writing back an outdated copy.
    EXPECT_EQ(ListFile(), before + cli_test::StoredBytes(
                                       {nina.name, nina.vorname, nina.plz, nina.wohnort, nina.strasse, nina.telefon}));
}

TEST_F(Search, DuplicatesListsGroupsOfLikelySameAddressesAndMergesNothing) {
    // The status is 0 as long as there are no groups, which holds for the six addresses alone, and
    // 1 once there are some.
    EXPECT_EQ(Korventa({"duplicates"}).status, 0);
    store::AppendAddresses(
        {FormRecord("MUELLER", "HANS", "10115", "BERLIN", "", ""),                  // 7: name of 1
         FormRecord("KRAUSE", "EVA", "", "", "", "0221 / 99 88 77"),                // 8: phone of 2
         FormRecord("SCHMIDT", "A.", "", "", "", "+49 (0)89 55566"),                // 9: phone of 6
         FormRecord("MUELLER", "HANS", "10115", "BERLIN", "HAUPTSTRASSE 5", "")});  // 10: 1 once more
    const std::string before = ListFile();
    // Numbers are compared without their punctuation and with the country code resolved: "0221 /
    // 99 88 77" equals "0221 998877", and the (0) in "+49 (0)89 55566" is dropped, which makes it
    // equal to "+49 89 555 66".
    const std::string phones = "2 addresses: same phone number\n"
                               "  2  MUELLER, GRETE · DOMPLATZ 1 · 50667 KÖLN · 0221 998877\n"
                               "  8  KRAUSE, EVA · 0221 / 99 88 77\n"
                               "2 addresses: same phone number\n"
                               "  6  SCHMIDT, ANNA · 80331 MÜNCHEN · +49 89 555 66\n"
                               "  9  SCHMIDT, A. · +49 (0)89 55566\n";
    const std::string hans = "  1  MÜLLER, HANS · HAUPTSTRAßE 5 · 10115 BERLIN · 030/123 4567\n";
    const std::string mueller = "  7  MUELLER, HANS · 10115 BERLIN\n";
    const std::string again = "  10  MUELLER, HANS · HAUPTSTRASSE 5 · 10115 BERLIN\n";
    const std::string person = "same name, first name and address";
    // Addresses 1 and 10 agree in street too, ß counting as SS, and form the strong group. Address
    // 7 has no street and shares only the names, so the set 1, 7, 10 is merely counted on the
    // error stream until --by-name lists it as a further group.
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"duplicates"},
         "2 addresses: " + person + "\n" + hans + again + phones,
         "sets of addresses that share only their name and first name, as many people do: 1 (--by-name lists "
         "them too)\n"},
        {{"duplicates", "--by-name"},
         "2 addresses: " + person + "\n" + hans + again + phones + "3 addresses: same name and first name\n" + hans +
             mueller + again,
         ""},
    };
    for (const Case& c : cases) {
        const cli_test::Outcome outcome = Korventa(c.args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, c.err);
    }
    EXPECT_EQ(ListFile(), before);
}

// However many addresses share a telephone number (a switchboard), each is
// shown once.
TEST_F(Search, DuplicatesShowEachAddressOfAGroupOnce) {
    std::vector<store::AddressRecord> office;
    for (int i = 0; i < 40; ++i) office.push_back(FormRecord("P" + std::to_string(i), "", "", "", "", "0711 121212"));
    store::AppendAddresses(office);
    const cli_test::Outcome outcome = Korventa({"duplicates"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')), "40 addresses: same phone number");
    // One heading and 40 addresses make 41 lines. Listing by pairs would give 40 * 39 / 2 = 780 of
    // them.
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 41);
}

TEST_F(Search, SortPutsTheListInPhoneBookOrder) {
    struct Case {
        const char* by;
        std::vector<int> order;  // original numbers
    } cases[] = {
        {"name", {5, 4, 2, 1, 6, 3}},  // DVORÁK LEFÈVRE MUELLER MÜLLER SCHMIDT STRAßBURGER
        {"plz", {1, 5, 2, 4, 3, 6}},   // 10115 11000 50667 75004 79098 80331
        {"ort", {1, 3, 2, 6, 4, 5}},   // BERLIN FREIBURG KÖLN MÜNCHEN PARIS PRAHA
    };
    const std::string original = ListFile();
    // Read once, while the file still holds the original order. The offsets and sizes stay usable
    // after each sort because the expected bytes are cut out of the string original, not out of
    // the file. Each piece includes the record's own line ends, so joining them needs nothing in
    // between.
    cli::ListContents list = cli::ReadList();
    for (const Case& c : cases) {
        Spit("liste.dat", original);
        cli_test::Outcome sorted = Korventa({"sort", "--by", c.by});
        EXPECT_EQ(sorted.status, 0) << c.by << sorted.err;
        std::string expected;
        for (int n : c.order) {
            const cli::ListEntry& e = list.entries[size_t(n - 1)];
            expected += original.substr(size_t(e.offset), size_t(e.size));
        }
        EXPECT_EQ(ListFile(), expected) << c.by;
        EXPECT_EQ(Slurp("liste.bak"), original);
    }
    // Sorted already: nothing written.
    std::remove("liste.bak");
    // This relies on "ort" being the last case of the loop above, which left the file in exactly
    // that order.
    EXPECT_EQ(Korventa({"sort", "--by", "ort"}).status, 0);
    EXPECT_FALSE(Slurp("liste.bak").has_value());
}

// The list, its keys and the rewritten list, and no spare copy of any:
// in address space (the keys' room taken at once) under four and a half
// times the list's bytes, also with every value a different one.
TEST_F(Search, SortOfALargeListHoldsNoSpareCopies) {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space";
    std::string file;
    for (uint32_t i = 0; file.size() < 24 * 1024 * 1024; ++i) {
        // Multiplying by an odd number modulo 2^32 maps different i to different n, so no two
        // records share a name. The name is n in base 26 with the lowest digit first; the first
        // name is filled up to six letters with A once v has reached 0.
        const uint32_t n = i * 2654435761u;  // out of order
        std::string name, first;
        for (uint32_t v = n; v != 0; v /= 26) name += char('A' + v % 26);
        for (uint32_t v = n / 7; first.size() < 6; v /= 26) first += char('A' + v % 26);
        file += cli_test::StoredBytes({name, first, std::to_string(10000 + n % 90000), "BERLIN", "WEG 1", "030 1"});
    }
    Spit("liste.dat", file);
    // The limit on address space cannot be allowed to hit the test program itself, so the sort
    // runs in a child. It leaves through _exit, which runs no destructors: a normal exit path
    // could remove the temporary directory the parent still needs.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The allowance comes on top of what is mapped already, including this test's own copy of
        // the file, and is 4.5 times the file: about 108 MiB for 24 MiB. If MappedBytes gives 0
        // the limit would be meaningless, and the child exits with 2. Status 3 means that sort
        // failed, 4 that an exception such as std::bad_alloc came through.
        const uint64_t limit = testing_support::MappedBytes() + 9 * file.size() / 2;
        rlimit space{limit, limit};
        if (limit == 9 * file.size() / 2 || setrlimit(RLIMIT_AS, &space) != 0) _exit(2);
        try {
            _exit(Korventa({"sort"}).status == 0 ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    EXPECT_EQ(testing_support::WaitForExit(child), 0);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 24 MiB each.
    EXPECT_TRUE(ListFile() != file);
    EXPECT_TRUE(Slurp("liste.bak") == file);
}

TEST_F(Search, BlanksAroundAValueDoNotMoveItToTheFront) {
    store::AppendAddresses({FormRecord("  LEHMANN ", "PAUL", "", "", "", "")});
    EXPECT_EQ(Korventa({"sort"}).status, 0);
    std::istringstream out(Korventa({"find", "a"}).out);  // every address, in file order
    std::vector<std::string> names;
    // Skips a number of one digit and two blanks, which holds for the seven addresses here but not
    // from the tenth on, and takes the name up to the first comma.
    for (std::string line; std::getline(out, line);) names.push_back(line.substr(3, line.find(',') - 3));
    // The blanks of "  LEHMANN " are printed but not used for ordering; compared as bytes, the
    // name would come first. The small á and è are expected, as code page 437 has no capitals for
    // them.
    EXPECT_EQ(names, (std::vector<std::string>{"DVORáK", "LEFèVRE", "  LEHMANN ", "MUELLER", "MÜLLER", "SCHMIDT",
                                               "STRAßBURGER"}));
}

// Records move with their bytes as they are, also ones written by hand;
// the end-of-file mark stays last; a damaged file is not sorted.
TEST_F(Search, SortMovesRecordsAsTheyAreAndRefusesDamagedFiles) {
    const std::string byHand = "ZIEGLER,Zoe,12345,Ort,Weg,\r\n\r\n";  // unquoted, lower case: read as a record
    const std::string first = cli_test::StoredBytes({"ADLER", "AXEL", "", "", "", ""});
    Spit("liste.dat", byHand + first + "\x1a");
    EXPECT_EQ(Korventa({"sort"}).status, 0);
    EXPECT_EQ(ListFile(), first + byHand + "\x1a");

    // Three kinds of damage: a last record that breaks off after its name, a record behind the
    // end-of-file mark, and a quote inside a quoted value. Each is refused with the file left byte
    // for byte as it was.
    for (const std::string& damaged : {byHand + first + "\"SCHMIDT\"\r\n", first + "\x1a" + byHand,
                                       first + "\"O\"NEIL\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n"}) {
        Spit("liste.dat", damaged);
        cli_test::Outcome refused = Korventa({"sort"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("korventa check --repair first"), std::string::npos);
        EXPECT_EQ(ListFile(), damaged);
    }
}

// A list of more than a megabyte read in blocks: the numbers stay those of
// the records as the reader counts them, whatever follows the records
// written in the usual shape, and wherever the blocks end.
TEST_F(Search, FindNumbersRecordsAcrossBlocksWhateverFollowsThem) {
    std::string many;
    // Matches at the very first and last record and at two neighbours, so that a count off by one
    // shows up at either end or in between.
    const std::vector<int> meiers = {1, 6000, 13107, 13108, 15000};
    for (int i = 1; i <= 15000; ++i) {
        const bool meier = std::find(meiers.begin(), meiers.end(), i) != meiers.end();
        many += cli_test::StoredBytes({meier ? "M\x84IER" : "SCHULZE", "EVA", "12345", "BERLIN",
                                       "LANGE STRA\341E " + std::to_string(i), "030 1234"});
    }
    const std::string meier = cli_test::StoredBytes({"M\x84IER", "EVA", "", "", "", ""});
    // Each ending tests what the count does after the regular records. Behind the end-of-file mark
    // nothing is read, so the extra address is not found. A name broken over two lines within
    // quotes is still one record, 15001, which makes the address after it 15002.
    struct Case {
        std::string after;
        std::vector<int> found;  // beyond those of `many`
        int status = 0;
    } cases[] = {
        {"", {}},
        {"\x1a", {}},
        {"\x1a" + meier, {}},
        {"M\x84ier,Eva,,,,\r\n\r\n", {15001}},  // unquoted, written by hand
        {"\"ME\r\nIER\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n" + meier, {15002}},
        {"  " + meier, {15001}},
        {meier.substr(0, meier.size() - 2), {15001}},                  // the last empty line missing
        {"\"" + std::string(1100000, 'X') + "\"\r\n" + meier, {}, 1},  // longer than a value may be
    };
    for (const Case& c : cases) {
        Spit("liste.dat", many + c.after);
        const cli_test::Outcome outcome = Korventa({"find", "Mäier"});
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        std::vector<int> numbers;
        std::istringstream out(outcome.out);
        for (std::string line; std::getline(out, line);) numbers.push_back(std::stoi(line));
        std::vector<int> expected;
        // When a value is too long, find fails as a whole: not even the matches in front of it are
        // printed, so nothing is expected.
        if (c.status == 0) expected = meiers;
        expected.insert(expected.end(), c.found.begin(), c.found.end());
        EXPECT_EQ(numbers, expected) << c.after.substr(0, 40);
    }
}

}  // namespace

namespace {

// The groups of the given records, as "members:kinds" (kinds by Sameness:
// 0 person, 1 phone, 2 street, 3 name), and the sets by name alone left out.
std::vector<std::string> Grouped(const std::vector<store::AddressRecord>& records, bool byName = false,
                                 size_t* byNameOnly = nullptr) {
    // Records are numbered from 0 here, in the order of add, unlike the numbers from 1 that the
    // commands print. The keys are moved into Duplicates and not used afterwards. For records 0
    // and 2 sharing person and phone the text is "0,2:01"; each kind is one digit, so they need no
    // separator.
    cli::DuplicateKeys keys;
    for (const store::AddressRecord& record : records) keys.add(record);
    const cli::Duplicates duplicates(std::move(keys), byName);
    std::vector<std::string> found;
    for (const cli::Duplicates::Group& group : duplicates.groups()) {
        std::string text;
        for (size_t r : group.records) text += (text.empty() ? "" : ",") + std::to_string(r);
        text += ":";
        for (cli::Sameness kind : group.why) text += std::to_string(int(kind));
        found.push_back(text);
    }
    if (byNameOnly) *byNameOnly = duplicates.byNameOnly();
    return found;
}

}  // namespace

TEST(Duplicates, RecordsThatShareAKeyOrAGroupAreOneGroupStrongestFirst) {
    const store::AddressRecord hans = FormRecord("M\x81LLER", "HANS", "", "", "HAUPTSTR. 5", "030 1234567");
    // Differs from hans in the spelling of the umlaut, in case and blanks of the street and in the
    // form of the number, and must still count as the same person and the same phone.
    const store::AddressRecord other = FormRecord("MUELLER", "HANS", "", "", "Hauptstr.  5 ", "+49 30 1234567");
    const store::AddressRecord moved = FormRecord("MUELLER", "HANS", "", "", "RINGSTR. 1", "");
    const store::AddressRecord elsewhere = FormRecord("MUELLER", "HANS", "", "BONN", "HAUPTSTR. 5", "");
    const store::AddressRecord stranger = FormRecord("LANG", "EVA", "", "", "", "");
    const store::AddressRecord eva = FormRecord("LANG", "EVA", "", "", "", "0711 98765");
    const store::AddressRecord office = FormRecord("KRAUSE", "OTTO", "", "", "", "0711-98765");
    std::vector<store::AddressRecord> switchboard;
    for (size_t i = 0; i < 1000; ++i)
        switchboard.push_back(FormRecord("P" + std::to_string(i), "", "", "", "", "0711 121212"));
    std::string everyone;
    for (size_t i = 0; i < 1000; ++i) everyone += (i ? "," : "") + std::to_string(i);
    // Stronger kinds come first whatever the record numbers: "2,3:01" stands before "0,1:1". A set
    // by name is left out when a stronger group already has the same members, as for hans and
    // other, but kept when it is larger: adding moved gives "0,1,2:3" after "0,2:01". Without
    // byName such a set only raises the count.
    struct Case {
        std::vector<store::AddressRecord> records;
        bool byName;
        std::vector<std::string> expected;
        size_t byNameOnly;
    } cases[] = {
        {{hans, stranger, other}, false, {"0,2:01"}, 0},
        {{hans, stranger, other}, true, {"0,2:01"}, 0},
        {{hans, moved}, false, {}, 1},  // the name alone: said, not shown
        {{hans, moved}, true, {"0,1:3"}, 0},
        {{hans, elsewhere}, false, {}, 1},  // the same street in another town
        {{hans, moved, other}, false, {"0,2:01"}, 1},
        {{hans, moved, other}, true, {"0,2:01", "0,1,2:3"}, 0},
        {{eva, stranger, office}, false, {"0,2:1"}, 1},  // by the phone, not by their names
        {{office, eva, hans, other}, false, {"2,3:01", "0,1:1"}, 0},
        {{office, hans, eva, other, stranger}, true, {"1,3:01", "0,2:1", "2,4:3"}, 0},  // eva in two
        {switchboard, false, {everyone + ":1"}, 0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a count that Grouped failed to set cannot pass by accident.
        size_t byNameOnly = 99;
        EXPECT_EQ(Grouped(c.records, c.byName, &byNameOnly), c.expected);
        EXPECT_EQ(byNameOnly, c.byNameOnly);
    }
}
