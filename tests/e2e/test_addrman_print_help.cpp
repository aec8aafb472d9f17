// addrman in a real terminal: "Drucken" into a capture file standing in
// for LPT1, a printer that cannot be reached, a FIFO, print commands that
// refuse the job, take nothing or take it slowly, and a help page followed
// by "Zurück".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kAddrman = testing_support::ShellWord(KORVENTA_BUILD_DIR "/addrman");

std::string FileBytes(const std::string& path) { return testing_support::Slurp(path).value_or(""); }

using testing_support::Record;

using testing_support::Ended;

std::string Field(const std::string& value) { return (value + std::string(16, ' ')).substr(0, 16); }

class AddrmanPrintHelp : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& environment = {}) {
        tmux = std::make_unique<e2e::TmuxSession>(kAddrman, dir.path.string(), 80, 25, environment);
        ASSERT_TRUE(tmux->WaitFor("Hauptmen"));
    }
    // n small addresses in the list file.
    void WriteList(int n) {
        std::ofstream list(dir.path / "liste.dat", std::ios::binary);
        for (int i = 0; i < n; ++i)
            list << Record("NAME" + std::to_string(i), "VORNAME", "12345", "ORT", "WEG 1", "0301234        ");
    }
    // What the printer gets for the first n of them.
    static std::string Printout(int n) {
        std::string bytes;
        for (int i = 0; i < n; ++i)
            bytes += Field("NAME" + std::to_string(i)) + Field("VORNAME") + Field("12345") + Field("ORT") +
                     Field("0301234") + "\r\n\r\n";
        return bytes;
    }
    void PrintAndAnswerThePrompt() {
        tmux->SendText("D");
        ASSERT_TRUE(tmux->WaitFor("Wenn Drucker bereit --->Taste..."));
        tmux->SendKeys({"Enter"});
    }
    bool ScreenHas(const std::string& text) {
        for (const std::string& line : tmux->Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    testing_support::TempDir dir;
    std::unique_ptr<e2e::TmuxSession> tmux;
};

TEST_F(AddrmanPrintHelp, DruckenSendsEveryAddressToTheCaptureFileAfterTheKey) {
    std::ofstream(dir.path / "liste.dat", std::ios::binary)
        << Record("SCHMID", "HANS", "12345", "BERLIN", "HAUPTSTR. 1", "030123456      ")
        << Record("M\x9aLLER", "ANNA", "80331", "FRANKFURT AM MAIN X", "RING 2", "089 55 66      ");
    const std::string capture = (dir.path / "lpt1.txt").string();
    Start({"KORVENTA_LPT1=" + capture});

    tmux->SendText("D");
    ASSERT_TRUE(tmux->WaitFor("Wenn Drucker bereit --->Taste..."));
    EXPECT_EQ(FileBytes(capture), "");
    tmux->SendKeys({"Space"});

    const std::string expected = Field("SCHMID") + Field("HANS") + Field("12345") + Field("BERLIN") +
                                 Field("030123456") + "\r\n\r\n" + "M\x9aLLER" + std::string(10, ' ') + Field("ANNA") +
                                 Field("80331") + "FRANKFURT AM MAI" + Field("089 55 66") + "\r\n\r\n";
    EXPECT_TRUE(e2e::WaitUntil([&] { return FileBytes(capture) == expected; })) << FileBytes(capture);
    EXPECT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Wenn Drucker"); }));
    EXPECT_NE(tmux->Line(9).find("║ Aufnehmen      ║"), std::string::npos);
}

// The bytes below 0x20 a value can hold (§ as the form stores it, the
// others as a file written elsewhere has them) reach the file as they are
// stored, each in its column: every line 80 characters, an empty one after.
TEST_F(AddrmanPrintHelp, GlyphsBelow0x20ArePrintedInTheirColumns) {
    std::string list, expected;
    for (int b = 0x00; b < 0x20; ++b) {
        const std::string glyph(1, char(b));
        list += Record("PARAGRAF" + glyph + "3", "A", "12345", "ORT", "WEG 1", "030" + glyph + "1          ");
        expected += Field("PARAGRAF" + glyph + "3") + Field("A") + Field("12345") + Field("ORT") +
                    Field("030" + glyph + "1") + "\r\n\r\n";
    }
    std::ofstream(dir.path / "liste.dat", std::ios::binary) << list;
    const std::string capture = (dir.path / "lpt1.txt").string();
    Start({"KORVENTA_LPT1=" + capture});
    PrintAndAnswerThePrompt();
    EXPECT_TRUE(e2e::WaitUntil([&] { return FileBytes(capture).size() >= expected.size(); }));
    EXPECT_EQ(FileBytes(capture), expected);
}

TEST_F(AddrmanPrintHelp, AnUnreachablePrinterAsksUntilEscGivesUp) {
    std::ofstream(dir.path / "liste.dat", std::ios::binary)
        << Record("SCHMID", "", "     ", "", "", std::string(15, ' '));
    Start({"KORVENTA_LPT1=" + (dir.path / "no-such-dir" / "lpt1.txt").string()});

    tmux->SendText("D");
    ASSERT_TRUE(tmux->WaitFor("Wenn Drucker bereit --->Taste..."));
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor("Kein Drucker eingeschaltet !"));
    EXPECT_TRUE(ScreenHas("Einschalten und weiter mit Taste"));
    tmux->SendKeys({"Escape"});
    EXPECT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Kein Drucker"); }));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

// The first attempt gets the whole job and refuses it at its end; after
// the key the whole job goes out again, once, to the attempt that takes it.
TEST_F(AddrmanPrintHelp, AJobRefusedAtItsEndIsSentWholeAgainAfterTheKey) {
    WriteList(2);
    Start({"KORVENTA_LPT1='|if [ -e tried ]; then cat > out; else : > tried; cat > out.refused; exit 1; fi'"});

    PrintAndAnswerThePrompt();
    ASSERT_TRUE(tmux->WaitFor("Kein Drucker eingeschaltet !"));
    tmux->SendKeys({"Space"});
    EXPECT_TRUE(e2e::WaitUntil([&] { return FileBytes((dir.path / "out").string()) == Printout(2); }))
        << FileBytes((dir.path / "out").string());
    EXPECT_EQ(FileBytes((dir.path / "out.refused").string()), Printout(2));
    EXPECT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Kein Drucker"); }));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

TEST_F(AddrmanPrintHelp, AFifoWithoutReaderIsNotReadyAndPrintsOnceAReaderCame) {
    WriteList(2);
    const std::string fifo = (dir.path / "lpt1").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Start({"KORVENTA_LPT1=" + fifo});

    PrintAndAnswerThePrompt();
    ASSERT_TRUE(tmux->WaitFor("Kein Drucker eingeschaltet !"));  // hung in open before
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    tmux->SendKeys({"Space"});
    std::string got;
    EXPECT_TRUE(e2e::WaitUntil([&] {
        char chunk[4096];
        ssize_t n;
        while ((n = read(reader, chunk, sizeof chunk)) > 0) got.append(chunk, size_t(n));
        return got == Printout(2);
    })) << got;
    close(reader);
    EXPECT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Kein Drucker"); }));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

TEST_F(AddrmanPrintHelp, ACommandThatEndsWithoutReadingIsNotReady) {
    WriteList(1);
    Start({"KORVENTA_LPT1='|true'"});

    PrintAndAnswerThePrompt();
    ASSERT_TRUE(tmux->WaitFor("Kein Drucker eingeschaltet !"));  // nothing said before
    tmux->SendKeys({"Escape"});
    EXPECT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Kein Drucker"); }));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

// The command has no terminal: what it writes to /dev/tty does not land
// on the screen, which the program would not know to repaint.
TEST_F(AddrmanPrintHelp, APrintCommandCannotWriteOverTheScreen) {
    WriteList(1);
    Start({"KORVENTA_LPT1='|echo KRITZEL > /dev/tty; cat > out'"});

    PrintAndAnswerThePrompt();
    EXPECT_TRUE(e2e::WaitUntil([&] { return FileBytes((dir.path / "out").string()) == Printout(1); }));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
    EXPECT_FALSE(ScreenHas("KRITZEL"));
}

// The terminal the program runs on is no printer: the print-out would
// land in its screen.
TEST_F(AddrmanPrintHelp, TheProgramsOwnTerminalIsNoPrinter) {
    WriteList(1);
    for (const char* terminal : {"/dev/tty", "/dev/stdout"}) {
        SCOPED_TRACE(terminal);
        Start({std::string("KORVENTA_LPT1=") + terminal});
        PrintAndAnswerThePrompt();
        EXPECT_TRUE(tmux->WaitFor("Kein Drucker eingeschaltet !"));
        EXPECT_FALSE(ScreenHas("VORNAME"));
    }
}

// A line every 0.2 s: the program tells that it is printing, every line
// arrives, and the notice goes when the command is through.
TEST_F(AddrmanPrintHelp, ASlowPrintCommandGetsEveryLineWhileTheScreenTellsItIsPrinting) {
    WriteList(3);
    Start({"KORVENTA_LPT1='|while IFS= read -r l; do sleep 0.2; printf \"%s\\n\" \"$l\"; done > out'"});

    PrintAndAnswerThePrompt();
    ASSERT_TRUE(tmux->WaitFor("Es wird gedruckt ..."));  // a frozen screen before
    EXPECT_TRUE(ScreenHas("Abbrechen mit Esc"));
    EXPECT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Es wird gedruckt"); }));
    EXPECT_EQ(FileBytes((dir.path / "out").string()), Printout(3));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

// A command that takes the first line and then stalls: Esc gives up the
// print-out and ends the command.
TEST_F(AddrmanPrintHelp, EscWhileAPrintCommandStallsGivesUpAndEndsIt) {
    WriteList(2);
    Start({"KORVENTA_LPT1='|echo $$ > pid; IFS= read -r l; printf \"%s\\n\" \"$l\" > out; sleep 60'"});

    PrintAndAnswerThePrompt();
    ASSERT_TRUE(tmux->WaitFor("Es wird gedruckt ..."));
    tmux->SendKeys({"Escape"});  // ignored before
    EXPECT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Es wird gedruckt"); }));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
    EXPECT_EQ(FileBytes((dir.path / "out").string()), Printout(1).substr(0, 82));
    const pid_t command = pid_t(std::atoi(FileBytes((dir.path / "pid").string()).c_str()));
    ASSERT_GT(command, 0);
    EXPECT_TRUE(e2e::WaitUntil([&] { return Ended(command); }));
}

// Killed while a command is still at work on the job: the command goes
// too, rather than take the end of its input for the end of the job.
TEST_F(AddrmanPrintHelp, AProgramKilledWhilePrintingEndsThePrintCommand) {
    WriteList(2);
    Start({"KORVENTA_LPT1='|echo $$ > pid; IFS= read -r l; sleep 60'"});

    PrintAndAnswerThePrompt();
    ASSERT_TRUE(tmux->WaitFor("Es wird gedruckt ..."));
    ASSERT_TRUE(tmux->Signal(SIGTERM));
    EXPECT_NE(tmux->WaitForExit(), -1);
    const pid_t command = pid_t(std::atoi(FileBytes((dir.path / "pid").string()).c_str()));
    ASSERT_GT(command, 0);
    EXPECT_TRUE(e2e::WaitUntil([&] { return Ended(command); }));
}

TEST_F(AddrmanPrintHelp, AHelpPageClosesOnAKeyAndZurueckLeavesTheSubmenu) {
    Start();
    tmux->SendText("H");
    ASSERT_TRUE(tmux->WaitFor("Zum Programm"));
    tmux->SendText("D");
    ASSERT_TRUE(tmux->WaitFor("Hilfe zum Drucken"));
    EXPECT_TRUE(ScreenHas("der Datei <Liste.dat> gespeicherten Adressdaten. Der Ausdruck"));
    EXPECT_TRUE(ScreenHas("Weiter mit Taste....═╝"));

    tmux->SendKeys({"Escape"});
    ASSERT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Hilfe zum Drucken"); }));
    EXPECT_TRUE(ScreenHas("Zum Programm"));  // the submenu is still open

    tmux->SendKeys({"End", "Enter"});  // "Zurück"
    ASSERT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Zum Programm"); }));
    // The main level is active again, its bar on "Hilfe über".
    EXPECT_TRUE(e2e::WaitUntil([&] {
        return tmux->LineWithColours(14).find("\x1b[38;5;231m\x1b[48;5;16mHilfe über") != std::string::npos;
    })) << tmux->LineWithColours(14);
}

}  // namespace
