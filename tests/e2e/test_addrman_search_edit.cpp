// addrman in a real terminal: finding an address, then changing it in the
// change form and saving it back into the list file.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/files.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ListFile;

const std::string kAddrman = KORVENTA_BUILD_DIR "/addrman";

// The list file once it has the expected bytes, or what it has after 5 s.
std::string ListFileOnceItIs(const std::string& expected) {
    for (int i = 0; i < 100 && ListFile() != expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ListFile();
}

std::string Record(const std::string& name, const std::string& vorname) {
    return "\"" + name + "\"\r\n\"" + vorname + "\"\r\n\"12345\"\r\n\"BERLIN\"\r\n\"HAUPTSTR. 1\"\r\n\"030 123        \"\r\n\r\n";
}

TEST(AddrmanSearchEdit, FindAnAddressThenChangeAndSaveIt) {
    testing_support::TempDir dir;
    const std::string before = Record("SCHULZ", "ERNA") + Record("M\x9aLLER", "HANS") + Record("WEBER", "OTTO");
    std::ofstream("liste.dat", std::ios::binary) << before;
    e2e::TmuxSession tmux(kAddrman, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));

    tmux.SendText("S");  // "Suchen"
    ASSERT_TRUE(tmux.WaitFor("Adresse suchen"));
    tmux.SendText("müll");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Weiter mit Taste..."));
    EXPECT_NE(tmux.Line(10).find("Name    :   MÜLLER"), std::string::npos) << tmux.Line(10);
    EXPECT_NE(tmux.Line(11).find("Vorname :   HANS"), std::string::npos) << tmux.Line(11);
    tmux.SendText("x");
    ASSERT_TRUE(tmux.WaitForLine(25, "Feier Speicher"));

    tmux.SendText("E");  // "Editieren"
    ASSERT_TRUE(tmux.WaitFor("Adresse verändern"));
    tmux.SendText("mül");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Adresse Editieren"));
    EXPECT_NE(tmux.Line(9).find("HANS"), std::string::npos) << tmux.Line(9);
    tmux.SendKeys({"Tab"});
    tmux.SendText("hans-peter");
    tmux.SendKeys({"M-o"});
    const std::string after = Record("SCHULZ", "ERNA") + Record("M\x9aLLER", "HANS-PETER") + Record("WEBER", "OTTO");
    EXPECT_EQ(ListFileOnceItIs(after), after);

    // Called up again, the form shows the saved value; Esc changes nothing.
    tmux.SendText("E");
    ASSERT_TRUE(tmux.WaitFor("Adresse verändern"));
    tmux.SendText("mül");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("HANS-PETER"));
    tmux.SendKeys({"Escape"});
    // The form gone first: an Esc right before a key's sequence is Alt with that key.
    auto formShown = [&] {
        for (const std::string& line : tmux.Lines())
            if (line.find("Adresse Editieren") != std::string::npos) return true;
        return false;
    };
    for (int i = 0; i < 400 && formShown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    tmux.SendKeys({"End", "Enter"});  // "Ende"
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(ListFile(), after);
}

}  // namespace
