// labels and envelopes: the PDF rendered (pdftoppm) and read back
// (pdftotext, pdffonts): text where the sheet's labels are, never across
// their edges; umlauts right; the envelope's address in the window.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cli/text.h"
#include "tests/cli/cli_test.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

using cli_test::FormRecord;
using cli_test::Korventa;
using testing_support::Slurp;
using testing_support::Spit;

// A grey-scale picture of one PDF page.
struct Page {
    int width = 0, height = 0;
    std::string pixels;
    double mm = 0;  // pixels per millimetre
    bool dark(int x, int y) const { return uint8_t(pixels[size_t(y) * size_t(width) + size_t(x)]) < 128; }
    // Any ink in the rectangle given in millimetres.
    bool ink(double x0, double y0, double x1, double y1) const {
        for (int y = std::max(0, int(y0 * mm)); y < std::min(height, int(y1 * mm)); ++y)
            for (int x = std::max(0, int(x0 * mm)); x < std::min(width, int(x1 * mm)); ++x)
                if (dark(x, y)) return true;
        return false;
    }
};

constexpr int kDpi = 72;

Page Render(const std::string& pdf, int page, int dpi = kDpi) {
    Page result;
    std::string command = "pdftoppm -r " + std::to_string(dpi) + " -gray -singlefile -f " + std::to_string(page) +
                          " -l " + std::to_string(page) + " " + pdf + " page";
    if (std::system(command.c_str()) != 0) return result;
    std::string pgm = Slurp("page.pgm").value_or("");
    std::istringstream header(pgm);
    std::string magic;
    int maxValue = 0;
    header >> magic >> result.width >> result.height >> maxValue;
    header.get();
    result.pixels = pgm.substr(size_t(header.tellg()));
    result.mm = dpi / 25.4;
    if (magic != "P5" || result.pixels.size() != size_t(result.width) * size_t(result.height)) result.width = 0;
    return result;
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class Pdf : public ::testing::Test {
protected:
    void SetUp() override {
        store::SetListPath("liste.dat");
        std::vector<store::AddressRecord> people;
        people.push_back(FormRecord("M\x81LLER", "HANS", "10115", "BERLIN", "HAUPTSTRA\341E 5", "030 1234567"));
        for (int i = 1; i < 26; ++i)
            people.push_back(FormRecord("SCH\x94NFELD-" + std::to_string(i), "J\x81RGEN", "50667", "K\x94LN",
                                        "AM R\x8eUBERTURM " + std::to_string(i), ""));
        store::AppendAddresses(people);
    }
    void Write(const std::vector<std::string>& args, const std::string& file) {
        cli_test::Outcome outcome = Korventa(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        Spit(file, outcome.out);
    }
    testing_support::TempDir dir;
};

TEST_F(Pdf, LabelsLieOnTheSheetsGrid) {
    Write({"labels", "--sheet", "3x8"}, "labels.pdf");
    EXPECT_NE(Shell("pdfinfo labels.pdf").find("Pages:           2"), std::string::npos);
    Page first = Render("labels.pdf", 1);
    ASSERT_GT(first.width, 0);
    // 3 x 8 labels of 70 x 37 mm from 0.5 mm below the top edge of A4.
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 3; ++column) {
            double x = column * 70.0, y = 0.5 + row * 37.0;
            EXPECT_TRUE(first.ink(x + 4, y + 4, x + 66, y + 33)) << row << "," << column;
            // Nothing near the edges of a label: no text is cut on the sheet.
            EXPECT_FALSE(first.ink(x, y, x + 4, y + 37)) << row << "," << column;
            EXPECT_FALSE(first.ink(x + 66, y, x + 70, y + 37)) << row << "," << column;
            EXPECT_FALSE(first.ink(x, y, x + 70, y + 3)) << row << "," << column;
            EXPECT_FALSE(first.ink(x, y + 34, x + 70, y + 37)) << row << "," << column;
        }
    }
    // 26 addresses: two labels on the second sheet, at its start.
    Page second = Render("labels.pdf", 2);
    EXPECT_TRUE(second.ink(4, 4, 66, 33));
    EXPECT_TRUE(second.ink(74, 4, 136, 33));
    EXPECT_FALSE(second.ink(140, 0, 210, 297));
    EXPECT_FALSE(second.ink(0, 38, 210, 297));
}

TEST_F(Pdf, LabelsStartWhereTheUsedSheetHasItsFirstFreeLabel) {
    Write({"labels", "--sheet", "2x8", "--start", "6"}, "labels.pdf");
    Page first = Render("labels.pdf", 1);
    ASSERT_GT(first.width, 0);
    // 105 x 37 mm; labels 1 to 5 are used up.
    EXPECT_FALSE(first.ink(0, 0, 210, 0.5 + 2 * 37));
    EXPECT_FALSE(first.ink(0, 0.5 + 2 * 37, 105, 0.5 + 3 * 37));
    EXPECT_TRUE(first.ink(109, 0.5 + 2 * 37 + 4, 201, 0.5 + 3 * 37 - 4));
}

TEST_F(Pdf, TextIsInDejaVuSansWithItsUmlauts) {
    Write({"labels"}, "caps.pdf");
    std::string caps = Shell("pdftotext -layout caps.pdf -");
    EXPECT_NE(caps.find("HANS MÜLLER"), std::string::npos) << caps;
    EXPECT_NE(caps.find("HAUPTSTRAßE 5"), std::string::npos);
    EXPECT_NE(caps.find("AM RÄUBERTURM 1"), std::string::npos);
    EXPECT_EQ(caps.find("030 1234567"), std::string::npos);  // no telephone number on labels
    Write({"labels", "--title-case"}, "mixed.pdf");
    std::string mixed = Shell("pdftotext -layout mixed.pdf -");
    EXPECT_NE(mixed.find("Hans Müller"), std::string::npos) << mixed;
    EXPECT_NE(mixed.find("Hauptstraße 5"), std::string::npos);
    EXPECT_NE(mixed.find("10115 Berlin"), std::string::npos);
    EXPECT_NE(mixed.find("Jürgen Schönfeld-1"), std::string::npos);
    EXPECT_NE(Shell("pdffonts mixed.pdf").find("DejaVuSans"), std::string::npos);
}

// --title-case: names and streets as they are written by hand.
TEST(TitleCase, NamesAndStreetsAsWrittenByHand) {
    struct Case {
        const char* stored;
        const char* titled;
    } cases[] = {
        {"HANS MÜLLER", "Hans Müller"},
        {"MARY-ANN O'BRIEN", "Mary-Ann O'Brien"},
        {"D'ANGELO", "D'Angelo"},
        {"GRETE'S HOF", "Grete's Hof"},
        {"ÖZGÜR VON DER HEIDE", "Özgür von der Heide"},
        {"VON-DER-HEIDE-STR. 5A", "Von-der-Heide-Str. 5a"},
        {"AM RÄUBERTURM 1", "Am Räuberturm 1"},
        {"KARL-MARX-ALLEE", "Karl-Marx-Allee"},
    };
    for (const Case& c : cases) EXPECT_EQ(cli::TitleCase(c.stored), c.titled) << c.stored;
}

// A surname on its own, as export writes it: particles small at its start
// too, but a name that is one word is a name.
TEST(TitleCase, ASurnameKeepsItsParticlesSmall) {
    struct Case {
        const char* stored;
        const char* titled;
    } cases[] = {
        {"VON BÜLOW", "von Bülow"},
        {"VAN DER MEER", "van der Meer"},
        {"DE MAIZIÈRE", "de Maizière"},
        {"MÜLLER-LÜDENSCHEIDT", "Müller-Lüdenscheidt"},
        {"DU", "Du"},
        {"O'BRIEN", "O'Brien"},
    };
    for (const Case& c : cases) EXPECT_EQ(cli::TitleCase(c.stored, true), c.titled) << c.stored;
}

TEST_F(Pdf, LongLinesAreBrokenAtBlanksNotCut) {
    std::remove("liste.dat");
    store::AppendAddresses(
        {FormRecord("HOFFMANN-SCH\x94NEBERGER", "MAXIMILIAN ALEXANDER", "60311", "FRANKFURT AM MAIN",
                    "HAUPTSTRA\341E 123 A, HINTERHAUS, 3. OBERGESCHOSS LINKS BEI FAMILIE KR\x8eMER", "")});
    for (const char* command : {"labels", "envelopes"}) {
        Write({command}, "long.pdf");
        std::string text = Shell("pdftotext long.pdf -");
        for (const char* word : {"MAXIMILIAN", "HOFFMANN-SCHÖNEBERGER", "HAUPTSTRAßE", "OBERGESCHOSS", "FAMILIE",
                                 "KRÄMER", "60311", "FRANKFURT AM MAIN"})
            EXPECT_NE(text.find(word), std::string::npos) << command << ": " << word << "\n" << text;
    }
}

// A word wider than the label (a long double name, a name without any
// blank or hyphen) is broken, never cut at the label's edge; what does not
// fit even in small print is told, and the command is not done.
TEST_F(Pdf, WordsWiderThanTheLabelAreBrokenNotCut) {
    std::remove("liste.dat");
    const std::string doubleName = "HOFFMANN-SCH\x94NEBERGER-WITTGENSTEIN-LUDWIGSHAFEN";
    const std::string oneWord = "SUPERCALIFRAGILISTICEXPIALIDOCIOUSANDSOMEMORE";
    store::AppendAddresses({FormRecord(doubleName, "MAX", "67059", "LUDWIGSHAFEN", "WEG 1", ""),
                            FormRecord(oneWord, "X", "12345", "ORT", "", "")});
    for (const std::vector<std::string>& args : {std::vector<std::string>{"labels"}, {"envelopes"}}) {
        SCOPED_TRACE(args[0]);
        Write(args, "long.pdf");
        std::string text = Shell("pdftotext -raw long.pdf -");  // in drawing order, hyphens at line ends kept
        std::string letters;
        for (char ch : text)
            if (ch != '\n' && ch != ' ' && ch != '\f') letters += ch;
        EXPECT_NE(letters.find("HOFFMANN-SCHÖNEBERGER-WITTGENSTEIN-LUDWIGSHAFEN"), std::string::npos) << text;
        EXPECT_NE(letters.find(oneWord), std::string::npos) << text;
    }
    Write({"labels"}, "labels.pdf");
    Page page = Render("labels.pdf", 1);
    ASSERT_GT(page.width, 0);
    for (double x : {0.0, 70.0}) {  // the first two labels of 70 x 37 mm: no ink at their edges
        EXPECT_TRUE(page.ink(x + 4, 4, x + 66, 33));
        EXPECT_FALSE(page.ink(x, 0, x + 4, 37.5));
        EXPECT_FALSE(page.ink(x + 66, 0, x + 70, 37.5));
    }

    // Ten by thirty on A4: 9.9 mm a label, too little for three lines.
    cli_test::Outcome tiny = Korventa({"labels", "--sheet", "10x30"});
    EXPECT_EQ(tiny.status, 1);
    EXPECT_EQ(tiny.err, "korventa: address 1 (" + std::string("HOFFMANN-SCHÖNEBERGER-WITTGENSTEIN-LUDWIGSHAFEN, MAX") +
                            ") does not fit its place even in small print: printed in part\n"
                            "korventa: address 2 (" +
                            oneWord +
                            ", X) does not fit its place even in small print: "
                            "printed in part\n2 addresses on 1 page\n");
    EXPECT_EQ(tiny.out.rfind("%PDF", 0), 0u);
}

TEST_F(Pdf, EnvelopeAddressSitsInTheWindow) {
    Write({"envelopes", "--format", "dl", "--sender", "Erika Muster · Musterweg 1 · 12345 Musterstadt"}, "dl.pdf");
    EXPECT_NE(Shell("pdfinfo dl.pdf").find("Page size:       623.622 x 311.811 pts"), std::string::npos);
    EXPECT_NE(Shell("pdfinfo dl.pdf").find("Pages:           26"), std::string::npos);
    Page page = Render("dl.pdf", 1);
    ASSERT_GT(page.width, 0);
    // The window of a DL envelope: 90 x 45 mm, 20 mm from the left and
    // 15 mm from the bottom; nothing printed outside it.
    EXPECT_TRUE(page.ink(25, 50 + 17.7, 105, 95));  // the address
    EXPECT_TRUE(page.ink(25, 50, 105, 50 + 17.7));  // the return address above it
    EXPECT_FALSE(page.ink(0, 0, 220, 49));
    EXPECT_FALSE(page.ink(0, 96, 220, 110));
    EXPECT_FALSE(page.ink(0, 0, 19, 110));
    EXPECT_FALSE(page.ink(111, 0, 220, 110));
    std::string text = Shell("pdftotext -f 1 -l 1 -layout dl.pdf -");
    EXPECT_NE(text.find("HANS MÜLLER"), std::string::npos) << text;
    EXPECT_NE(text.find("Erika Muster · Musterweg 1"), std::string::npos) << text;

    Write({"envelopes", "--format", "c6"}, "c6.pdf");
    EXPECT_NE(Shell("pdfinfo c6.pdf").find("Page size:       459.213 x 323.15 pts"), std::string::npos);
    Page c6 = Render("c6.pdf", 1);
    EXPECT_TRUE(c6.ink(25, 54 + 17.7, 105, 99));
    EXPECT_FALSE(c6.ink(0, 0, 162, 53));
}

// The dots of an umlaut stand above the capitals: those of the address's
// first line are not cut off at the top of the address zone, between it
// and the rule under the return address.
TEST_F(Pdf, TheFirstLineKeepsTheDotsOfItsUmlauts) {
    std::remove("liste.dat");
    store::AppendAddresses({FormRecord("\x9a"
                                       "BEL",
                                       "\x8e"
                                       "NNE",
                                       "10115", "BERLIN", "WEG 1", "")});  // ÄNNE ÜBEL
    Write({"envelopes", "--sender", "Erika Muster"}, "dl.pdf");
    Page page = Render("dl.pdf", 1, 600);
    ASSERT_GT(page.width, 0);
    // The rule at 17.1 mm into the field (50 mm from the top), the address from 18.2 mm.
    EXPECT_TRUE(page.ink(25, 50 + 17.3, 105, 50 + 18.2));
    EXPECT_FALSE(page.ink(25, 50 + 17.3, 105, 50 + 17.6));  // nothing reaches the rule
}

TEST_F(Pdf, RefusesATerminalAndUnknownSheets) {
    std::istringstream in;
    std::ostringstream out, err;
    cli::Io terminal{in, out, err, false, true};
    const char* argv[] = {"korventa", "labels"};
    EXPECT_EQ(cli::Run(2, argv, terminal), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("korventa labels > file.pdf"), std::string::npos);

    EXPECT_EQ(Korventa({"labels", "--sheet", "zwei"}).status, 2);
    EXPECT_EQ(Korventa({"labels", "--paper", "a5"}).status, 2);
    EXPECT_EQ(Korventa({"labels", "--sheet", "4x12"}).status, 0);  // any grid, spread over the page
    for (const char* sheet : {"0x0", "100x100", "-1x3", " 3x8", "3x 8", "2x+5", "3x8x", "99999999999x1", "3x8.5"}) {
        cli_test::Outcome odd = Korventa({"labels", "--sheet", sheet});
        EXPECT_EQ(odd.status, 2) << sheet;
        EXPECT_EQ(odd.out, "") << sheet;
    }
    // A grid the help offers but too fine to print on says where its bounds are.
    for (const char* grid : {"17x17", "11x1", "1x31", "0x5", "3x0"}) {
        cli_test::Outcome fine = Korventa({"labels", "--sheet", grid});
        EXPECT_EQ(fine.status, 2) << grid;
        EXPECT_EQ(fine.err, std::string("korventa: --sheet ") + grid +
                                ": a grid has 1 to 10 columns and 1 to 30 rows (korventa --help)\n");
    }
    // A first free label the sheet does not have.
    cli_test::Outcome beyond = Korventa({"labels", "--start", "25"});
    EXPECT_EQ(beyond.status, 2);
    EXPECT_EQ(beyond.err, "korventa: --start 25: a sheet 3x8 has 24 labels (korventa --help)\n");
    EXPECT_EQ(beyond.out, "");
    EXPECT_EQ(Korventa({"labels", "--sheet", "2x4", "--start", "8"}).status, 0);
}

// The return address is one line: line breaks in it separate its parts,
// control characters print as blanks; one too long for the line is refused
// before anything is written.
TEST_F(Pdf, TheReturnAddressIsOneLine) {
    Write({"envelopes", "--sender", "Erika Muster\nMusterweg 1\r\n12345 Musterstadt\t\x1b[31m"}, "dl.pdf");
    std::string text = Shell("pdftotext -f 1 -l 1 -layout dl.pdf -");
    EXPECT_NE(text.find("Erika Muster · Musterweg 1 · 12345 Musterstadt [31m"), std::string::npos) << text;
    // Empty lines and a line break at the end separate nothing.
    Write({"envelopes", "--sender", "\nErika Muster\n\n \r\nMusterweg 1\n"}, "empty.pdf");
    text = Shell("pdftotext -f 1 -l 1 -layout empty.pdf -");
    EXPECT_NE(text.find("Erika Muster · Musterweg 1\n"), std::string::npos) << text;
    // Unicode's line and paragraph separators separate too.
    Write({"envelopes", "--sender", "Erika Muster\u2028Musterweg 1\u2029\u2029 12345 Musterstadt"}, "unicode.pdf");
    text = Shell("pdftotext -f 1 -l 1 -layout unicode.pdf -");
    EXPECT_NE(text.find("Erika Muster · Musterweg 1 · 12345 Musterstadt\n"), std::string::npos) << text;
    // From a terminal in Latin-1 or a script in the Windows code page.
    Write({"envelopes", "--sender", "J\xfcrgen M\xfcller \x96 Stra\337e 1"}, "latin1.pdf");
    text = Shell("pdftotext -f 1 -l 1 -layout latin1.pdf -");
    EXPECT_NE(text.find("Jürgen Müller – Straße 1"), std::string::npos) << text;
    std::string tooLong;
    for (int i = 0; i < 20; ++i) tooLong += "Sehr langer Absender ";
    cli_test::Outcome refused = Korventa({"envelopes", "--sender", tooLong});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "korventa: --sender: too long for the one line of the return address (korventa --help)\n");
}

// The words pdftotext finds on a page, each with its left edge (points).
std::vector<std::pair<std::string, double>> Words(const std::string& pdf, int page) {
    std::vector<std::pair<std::string, double>> words;
    std::string box =
        Shell("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + pdf + " -");
    for (size_t at = 0; (at = box.find("<word xMin=\"", at)) != std::string::npos;) {
        at += 12;
        double x = std::stod(box.substr(at));
        size_t start = box.find('>', at) + 1, end = box.find("</word>", start);
        words.emplace_back(box.substr(start, end - start), x);
        at = end;
    }
    return words;
}

// A Hebrew return address is drawn right to left and read back in the
// order it was written: its first letter rightmost.
TEST_F(Pdf, AHebrewReturnAddressRunsRightToLeft) {
    Write({"envelopes", "--sender", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u00b7 Musterweg 1"},
          "hebrew.pdf");  // שלום עולם
    std::string text = Shell("pdftotext -f 1 -l 1 hebrew.pdf -");
    EXPECT_NE(text.find("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"), std::string::npos) << text;
    EXPECT_NE(text.find("Musterweg 1"), std::string::npos) << text;
    double shin = -1, ayin = -1, musterweg = -1;  // the first letters of the two Hebrew words, the street
    for (const auto& [word, x] : Words("hebrew.pdf", 1)) {
        if (word.rfind("\u05e9", 0) == 0) shin = x;
        if (word.rfind("\u05e2", 0) == 0) ayin = x;
        if (word == "Musterweg") musterweg = x;
    }
    ASSERT_GE(shin, 0);
    ASSERT_GE(ayin, 0);
    EXPECT_GT(shin, ayin);
    // A line that begins in Hebrew runs right to left as a whole: the street after it stands to its left.
    EXPECT_LT(musterweg, ayin);
}

// A value wider than its place without a blank in it is broken between
// its letters in the smallest print: whole where the lines then fit (a
// label), else cut at the edge of its place and the address named (the
// window of an envelope); nothing spills over that edge.
TEST_F(Pdf, AValueWithoutBlanksWiderThanItsPlaceIsBrokenBetweenItsLetters) {
    std::remove("liste.dat");
    std::string surname;
    for (int i = 0; i < 25; ++i) surname += "SCHMIDTBAUER";  // 300 letters
    store::AppendAddresses({FormRecord(surname, "ANNA", "10115", "BERLIN", "WEG 1", ""),
                            FormRecord("M\x81LLER", "HANS", "10115", "BERLIN", "WEG 2", "")});
    auto letters = [](const std::string& pdf) {
        std::string text = Shell("pdftotext -raw " + pdf + " -"), letters;
        for (char ch : text)
            if (ch != '\n') letters += ch;
        return letters;
    };
    cli_test::Outcome labels = Korventa({"labels"});
    EXPECT_EQ(labels.status, 0);
    EXPECT_EQ(labels.err, "2 addresses on 1 page\n");
    Spit("labels.pdf", labels.out);
    EXPECT_NE(letters("labels.pdf").find("ANNA" + surname + "WEG 1"),
              std::string::npos);  // the name on lines of its own
    Page page = Render("labels.pdf", 1);
    ASSERT_GT(page.width, 0);
    EXPECT_TRUE(page.ink(4, 2, 66, 35));
    EXPECT_FALSE(page.ink(0, 0, 4, 37.5));
    EXPECT_FALSE(page.ink(66, 0, 74, 37.5));
    EXPECT_FALSE(page.ink(0, 34, 70, 40.5));

    cli_test::Outcome envelopes = Korventa({"envelopes"});
    EXPECT_EQ(envelopes.status, 1);
    EXPECT_EQ(envelopes.err, "korventa: address 1 (" + surname +
                                 ", ANNA) does not fit its place even in small print: printed in part\n"
                                 "2 addresses on 2 pages\n");
    Spit("dl.pdf", envelopes.out);
    EXPECT_NE(letters("dl.pdf").find("ANNA" + surname.substr(0, 100)), std::string::npos);
    Page dl = Render("dl.pdf", 1);
    ASSERT_GT(dl.width, 0);
    EXPECT_TRUE(dl.ink(25, 50 + 17.7, 105, 95));
    EXPECT_FALSE(dl.ink(0, 96, 220, 110));
    EXPECT_FALSE(dl.ink(111, 0, 220, 110));
}

// A value so wide that its width in pango's units (1/1024 point) is
// beyond an int is as much too wide as any other.
TEST_F(Pdf, AValueWiderThanPangoCountsIsStillTooWide) {
    std::remove("liste.dat");
    const std::string surname(250'000, 'W');  // some 2.7 million points at 11 points
    store::AppendAddresses({FormRecord(surname, "ANNA", "10115", "BERLIN", "WEG 1", "")});
    cli_test::Outcome labels = Korventa({"labels"});
    EXPECT_EQ(labels.status, 1);
    EXPECT_EQ(labels.err, "korventa: address 1 (" + surname +
                              ", ANNA) does not fit its place even in small print: printed in part\n"
                              "1 address on 1 page\n");
}

}  // namespace

// fontconfig keeps its configuration for the whole life of the process,
// held where LeakSanitizer cannot see it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// A fontconfig of the test's own with only the given font files; the
// environment for korventa to find it.
std::string OnlyFonts(const std::vector<std::string>& files) {
    std::filesystem::remove_all("fonts");
    std::filesystem::create_directories("fonts/cache");
    for (const std::string& file : files)
        std::filesystem::create_symlink(file, "fonts/" + std::filesystem::path(file).filename().string());
    const std::string here = std::filesystem::current_path().string();
    Spit("fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                       "<fontconfig><dir>" +
                           here + "/fonts</dir><cachedir>" + here +
                           "/fonts/cache</cachedir>"
                           "</fontconfig>\n");
    return "env LANG=C FONTCONFIG_FILE=" + here + "/fonts.conf ";
}

// The real korventa with its arguments, standard output to out.pdf and
// standard error to err.txt; its exit status.
int RunKorventa(const std::string& environment, const std::vector<std::string>& args) {
    std::string command = environment + testing_support::ShellWord(KORVENTA_BUILD_DIR "/korventa");
    for (const std::string& arg : args) command += " " + testing_support::ShellWord(arg);
    int status = std::system((command + " >out.pdf 2>err.txt").c_str());
    EXPECT_TRUE(WIFEXITED(status));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

}  // namespace

// fontconfig with only the fonts of the given files: without DejaVu Sans
// (none at all, or only its serif sister that it would fall back to, or
// only a bold, light, narrow or slanted face of it) the PDF is refused,
// not printed in another font.
TEST_F(Pdf, WithoutDejaVuSansNothingIsPrintedInAnotherFont) {
    struct Case {
        const char* what;
        std::vector<std::string> fonts;
        int status;
    } cases[] = {
        {"no fonts", {}, 1},
        {"DejaVu Serif only", {"DejaVuSerif.ttf"}, 1},
        {"DejaVu Sans Bold only", {"DejaVuSans-Bold.ttf"}, 1},
        {"DejaVu Sans ExtraLight only", {"DejaVuSans-ExtraLight.ttf"}, 1},
        {"DejaVu Sans Condensed only", {"DejaVuSansCondensed.ttf"}, 1},
        {"DejaVu Sans Oblique only", {"DejaVuSans-Oblique.ttf"}, 1},
        {"DejaVu Sans", {"DejaVuSans.ttf"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> files;
        for (const std::string& font : c.fonts) files.push_back(kDejaVu + font);
        const std::string environment = OnlyFonts(files);
        for (const char* command : {"labels", "envelopes"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(RunKorventa(environment, {command}), c.status);
            const std::string err = Slurp("err.txt").value_or("");
            if (c.status == 0) {
                EXPECT_NE(Shell("pdffonts out.pdf").find("DejaVuSans"), std::string::npos);
            } else {
                EXPECT_EQ(err, "korventa: font DejaVu Sans not found\n");
                EXPECT_EQ(Slurp("out.pdf"), "");
            }
        }
    }
}

// What DejaVu Sans lacks (Devanagari here) comes from another font that
// has it; where no font has it, the return address is refused rather than
// printed as boxes on every envelope.
TEST_F(Pdf, CharactersDejaVuSansLacksComeFromAnotherFont) {
    const std::string sender = "Asha \u0928\u092e\u0938\u094d\u0924\u0947 \u00b7 Musterweg 1";  // नमस्ते
    const std::string devanagari = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";
    ASSERT_TRUE(std::filesystem::exists(devanagari)) << "fonts-lohit-deva";
    EXPECT_EQ(RunKorventa(OnlyFonts({kDejaVu + "DejaVuSans.ttf", devanagari}), {"envelopes", "--sender", sender}), 0)
        << Slurp("err.txt").value_or("");
    const std::string fonts = Shell("pdffonts out.pdf");
    EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Lohit-Devanagari"), std::string::npos) << fonts;
    EXPECT_NE(Shell("pdftotext -f 1 -l 1 out.pdf -").find("Musterweg 1"), std::string::npos);

    EXPECT_EQ(RunKorventa(OnlyFonts({kDejaVu + "DejaVuSans.ttf"}), {"envelopes", "--sender", sender}), 1);
    EXPECT_EQ(Slurp("err.txt"), "korventa: --sender: no installed font has the character \u0928 (U+0928)\n");
    EXPECT_EQ(Slurp("out.pdf"), "");
}
