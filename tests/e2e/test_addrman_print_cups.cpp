// addrman in a real terminal printing through a CUPS server the test
// starts itself: the default queue, a stopped queue that is started while
// the message is up, and a server that hangs while the job is on its way.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/cp437.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/cups_server.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kAddrman = testing_support::ShellWord(KORVENTA_BUILD_DIR "/addrman");

using testing_support::Record;

std::string Field(const std::string& value) { return (value + std::string(16, ' ')).substr(0, 16); }

class AddrmanPrintCups : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::CupsInstalled())
            GTEST_SKIP() << "no CUPS server installed (" << testing_support::kCupsd << ")";
        Serve(testing_support::Login::None);
        std::ofstream(dir.path / "liste.dat", std::ios::binary)
            << Record("M\x9aLLER", "J\x9aRGEN", "80331", "M\x9aNCHEN", "RING 2", "089 55 66      ")
            << Record("SCHMID", "HANS", "12345", "BERLIN", "HAUPTSTR. 1", "030123456      ");
    }
    // A server of its own with the default queue "drucker".
    void Serve(testing_support::Login login) {
        server.reset();
        server = std::make_unique<testing_support::CupsServer>(login);
        ASSERT_TRUE(server->Running());
        out = server->CaptureQueue("drucker");
        ASSERT_EQ(server->Admin("lpadmin", "-d drucker"), 0);
    }
    void Start() {
        tmux = std::make_unique<e2e::TmuxSession>(kAddrman, dir.path.string(), 80, 25,
                                                  std::vector<std::string>{"CUPS_SERVER=" + server->socket});
        ASSERT_TRUE(tmux->WaitFor("Hauptmen"));
    }
    void PrintAndAnswerThePrompt() {
        tmux->SendText("D");
        ASSERT_TRUE(tmux->WaitFor("Wenn Drucker bereit --->Taste..."));
        tmux->SendKeys({"Enter"});
    }
    // What the queue gets: the print-out's code page 437 as UTF-8.
    static std::string Printout() {
        return cp437::ToUtf8(Field("M\x9aLLER") + Field("J\x9aRGEN") + Field("80331") + Field("M\x9aNCHEN") +
                             Field("089 55 66")) +
               "\r\n\r\n" + Field("SCHMID") + Field("HANS") + Field("12345") + Field("BERLIN") + Field("030123456") +
               "\r\n\r\n";
    }
    std::string Printed() { return testing_support::Slurp(out).value_or(""); }
    bool ScreenHas(const std::string& text) {
        for (const std::string& line : tmux->Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    testing_support::TempDir dir;
    std::unique_ptr<testing_support::CupsServer> server;
    std::string out;
    std::unique_ptr<e2e::TmuxSession> tmux;
};

TEST_F(AddrmanPrintCups, DruckenPrintsOnTheDefaultQueueOnce) {
    Start();
    PrintAndAnswerThePrompt();
    EXPECT_TRUE(e2e::WaitUntil([&] { return Printed().size() >= Printout().size(); }));
    EXPECT_TRUE(testing_support::PollUntil([&] { return server->Idle(); }));
    EXPECT_EQ(Printed(), Printout());
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
    EXPECT_FALSE(ScreenHas("Kein Drucker"));
}

// § and the other bytes below 0x20 that a value can hold reach the queue
// as the characters the PC shows for them, each in its column, a CR or LF
// inside a quoted value too; only the line ends are controls.
TEST_F(AddrmanPrintCups, GlyphsBelow0x20ArePrintedAsTheirCharacters) {
    std::string list, expected;
    for (int b = 0x00; b < 0x20; ++b) {
        const std::string glyph(1, char(b));
        list += Record("PARAGRAF" + glyph + "3", "A", "12345", "ORT", "WEG 1", "030" + glyph + "1          ");
        expected += cp437::ToUtf8(Field("PARAGRAF" + glyph + "3") + Field("A") + Field("12345") + Field("ORT") +
                                  Field("030" + glyph + "1")) +
                    "\r\n\r\n";
    }
    std::ofstream(dir.path / "liste.dat", std::ios::binary) << list;
    Start();
    PrintAndAnswerThePrompt();
    EXPECT_TRUE(e2e::WaitUntil([&] { return Printed().size() >= expected.size(); }));
    EXPECT_TRUE(testing_support::PollUntil([&] { return server->Idle(); }));
    EXPECT_EQ(Printed(), expected);
    EXPECT_NE(Printed().find("PARAGRAF\302\2473"), std::string::npos);  // § as U+00A7
}

// A stopped queue is a printer that is off: the message, and after the
// key, once the queue runs again, the whole print-out, once.
TEST_F(AddrmanPrintCups, AStoppedQueueAsksForThePrinterAndPrintsOnceAfterTheKey) {
    ASSERT_EQ(server->Admin("cupsdisable", "drucker"), 0);
    Start();
    PrintAndAnswerThePrompt();
    ASSERT_TRUE(tmux->WaitFor("Kein Drucker eingeschaltet !"));  // spooled blind before
    tmux->SendKeys({"Space"});
    ASSERT_TRUE(tmux->WaitFor("Kein Drucker eingeschaltet !"));  // still stopped: asked again
    EXPECT_EQ(Printed(), "");
    ASSERT_EQ(server->Admin("cupsenable", "drucker"), 0);
    tmux->SendKeys({"Space"});
    EXPECT_TRUE(e2e::WaitUntil([&] { return Printed().size() >= Printout().size(); }));
    EXPECT_TRUE(testing_support::PollUntil([&] { return server->Idle(); }));
    EXPECT_EQ(Printed(), Printout());
    EXPECT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Kein Drucker"); }));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

// A server that takes the connection and then says nothing: the screen
// tells that the program prints, and Esc gives up at once.
TEST_F(AddrmanPrintCups, EscWhileTheServerHangsGivesUpAndNothingPrints) {
    Start();
    server->Freeze();
    PrintAndAnswerThePrompt();
    ASSERT_TRUE(tmux->WaitFor("Es wird gedruckt ..."));
    tmux->SendKeys({"Escape"});
    EXPECT_TRUE(e2e::WaitUntil([&] { return !ScreenHas("Es wird gedruckt"); }));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
    server->Thaw();
    EXPECT_TRUE(testing_support::PollUntil([&] { return server->Idle(); }));
    EXPECT_EQ(Printed(), "");
}

// The terminal shrinks to 80 x 24 while the job is on its way to a server
// that hangs: Esc on the notice ends the program at once, the terminal as
// it was, and the job is dropped before CUPS made one of it.
TEST_F(AddrmanPrintCups, EscOnTheTooSmallNoticeWhileTheServerHangsEndsAndNothingPrints) {
    Start();
    server->Freeze();
    PrintAndAnswerThePrompt();
    ASSERT_TRUE(tmux->WaitFor("Es wird gedruckt ..."));
    tmux->Resize(80, 24);
    ASSERT_TRUE(tmux->WaitForLine(3, "Esc beendet das Programm."));
    tmux->SendKeys({"Escape"});
    EXPECT_EQ(tmux->WaitForExit(), 0);
    EXPECT_EQ(e2e::TerminalModes(*tmux), e2e::kRestoredModes);
    server->Thaw();
    EXPECT_TRUE(testing_support::PollUntil([&] { return server->Idle(); }));
    EXPECT_EQ(Printed(), "");
}

// A server that wants a password: the program has none to give and must
// not ask for one on its own screen (libcups would prompt on the terminal
// and read the keyboard behind the program's back): the printer is not
// ready, and Esc at the message leaves it with nothing printed.
TEST_F(AddrmanPrintCups, AServerThatWantsAPasswordIsNotReadyAndNothingAsksForIt) {
    Serve(testing_support::Login::AsksForPassword);
    Start();
    PrintAndAnswerThePrompt();
    ASSERT_TRUE(tmux->WaitFor("Kein Drucker eingeschaltet !"));
    EXPECT_FALSE(ScreenHas("Password"));
    EXPECT_EQ(Printed(), "");
    tmux->SendKeys({"Escape"});
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
    EXPECT_TRUE(testing_support::PollUntil([&] { return server->Idle(); }));
    EXPECT_EQ(Printed(), "");
}

}  // namespace
