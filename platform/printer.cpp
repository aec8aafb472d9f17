#include "platform/printer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/pc.h"

extern char** environ;

namespace lpt {
namespace {

constexpr uint8_t kReady = pc::kPrinterReady;
constexpr uint8_t kBusy = pc::kPrinterSelected;  // not-busy bit clear: the job is on its way
constexpr uint8_t kNotReady = pc::kPrinterIoError;
constexpr size_t kErrorLimit = 4096;
// The job goes on once a timer tick: through a pipe of the usual 64 KiB a
// fast reader got about 1 MB a second, 7 s for 100,000 addresses.
constexpr int kPipeBytes = 1 << 20;

// Long enough for a command that connects somewhere before it reads.
int patienceMs = 10'000;

// libcups and the libraries it attaches (TLS, Kerberos, D-Bus, Avahi ...)
// would be loaded by every start of the program, most of its start-up time
// and memory; they are loaded at the first job for a CUPS queue instead.
struct CupsCalls {
    decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
    decltype(&::cupsGetResponse) cupsGetResponse = nullptr;
    decltype(&::cupsLastError) cupsLastError = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
    decltype(&::cupsSendRequest) cupsSendRequest = nullptr;
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2 = nullptr;
    decltype(&::cupsUser) cupsUser = nullptr;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
    decltype(&::httpAssembleURIf) httpAssembleURIf = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::httpGetFd) httpGetFd = nullptr;
    decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
    decltype(&::ippAddString) ippAddString = nullptr;
    decltype(&::ippAddStrings) ippAddStrings = nullptr;
    decltype(&::ippDelete) ippDelete = nullptr;
    decltype(&::ippFindAttribute) ippFindAttribute = nullptr;
    decltype(&::ippGetBoolean) ippGetBoolean = nullptr;
    decltype(&::ippGetCount) ippGetCount = nullptr;
    decltype(&::ippGetInteger) ippGetInteger = nullptr;
    decltype(&::ippGetString) ippGetString = nullptr;
    decltype(&::ippNewRequest) ippNewRequest = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    std::string missing;  // why they could not be loaded; empty when they were
};

template <typename Call>
void Load(void* library, Call*& call, const char* name, std::string& missing) {
    call = reinterpret_cast<Call*>(dlsym(library, name));
    if (!call && missing.empty()) missing = std::string("libcups.so.2 has no ") + name;
}

const CupsCalls& Cups() {
    static const CupsCalls calls = [] {
        CupsCalls c;
        void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);  // for good: its threads may outlive a job
        if (!library) {
            const char* why = dlerror();
            c.missing = why ? why : "libcups.so.2 not found";
            return c;
        }
#define KORVENTA_CUPS_LOAD(name) Load(library, c.name, #name, c.missing)
        KORVENTA_CUPS_LOAD(cupsDoRequest);
        KORVENTA_CUPS_LOAD(cupsEncryption);
        KORVENTA_CUPS_LOAD(cupsFreeDests);
        KORVENTA_CUPS_LOAD(cupsGetNamedDest);
        KORVENTA_CUPS_LOAD(cupsGetResponse);
        KORVENTA_CUPS_LOAD(cupsLastError);
        KORVENTA_CUPS_LOAD(cupsLastErrorString);
        KORVENTA_CUPS_LOAD(cupsSendRequest);
        KORVENTA_CUPS_LOAD(cupsServer);
        KORVENTA_CUPS_LOAD(cupsSetPasswordCB2);
        KORVENTA_CUPS_LOAD(cupsUser);
        KORVENTA_CUPS_LOAD(cupsWriteRequestData);
        KORVENTA_CUPS_LOAD(httpAssembleURIf);
        KORVENTA_CUPS_LOAD(httpClose);
        KORVENTA_CUPS_LOAD(httpConnect2);
        KORVENTA_CUPS_LOAD(httpGetFd);
        KORVENTA_CUPS_LOAD(httpSetTimeout);
        KORVENTA_CUPS_LOAD(ippAddString);
        KORVENTA_CUPS_LOAD(ippAddStrings);
        KORVENTA_CUPS_LOAD(ippDelete);
        KORVENTA_CUPS_LOAD(ippFindAttribute);
        KORVENTA_CUPS_LOAD(ippGetBoolean);
        KORVENTA_CUPS_LOAD(ippGetCount);
        KORVENTA_CUPS_LOAD(ippGetInteger);
        KORVENTA_CUPS_LOAD(ippGetString);
        KORVENTA_CUPS_LOAD(ippNewRequest);
        KORVENTA_CUPS_LOAD(ippPort);
#undef KORVENTA_CUPS_LOAD
        return c;
    }();
    return calls;
}

enum class Kind { File, Device, Fifo, Command, Cups };

// One attempt to hand the job to its target.
struct Attempt {
    bool active = false;
    Kind kind = Kind::File;
    int fd = -1;       // the file, device or FIFO, or the pipe to the command
    pid_t child = -1;  // the command or lp; also the id of its process group
    // It has exited. It stays unreaped until the attempt ends, so that its
    // number still names its process group, which may hold what it started.
    bool childEnded = false;
    bool childSucceeded = false;
    int errFd = -1;       // the command's standard error
    off_t startSize = 0;  // a regular file's length before the attempt
    size_t written = 0;   // bytes of the job written to fd
    size_t taken = 0;     // of those, what the reader has taken out of the pipe
    int64_t startMs = 0;
    std::string path;  // of a FIFO
};

std::string job;
Attempt attempt;
std::string lastError;
// The command's process group until its leader is reaped, for a program
// that is being killed.
volatile sig_atomic_t commandGroup = 0;

// Where memory ran out, even the complaint may not fit.
void ComplainOfMemory(const char* why) {
    try {
        lastError = why;
    } catch (const std::bad_alloc&) {
        lastError.clear();
    }
}

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Collects what the command wrote to its standard error so far.
void ReadChildErrors() {
    if (attempt.errFd < 0) return;
    char chunk[512];
    ssize_t n;
    while ((n = read(attempt.errFd, chunk, sizeof chunk)) > 0)
        if (lastError.size() < kErrorLimit) lastError.append(chunk, size_t(n));
    if (n == 0) {
        close(attempt.errFd);
        attempt.errFd = -1;
    }
}

// Notes the command's end without reaping it.
void WatchChild() {
    if (attempt.child <= 0 || attempt.childEnded) return;
    siginfo_t info{};
    if (waitid(P_PID, id_t(attempt.child), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
        if (info.si_pid != attempt.child) return;  // still at work
        attempt.childEnded = true;
        attempt.childSucceeded = info.si_code == CLD_EXITED && info.si_status == 0;
    } else if (errno == ECHILD) {
        // Reaped elsewhere: its status is unknown, its number names nothing.
        attempt.childEnded = attempt.childSucceeded = true;
        attempt.child = -1;
        commandGroup = 0;
    }
}

bool ChildFailed() { return attempt.childEnded && !attempt.childSucceeded; }

// Reaps the command; wholeGroup first ends it and everything it started
// that is still in its process group.
void EndChild(bool wholeGroup) {
    if (attempt.child <= 1) return;
    if (wholeGroup) kill(-attempt.child, SIGKILL);
    commandGroup = 0;
    while (waitpid(attempt.child, nullptr, 0) < 0 && errno == EINTR) {
    }
    attempt.child = -1;
}

bool SpawnCommand(char* const argv[]) {
    int in[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, ignoredHere;
    sigemptyset(&none);
    sigemptyset(&ignoredHere);
    sigaddset(&ignoredHere, SIGPIPE);
    sigaddset(&ignoredHere, SIGXFSZ);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The program ignores SIGPIPE and SIGXFSZ; the command gets the usual defaults.
    posix_spawnattr_setsigdefault(&attributes, &ignoredHere);
    // A session of its own: without the terminal the command cannot write
    // over the screen or read the keyboard (a password prompt fails), and
    // its process group lets giving up end a whole pipeline.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(err[1]);
    if (rc != 0 || pid <= 0) {
        close(in[1]);
        close(err[0]);
        lastError = std::string(argv[0]) + ": " + strerror(rc);
        return false;
    }
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    fcntl(in[1], F_SETPIPE_SZ, kPipeBytes);  // stays smaller where the system says no
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    attempt.kind = Kind::Command;
    attempt.fd = in[1];
    attempt.errFd = err[0];
    attempt.child = pid;
    commandGroup = pid;
    return true;
}

// The print-out would land in the middle of the program's own screen
// (/dev/tty, /dev/stdout), which is no printer.
bool IsOwnTerminal(int fd, const struct stat& st) {
    if (!S_ISCHR(st.st_mode) || !isatty(fd)) return false;
    if (tcgetsid(fd) != -1) return true;  // the controlling terminal
    struct stat out {};
    return fstat(STDOUT_FILENO, &out) == 0 && S_ISCHR(out.st_mode) && out.st_rdev == st.st_rdev;
}

bool OpenPath(const char* target) {
    // Non-blocking: a FIFO without a reader fails at once (ENXIO) instead
    // of holding the program until one comes.
    int fd = open(target, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        lastError = std::string(target) + ": " + (errno == ENXIO ? "nobody reads it" : strerror(errno));
        return false;
    }
    struct stat st {};
    fstat(fd, &st);
    if (IsOwnTerminal(fd, st)) {
        close(fd);
        lastError = std::string(target) + ": the terminal the program runs on";
        return false;
    }
    attempt.fd = fd;
    attempt.kind = S_ISFIFO(st.st_mode) ? Kind::Fifo : S_ISREG(st.st_mode) ? Kind::File : Kind::Device;
    attempt.startSize = st.st_size;
    if (attempt.kind == Kind::Fifo) {
        attempt.path = target;
        fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
    }
    return true;
}

// ---- CUPS -------------------------------------------------------------------
//
// libcups waits on its socket in every call, so the job goes to CUPS on a
// thread of its own; EndJob only looks whether that thread is through. A
// server that says nothing for the patience, or a job given up, ends the
// thread's wait within a fraction of a second; a job given up also has its
// connection cut. Every step of the thread is bounded by the patience, as
// EndJob sees it, even one whose waits never run out (a reply trickling in).
// Only the look-up of the server's name cannot be cut short: a job given up
// is therefore left to its thread, which ends by itself, and the caller
// does not wait for it.

constexpr const char* kJobTitle = "Adressliste";
constexpr size_t kChunk = 64 * 1024;
// What the worker may take beyond the patience to notice it ran out.
constexpr int64_t kWorkerGraceMs = 1000;

struct Spooling {
    std::string queue;  // empty: the default destination
    std::string bytes;
    int patienceMs = 0;
    std::atomic<bool> cancel{false};
    int cancelConnect = 0;  // libcups reads it while it connects
    std::atomic<bool> done{false};
    std::atomic<int64_t> waitStartMs{0};  // when the worker's current wait began
    // The outcome, for the caller once done is set.
    uint8_t status = kNotReady;
    std::string error;

    // The worker stops at its next wait, or before it sends anything of
    // the job; a request cut short leaves no job behind.
    void GiveUp() {
        cancel = true;
        std::atomic_ref<int>(cancelConnect).store(1);
        // A reply that keeps coming, a byte now and then, never lets a wait
        // run out: the connection is cut under the worker's feet.
        std::lock_guard<std::mutex> hold(socketLock);
        if (socket >= 0) shutdown(socket, SHUT_RDWR);
    }
    // The worker's connection, while it is open.
    void Watch(http_t* http) {
        std::lock_guard<std::mutex> hold(socketLock);
        socket = Cups().httpGetFd(http);
        if (cancel) shutdown(socket, SHUT_RDWR);
    }
    void Close(http_t* http) {
        {
            std::lock_guard<std::mutex> hold(socketLock);
            socket = -1;
        }
        Cups().httpClose(http);
    }

private:
    std::mutex socketLock;
    int socket = -1;
};

// Shared with the worker, which holds it until it is through.
std::shared_ptr<Spooling> spooling;

// The workers still at a job, given up or not. The program's end waits for
// them a moment: libcups's own clean-up at exit would pull the ground from
// under one still inside it. Never destroyed, since a worker stuck in a
// name look-up may outlive even that wait.
struct Workers {
    std::mutex lock;
    std::condition_variable ended;
    std::vector<std::shared_ptr<Spooling>> live;
};
Workers& workers = *new Workers;
constexpr auto kExitWait = std::chrono::seconds(1);

void GiveUpWorkersAtExit() {
    std::unique_lock<std::mutex> hold(workers.lock);
    for (const std::shared_ptr<Spooling>& s : workers.live) s->GiveUp();
    workers.ended.wait_for(hold, kExitWait, [] { return workers.live.empty(); });
}

void WorkerEnded(const std::shared_ptr<Spooling>& s) {
    {
        std::lock_guard<std::mutex> hold(workers.lock);
        auto it = std::find(workers.live.begin(), workers.live.end(), s);
        if (it != workers.live.end()) workers.live.erase(it);
    }
    workers.ended.notify_all();
}

std::string Complaint(const char* fallback) {
    const char* said = Cups().cupsLastErrorString();
    return Cups().cupsLastError() > IPP_STATUS_OK_CONFLICTING && said && *said ? said : fallback;
}

// libcups would ask for a password on the terminal the program draws on
// and read it from the keyboard the program reads: a server that wants one
// gets none, and the printer is not ready.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

int KeepWaiting(http_t* http, void* data) {
    auto* s = static_cast<Spooling*>(data);
    s->Watch(http);  // libcups may have connected anew
    return !s->cancel.load() && NowMs() - s->waitStartMs < s->patienceMs;
}

http_t* ConnectToServer(Spooling& s) {
    if (!Cups().missing.empty()) {
        s.error = "CUPS: " + Cups().missing;
        return nullptr;
    }
    s.waitStartMs = NowMs();
    http_t* http = Cups().httpConnect2(Cups().cupsServer(), Cups().ippPort(), nullptr, AF_UNSPEC,
                                       Cups().cupsEncryption(), 1, std::max(s.patienceMs, 1), &s.cancelConnect);
    if (!http) {
        s.error = std::string("CUPS server ") + Cups().cupsServer() + ": " + (errno ? strerror(errno) : "unreachable");
        return nullptr;
    }
    Cups().httpSetTimeout(http, 0.1, KeepWaiting, &s);
    s.Watch(http);
    return http;
}

// The queue's state now, as a status; what keeps it from printing in why.
// Every request goes through the one connection, whose waits give up.
uint8_t AskQueue(http_t* http, const std::string& queue, std::string& why) {
    ipp_t* request = Cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    Cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                            queue.c_str());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs", "printer-state-reasons"};
    Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    ipp_t* response = Cups().cupsDoRequest(http, request, "/");
    if (!response || Cups().cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        why = queue + ": " + Complaint("no answer");
        Cups().ippDelete(response);
        return kNotReady;
    }
    ipp_attribute_t* state = Cups().ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
    ipp_attribute_t* accepting = Cups().ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    ipp_attribute_t* reasonList = Cups().ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
    int printerState = state ? Cups().ippGetInteger(state, 0) : IPP_PSTATE_IDLE;
    bool accepts = !accepting || Cups().ippGetBoolean(accepting, 0);
    std::string reasons;
    for (int i = 0; i < Cups().ippGetCount(reasonList); ++i) {
        if (i) reasons += ',';
        reasons += Cups().ippGetString(reasonList, i, nullptr);
    }
    Cups().ippDelete(response);
    uint8_t status = QueueStatus(printerState, accepts, reasons);
    if (status != kReady) {
        why = queue + ":";
        if (printerState == IPP_PSTATE_STOPPED) why += " stopped";
        if (!accepts) why += " not accepting jobs";
        if (!reasons.empty() && reasons != "none") why += " (" + reasons + ")";
    }
    return status;
}

// Finds the queue again after a failed job: one out of paper says so.
uint8_t StatusAfterFailure(Spooling& s) {
    http_t* http = ConnectToServer(s);
    if (!http) return kNotReady;
    s.waitStartMs = NowMs();
    std::string why;
    uint8_t status = AskQueue(http, s.queue, why) == pc::kPrinterOutOfPaper ? pc::kPrinterOutOfPaper : kNotReady;
    if (status == pc::kPrinterOutOfPaper) s.error = why;
    s.Close(http);
    return status;
}

void SpoolJob(Spooling& s) {
    http_t* http = ConnectToServer(s);
    if (!http) return;
    if (s.cancel) {
        s.Close(http);
        return;
    }
    s.waitStartMs = NowMs();
    if (s.queue.empty()) {
        // As lp finds it: LPDEST, PRINTER, the user's lpoptions, the
        // server's default.
        cups_dest_t* standard = Cups().cupsGetNamedDest(http, nullptr, nullptr);
        if (!standard) {
            s.error = "no default printer: " + Complaint("CUPS names none");
            s.Close(http);
            return;
        }
        s.queue = standard->name;
        Cups().cupsFreeDests(1, standard);
    }
    // An instance (queue/instance) prints on its queue.
    s.queue.erase(std::min(s.queue.find('/'), s.queue.size()));
    s.waitStartMs = NowMs();
    s.status = AskQueue(http, s.queue, s.error);
    if (s.status != kReady) {
        s.Close(http);
        return;
    }
    // One Print-Job request with the job in its body: CUPS makes a job of
    // it only once the whole print-out arrived, so a job cut short (by the
    // server, the connection or the program's end) leaves nothing behind
    // that could print, and the retry's job is the only one.
    s.status = kNotReady;
    std::string resource = "/printers/" + s.queue;
    char uri[HTTP_MAX_URI];
    Cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "%s",
                            resource.c_str());
    ipp_t* request = Cups().ippNewRequest(IPP_OP_PRINT_JOB);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, Cups().cupsUser());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kJobTitle);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_TEXT);
    s.waitStartMs = NowMs();
    bool sent = Cups().cupsSendRequest(http, request, resource.c_str(), CUPS_LENGTH_VARIABLE) == HTTP_STATUS_CONTINUE;
    for (size_t at = 0; sent && at < s.bytes.size(); at += kChunk) {
        s.waitStartMs = NowMs();
        sent = !s.cancel && Cups().cupsWriteRequestData(http, s.bytes.data() + at,
                                                        std::min(kChunk, s.bytes.size() - at)) == HTTP_STATUS_CONTINUE;
    }
    if (sent) {
        s.waitStartMs = NowMs();
        ipp_t* response = Cups().cupsGetResponse(http, resource.c_str());
        sent = response && Cups().cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
        Cups().ippDelete(response);
    }
    Cups().ippDelete(request);
    s.Close(http);
    if (sent) {
        s.status = kReady;
        return;
    }
    if (s.cancel) return;
    s.error = s.queue + ": " + Complaint("the server went away before it took the job");
    s.status = StatusAfterFailure(s);
}

bool StartSpooling(std::string queue) {
    try {
        spooling = std::make_shared<Spooling>();
        spooling->queue = std::move(queue);
        spooling->bytes = SpoolerText(job);  // the job stays whole here for a retry
        static const bool waitedForAtExit = std::atexit(GiveUpWorkersAtExit) == 0;
        (void)waitedForAtExit;
        std::lock_guard<std::mutex> hold(workers.lock);
        workers.live.push_back(spooling);
    } catch (const std::bad_alloc&) {
        ComplainOfMemory("CUPS: no memory left for the job");
        spooling.reset();
        return false;
    }
    spooling->patienceMs = patienceMs;
    spooling->waitStartMs = NowMs();
    // The thread takes none of the signals sent to the program: their
    // handlers write to the terminal, which only the program's own thread
    // may do. Its own faults still reach the handler that restores it.
    sigset_t others, before;
    sigfillset(&others);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&others, fault);
    pthread_sigmask(SIG_BLOCK, &others, &before);
    struct Unblock {
        const sigset_t& before;
        ~Unblock() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    } unblock{before};
    try {
        // Detached: the program may end, or give the job up, while the
        // thread still waits in a name look-up.
        std::thread([s = spooling] {
            if (Cups().missing.empty())
                Cups().cupsSetPasswordCB2(NoPassword, nullptr);  // the thread's own libcups settings
            try {
                SpoolJob(*s);
            } catch (const std::bad_alloc&) {
                s->status = kNotReady;  // the request, cut short, left no job
            }
            s->done = true;
            WorkerEnded(s);
        }).detach();
    } catch (const std::system_error& error) {
        WorkerEnded(spooling);
        // No thread to be had (the process limit): a printer not ready, not
        // an end of the program.
        lastError = std::string("CUPS: ") + error.what();
        spooling.reset();
        return false;
    }
    attempt.kind = Kind::Cups;
    return true;
}

void EndSpooling(bool giveUp) {
    if (!spooling) return;
    if (giveUp) spooling->GiveUp();
    spooling.reset();
}

bool OpenTarget() {
    signal(SIGPIPE, SIG_IGN);  // a reader that went away shows up as EPIPE
    // A file that reaches the file size limit shows up as EFBIG, instead
    // of the signal ending the program with the terminal left raw.
    signal(SIGXFSZ, SIG_IGN);
    lastError.clear();
    attempt = Attempt{};
    attempt.startMs = NowMs();
    const char* target = getenv("KORVENTA_LPT1");
    bool opened = false;
    if (target && *target == '|') {
        char sh[] = "/bin/sh", c[] = "-c";
        std::string command = target + 1;
        char* argv[] = {sh, c, command.data(), nullptr};
        opened = SpawnCommand(argv);
    } else if (target && strncmp(target, "cups:", 5) == 0) {
        opened = StartSpooling(target + 5);
    } else if (target && *target) {
        opened = OpenPath(target);
    } else {
        opened = StartSpooling("");
    }
    attempt.active = opened;
    return opened;
}

bool PipeLike() { return attempt.kind == Kind::Fifo || attempt.kind == Kind::Command; }

size_t Unread() {
    int n = 0;
    return PipeLike() && attempt.fd >= 0 && ioctl(attempt.fd, FIONREAD, &n) == 0 && n > 0 ? size_t(n) : 0;
}

bool ReaderGone() {
    pollfd p{attempt.fd, POLLOUT, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLERR);
}

// What a FIFO's reader has not taken would reach it ahead of the next
// attempt's whole job: it is taken back.
void WithdrawFromFifo() {
    size_t left = Unread();
    if (left == 0) return;
    int back = open(attempt.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (back < 0) return;
    char chunk[4096];
    while (left > 0) {
        ssize_t n = read(back, chunk, std::min(left, sizeof chunk));
        if (n <= 0) break;
        left -= size_t(n);
    }
    close(back);
}

// Ends the attempt without success: nothing of it stays half-delivered
// where that can be undone, and the command (with everything it started)
// is ended. The job itself stays for the next attempt.
void AbortAttempt() {
    EndSpooling(true);
    if (attempt.fd >= 0) {
        if (attempt.kind == Kind::Fifo) WithdrawFromFifo();
        if (attempt.kind == Kind::File) {
            [[maybe_unused]] int cut = ftruncate(attempt.fd, attempt.startSize);  // else the part stays
        }
        close(attempt.fd);
    }
    EndChild(true);
    ReadChildErrors();
    if (attempt.errFd >= 0) close(attempt.errFd);
    attempt = Attempt{};
}

// The memory of a long print-out goes back, not kept for the next one.
void DropJob() { std::string().swap(job); }

uint8_t Refuse(uint8_t status, const char* why) {
    if (lastError.empty() && why) lastError = why;
    AbortAttempt();
    return status;
}

uint8_t StatusForErrno(int error) { return error == ENOSPC ? pc::kPrinterOutOfPaper : kNotReady; }

uint8_t Succeed() {
    EndChild(false);  // what it left running on its own is none of the job's
    ReadChildErrors();
    if (attempt.errFd >= 0) close(attempt.errFd);
    attempt = Attempt{};
    DropJob();
    return kReady;
}

// The worker's outcome once it is through; busy while it is not.
uint8_t StepSpooling() {
    if (!spooling->done) {
        // The worker's own waits end at the patience; this one also ends a
        // name look-up, or a reply that never finishes.
        if (NowMs() - spooling->waitStartMs > spooling->patienceMs + kWorkerGraceMs) {
            lastError = "CUPS: the server did not get through with the job in time";
            return Refuse(kNotReady, nullptr);
        }
        return kBusy;
    }
    uint8_t status = spooling->status;
    std::string error = spooling->error;
    EndSpooling(false);
    if (status == kReady) return Succeed();
    lastError = error;
    return Refuse(status, "the printer refused the job");
}

// Hands over what the target takes now, without waiting.
uint8_t Step() {
    if (attempt.kind == Kind::Cups) return StepSpooling();
    ReadChildErrors();
    WatchChild();
    if (ChildFailed()) return Refuse(kNotReady, "the command refused the job");
    if (attempt.fd >= 0) {
        while (attempt.written < job.size()) {
            ssize_t n = write(attempt.fd, job.data() + attempt.written, job.size() - attempt.written);
            if (n > 0) {
                attempt.written += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            int error = n < 0 ? errno : EIO;
            return Refuse(StatusForErrno(error),
                          error == EPIPE ? "the reader went away before it took the job" : strerror(error));
        }
        size_t unread = Unread();
        attempt.taken = std::max(attempt.taken, attempt.written - unread);
        if (attempt.written == job.size() && unread == 0) {
            // All of it is with the target; for a command the end of its
            // input marks the end of the job.
            if (attempt.kind == Kind::File && fsync(attempt.fd) != 0)
                return Refuse(StatusForErrno(errno), strerror(errno));
            close(attempt.fd);
            attempt.fd = -1;
        } else if (PipeLike() && ReaderGone()) {
            return Refuse(kNotReady, "the reader went away before it took the job");
        }
    }
    if (attempt.fd < 0 && (attempt.child <= 0 || attempt.childEnded)) return Succeed();
    if (attempt.taken == 0 && NowMs() - attempt.startMs >= patienceMs)
        return Refuse(kNotReady, "the printer took nothing of the job");
    return kBusy;
}

}  // namespace

uint8_t Send(uint8_t ch) {
    try {
        job.push_back(char(ch));
    } catch (const std::bad_alloc&) {
        // The line is sent again once the user answered; giving up frees the job.
        ComplainOfMemory("no memory left for the print-out");
        return kNotReady;
    }
    return kReady;
}

uint8_t EndJob() {
    if (!attempt.active) {
        if (job.empty()) return kReady;
        if (!OpenTarget()) return kNotReady;
    }
    return Step();
}

void CancelJob() {
    if (attempt.active) AbortAttempt();
    DropJob();
}

const std::string& LastError() { return lastError; }

void SetPatience(int milliseconds) { patienceMs = milliseconds; }

uint8_t QueueStatus(int printerState, bool accepting, std::string_view reasons) {
    bool outOfPaper = false, held = printerState == IPP_PSTATE_STOPPED || !accepting;
    size_t start = 0;
    while (start < reasons.size()) {
        size_t end = std::min(reasons.find(',', start), reasons.size());
        std::string_view reason = reasons.substr(start, end - start);
        start = end + 1;
        // Any severity: media-empty-error, -warning, -report or none at all.
        for (std::string_view severity : {"-error", "-warning", "-report"})
            if (reason.size() > severity.size() && reason.ends_with(severity)) {
                reason.remove_suffix(severity.size());
                break;
            }
        if (reason == "media-empty") outOfPaper = true;
        if (reason == "offline" || reason == "paused" || reason == "hold-new-jobs") held = true;
    }
    return outOfPaper ? pc::kPrinterOutOfPaper : held ? kNotReady : kReady;
}

std::string SpoolerText(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = uint8_t(text[i]);
        // The line ends (CR LF) are the only controls of a print-out; a
        // byte below 0x20 or 0x7F in a value is the glyph the PC shows (§
        // 0x15), which a text filter would otherwise obey (tab, form feed,
        // escape), a lone CR or LF of a quoted value too.
        const bool lineEnd =
            (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') || (b == '\n' && i > 0 && text[i - 1] == '\r');
        if ((b >= 0x20 && b < 0x7F) || lineEnd)
            utf8.push_back(char(b));
        else
            cp437::AppendUtf8(utf8, b);
    }
    return utf8;
}

void EndCommandNow() {
    pid_t group = commandGroup;
    if (group > 1) kill(-group, SIGKILL);
}

}  // namespace lpt
