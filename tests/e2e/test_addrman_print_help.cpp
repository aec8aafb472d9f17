// addrman in a real terminal: "Drucken" into a capture file standing in
// for LPT1, a printer that cannot be reached, a print command that refuses
// the job, and a help page followed by "Zurück".

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kAddrman = KORVENTA_BUILD_DIR "/addrman";

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 100; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

std::string Record(const std::string& name, const std::string& vorname, const std::string& plz,
                   const std::string& wohnort, const std::string& strasse, const std::string& telefon) {
    return "\"" + name + "\"\r\n\"" + vorname + "\"\r\n\"" + plz + "\"\r\n\"" + wohnort + "\"\r\n\"" + strasse +
           "\"\r\n\"" + telefon + "\"\r\n\r\n";
}

std::string Field(const std::string& value) { return (value + std::string(16, ' ')).substr(0, 16); }

class AddrmanPrintHelp : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& environment = {}) {
        tmux = std::make_unique<e2e::TmuxSession>(kAddrman, dir.path.string(), 80, 25, environment);
        ASSERT_TRUE(tmux->WaitFor("Hauptmen"));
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
    EXPECT_TRUE(Eventually([&] { return FileBytes(capture) == expected; })) << FileBytes(capture);
    EXPECT_TRUE(Eventually([&] { return !ScreenHas("Wenn Drucker"); }));
    EXPECT_NE(tmux->Line(9).find("║ Aufnehmen      ║"), std::string::npos);
}

TEST_F(AddrmanPrintHelp, AnUnreachablePrinterAsksUntilEscGivesUp) {
    std::ofstream(dir.path / "liste.dat", std::ios::binary) << Record("SCHMID", "", "     ", "", "", std::string(15, ' '));
    Start({"KORVENTA_LPT1=" + (dir.path / "no-such-dir" / "lpt1.txt").string()});

    tmux->SendText("D");
    ASSERT_TRUE(tmux->WaitFor("Wenn Drucker bereit --->Taste..."));
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor("Kein Drucker eingeschaltet !"));
    EXPECT_TRUE(ScreenHas("Einschalten und weiter mit Taste"));
    tmux->SendKeys({"Escape"});
    EXPECT_TRUE(Eventually([&] { return !ScreenHas("Kein Drucker"); }));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
}

TEST_F(AddrmanPrintHelp, AJobTheSpoolerRefusesAtItsEndIsReportedOnce) {
    std::ofstream(dir.path / "liste.dat", std::ios::binary) << Record("SCHMID", "", "     ", "", "", std::string(15, ' '));
    Start({"KORVENTA_LPT1='|cat >/dev/null; exit 3'"});

    tmux->SendText("D");
    ASSERT_TRUE(tmux->WaitFor("Wenn Drucker bereit --->Taste..."));
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor("Kein Drucker eingeschaltet !"));
    tmux->SendKeys({"Space"});
    EXPECT_TRUE(Eventually([&] { return !ScreenHas("Kein Drucker"); }));
    EXPECT_TRUE(tmux->WaitForLine(9, "║ Aufnehmen      ║"));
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
    ASSERT_TRUE(Eventually([&] { return !ScreenHas("Hilfe zum Drucken"); }));
    EXPECT_TRUE(ScreenHas("Zum Programm"));  // the submenu is still open

    tmux->SendKeys({"End", "Enter"});  // "Zurück"
    ASSERT_TRUE(Eventually([&] { return !ScreenHas("Zum Programm"); }));
    // The main level is active again, its bar on "Hilfe über".
    EXPECT_TRUE(Eventually([&] {
        return tmux->LineWithColours(14).find("\x1b[97m\x1b[40mHilfe über") != std::string::npos;
    })) << tmux->LineWithColours(14);
}

}  // namespace
