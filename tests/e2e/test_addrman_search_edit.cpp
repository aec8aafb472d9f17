// addrman in a real terminal: finding an address, then changing it in the
// change form and saving it back into the list file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/tmux_session.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ListFile;

const std::string kAddrman = testing_support::ShellWord(KORVENTA_BUILD_DIR "/addrman");

using testing_support::Record;

// Waits until no screen line holds text; false when waiting ends first.
bool WaitUntilGone(e2e::TmuxSession& tmux, const std::string& text) {
    return e2e::WaitUntil([&] {
        for (const std::string& line : tmux.Lines())
            if (line.find(text) != std::string::npos) return false;
        return true;
    });
}

class SearchEdit : public ::testing::Test {
protected:
    void Start(const std::string& list) {
        testing_support::WriteList(list);
        tmux = std::make_unique<e2e::TmuxSession>(kAddrman, dir.path.string());
        ASSERT_TRUE(tmux->WaitFor("Hauptmen"));
    }
    // "Editieren" for a typed name, up to the change form.
    void CallUp(const std::string& typed) {
        tmux->SendText("E");
        ASSERT_TRUE(tmux->WaitFor("Adresse verändern"));
        tmux->SendText(typed);
        tmux->SendKeys({"Enter"});
        ASSERT_TRUE(tmux->WaitFor("Adresse Editieren"));
    }
    testing_support::TempDir dir;
    std::unique_ptr<e2e::TmuxSession> tmux;
};

// A surname, town and street longer than their fields, a post code and a
// telephone number longer than theirs, all typed with another program.
const std::string kLongName = "WOLFSCHLEGELSTEINHAUSENBERGER";            // 29, field 15
const std::string kLongTown = "HOHENSTEIN-ERNSTTHAL OT ABC";              // 27, field 20
const std::string kLongStreet = "KAISER-WILHELM-STRASSE 123 HINTERHAUS";  // 37, field 25
std::string LongRecord(const std::string& vorname) {
    return "\"" + kLongName + "\"\r\n\"" + vorname + "\"\r\n\"D-12345\"\r\n\"" + kLongTown + "\"\r\n\"" + kLongStreet +
           "\"\r\n\"+49 30 1234567890\"\r\n\r\n";
}

TEST_F(SearchEdit, EditierenKeepsLongValuesWholeAndChangesOnlyWhatWasTyped) {
    const std::string before = Record("SCHULZ", "ERNA") + LongRecord("HANS") + Record("WEBER", "OTTO");
    Start(before);
    CallUp("wol");
    // Entered with all of it selected, the name shows its end, the cursor behind it.
    ASSERT_TRUE(tmux->WaitForLine(7, "INHAUSENBERGER "));
    for (int i = 0; i < 6; ++i) tmux->SendKeys({"Tab"});  // through every field to OK
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(WaitUntilGone(*tmux, "Adresse Editieren"));
    EXPECT_EQ(ListFile(), before) << "OK without a change writes nothing";

    CallUp("wol");
    tmux->SendKeys({"Home"});  // the name scrolls within its field
    ASSERT_TRUE(tmux->WaitForLine(7, "WOLFSCHLEGELSTE "));
    tmux->SendKeys({"Tab"});
    tmux->SendText("otto");
    tmux->SendKeys({"M-o"});
    const std::string after = Record("SCHULZ", "ERNA") + LongRecord("OTTO") + Record("WEBER", "OTTO");
    EXPECT_EQ(e2e::ListFileOnceItIs(after), after);
}

// A name longer than any 16-bit index, written by another program.
TEST_F(SearchEdit, EditierenEditsANameOfAHundredThousandLettersAtItsEnd) {
    const std::string huge = "B" + std::string(99999, 'C');
    const std::string before = Record("SCHULZ", "ERNA") + Record(huge, "HANS");
    Start(before);
    CallUp("bcc");
    ASSERT_TRUE(tmux->WaitForLine(7, "CCCCCCCCCCCCCC "));  // its end, the cursor behind it
    tmux->SendKeys({"Right", "Left"});
    tmux->SendText("D");
    tmux->SendKeys({"M-o"});
    const std::string after = Record("SCHULZ", "ERNA") + Record(huge + "D", "HANS");
    EXPECT_EQ(e2e::ListFileOnceItIs(after), after);
    EXPECT_GT(tmux->Pid(), 0) << "still running";
}

TEST_F(SearchEdit, EditierenSavesNothingWithoutAMatchAndSaysSo) {
    const std::string before = Record("SCHULZ", "ERNA") + Record("WEBER", "OTTO");
    Start(before);
    CallUp("xyz");
    ASSERT_TRUE(tmux->WaitFor("WEBER"));  // the last address, as the form shows it without a match
    tmux->SendKeys({"Tab"});
    tmux->SendText("anna");
    tmux->SendKeys({"M-o"});
    ASSERT_TRUE(tmux->WaitFor("Name nicht gefunden !"));
    EXPECT_NE(tmux->Line(7).find("Fehler"), std::string::npos) << tmux->Line(7);
    EXPECT_NE(tmux->Line(10).find("Nichts gespeichert, weiter mit Taste"), std::string::npos) << tmux->Line(10);
    tmux->SendText("x");
    ASSERT_TRUE(WaitUntilGone(*tmux, "Name nicht gefunden !"));
    EXPECT_TRUE(tmux->WaitForLine(9, "anna"));  // back in the form, the typing kept
    tmux->SendKeys({"Escape"});
    EXPECT_TRUE(WaitUntilGone(*tmux, "Adresse Editieren"));
    EXPECT_EQ(ListFile(), before);
}

TEST_F(SearchEdit, SuchenShowsARecordCutShortWithThePreviousValues) {
    Start(Record("SCHULZ", "ERNA") + "\"WEBER\"\r\n\"OTTO\"\r\n");
    tmux->SendText("S");
    ASSERT_TRUE(tmux->WaitFor("Adresse suchen"));
    tmux->SendText("webe");
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor("Weiter mit Taste..."));
    EXPECT_NE(tmux->Line(10).find("Name    :   WEBER"), std::string::npos) << tmux->Line(10);
    EXPECT_NE(tmux->Line(11).find("Vorname :   OTTO"), std::string::npos) << tmux->Line(11);
    EXPECT_NE(tmux->Line(12).find("PLZ     :   12345"), std::string::npos) << tmux->Line(12);
    EXPECT_NE(tmux->Line(13).find("Ort     :   BERLIN"), std::string::npos) << tmux->Line(13);
    EXPECT_NE(tmux->Line(15).find("Telefon :   030 123"), std::string::npos) << tmux->Line(15);
}

// Another program that holds a shared lock on the working directory (as a
// reader of the list does for a moment) until it is let go, for at most
// 30 s.
struct ForeignDirectoryLock {
    pid_t pid = -1;
    int release = -1;
    ForeignDirectoryLock() {
        int ends[2], ready[2];
        if (pipe(ends) != 0 || pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ends[1]);
            close(ready[0]);
            int fd = open(".", O_RDONLY | O_DIRECTORY);
            if (fd < 0 || flock(fd, LOCK_SH) != 0) _exit(1);
            ssize_t ignored = write(ready[1], "x", 1);
            (void)ignored;
            pollfd wait{ends[0], POLLIN, 0};
            poll(&wait, 1, 30000);
            _exit(0);
        }
        close(ends[0]);
        close(ready[1]);
        release = ends[1];
        char byte;
        ssize_t ignored = read(ready[0], &byte, 1);
        (void)ignored;
        close(ready[0]);
    }
    void LetGo() {
        if (release >= 0) close(release);
        release = -1;
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~ForeignDirectoryLock() { LetGo(); }
};

// True once the program has the directory open: it is at work on the list
// (and, with the lock held elsewhere, waiting for it).
bool HasDirectoryOpen(int pid, const std::filesystem::path& dir) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::filesystem::path target = std::filesystem::read_symlink(fd.path(), error);
        if (!error && target == dir) return true;
    }
    return false;
}

// A save waits for a lock that another program holds, and goes on when it
// is let go; ending the program meanwhile (SIGTERM) ends it at once rather
// than when the lock is let go.
TEST_F(SearchEdit, ASaveWaitsForALockHeldElsewhereAndCanBeEndedMeanwhile) {
    const std::string before = Record("SCHULZ", "ERNA");
    Start(before);
    const std::filesystem::path here = std::filesystem::canonical(dir.path);
    {
        CallUp("sch");
        tmux->SendKeys({"Tab"});
        tmux->SendText("otto");
        ForeignDirectoryLock lock;
        ASSERT_GT(lock.pid, 0);
        tmux->SendKeys({"M-o"});
        ASSERT_TRUE(e2e::WaitUntil([&] { return HasDirectoryOpen(tmux->Pid(), here); }));
        lock.LetGo();
        EXPECT_EQ(e2e::ListFileOnceItIs(Record("SCHULZ", "OTTO")), Record("SCHULZ", "OTTO"));
        ASSERT_TRUE(WaitUntilGone(*tmux, "Adresse Editieren"));
    }
    CallUp("sch");
    tmux->SendKeys({"Tab"});
    tmux->SendText("anna");
    ForeignDirectoryLock lock;
    ASSERT_GT(lock.pid, 0);
    tmux->SendKeys({"M-o"});
    ASSERT_TRUE(e2e::WaitUntil([&] { return HasDirectoryOpen(tmux->Pid(), here); }));
    ASSERT_TRUE(tmux->Signal(SIGTERM));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_NE(tmux->WaitForExit(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    EXPECT_EQ(ListFile(), Record("SCHULZ", "OTTO"));
}

TEST(AddrmanSearchEdit, FindAnAddressThenChangeAndSaveIt) {
    testing_support::TempDir dir;
    const std::string before = Record("SCHULZ", "ERNA") + Record("M\x9aLLER", "HANS") + Record("WEBER", "OTTO");
    testing_support::WriteList(before);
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
    EXPECT_EQ(e2e::ListFileOnceItIs(after), after);

    // Called up again, the form shows the saved value; Esc changes nothing.
    tmux.SendText("E");
    ASSERT_TRUE(tmux.WaitFor("Adresse verändern"));
    tmux.SendText("mül");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("HANS-PETER"));
    tmux.SendKeys({"Escape"});
    // The form gone first: an Esc right before a key's sequence is Alt with that key.
    ASSERT_TRUE(WaitUntilGone(tmux, "Adresse Editieren"));
    tmux.SendKeys({"End", "Enter"});  // "Ende"
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(ListFile(), after);
}

}  // namespace
