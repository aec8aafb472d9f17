// LPT1 through CUPS, against a CUPS server the test starts itself: raw
// and PDF queues, stopped, refusing and paperless ones, a server that is
// missing, refuses, hangs or dies.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/pc.h"
#include "platform/printer.h"
#include "tests/support/cups_server.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PollUntil;
using testing_support::Slurp;

void SendAll(const std::string& text) {
    for (unsigned char ch : text) lpt::Send(ch);
}

// Passes the job on until it is through or refused; `meanwhile` runs
// between the polls.
uint8_t Finish(const std::function<void()>& meanwhile = {}) {
    uint8_t status = pc::kPrinterBusy;
    PollUntil([&] {
        status = lpt::EndJob();
        if (status == pc::kPrinterBusy && meanwhile) meanwhile();
        return status != pc::kPrinterBusy;
    });
    return status;
}

// Two addresses as the print-out sends them, with the umlauts of code page 437.
const std::string kJob = std::string("M\x9aLLER          J\x9aRGEN          80331           M\x9aNCHEN         ") +
                         "089 55 66       \r\n\r\n" +
                         "SCH\216FER          B\x84rbel          12345           K\x99LN            " +
                         "0221 1         \r\n\r\n";

class CupsPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::CupsInstalled())
            GTEST_SKIP() << "no CUPS server installed (" << testing_support::kCupsd << ")";
        server = std::make_unique<testing_support::CupsServer>();
        ASSERT_TRUE(server->Running()) << Slurp((server->dir / "error_log").string()).value_or("");
        setenv("CUPS_SERVER", server->socket.c_str(), 1);
        unsetenv("KORVENTA_LPT1");
        lpt::SetPatience(10'000);
    }
    void TearDown() override {
        lpt::CancelJob();
        unsetenv("CUPS_SERVER");
        unsetenv("KORVENTA_LPT1");
        server.reset();
    }
    // The queue has finished with every job.
    void WaitIdle() {
        EXPECT_TRUE(PollUntil([&] { return server->Idle(); }));
    }
    std::string Bytes(const std::string& path) { return Slurp(path).value_or(""); }

    testing_support::TempDir dir;
    std::unique_ptr<testing_support::CupsServer> server;
};

// The default destination and a queue named in KORVENTA_LPT1 get the same
// bytes as a file target, with code page 437 turned into UTF-8, once.
TEST_F(CupsPrinter, ARawQueueGetsThePrintOutAsUtf8Once) {
    setenv("KORVENTA_LPT1", "lpt1.prn", 1);
    SendAll(kJob);
    ASSERT_EQ(Finish(), pc::kPrinterReady);
    const std::string asFile = Bytes("lpt1.prn");
    ASSERT_EQ(asFile, kJob);

    const std::string defaultOut = server->CaptureQueue("standard");
    const std::string namedOut = server->CaptureQueue("zweiter");
    ASSERT_EQ(server->Admin("lpadmin", "-d standard"), 0);
    for (const char* target : {"", "cups:zweiter"}) {
        SCOPED_TRACE(target);
        if (*target)
            setenv("KORVENTA_LPT1", target, 1);
        else
            unsetenv("KORVENTA_LPT1");
        SendAll(kJob);
        EXPECT_EQ(Finish(), pc::kPrinterReady) << lpt::LastError();
        const std::string& out = *target ? namedOut : defaultOut;
        EXPECT_TRUE(PollUntil([&] { return Bytes(out).size() >= lpt::SpoolerText(asFile).size(); }));
        WaitIdle();
        EXPECT_EQ(Bytes(out), lpt::SpoolerText(asFile));
        EXPECT_NE(Bytes(out).find("M\xc3\x9cNCHEN"), std::string::npos);
    }
}

// The user's own default destination (lpoptions, LPDEST, PRINTER) comes
// before the server's, as for lp; an instance prints on its queue.
TEST_F(CupsPrinter, TheUsersOwnDefaultDestinationComesFirst) {
    struct Case {
        const char* lpoptions;  // the user's ~/.cups/lpoptions
        const char* variable;   // and an environment variable, NAME=VALUE
        const char* target;     // KORVENTA_LPT1
    };
    server->CaptureQueue("standard");
    const std::string out = server->CaptureQueue("meiner");
    ASSERT_EQ(server->Admin("lpadmin", "-d standard"), 0);
    const char* home = getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", dir.path.c_str(), 1);
    std::filesystem::create_directories(dir.path / ".cups");
    std::string expected;
    for (const Case& c :
         {Case{"Default meiner\n", "", ""}, Case{"Default meiner/kopie\n", "", ""}, Case{"", "LPDEST=meiner", ""},
          Case{"", "PRINTER=meiner/kopie", ""}, Case{"", "", "cups:meiner/kopie"}}) {
        SCOPED_TRACE(std::string(c.lpoptions) + c.variable + c.target);
        std::ofstream(dir.path / ".cups/lpoptions") << c.lpoptions;
        if (const char* is = strchr(c.variable, '=')) setenv(std::string(c.variable, is).c_str(), is + 1, 1);
        if (*c.target)
            setenv("KORVENTA_LPT1", c.target, 1);
        else
            unsetenv("KORVENTA_LPT1");
        SendAll(kJob);
        EXPECT_EQ(Finish(), pc::kPrinterReady) << lpt::LastError();
        expected += lpt::SpoolerText(kJob);
        EXPECT_TRUE(PollUntil([&] { return Bytes(out).size() >= expected.size(); }));
        WaitIdle();
        EXPECT_EQ(Bytes(out), expected);
        lpt::CancelJob();
        unsetenv("LPDEST");
        unsetenv("PRINTER");
    }
    setenv("HOME", savedHome.c_str(), 1);
}

// A stopped queue and one that refuses jobs are a printer not ready; once
// it is ready again, the job goes through whole, once.
TEST_F(CupsPrinter, AStoppedOrRefusingQueueIsNotReadyUntilItIsReadyAgain) {
    struct Case {
        const char* off;
        const char* on;
    };
    const std::string out = server->CaptureQueue("lpt");
    setenv("KORVENTA_LPT1", "cups:lpt", 1);
    std::string expected;
    for (const Case& c : {Case{"cupsdisable", "cupsenable"}, Case{"cupsreject", "cupsaccept"}}) {
        SCOPED_TRACE(c.off);
        ASSERT_EQ(server->Admin(c.off, "lpt"), 0);
        SendAll(kJob);
        EXPECT_EQ(Finish(), pc::kPrinterIoError);  // spooled blind before
        EXPECT_NE(lpt::LastError().find("lpt"), std::string::npos) << lpt::LastError();
        EXPECT_EQ(Finish(), pc::kPrinterIoError) << "the job stays for the retry";
        ASSERT_EQ(server->Admin(c.on, "lpt"), 0);
        EXPECT_EQ(Finish(), pc::kPrinterReady) << lpt::LastError();
        expected += lpt::SpoolerText(kJob);
        EXPECT_TRUE(PollUntil([&] { return Bytes(out).size() >= expected.size(); }));
        WaitIdle();
        EXPECT_EQ(Bytes(out), expected);
    }
}

// The printer ran out of paper with the last job: the next one hears so.
TEST_F(CupsPrinter, AQueueThatReportsMediaEmptyIsOutOfPaper) {
    const std::string out = server->PaperlessQueue("papierlos");
    setenv("KORVENTA_LPT1", "cups:papierlos", 1);
    SendAll(kJob);
    ASSERT_EQ(Finish(), pc::kPrinterReady);  // the queue does not know yet
    ASSERT_TRUE(PollUntil([&] { return server->Stopped("papierlos"); }));
    EXPECT_EQ(Bytes(out), lpt::SpoolerText(kJob));
    SendAll(kJob);
    EXPECT_EQ(Finish(), pc::kPrinterOutOfPaper) << lpt::LastError();
    EXPECT_NE(lpt::LastError().find("media-empty"), std::string::npos) << lpt::LastError();
}

// The PDF printer takes the print-out as text: its page shows the
// addresses, umlauts and all.
TEST_F(CupsPrinter, ThePdfPrinterShowsTheAddressesWithTheirUmlauts) {
    if (!server->PdfPrivate())
        GTEST_SKIP() << "no mount namespace: cups-pdf would write into the machine's own folders";
    server->PdfQueue("pdf");
    setenv("KORVENTA_LPT1", "cups:pdf", 1);
    SendAll(kJob);
    ASSERT_EQ(Finish(), pc::kPrinterReady) << lpt::LastError();
    std::string pdf;
    ASSERT_TRUE(PollUntil([&] {
        for (const auto& entry : std::filesystem::directory_iterator(server->out))
            if (entry.path().extension() == ".pdf") pdf = entry.path().string();
        return !pdf.empty() && server->Idle();
    })) << Slurp((server->dir / "error_log").string()).value_or("");
    ASSERT_EQ(std::system(("/usr/bin/pdftotext -enc UTF-8 '" + pdf + "' page.txt").c_str()), 0);
    const std::string text = Bytes("page.txt");
    for (const char* word : {"MÜLLER", "JÜRGEN", "MÜNCHEN", "SCHÄFER", "Bärbel", "KÖLN", "089 55 66"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in:\n" << text;
}

// No server, a socket nobody answers, a server that hangs or dies: the
// printer is not ready, no call holds the caller, and the job stays.
TEST_F(CupsPrinter, AServerThatIsMissingOrRefusesIsNotReadyAtOnce) {
    std::string refusing = (dir.path / "refusing.sock").string();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, refusing.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);  // bound, not listening
    for (const std::string& socket : {(dir.path / "none.sock").string(), refusing}) {
        SCOPED_TRACE(socket);
        setenv("CUPS_SERVER", socket.c_str(), 1);
        SendAll(kJob);
        EXPECT_EQ(Finish(), pc::kPrinterIoError);
        EXPECT_NE(lpt::LastError().find(socket), std::string::npos) << lpt::LastError();
        lpt::CancelJob();
    }
    close(fd);
}

TEST_F(CupsPrinter, AQueueThatDoesNotExistOrNoDefaultIsNotReady) {
    for (const char* target : {"cups:gibtsnicht", ""}) {
        SCOPED_TRACE(target);
        setenv("KORVENTA_LPT1", target, 1);
        SendAll(kJob);
        EXPECT_EQ(Finish(), pc::kPrinterIoError);
        EXPECT_FALSE(lpt::LastError().empty());
        lpt::CancelJob();
    }
}

TEST_F(CupsPrinter, AServerThatHangsKeepsTheJobBusyUntilThePatienceEnds) {
    server->CaptureQueue("lpt");
    setenv("KORVENTA_LPT1", "cups:lpt", 1);
    server->Freeze();
    lpt::SetPatience(500);
    SendAll(kJob);
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterBusy);
    EXPECT_EQ(Finish(), pc::kPrinterIoError);
    server->Thaw();
    lpt::SetPatience(10'000);
    EXPECT_EQ(Finish(), pc::kPrinterReady) << lpt::LastError();
}

TEST_F(CupsPrinter, GivingUpOnAHungServerReturnsAtOnce) {
    server->CaptureQueue("lpt");
    setenv("KORVENTA_LPT1", "cups:lpt", 1);
    server->Freeze();
    SendAll(kJob);
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterBusy);
    lpt::CancelJob();  // returns although the server says nothing
    server->Thaw();
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterReady) << "nothing left to send";
}

// The program ends (exit) while the server keeps the job waiting: it ends
// cleanly, not by std::terminate over a thread still at work.
TEST_F(CupsPrinter, AProgramThatEndsWithAJobOnItsWayEndsCleanly) {
    server->CaptureQueue("lpt");
    setenv("KORVENTA_LPT1", "cups:lpt", 1);
    server->Freeze();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SendAll(kJob);
        std::exit(lpt::EndJob() == pc::kPrinterBusy ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    server->Thaw();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CupsPrinter, AServerKilledWhileItTakesTheJobIsNotReady) {
    server->CaptureQueue("lpt");
    setenv("KORVENTA_LPT1", "cups:lpt", 1);
    std::string big;
    while (big.size() < 20'000'000) big += kJob;
    SendAll(big);
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterBusy);
    server->Kill();
    EXPECT_EQ(Finish(), pc::kPrinterIoError);
    EXPECT_EQ(Finish(), pc::kPrinterIoError) << "the job stays for the retry";
}

// The program dies while the server takes the job: CUPS drops what came,
// no job is left that could print half of the print-out. (On a loaded
// machine the whole job may have arrived before the kill: then it prints
// whole, once.)
TEST_F(CupsPrinter, AProgramKilledWhileTheServerTakesTheJobLeavesNoJob) {
    const std::string out = server->CaptureQueue("lpt");
    setenv("KORVENTA_LPT1", "cups:lpt", 1);
    std::string big;
    while (big.size() < 50'000'000) big += kJob;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SendAll(big);
        Finish();
        _exit(0);
    }
    // The server's file for the job on its way, named by a number alone.
    // (It comes and goes while the directory is read.)
    auto incoming = [&] {
        std::error_code gone;
        for (const auto& entry : std::filesystem::directory_iterator(server->dir / "spool", gone))
            if (entry.path().filename().string().find_first_not_of("0123456789abcdef") == std::string::npos &&
                entry.is_regular_file(gone) && entry.file_size(gone) > 0 && !gone)
                return true;
        return false;
    };
    ASSERT_TRUE(PollUntil(incoming));
    ASSERT_GT(child, 0);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(PollUntil([&] { return !incoming(); }));
    WaitIdle();
    const std::string printed = Bytes(out);
    EXPECT_TRUE(printed.empty() || printed == lpt::SpoolerText(big)) << printed.size() << " bytes printed";
}

}  // namespace
