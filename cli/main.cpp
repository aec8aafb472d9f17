// korventa: the command-line companion of addrman for the list file.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <streambuf>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/dos_files.h"
#include "platform/host.h"
#include "platform/terminfo.h"
#include "store/address.h"

namespace {

// Standard output written with write(2) directly, keeping the cause of the
// first write that failed (a full disk, a closed descriptor) for the message.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type ch) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        const char* at = pbase();
        while (at < pptr()) {
            ssize_t n = write(fd_, at, size_t(pptr() - at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (error_ == 0) error_ = n < 0 ? errno : EIO;
                setp(buffer_, buffer_ + sizeof buffer_);  // what is lost is lost; told once
                return false;
            }
            at += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return true;
    }
    int fd_;
    int error_ = 0;
    char buffer_[64 * 1024];
};

// A host for a program without a screen: the real clock, and waits that
// sleep. With it a lock that another program holds is waited for as
// addrman waits for it, told once it lasts, and given up after a while
// (a program that hangs) instead of being waited for in silence for good.
int64_t ClockNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Who holds the lock waited for: that of the list's directory (where its
// links lead) or of the list itself. Empty where nobody is found.
std::string LockHolder() {
    std::error_code error;
    const std::filesystem::path list = std::filesystem::weakly_canonical(store::ListPath(), error);
    if (error) return "";
    for (const std::filesystem::path& path : {list.parent_path(), list}) {
        const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) continue;
        const std::string holder = cli::LockHolderName(pc::LockHolder(fd));
        close(fd);
        if (!holder.empty()) return holder;
    }
    return "";
}

void Wait(int64_t deadlineNs, pc::WaitReason) {
    constexpr int64_t kSecond = 1'000'000'000;
    static int64_t waitingSince = 0, lastDeadline = 0;
    static bool told = false;
    const int64_t now = ClockNs();
    if (now - lastDeadline > kSecond / 10) waitingSince = now;  // a new wait, not the next try of one
    lastDeadline = deadlineNs;
    if (!told && now - waitingSince >= kSecond) {
        const std::string path = cli::QuotedName(store::ListPath()), holder = LockHolder();
        std::cerr << (holder.empty() ? cli::T(cli::M::LockWaiting, {path})
                                     : cli::T(cli::M::LockWaitingFor, {path, holder}))
                  << std::endl;
        told = true;
    }
    timespec until{time_t(deadlineNs / kSecond), long(deadlineNs % kSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void OutOfMemory() {
    static const char text[] = "korventa: not enough memory\n";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, text, sizeof text - 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    cli::StartMessages(cli::CatalogDir());
    pc::InstallHost({.wait = Wait, .clockNs = ClockNs});
    static DescriptorOutput output(STDOUT_FILENO);
    std::ostream out(&output);
    cli::Io io{std::cin, out, std::cerr, isatty(STDERR_FILENO) == 1, isatty(STDOUT_FILENO) == 1};
    io.outputError = [] { return output.error(); };
    if (io.errIsTerminal) {
        const term::TerminfoEntry facts = term::ReadTerminfoEntry(std::getenv("TERM"), STDERR_FILENO);
        io.lineStart = facts.carriageReturn;
        io.lineClear = facts.clearToLineEnd;
    }
    int status = 1;
    try {
        status = cli::Run(argc, argv, io);
    } catch (const std::bad_alloc&) {  // memory gone before a command ran (the command line itself)
        OutOfMemory();
    } catch (const std::length_error&) {
        OutOfMemory();
    }
    out.flush();
    return status;
}

#if defined(__SANITIZE_ADDRESS__)
#define KORVENTA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVENTA_ASAN 1
#endif
#endif
#ifdef KORVENTA_ASAN
// fontconfig keeps its configuration for the whole life of the process,
// held where LeakSanitizer cannot see it (labels, envelopes).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }  // standard error is the program's
#endif
