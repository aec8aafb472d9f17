// export then import into an empty list gives the same file, byte for
// byte, in every format; and what each format looks like to other programs.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/csv.h"
#include "cli/text.h"
#include "tests/cli/cli_test.h"
#include "tests/support/temp_dir.h"

namespace {

using cli_test::Corpus;
using cli_test::FormRecord;
using cli_test::Korventa;
using testing_support::Slurp;

// Values as the form stores them (code page 437), with everything that
// escaping and quoting can get wrong.
std::vector<store::AddressRecord> Tricky() {
    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "M\x81LLER-\x84\x94\xe1 ";  // umlauts across every fold
    std::string longStreet;
    for (int i = 0; i < 30; ++i) longStreet += "A,B;C\\D ";
    return {
        FormRecord("  M\x81LLER ", "", "01067", "FRANKFURT, MAIN", "HAUPTSTRA\341E 5; HINTERHAUS", "+49 (0)30/12-34"),
        FormRecord("O'BRIEN", "J\x82R\x93ME", "1010", "WIEN", "RING 1, STIEGE 2", "030 12345678901"),
        FormRecord("", "", "", "", "", ""),
        FormRecord(longName, "HANS PETER", "99999", "\xea\x9c\x9d\xab \xf8", longStreet, "007"),
        FormRecord("C:\\NEU\\n", "\\", ",", ";", " \"", "  "),
        FormRecord("SCHMIDT", "ANNA", "80331", "M\x81NCHEN", "", ""),
        // § (the one glyph below 0x20 the form stores) and the hard blank 0xFF;
        // values longer than the form fills up, with blanks of their own at the end.
        FormRecord("PARAGRAF \x15 7", "HANS\xffPETER", "D-01067 ", "ORT", "\x15 5", "+49 30 1234 5678 "),
    };
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override { store::SetListPath("liste.dat"); }
    testing_support::TempDir dir;
};

TEST_F(RoundTrip, ExportThenImportGivesTheSameFile) {
    store::AppendAddresses(Tricky());
    const std::string original = *Slurp("liste.dat");
    for (const char* format : {"vcard", "csv", "csv-de", "json"}) {
        cli_test::Outcome exported = Korventa({"export", "--format", format});
        ASSERT_EQ(exported.status, 0) << format;
        testing_support::Spit("export.out", exported.out);
        std::remove("copy.dat");
        cli_test::Outcome imported = Korventa({"--file", "copy.dat", "import", "export.out"});
        EXPECT_EQ(imported.status, 0) << format << imported.err;
        EXPECT_EQ(imported.err, "7 addresses imported, 0 already in the list, 0 refused\n") << format;
        EXPECT_EQ(Slurp("copy.dat"), original) << format;
    }
}

// For clients that show names as stored: written as by hand in every
// format, and read back by import as the list had them (the store keeps
// the four fields in capitals).
TEST_F(RoundTrip, TitleCasedExportReadsAsWrittenByHandAndImportsAsStored) {
    std::vector<store::AddressRecord> records = Tricky();
    records.push_back(FormRecord("VON B\x81LOW", "J\x81RGEN", "10115", "BERLIN", "HAUPTSTRA\341E 5A", "030 1234"));
    records.push_back(FormRecord("DE MAIZI\x8aRE", "MARY-ANN", "01067", "DRESDEN", "VON-DER-HEIDE-STR. 5", ""));
    store::AppendAddresses(records);
    const std::string original = *Slurp("liste.dat");
    for (const char* format : {"vcard", "csv", "csv-de", "json"})
        for (bool sorted : {false, true}) {
            std::vector<std::string> args{"export", "--title-case", "--format", format};
            if (sorted) args.push_back("--sort");
            cli_test::Outcome exported = Korventa(args);
            ASSERT_EQ(exported.status, 0) << format;
            for (const char* titled : {"von Bülow", "Jürgen", "Berlin", "Hauptstraße 5a", "de Maizière", "Mary-Ann",
                                       "Von-der-Heide-Str. 5", "O'Brien", "Frankfurt"})
                EXPECT_NE(exported.out.find(titled), std::string::npos) << format << ": " << titled;
            for (const char* stored : {"BÜLOW", "JÜRGEN", "BERLIN", "HAUPTSTRAßE"})
                EXPECT_EQ(exported.out.find(stored), std::string::npos) << format << ": " << stored;
            testing_support::Spit("export.out", exported.out);
            std::remove("copy.dat");
            cli_test::Outcome imported = Korventa({"--file", "copy.dat", "import", "export.out"});
            EXPECT_EQ(imported.status, 0) << format << imported.err;
            if (!sorted) {
                EXPECT_EQ(Slurp("copy.dat"), original) << format;
            }
        }
    // Without it the export gives the stored capitals.
    EXPECT_NE(Korventa({"export"}).out.find("VON BÜLOW"), std::string::npos);
}

// Through every format in turn: vCard from a phone, the list, CSV, the
// list, JSON, the list.
TEST_F(RoundTrip, ThroughEveryFormatInTurn) {
    ASSERT_EQ(Korventa({"import", Corpus("phone-android/contacts.vcf")}).status, 1);  // one card refused
    const std::string list = *Slurp("liste.dat");
    std::string current = "liste.dat";
    int step = 0;
    for (const char* format : {"csv", "json", "vcard", "csv-de"}) {
        testing_support::Spit("step.out", Korventa({"--file", current, "export", "--format", format}).out);
        std::string next = "step" + std::to_string(++step) + ".dat";
        ASSERT_EQ(Korventa({"--file", next, "import", "step.out"}).status, 0) << format;
        EXPECT_EQ(Slurp(next), list) << format;
        current = next;
    }
}

TEST_F(RoundTrip, VcardIsRfc6350) {
    store::AppendAddresses(Tricky());
    std::string vcard = Korventa({"export"}).out;
    // Every line ends in CR LF, is at most 75 octets, and is valid UTF-8 on
    // its own: a fold never splits a character.
    size_t pos = 0, cards = 0;
    while (pos < vcard.size()) {
        size_t end = vcard.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        std::string line = vcard.substr(pos, end - pos);
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_TRUE(cli::IsValidUtf8(line)) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        if (line == "BEGIN:VCARD") ++cards;
        pos = end + 2;
    }
    EXPECT_EQ(cards, Tricky().size());
    EXPECT_NE(vcard.find("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:  MÜLLER \r\nN:  MÜLLER ;;;;\r\n"
                         "ADR:;;HAUPTSTRAßE 5\\; HINTERHAUS;FRANKFURT\\, MAIN;;01067;\r\n"
                         "TEL;TYPE=voice:+49 (0)30/12-34\r\nEND:VCARD\r\n"),
              std::string::npos)
        << vcard;
    EXPECT_NE(vcard.find("N:C:\\\\NEU\\\\N;\\\\;;;\r\nADR:;; ';\\;;;\\,;\r\n"), std::string::npos) << vcard;
    EXPECT_NE(vcard.find("\r\n ÜLLER-ÄÖß"), std::string::npos);  // a folded continuation line
}

TEST_F(RoundTrip, CsvIsRfc4180AndCsvDeOpensInGermanSpreadsheets) {
    store::AppendAddresses({FormRecord("M\x81LLER", "HANS", "01067", "DRESDEN", "AM \"MARKT\" 1, HOF", "0351 12345")});
    std::string csv = Korventa({"export", "--format", "csv"}).out;
    EXPECT_EQ(csv, "\"Name\",\"Vorname\",\"PLZ\",\"Wohnort\",\"Straße\",\"Telefon\"\r\n"
                   "\"MÜLLER\",\"HANS\",\"01067\",\"DRESDEN\",\"AM 'MARKT' 1, HOF\",\"0351 12345\"\r\n");
    std::string de = Korventa({"export", "--format", "csv-de"}).out;
    EXPECT_EQ(de, "\xef\xbb\xbf\"Name\";\"Vorname\";\"PLZ\";\"Wohnort\";\"Straße\";\"Telefon\"\r\n"
                  "\"MÜLLER\";\"HANS\";\"01067\";\"DRESDEN\";\"AM 'MARKT' 1, HOF\";\"0351 12345\"\r\n");
}

// A value a spreadsheet would take for a formula is written as text,
// behind an apostrophe, where a spreadsheet opens the file (csv-de, or csv
// with --formula-guard); the import takes it away, so the round trip keeps
// every byte. Plain csv, JSON and vCard are data as they are.
TEST_F(RoundTrip, CsvValuesASpreadsheetWouldTakeForFormulasAreText) {
    struct Case {
        const char* stored;
        const char* guarded;
        const char* plain;
    } cases[] = {
        {"=HYPERLINK(\"X\")", "\"'=HYPERLINK('X')\"", "\"=HYPERLINK('X')\""},  // the list keeps ' for a quote
        {"+49 30 1234", "\"'+49 30 1234\"", "\"+49 30 1234\""},
        {"-", "\"'-\"", "\"-\""},
        {"@SUMME", "\"'@SUMME\"", "\"@SUMME\""},
        {"'=A1", "\"''=A1\"", "\"'=A1\""},
        {"''+1", "\"'''+1\"", "\"''+1\""},
        {"'QUOTED", "\"'QUOTED\"", "\"'QUOTED\""},
        {"'", "\"'\"", "\"'\""},
        {"A=B", "\"A=B\"", "\"A=B\""},
        {" =1", "\" =1\"", "\" =1\""},
    };
    std::vector<store::AddressRecord> records;
    for (const Case& c : cases) records.push_back(FormRecord(c.stored, c.stored, "", c.stored, c.stored, c.stored));
    store::AppendAddresses(records);
    const std::string original = *Slurp("liste.dat");
    const struct Export {
        std::vector<std::string> args;
        const char* sep;
        bool guarded;
    } exports[] = {
        {{"export", "--format", "csv"}, ",", false},
        {{"export", "--format", "csv", "--formula-guard"}, ",", true},
        {{"export", "--format", "csv-de"}, ";", true},
    };
    for (const Export& e : exports) {
        SCOPED_TRACE(e.args.back());
        const std::string csv = Korventa(e.args).out;
        const std::string sep = e.sep;
        for (const Case& c : cases) {
            const std::string f = e.guarded ? c.guarded : c.plain;
            EXPECT_NE(csv.find("\r\n" + f + sep + f + sep + "\"\"" + sep + f + sep + f + sep + f + "\r\n"),
                      std::string::npos)
                << c.stored << "\n"
                << csv;
        }
        testing_support::Spit("export.csv", csv);
        std::remove("copy.dat");
        EXPECT_EQ(Korventa({"--file", "copy.dat", "import", "export.csv"}).status, 0);
        EXPECT_EQ(Slurp("copy.dat"), original);
    }
    nlohmann::json json = nlohmann::json::parse(Korventa({"export", "--format", "json"}).out);
    EXPECT_EQ(json[1]["telefon"], "+49 30 1234");
    EXPECT_NE(Korventa({"export"}).out.find("TEL;TYPE=voice:+49 30 1234\r\n"), std::string::npos);
    EXPECT_EQ(Korventa({"export", "--format", "json", "--formula-guard"}).status, 2);
}

// A list in which no value begins with a sign but some with an apostrophe
// before one: the plain export holds the same bytes as a guarded export of
// the list without those apostrophes, and must not lose them on import.
TEST_F(RoundTrip, ApostrophesBeforeASignComeBackFromEveryCsv) {
    store::AppendAddresses(
        {FormRecord("'=A1", "''+1", "", "'", "'-", "'+49 30 1"), FormRecord("O'BRIEN", "", "", "", "", "")});
    const std::string original = *Slurp("liste.dat");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export", "--format", "csv"},
                                                 {"export", "--format", "csv", "--formula-guard"},
                                                 {"export", "--format", "csv-de"}}) {
        SCOPED_TRACE(args.back());
        testing_support::Spit("export.csv", Korventa(args).out);
        std::remove("copy.dat");
        EXPECT_EQ(Korventa({"--file", "copy.dat", "import", "export.csv"}).status, 0);
        EXPECT_EQ(Slurp("copy.dat"), original);
    }
}

// The apostrophe before a sign is the guard only in a file for
// spreadsheets (with a byte order mark) that has it throughout: where some
// value begins with the sign itself, or in plain CSV, it is data.
TEST_F(RoundTrip, ImportTakesTheFormulaGuardOnlyFromAGuardedFile) {
    struct Case {
        const char* csv;
        const char* telefon;
    } cases[] = {
        {"\xEF\xBB\xBFName,Telefon\r\nA,'+49 30 1\r\nB,'-\r\n", "+49 30 1"},
        {"\xEF\xBB\xBFName;Telefon\r\nA;'+49 30 1\r\nB;+49 30 2\r\n", "'+49 30 1"},
        {"\xEF\xBB\xBFName,Telefon\r\nA,'+49 30 1\r\nB,=1\r\n", "'+49 30 1"},
        {"\xEF\xBB\xBFName,Telefon\r\nA,'0171\r\n", "'0171"},
        {"Name,Telefon\r\nA,'+49 30 1\r\nB,'-\r\n", "'+49 30 1"},
    };
    for (const Case& c : cases) {
        testing_support::Spit("in.csv", c.csv);
        std::remove("liste.dat");
        ASSERT_EQ(Korventa({"import", "in.csv"}).status, 0) << c.csv;
        nlohmann::json json = nlohmann::json::parse(Korventa({"export", "--format", "json"}).out);
        EXPECT_EQ(json[0]["telefon"], c.telefon) << c.csv;
    }
}

// The store cannot write a double quote, but it reads one inside a value
// that is not between quotes, as a list written by hand has it: the CSV
// export doubles it, and readers of RFC 4180 (korventa's own and Python's
// csv module) get the value back whole.
TEST_F(RoundTrip, CsvDoublesTheQuotesOfAHandWrittenList) {
    // "AB"C" and the like, unquoted: the item rule reads up to comma or CR.
    testing_support::Spit("liste.dat",
                          "AB\"C\r\n\"HANS\"\r\n\"12345\"\r\nORT\"\"\r\n12\" ZOLL\r\n\"030 1\"\r\n\r\n"
                          "\"SCHMIDT\"\r\n\"ANNA\"\r\n\"80331\"\r\n\"M\x9aNCHEN\"\r\nA\"\"\"B\r\n\"\"\r\n\r\n");
    const std::vector<std::vector<std::string>> expected = {
        {"Name", "Vorname", "PLZ", "Wohnort", "Straße", "Telefon"},
        {"AB\"C", "HANS", "12345", "ORT\"\"", "12\" ZOLL", "030 1"},
        {"SCHMIDT", "ANNA", "80331", "MÜNCHEN", "A\"\"\"B", ""},
    };
    for (const std::string format : {"csv", "csv-de"}) {
        SCOPED_TRACE(format);
        const char sep = format == "csv" ? ',' : ';';
        const std::string csv = Korventa({"export", "--format", format}).out;
        EXPECT_NE(csv.find(std::string("\r\n\"AB\"\"C\"") + sep + "\"HANS\"" + sep + "\"12345\"" + sep +
                           "\"ORT\"\"\"\"\"" + sep + "\"12\"\" ZOLL\"" + sep + "\"030 1\"\r\n"),
                  std::string::npos)
            << csv;
        testing_support::Spit("export.csv", csv);
        std::string python = KORVENTA_PYTHON3
                             " -c 'import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], "
                             "newline=\"\", encoding=\"utf-8-sig\"), delimiter=sys.argv[2], strict=True))))' "
                             "export.csv '" +
                             std::string(1, sep) + "' > rows.json";
        ASSERT_EQ(std::system(python.c_str()), 0);
        EXPECT_EQ(nlohmann::json::parse(*Slurp("rows.json")), nlohmann::json(expected));
        std::vector<std::string> read;
        cli::CsvProblem problem;
        ASSERT_TRUE(cli::ReadCsv(
            csv,
            [&](cli::Contact&& c) { read.push_back(c.fields.name + "|" + c.fields.wohnort + "|" + c.fields.strasse); },
            problem));
        EXPECT_EQ(read, (std::vector<std::string>{"AB\"C|ORT\"\"|12\" ZOLL", "SCHMIDT|MÜNCHEN|A\"\"\"B"}));
    }
    nlohmann::json json = nlohmann::json::parse(Korventa({"export", "--format", "json"}).out);
    EXPECT_EQ(json[0]["name"], "AB\"C");
    EXPECT_EQ(json[1]["strasse"], "A\"\"\"B");
}

TEST_F(RoundTrip, JsonIsAnArrayOfObjects) {
    EXPECT_EQ(Korventa({"export", "--format", "json"}).status, 1);  // no list yet
    testing_support::Spit("liste.dat", "");
    EXPECT_EQ(Korventa({"export", "--format", "json"}).out, "[]\n");
    store::AppendAddresses(Tricky());
    nlohmann::json parsed = nlohmann::json::parse(Korventa({"export", "--format", "json"}).out);
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), Tricky().size());
    EXPECT_EQ(parsed[0]["name"], "  MÜLLER ");
    EXPECT_EQ(parsed[0]["vorname"], "");
    EXPECT_EQ(parsed[1]["plz"], "1010");  // without the blank the form fills it up with
    EXPECT_EQ(parsed[4]["strasse"], " '");
}

TEST_F(RoundTrip, SortedExportIsInPhoneBookOrder) {
    store::AppendAddresses({FormRecord("M\x81LLER", "HANS", "", "", "", ""),
                            FormRecord("MEYER", "ANNA", "", "", "", ""), FormRecord("MUELLER", "GRETE", "", "", "", ""),
                            FormRecord("\x8eRGER", "OTTO", "", "", "", "")});
    nlohmann::json sorted = nlohmann::json::parse(Korventa({"export", "--format", "json", "--sort"}).out);
    std::vector<std::string> names;
    for (const auto& entry : sorted) names.push_back(entry["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"ÄRGER", "MEYER", "MUELLER", "MÜLLER"}));
}

}  // namespace
