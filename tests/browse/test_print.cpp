// "Drucken": the prompt, the bytes that reach LPT1, and what a printer
// that is not ready does to them.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browse/print.h"
#include "platform/keys.h"
#include "platform/script_host.h"
#include "shell/error_handler.h"
#include "tests/support/files.h"
#include "tests/support/records.h"
#include "tests/support/start_up.h"
#include "tests/support/temp_dir.h"
#include "tui/input.h"
#include "tui/text.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

struct Address {
    std::string name, vorname, plz, wohnort, strasse, telefon;
};

// As the entry form stores it: post code 5 and telephone 15 wide.
std::string Record(const Address& a) {
    return testing_support::Record(a.name, a.vorname, a.plz, a.wohnort, a.strasse, a.telefon);
}

std::string Blanks(size_t n) { return std::string(n, ' '); }

// The 80 characters of an address line as the printer gets them.
std::string Line(const Address& a) {
    std::string line;
    for (const std::string* v : {&a.name, &a.vorname, &a.plz, &a.wohnort, &a.telefon})
        line += (*v + Blanks(16)).substr(0, 16);
    return line;
}

const Address kSchmid{"SCHMID", "HANS", "12345", "BERLIN", "HAUPTSTR. 1", "030123456      "};
const Address kMeier{"MEIER", "ANNA", "80331", "M\x9aNCHEN", "MARIENPLATZ 8", "089 55 66      "};
const Address kBauer{"BAUER", "KARL", "50667", "K\x99LN", "DOMPLATZ 2", "0221 12        "};

std::vector<uint16_t> Cells() {
    std::vector<uint16_t> cells;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            cells.push_back(uint16_t(script::AttrAt(row, col) << 8 | script::CharAt(row, col)));
    return cells;
}

// A printer that answers `status` for the characters numbered first .. last
// (counting every character sent, refused ones included, from 0).
void PrinterFails(int first, int last, uint8_t status) {
    auto sent = std::make_shared<int>(0);
    script::SetPrinter([=](uint8_t) {
        int n = (*sent)++;
        return n >= first && n <= last ? status : pc::kPrinterReady;
    });
}

int PrinterMessages() {
    int n = 0;
    for (const script::ToneEvent& tone : script::Tones()) n += tone.hertz == 400;
    return n;
}

class Print : public ::testing::Test {
protected:
    void SetUp() override {
        // Every completed address line leaves the printer at column 0; a
        // test that does not would change the layout of the next.
        ASSERT_EQ(browse::PrinterColumn(), 0);
        testing_support::StartToolkit();
        shell::InstallErrorHandler();
    }
    void WriteList(const std::vector<Address>& addresses) {
        std::string bytes;
        for (const Address& a : addresses) bytes += Record(a);
        testing_support::WriteList(bytes);
    }
    // Answers the prompt and prints.
    script::RunResult PrintAll() {
        script::Key(key::KeyForChar(' '));
        return script::Run(browse::PrintAddressList);
    }
    testing_support::TempDir dir;
};

TEST_F(Print, AnAddressIsFiveFieldsOfSixteenColumnsAndAnEmptyLine) {
    WriteList({kSchmid});
    EXPECT_EQ(PrintAll().outcome, script::RunEnd::Returned);
    EXPECT_EQ(script::Printed(), "SCHMID" + Blanks(10) + "HANS" + Blanks(12) + "12345" + Blanks(11) + "BERLIN" +
                                     Blanks(10) + "030123456" + Blanks(7) + "\r\n\r\n");
    EXPECT_EQ(script::PrinterJobsEnded(), 1);
}

TEST_F(Print, ValuesAreCutOrFilledToTheirSixteenColumns) {
    struct Case {
        const char* what;
        Address address;
        std::string line;
    };
    const Case cases[] = {
        {"town of 20 cut to 16",
         {"A", "B", "12345", "FRANKFURT AM MAIN X", "S", "1              "},
         "A" + Blanks(15) + "B" + Blanks(15) + "12345" + Blanks(11) + "FRANKFURT AM MAI" + "1" + Blanks(15)},
        {"every field longer than 16",
         {"ABCDEFGHIJKLMNOPQ", "0123456789abcdefXY", "1234567890123456789", "", "", "+49 (0)30 123456789"},
         "ABCDEFGHIJKLMNOP0123456789abcdef1234567890123456" + Blanks(16) + "+49 (0)30 123456"},
        {"empty record", {"", "", "     ", "", "", Blanks(15)}, Blanks(80)},
        {"code page 437 bytes pass unchanged",
         {"M\x9aLLER", "J\x99RG", "12345", "GR\216FELFING", "STRA\341E", "08 15          "},
         "M\x9aLLER" + Blanks(10) + "J\x99RG" + Blanks(12) + "12345" + Blanks(11) + "GR\216FELFING" + Blanks(6) +
             "08 15" + Blanks(11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteList({c.address});
        PrintAll();
        ASSERT_EQ(c.line.size(), 80u);
        EXPECT_EQ(script::Printed(), c.line + "\r\n\r\n");
    }
}

// A value may hold the bytes below 0x20 that code page 437 shows as
// glyphs: § (0x15) as the form and the import store it, the others as a
// list file written elsewhere holds them (a lone CR or LF in quotes too). Each
// takes its column, so the line still has its 80 characters and its empty
// line after it.
TEST_F(Print, GlyphsBelow0x20TakeTheirColumn) {
    for (int b = 0x00; b < 0x20; ++b) {
        SCOPED_TRACE(b);
        SetUp();
        const std::string glyph(1, char(b));
        const Address a{"PARAGRAF" + glyph + "3",   "A" + glyph, "12345", glyph + "ORT", "S",
                        "030" + glyph + "1        "};
        WriteList({a});
        PrintAll();
        ASSERT_EQ(Line(a).size(), 80u);
        EXPECT_EQ(script::Printed(), Line(a) + "\r\n\r\n");
        EXPECT_EQ(browse::PrinterColumn(), 0);
    }
}

TEST_F(Print, TenAddressesGiveTwentyLinesInFileOrderWithoutTheStreet) {
    std::vector<Address> addresses;
    for (int i = 0; i < 10; ++i) {
        Address a = i % 2 ? kMeier : kSchmid;
        a.name += char('0' + i);
        addresses.push_back(a);
    }
    WriteList(addresses);
    PrintAll();
    const std::string& printed = script::Printed();
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = printed.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(printed.substr(start, end - start));
    ASSERT_EQ(lines.size(), 20u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(lines[2 * i], Line(addresses[i]));
        EXPECT_EQ(lines[2 * i + 1], "");
    }
    EXPECT_EQ(printed.find("HAUPTSTR"), std::string::npos);
    EXPECT_EQ(printed.find("MARIENPLATZ"), std::string::npos);
    EXPECT_EQ(printed.size(), 10 * 84u);
}

TEST_F(Print, TheFileCasesPrintWhatTheFileHolds) {
    // The second record stops after its name: the rest of its line keeps
    // the values of the record before.
    WriteList({kSchmid});
    std::ofstream("liste.dat", std::ios::binary | std::ios::app) << "\"KURZ\"\r\n";
    PrintAll();
    Address cut = kSchmid;
    cut.name = "KURZ";
    EXPECT_EQ(script::Printed(), Line(kSchmid) + "\r\n\r\n" + Line(cut) + "\r\n\r\n");

    SetUp();
    std::ofstream("liste.dat", std::ios::binary | std::ios::trunc);
    EXPECT_EQ(PrintAll().outcome, script::RunEnd::Returned);
    EXPECT_EQ(script::Printed(), "");
}

TEST_F(Print, WithoutAListFileThePromptIsAnsweredThenTheProgramEnds) {
    script::Key(key::Enter);  // the prompt
    script::Key(key::Enter);  // "Datei nicht gefunden !"
    const script::RunResult result = script::Run(browse::PrintAddressList);
    EXPECT_EQ(result.outcome, script::RunEnd::Exited);
    EXPECT_EQ(script::Printed(), "");
    ASSERT_EQ(script::Tones().size(), 1u);
    EXPECT_EQ(script::Tones()[0].hertz, 600);
}

TEST_F(Print, ThePromptWaitsForAKeyOfTheKeyboardNotForAClick) {
    WriteList({kSchmid});
    tui::PrintAt(9, 22, "under the prompt");
    const auto before = Cells();
    // Even a click on a registered zone, which elsewhere stands for its key, is no answer.
    tui::AddMouseZone(9, 22, 1, 33, key::Enter);
    script::Click(9, 30);
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(script::Text(9, 22, 33), "Wenn Drucker bereit --->Taste... ");
    EXPECT_EQ(script::AttrAt(9, 22), 0x4B);
    EXPECT_EQ(script::CharAt(7, 18), 0xC9);
    EXPECT_EQ(script::CharAt(12, 57), 0xBC);
    EXPECT_EQ(script::Printed(), "");

    // A key typed ahead answers at once; the prompt is gone before printing,
    // and each print-out asks anew.
    SetUp();
    tui::PrintAt(9, 22, "under the prompt");
    EXPECT_EQ(PrintAll().outcome, script::RunEnd::Returned);
    EXPECT_EQ(Cells(), before);
    EXPECT_EQ(script::Printed(), Line(kSchmid) + "\r\n\r\n");
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(script::Printed(), Line(kSchmid) + "\r\n\r\n");
}

// Out of paper and I/O error: after the user's key the whole address line
// is sent again, so what the printer took of it before is printed twice.
TEST_F(Print, APrinterNotReadyGetsTheWholeLineAgainAfterTheUsersKey) {
    const std::string a = Line(kSchmid), b = Line(kMeier);
    struct Case {
        const char* what;
        uint8_t status;
        int first, last;  // characters refused, counting from 0
        std::string printed;
    };
    const Case cases[] = {
        {"at the start of the second line", pc::kPrinterOutOfPaper, 84, 84, a + "\r\n\r\n" + b + "\r\n\r\n"},
        {"twice at the start", pc::kPrinterIoError, 0, 1, a + "\r\n\r\n" + b + "\r\n\r\n"},
        // 29 characters on the paper: the line sent again fills the paper
        // line to 80 and ends it, then goes on on the next one.
        {"in the middle of a field", pc::kPrinterOutOfPaper | pc::kPrinterIoError, 29, 29,
         a.substr(0, 29) + a.substr(0, 48) + "\r\n" + a.substr(48) + "\r\n" + b + "\r\n\r\n"},
        // The line is full but not ended: it is ended before the next item.
        {"at the CR after the 80th character", pc::kPrinterIoError, 80, 80,
         a + "\r\n" + a + "\r\n\r\n" + b + "\r\n\r\n"},
        {"at the last LF", pc::kPrinterOutOfPaper, 83, 83, a + "\r\n\r" + a + "\r\n\r\n" + b + "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteList({kSchmid, kMeier});
        PrinterFails(c.first, c.last, c.status);
        int refusals = c.last - c.first + 1;
        script::Key(key::Enter);  // the prompt
        for (int i = 0; i < refusals; ++i) script::Key(key::KeyForChar('w'));
        EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::Returned);
        EXPECT_EQ(script::Printed(), c.printed);
        EXPECT_EQ(PrinterMessages(), refusals);
        EXPECT_TRUE(script::ScriptDone());
    }
}

TEST_F(Print, TheMessageWindowAsksToSwitchThePrinterOn) {
    WriteList({kSchmid});
    PrinterFails(0, 1000, pc::kPrinterIoError);
    script::Key(key::Enter);
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(script::Text(9, 25, 28), "Kein Drucker eingeschaltet !");
    EXPECT_EQ(script::Text(10, 22, 32), "Einschalten und weiter mit Taste");
    EXPECT_EQ(script::Printed(), "");
}

TEST_F(Print, ATimeOutSkipsTheRestOfTheLineWithoutAMessage) {
    WriteList({kSchmid, kMeier, kBauer});
    PrinterFails(29, 29, pc::kPrinterTimeout);
    EXPECT_EQ(PrintAll().outcome, script::RunEnd::Returned);
    // The next address continues on the paper line the skipped one began.
    const std::string a = Line(kSchmid), b = Line(kMeier);
    EXPECT_EQ(script::Printed(),
              a.substr(0, 29) + b.substr(0, 48) + "\r\n" + b.substr(48) + "\r\n" + Line(kBauer) + "\r\n\r\n");
    EXPECT_TRUE(script::Tones().empty());
}

TEST_F(Print, EscInTheMessageAbandonsThePrintOut) {
    WriteList({kSchmid, kMeier});
    tui::PrintAt(8, 20, "under the windows");
    const auto before = Cells();
    PrinterFails(84, 1000, pc::kPrinterOutOfPaper);
    script::Key(key::Enter);            // the prompt
    script::Key(key::KeyForChar('w'));  // still out of paper
    script::Key(key::Esc);
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::Returned);
    EXPECT_EQ(script::Printed(), Line(kSchmid) + "\r\n\r\n");
    EXPECT_EQ(PrinterMessages(), 2);
    EXPECT_EQ(script::PrinterJobsEnded(), 1);
    EXPECT_EQ(tui::WindowCount(), 0);
    EXPECT_EQ(Cells(), before);
}

// The printer may still be at work on the print-out when its last line
// was sent: the program waits with the screen alive, polling, and tells
// the user after a moment that it is printing.
TEST_F(Print, APrinterStillBusyAtTheEndIsWaitedForAndShownAfterAMoment) {
    struct Case {
        double busySeconds;
        bool notice;
    };
    for (const Case c : {Case{0.1, false}, Case{2.0, true}}) {
        SCOPED_TRACE(c.busySeconds);
        SetUp();
        WriteList({kSchmid});
        tui::PrintAt(8, 20, "under the windows");
        const auto before = Cells();
        int polls = 0;
        script::SetPrinterEnd([&] {
            ++polls;
            return script::Seconds() < c.busySeconds ? pc::kPrinterBusy : pc::kPrinterReady;
        });
        bool noticeSeen = false;
        script::OnPresent([&] {
            noticeSeen |= script::Text(9, 28, 20) == "Es wird gedruckt ..." &&
                          script::Text(10, 29, 17) == "Abbrechen mit Esc" && script::AttrAt(9, 28) == 0x4B;
        });
        EXPECT_EQ(PrintAll().outcome, script::RunEnd::Returned);
        script::OnPresent(nullptr);
        EXPECT_EQ(noticeSeen, c.notice);
        EXPECT_GE(script::Seconds(), c.busySeconds);
        // Between the polls the program waits for the next tick (18 a second).
        EXPECT_LT(polls, 10 + 10 * 18 * c.busySeconds);
        EXPECT_EQ(script::PrinterJobsEnded(), 1);
        EXPECT_EQ(script::PrinterJobsCancelled(), 0);
        EXPECT_EQ(tui::WindowCount(), 0);
        EXPECT_EQ(Cells(), before);
    }
}

TEST_F(Print, EscWhileThePrinterIsBusyGivesUpThePrintOut) {
    WriteList({kSchmid});
    tui::PrintAt(8, 20, "under the windows");
    const auto before = Cells();
    script::SetPrinterEnd([] { return pc::kPrinterBusy; });
    script::Key(key::Enter);  // the prompt
    script::WaitSeconds(1);
    script::Key(key::KeyForChar('x'));  // only Esc gives up
    script::WaitSeconds(1);
    script::Key(key::Esc);
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::Returned);
    EXPECT_TRUE(script::ScriptDone());
    EXPECT_GE(script::Seconds(), 2.0);
    EXPECT_EQ(script::PrinterJobsCancelled(), 1);
    EXPECT_EQ(script::PrinterJobsEnded(), 0);
    EXPECT_EQ(tui::WindowCount(), 0);
    EXPECT_EQ(Cells(), before);
}

// While printing, a click does nothing, as a key other than Esc does
// nothing; it is not kept for the menu either (a click on "Ende" ended the
// program once the print-out was through).
TEST_F(Print, AClickWhileThePrinterIsBusyIsDroppedAsAKeyIs) {
    WriteList({kSchmid});
    tui::AddMouseZone(15, 28, 1, 16, key::KeyForChar('E'));  // a menu entry beside the notice
    script::SetPrinterEnd([] { return script::Seconds() < 2.0 ? pc::kPrinterBusy : pc::kPrinterReady; });
    script::Key(key::Enter);  // the prompt
    script::WaitSeconds(1);
    script::Click(15, 30);
    script::WaitSeconds(0.2);
    script::Key(key::KeyForChar('x'));
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::Returned);
    EXPECT_TRUE(script::ScriptDone());
    EXPECT_EQ(script::PrinterJobsEnded(), 1);
    EXPECT_EQ(script::Run([] { tui::GetKey(-1); }).outcome, script::RunEnd::WaitedForInput);
}

// A job the printer refuses at its end: the message, then after a key the
// job is handed on again; Esc in the message drops it.
TEST_F(Print, AJobRefusedAtItsEndIsHandedOnAgainAfterTheKeyOrDroppedWithEsc) {
    struct Case {
        uint16_t key;
        int ended, cancelled;
    };
    for (const Case c : {Case{key::KeyForChar('w'), 1, 0}, Case{key::Esc, 0, 1}}) {
        SCOPED_TRACE(c.key);
        SetUp();
        WriteList({kSchmid});
        int polls = 0;
        script::SetPrinterEnd([&] { return ++polls == 1 ? pc::kPrinterIoError : pc::kPrinterReady; });
        script::Key(key::Enter);
        script::Key(c.key);
        EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::Returned);
        EXPECT_EQ(PrinterMessages(), 1);
        EXPECT_EQ(polls, 1 + c.ended);
        EXPECT_EQ(script::PrinterJobsEnded(), c.ended);
        EXPECT_EQ(script::PrinterJobsCancelled(), c.cancelled);
        EXPECT_EQ(script::Printed(), Line(kSchmid) + "\r\n\r\n");
    }
}

}  // namespace
