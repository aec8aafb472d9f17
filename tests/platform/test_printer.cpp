// LPT1 on Linux: a file, a FIFO, a command, or no printer at all; slow,
// silent, refusing and vanishing targets. What a CUPS queue's state means
// for the port, and the text it gets. (A real CUPS server: test_printer_cups.)

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/pc.h"
#include "platform/printer.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using testing_support::Slurp;

void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
}

uint8_t SendAll(const std::string& text) {
    uint8_t status = pc::kPrinterReady;
    for (unsigned char ch : text) status = lpt::Send(ch);
    return status;
}

// Passes the job on, as the program does, until it is through or refused;
// `meanwhile` runs between the polls.
uint8_t Finish(const std::function<void()>& meanwhile = {}) {
    for (int i = 0; i < 20000; ++i) {
        uint8_t status = lpt::EndJob();
        if (status != pc::kPrinterBusy) return status;
        if (meanwhile) meanwhile();
        poll(nullptr, 0, 1);
    }
    return pc::kPrinterBusy;
}

// Waits until the file holds something; its first line as a number.
pid_t PidFrom(const std::string& path) {
    testing_support::WaitUntil([&] { return Slurp(path).value_or("").find('\n') != std::string::npos; },
                               std::chrono::seconds(5), std::chrono::milliseconds(1));
    return pid_t(std::atoi(Slurp(path).value_or("0").c_str()));
}

bool Running(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// A process that is not our child is reaped by someone else: waits until
// it is gone or only waits to be reaped.
bool EndsSoon(pid_t pid) {
    return testing_support::WaitUntil([&] { return testing_support::Ended(pid); }, std::chrono::seconds(5),
                                      std::chrono::milliseconds(1));
}

// A reader on a FIFO, held open by the test; takes what is there when asked.
struct FifoReader {
    explicit FifoReader(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {}
    ~FifoReader() {
        if (fd >= 0) close(fd);
    }
    void Take() {
        char chunk[4096];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0) got.append(chunk, size_t(n));
    }
    int Waiting() {
        int n = 0;
        ioctl(fd, FIONREAD, &n);
        return n;
    }
    int fd;
    std::string got;
};

const std::string kJob = "SCHMID          HANS\r\n\r\nMEIER           ANNA\r\n\r\n";

class Printer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
        unsetenv("KORVENTA_LPT1");
        // Only the test's own programs are found, and no CUPS server: no
        // real printer is ever used.
        setenv("PATH", (dir.path / "bin").c_str(), 1);
        setenv("CUPS_SERVER", (dir.path / "no-cups.sock").c_str(), 1);
        std::filesystem::create_directory(dir.path / "bin");
        lpt::SetPatience(10'000);
    }
    void TearDown() override {
        lpt::CancelJob();
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("KORVENTA_LPT1");
        unsetenv("CUPS_SERVER");
    }
    void Target(const std::string& target) { setenv("KORVENTA_LPT1", target.c_str(), 1); }
    testing_support::TempDir dir;
    std::string savedPath;
};

TEST_F(Printer, FileTargetIsAppendedJobAfterJob) {
    Target("out.prn");
    EXPECT_EQ(SendAll("Zeile 1\r\n"), pc::kPrinterReady);
    EXPECT_EQ(Finish(), pc::kPrinterReady);
    EXPECT_EQ(SendAll("Zeile 2\r\n"), pc::kPrinterReady);
    EXPECT_EQ(Finish(), pc::kPrinterReady);
    EXPECT_EQ(Slurp("out.prn"), "Zeile 1\r\nZeile 2\r\n");
    EXPECT_EQ(Finish(), pc::kPrinterReady) << "an empty job is through at once";
}

TEST_F(Printer, FullDeviceIsOutOfPaper) {
    Target("/dev/full");
    EXPECT_EQ(SendAll("abc\n"), pc::kPrinterReady);  // collected for the end of the job
    EXPECT_EQ(Finish(), pc::kPrinterOutOfPaper);
}

TEST_F(Printer, UnwritableFileIsNotReady) {
    Target("no/such/dir/out.prn");
    lpt::Send('a');
    EXPECT_EQ(Finish(), pc::kPrinterIoError);
    EXPECT_NE(lpt::LastError().find("no/such/dir"), std::string::npos);
}

// A file the attempt could write only in part is cut back, so that the
// attempt that succeeds appends the job once.
TEST_F(Printer, AFileThatTookPartOfTheJobIsCutBackBeforeTheRetry) {
    testing_support::Spit("out.prn", "vorher\r\n");
    Target("out.prn");
    SendAll(kJob);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 20;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    uint8_t refused = Finish();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(pc::PrinterErrorFor(refused), pc::DeviceIoError);
    EXPECT_EQ(Slurp("out.prn"), "vorher\r\n");
    EXPECT_EQ(Finish(), pc::kPrinterReady);
    EXPECT_EQ(Slurp("out.prn"), "vorher\r\n" + kJob);
}

// The file size limit (ulimit -f) refuses the job like a full disk does:
// the program is not ended by SIGXFSZ with its terminal left raw.
TEST_F(Printer, AFileAtTheFileSizeLimitRefusesTheJobWithoutEndingTheProgram) {
    testing_support::Spit("out.prn", "vorher\r\n");
    Target("out.prn");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit small{20, 20};
        setrlimit(RLIMIT_FSIZE, &small);
        SendAll(kJob);
        _exit(pc::PrinterErrorFor(Finish()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), pc::DeviceIoError);
    EXPECT_EQ(Slurp("out.prn"), "vorher\r\n");
}

TEST_F(Printer, AFifoWithoutReaderIsNotReadyAtOnceAndGetsTheJobOnceAReaderCame) {
    ASSERT_EQ(mkfifo("lpt1", 0600), 0);
    Target("lpt1");
    SendAll(kJob);
    EXPECT_EQ(Finish(), pc::kPrinterIoError);  // blocked for good in open before
    EXPECT_NE(lpt::LastError().find("lpt1"), std::string::npos);

    FifoReader reader("lpt1");
    EXPECT_EQ(Finish([&] { reader.Take(); }), pc::kPrinterReady);
    reader.Take();
    EXPECT_EQ(reader.got, kJob);
}

// A reader that is there but takes nothing: the job is taken back out of
// the FIFO, so that the retry's whole job is all the reader ever gets.
TEST_F(Printer, AFifoReaderThatTakesNothingIsNotReadyAndGetsTheJobOnceOnTheRetry) {
    ASSERT_EQ(mkfifo("lpt1", 0600), 0);
    Target("lpt1");
    SendAll(kJob);
    FifoReader reader("lpt1");
    lpt::SetPatience(100);
    EXPECT_EQ(Finish(), pc::kPrinterIoError);
    EXPECT_EQ(reader.Waiting(), 0);
    EXPECT_EQ(Finish([&] { reader.Take(); }), pc::kPrinterReady);
    reader.Take();
    EXPECT_EQ(reader.got, kJob);
}

TEST_F(Printer, CommandTargetGetsTheWholeJob) {
    Target("|/bin/cat > piped.prn");
    EXPECT_EQ(SendAll("eins\r\nzwei\r\n"), pc::kPrinterReady);
    EXPECT_EQ(Finish(), pc::kPrinterReady);
    EXPECT_EQ(Slurp("piped.prn"), "eins\r\nzwei\r\n");
}

TEST_F(Printer, AJobLargerThanThePipeHoldsArrivesWhole) {
    Target("|/bin/sleep 0.1; /bin/cat > piped.prn");
    std::string big;
    for (int i = 0; big.size() < 300'000; ++i) big += "Adresse " + std::to_string(i) + "\r\n\r\n";
    SendAll(big);
    EXPECT_EQ(Finish(), pc::kPrinterReady);
    EXPECT_EQ(Slurp("piped.prn"), big);
}

// The job is passed on once a timer tick, so what one poll hands over sets
// the pace for a fast reader: far more than the 64 KiB of a plain pipe.
TEST_F(Printer, OnePollHandsACommandAMegabyteOfTheJob) {
    Target("|echo $$ > pid; while [ ! -e go ]; do /bin/sleep 0.01; done; /bin/cat > piped.prn");
    std::string big;
    for (int i = 0; big.size() < 3'000'000; ++i) big += "Adresse " + std::to_string(i) + "\r\n\r\n";
    SendAll(big);
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterBusy);
    pid_t pid = PidFrom("pid");
    ASSERT_GT(pid, 0);
    int input = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(input, 0);
    int waiting = 0;
    ioctl(input, FIONREAD, &waiting);
    close(input);
    EXPECT_GE(waiting, 1 << 20);  // 65536 before
    testing_support::Spit("go", "");
    EXPECT_EQ(Finish(), pc::kPrinterReady);
    EXPECT_EQ(Slurp("piped.prn"), big);
}

// The program asks again and again instead of waiting in one call; a slow
// command is still at work while the job is busy.
TEST_F(Printer, ASlowCommandKeepsTheJobBusyWithoutHoldingTheCaller) {
    Target("|while [ ! -e go ]; do /bin/sleep 0.01; done; /bin/cat > piped.prn");
    SendAll(kJob);
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterBusy);  // waited up to 10 s and said ready before
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterBusy);
    testing_support::Spit("go", "");
    EXPECT_EQ(Finish(), pc::kPrinterReady);
    EXPECT_EQ(Slurp("piped.prn"), kJob);
}

TEST_F(Printer, CommandThatFailsMakesTheJobFail) {
    Target("|/bin/cat >/dev/null; echo kaputt >&2; exit 3");
    SendAll("eins\r\n");
    EXPECT_EQ(Finish(), pc::kPrinterIoError);
    EXPECT_NE(lpt::LastError().find("kaputt"), std::string::npos);
}

// A command that does not take the job is not a printer that printed it.
TEST_F(Printer, ACommandThatEndsOrClosesItsInputBeforeReadingIsNotReady) {
    for (const char* command : {"|true", "|exit 0", "|kill -9 $$", "|exec 0<&-; /bin/sleep 30"}) {
        SCOPED_TRACE(command);
        Target(command);
        SendAll(kJob);
        EXPECT_EQ(Finish(), pc::kPrinterIoError);  // counted as printed before
        lpt::CancelJob();
    }
}

TEST_F(Printer, ACommandThatTakesNothingIsNotReadyAndIsEnded) {
    Target("|echo $$ > pid; exec /bin/sleep 30");
    SendAll(kJob);
    lpt::SetPatience(200);
    EXPECT_EQ(Finish(), pc::kPrinterIoError);
    pid_t pid = PidFrom("pid");
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(Running(pid));
}

// The command has ended, but what it started still holds the job's pipe
// and takes nothing: giving up, by the patience or the user, ends that too.
TEST_F(Printer, GivingUpEndsWhatTheCommandLeftRunning) {
    for (bool byUser : {false, true}) {
        SCOPED_TRACE(byUser ? "cancelled" : "refused");
        std::filesystem::remove("daemon");
        Target("|exec 3<&0; /bin/sleep 30 & echo $! > daemon");
        SendAll(kJob);
        lpt::SetPatience(200);
        EXPECT_EQ(lpt::EndJob(), pc::kPrinterBusy);
        pid_t daemon = PidFrom("daemon");
        ASSERT_GT(daemon, 0);
        if (byUser)
            lpt::CancelJob();
        else
            EXPECT_EQ(Finish(), pc::kPrinterIoError);
        EXPECT_TRUE(EndsSoon(daemon));  // left running before
        lpt::CancelJob();
    }
}

// The first attempt refuses the job at its end; the retry sends all of it
// again (nothing at all was sent again before).
TEST_F(Printer, TheRetryAfterARefusedJobSendsTheWholeJobAgain) {
    Target("|if [ -e tried ]; then /bin/cat > piped.prn; else : > tried; /bin/cat > /dev/null; exit 1; fi");
    SendAll(kJob);
    EXPECT_EQ(Finish(), pc::kPrinterIoError);
    EXPECT_EQ(Finish(), pc::kPrinterReady);
    EXPECT_EQ(Slurp("piped.prn"), kJob);
}

TEST_F(Printer, ACancelledJobEndsItsCommandAndIsNotSentAgain) {
    Target("|echo $$ > pid; /bin/sleep 30 | /bin/cat > piped.prn");
    SendAll(kJob);
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterBusy);
    pid_t pid = PidFrom("pid");
    ASSERT_GT(pid, 0);
    lpt::CancelJob();
    EXPECT_FALSE(Running(pid));

    Target("out.prn");
    SendAll("neu\r\n");
    EXPECT_EQ(Finish(), pc::kPrinterReady);
    EXPECT_EQ(Slurp("out.prn"), "neu\r\n");
}

// Not even an `lp` on the path is used any more: without a CUPS server
// there is no printer.
TEST_F(Printer, NoCupsServerAndNoSettingMeansNoPrinter) {
    WriteScript((dir.path / "bin/lp").string(), "/bin/cat > lp.job");
    lpt::Send('A');
    EXPECT_EQ(pc::PrinterErrorFor(Finish()), pc::DeviceIoError);
    EXPECT_EQ(pc::PrinterErrorFor(Finish()), pc::DeviceIoError) << "the job stays for the retry";
    EXPECT_NE(lpt::LastError().find("no-cups.sock"), std::string::npos) << lpt::LastError();
    EXPECT_FALSE(std::filesystem::exists("lp.job"));
}

// The user's process limit is reached, so no thread can take the job to
// CUPS: the printer is not ready, and the program is not aborted.
TEST_F(Printer, NoThreadForTheCupsJobIsNotReadyWithoutEndingTheProgram) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit holds for no one with root's powers.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        rlimit none{0, 0};
        setrlimit(RLIMIT_NPROC, &none);
        SendAll(kJob);
        uint8_t first = Finish();
        _exit(pc::PrinterErrorFor(first) == pc::DeviceIoError && !lpt::LastError().empty() &&
                      pc::PrinterErrorFor(Finish()) == pc::DeviceIoError
                  ? 0
                  : 1);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(testing_support::WaitForExit(child), 0);
}

// The server's name is being looked up, and the name server never answers
// (a lookup no one can cut short): giving up returns at once all the same,
// and the screen is not held until the lookup fails.
TEST_F(Printer, GivingUpWhileTheServersNameIsLookedUpReturnsAtOnce) {
    const std::string resolver = (dir.path / "resolv.conf").string();
    const std::string silent = "127.53." + std::to_string(getpid() % 250 + 1) + ".1";
    std::ofstream(resolver) << "nameserver " << silent << "\noptions timeout:10 attempts:1\n";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A name server of this process only, which takes every question
        // and answers none.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(resolver.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            _exit(100);
        int sink = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        inet_pton(AF_INET, silent.c_str(), &address.sin_addr);
        if (bind(sink, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(100);
        setenv("CUPS_SERVER", "drucker.korventa.example:631", 1);
        SendAll(kJob);
        if (lpt::EndJob() != pc::kPrinterBusy) _exit(1);
        poll(nullptr, 0, 200);  // the lookup is under way
        timespec start{}, end{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        lpt::CancelJob();
        clock_gettime(CLOCK_MONOTONIC, &end);
        const double seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
        _exit(seconds < 1 ? 0 : 2);
    }
    ASSERT_GT(child, 0);
    const int exitCode = testing_support::WaitForExit(child);
    if (exitCode == 100) GTEST_SKIP() << "no mount namespace for a name server of the test's own";
    EXPECT_EQ(exitCode, 0);
}

// The signals the program handles (the terminal given back on SIGTERM,
// redrawn after SIGWINCH ...) reach its own thread only: a handler run on
// the thread that talks to CUPS would write to the terminal while the
// program draws on it.
TEST_F(Printer, TheThreadThatTalksToCupsTakesNoSignals) {
    // A server that takes the connection and never answers: the job stays
    // on its way.
    const std::string silent = (dir.path / "silent.sock").string();
    int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, silent.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 4), 0);
    setenv("CUPS_SERVER", silent.c_str(), 1);
    SendAll(kJob);
    ASSERT_EQ(lpt::EndJob(), pc::kPrinterBusy);
    pollfd connected{server, POLLIN, 0};
    ASSERT_EQ(poll(&connected, 1, 5000), 1) << "the thread has called";
    // The mask of signals each thread blocks, from /proc.
    auto blockedByOthers = [] {
        std::vector<unsigned long long> masks;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            if (task.path().filename() == std::to_string(getpid())) continue;
            std::ifstream status(task.path() / "status");
            for (std::string line; std::getline(status, line);)
                if (line.starts_with("SigBlk:")) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
        }
        return masks;
    };
    std::vector<unsigned long long> masks = blockedByOthers();
    ASSERT_FALSE(masks.empty()) << "no thread at work on the job";
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGTSTP, SIGCONT, SIGUSR1})
        for (unsigned long long mask : masks) EXPECT_TRUE(mask & (1ULL << (sig - 1))) << strsignal(sig);
    lpt::CancelJob();
    close(server);
}

size_t Threads() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A server that answers every request with a reply that never ends, a
// byte now and then, so that no wait for it ever runs out.
struct TricklingServer {
    explicit TricklingServer(const std::string& path) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0;
        worker = std::thread([this] {
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 100000000\r\n\r\n"
                "\x02\x00\x00\x00\x00\x00\x00\x01";
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 10) != 1) continue;
                int client = accept(fd, nullptr, nullptr);
                char request[4096];
                if (recv(client, request, sizeof request, 0) <= 0 ||
                    send(client, head.data(), head.size(), MSG_NOSIGNAL) < 0) {
                    close(client);
                    continue;
                }
                // Group tags, one at a time, until the client goes or the test ends.
                while (!stop && send(client, "\x01", 1, MSG_NOSIGNAL) == 1) poll(nullptr, 0, 20);
                close(client);
            }
        });
    }
    ~TricklingServer() {
        stop = true;
        worker.join();
        close(fd);
    }
    int fd = -1;
    bool bound = false;
    std::atomic<bool> stop{false};
    std::thread worker;
};

// The patience bounds every wait for the server, also one for a reply that
// keeps coming a byte at a time; and a job given up ends the thread that
// was at work on it, which does not stay reading such a reply.
TEST_F(Printer, AServerThatNeverFinishesItsReplyIsNotReadyAndLeavesNoThreadBehind) {
    const std::string path = (dir.path / "trickling.sock").string();
    TricklingServer server(path);
    ASSERT_TRUE(server.bound);
    setenv("CUPS_SERVER", path.c_str(), 1);
    Target("cups:lpt");
    const size_t before = Threads();
    lpt::SetPatience(300);
    SendAll(kJob);
    EXPECT_EQ(pc::PrinterErrorFor(Finish()), pc::DeviceIoError);
    EXPECT_TRUE(testing_support::WaitUntil([&] { return Threads() == before; }, std::chrono::seconds(5),
                                           std::chrono::milliseconds(5)));
    lpt::SetPatience(10'000);
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterBusy);
    lpt::CancelJob();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return Threads() == before; }, std::chrono::seconds(5),
                                           std::chrono::milliseconds(5)))
        << "the given-up thread still reads the reply";
}

using testing_support::kAddressSanitizer;
using testing_support::MappedBytes;

// Memory runs out while the print-out is collected, or while it is made
// ready for CUPS: the printer is not ready, the program goes on, and the
// job given up gives its memory back.
TEST_F(Printer, MemoryThatRunsOutIsAPrinterNotReadyNotAnEndOfTheProgram) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space than it leaves";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A job of 48 MiB; then 16 MiB to spare, less than CUPS's copy of it needs.
        const std::string chunk(1 << 20, 'A');
        for (int i = 0; i < 48; ++i) SendAll(chunk);
        uint64_t limit = MappedBytes() + (16 << 20);
        rlimit space{limit, limit};
        if (setrlimit(RLIMIT_AS, &space) != 0) _exit(100);
        try {
            if (pc::PrinterErrorFor(Finish()) != pc::DeviceIoError) _exit(1);
            // And a job that grows beyond what is left.
            uint8_t status = pc::kPrinterReady;
            for (int i = 0; i < 64 && status == pc::kPrinterReady; ++i)
                for (unsigned char ch : chunk) status = lpt::Send(ch);
            if (pc::PrinterErrorFor(status) != pc::DeviceIoError) _exit(2);
            lpt::CancelJob();
            Target("out.prn");
            SendAll(kJob);
            _exit(Finish() == pc::kPrinterReady && Slurp("out.prn") == kJob ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(testing_support::WaitForExit(child), 0);
}

TEST(QueueStatus, StateAcceptanceAndReasonsGiveThePortsStatus) {
    struct Case {
        int state;
        bool accepting;
        const char* reasons;
        uint8_t status;
    };
    const Case cases[] = {
        {3, true, "none", pc::kPrinterReady},
        {4, true, "", pc::kPrinterReady},
        {4, true, "toner-low-warning,media-low-report", pc::kPrinterReady},
        {5, true, "paused", pc::kPrinterIoError},
        {5, true, "none", pc::kPrinterIoError},
        {3, false, "none", pc::kPrinterIoError},
        {3, true, "offline-report", pc::kPrinterIoError},
        {3, true, "offline", pc::kPrinterIoError},
        {3, true, "paused", pc::kPrinterIoError},
        {3, true, "hold-new-jobs", pc::kPrinterIoError},
        {3, true, "media-empty", pc::kPrinterOutOfPaper},
        {3, true, "media-empty-error", pc::kPrinterOutOfPaper},
        {4, true, "toner-low,media-empty-warning", pc::kPrinterOutOfPaper},
        {3, true, "media-empty-report", pc::kPrinterOutOfPaper},
        {5, false, "paused,media-empty-error", pc::kPrinterOutOfPaper},  // the more telling of the two
        {3, true, "media-emptyish,offlineX,media-empty-errors", pc::kPrinterReady},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lpt::QueueStatus(c.state, c.accepting, c.reasons), c.status)
            << c.state << " " << c.accepting << " " << c.reasons;
}

// CUPS takes text in UTF-8 only: code page 437 above 0x7F becomes its
// character, and so does a byte below 0x20 that a value holds (the PC
// shows it as a glyph, § above all); only the line ends stay controls.
TEST(SpoolerText, CodePage437BecomesUtf8AndOnlyTheLineEndsStayControls) {
    EXPECT_EQ(lpt::SpoolerText("M\x9aLLER \x84\x94\x81\xe1\r\n\r\n"),
              "M\xc3\x9cLLER \xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\r\n\r\n");
    EXPECT_EQ(lpt::SpoolerText("\xc9\xcd\xbb"), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97");  // ╔═╗
    EXPECT_EQ(lpt::SpoolerText(""), "");
    struct Case {
        char byte;
        const char* utf8;
    };
    const Case cases[] = {
        {'\x15', "\xc2\xa7"},      // §
        {'\x14', "\xc2\xb6"},      // ¶
        {'\x01', "\xe2\x98\xba"},  // ☺
        {'\t', "\xe2\x97\x8b"},    // ○, not a tab stop
        {'\x0c', "\xe2\x99\x80"},  // ♀, not a new page
        {'\x1a', "\xe2\x86\x92"},  // →
        {'\x1b', "\xe2\x86\x90"},  // ←, no escape sequence
        {'\x00', " "},             // the PC shows it blank
        {'\x7f', "\xe2\x8c\x82"},  // ⌂
        {'\r', "\xe2\x99\xaa"},    // ♪: a CR alone is a value's, not a line end
        {'\n', "\xe2\x97\x99"},    // ◙
    };
    for (const Case& c : cases)
        EXPECT_EQ(lpt::SpoolerText(std::string("A") + c.byte + "B"), std::string("A") + c.utf8 + "B") << int(c.byte);
    // The print-out ends its lines with CR LF: that pair alone stays.
    EXPECT_EQ(lpt::SpoolerText("A\r\r\n\nB\r\n"), "A\xe2\x99\xaa\r\n\xe2\x97\x99"
                                                  "B\r\n");
    for (int b = 0; b < 0x20; ++b) {
        const std::string text = lpt::SpoolerText(std::string(1, char(b)));
        for (char ch : text) EXPECT_GE(uint8_t(ch), 0x20) << b;
    }
}

}  // namespace
