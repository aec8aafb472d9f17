// korventa when memory runs out: at any allocation of a command (in
// process, the n-th operator new failing) and under a hard limit on the
// address space (the real program): a message and exit status 1, never an
// abort, and the list as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/cli_test.h"
#include "tests/support/files.h"
#include "tests/support/records.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"

namespace {

long allocations = 0;
long failAt = 0;  // 0: none fails

void* Allocate(size_t size) {
    if (failAt > 0 && ++allocations == failAt) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every form that pairs with the deletes below (std::stable_sort's buffer
// takes the nothrow one), so that nothing allocated elsewhere is freed here.
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using cli_test::Korventa;
using testing_support::ListFile;
using testing_support::Record;
using testing_support::Slurp;
using testing_support::Spit;

const std::string kPreviousBackup = "the backup of an earlier rewrite\r\n";

// Unsorted, two alike, one to delete, a value in the Windows code page to repair.
std::string SmallList() {
    return Record("ZANDER", "ZOE") + Record("ADLER", "AXEL") + Record("ZANDER", "ZOE") +
           Record("M\xfc"
                  "LLER",
                  "HANS");
}

struct Command {
    const char* name;
    std::vector<std::string> args;
    bool finishesUnderLimit;  // keeps a few times the list at most: done under the limit below
};
const Command kCommands[] = {
    {"sort", {"sort"}, false},
    {"sort by plz", {"sort", "--by", "plz"}, false},
    {"delete", {"delete", "--yes", "Adler"}, false},
    {"repair", {"check", "--repair"}, false},
    {"check", {"check"}, true},
    {"duplicates", {"duplicates"}, true},
    {"export", {"export"}, true},
    {"export sorted", {"export", "--sort", "--format", "json"}, true},
    {"find", {"find", "zander"}, true},
    {"labels", {"labels"}, true},
    {"envelopes", {"envelopes", "--sender", "Eva Ernst, Weg 1, 12345 Ort"}, true},
    {"import", {"import", "neu.vcf"}, true},
};

// What import appends.
const std::string kVcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Berta;;;\r\nFN:Berta Berg\r\nEND:VCARD\r\n";

// The command with its n-th allocation failing (those of the test's own
// streams and arguments not counted).
cli_test::Outcome Failing(long n, const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    cli::Io io{in, out, err};
    std::vector<const char*> argv{"korventa"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    allocations = 0;
    failAt = n;
    int status = cli::Run(int(argv.size()), argv.data(), io);
    failAt = 0;
    return {status, out.str(), err.str()};
}

TEST(OutOfMemory, EveryAllocationThatFailsIsToldAndLeavesTheListAsItWas) {
    testing_support::TempDir dir;
    store::SetListPath("liste.dat");
    const std::string old = SmallList();
    Spit("neu.vcf", kVcard);
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        Spit("liste.dat", old);
        const cli_test::Outcome whole = Korventa(command.args);
        const int wholeStatus = whole.status;
        const std::string done = ListFile();
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            Spit("liste.dat", old);
            Spit("liste.bak", kPreviousBackup);
            cli_test::Outcome outcome = Failing(n, command.args);
            if (allocations < n) {  // ran through before the n-th allocation
                EXPECT_EQ(outcome.status, wholeStatus);
                break;
            }
            if (outcome.err.find("korventa: standard output: ") == 0) {
                // The test's own string stream could not grow: told as output that did not get out.
                EXPECT_EQ(outcome.status, 1);
                EXPECT_TRUE(ListFile() == old || ListFile() == done);
                continue;
            }
            if (outcome.err.find("not enough memory") == std::string::npos) {
                // An allocation that may fail: what it was for is done without it.
                EXPECT_EQ(outcome.status, wholeStatus) << outcome.err;
                continue;
            }
            EXPECT_EQ(outcome.status, 1);
            // A PDF that memory cut short does not end as a whole one does.
            if (outcome.out.find("%%EOF") != std::string::npos) {
                EXPECT_EQ(outcome.out.size(), whole.out.size());
            }
            if (outcome.err.find(": the addresses are appended to liste.dat") != std::string::npos) {
                EXPECT_EQ(ListFile(), done);  // the append was done before memory ran out
                EXPECT_EQ(Slurp("liste.bak"), kPreviousBackup);
                continue;
            }
            if (outcome.err.find(" is rewritten, previous contents in liste.bak") != std::string::npos) {
                EXPECT_EQ(ListFile(), done);  // the rewrite was done before memory ran out
                EXPECT_EQ(Slurp("liste.bak"), old);
                continue;
            }
            EXPECT_TRUE(outcome.err.find("; the list is unchanged\n") != std::string::npos ||
                        outcome.err == "korventa: not enough memory\n")  // the command line not yet read
                << outcome.err;
            EXPECT_EQ(ListFile(), old);
            const std::optional<std::string> backup = Slurp("liste.bak");
            EXPECT_TRUE(backup == kPreviousBackup || backup == old) << backup.value_or("(none)");
        }
    }
}

TEST(OutOfMemory, UnderAnAddressSpaceLimitEveryCommandEndsWithAMessageOrItsWork) {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more than the limit";
    testing_support::TempDir dir;
    // 300,000 addresses (about 24 MB): the limit leaves the program room
    // for its libraries and a few times the list, not for a copy per record.
    std::string list;
    for (long i = 0; i < 300'000; ++i)
        list += Record("NAME" + std::to_string((i * 7919) % 300'000), "VORNAME" + std::to_string(i % 97), "12345",
                       "BERLIN", "WEG " + std::to_string(i % 1000), "030 " + std::to_string(i % 5000));
    Spit("liste.dat", list);
    Spit("neu.vcf", kVcard);
    constexpr rlim_t kLimit = 160u << 20;
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        Spit("liste.dat", list);
        std::string err;
        const int status = cli_test::RunLimited(command.args, kLimit, err);
        EXPECT_LT(status, 128) << err;
        EXPECT_NE(status, 125);
        EXPECT_NE(status, 126);
        if (command.finishesUnderLimit) {
            EXPECT_EQ(err.find("not enough memory"), std::string::npos) << err;
        }
        if (status == 1 && err.find("not enough memory") != std::string::npos) {
            EXPECT_EQ(ListFile(), list);
            EXPECT_NE(err.find("the list is unchanged"), std::string::npos) << err;
        }
    }
}

// The PDF's text is set by pango, which sorts font sets on threads of its
// own; a thread that cannot start ends the command as memory that runs out
// does, never with a signal. One surname without a blank makes the labels
// try every size, a new font set each.
TEST(OutOfMemory, LabelsAndEnvelopesUnderAnAddressSpaceLimitEndWithTheirWorkOrAMessage) {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more than the limit";
    testing_support::TempDir dir;
    const std::string list = Record(std::string(5000, 'A'), "B", "12345", "C", "D", "E");
    for (rlim_t limit : {rlim_t(70) << 20, rlim_t(80) << 20, rlim_t(150) << 20})
        for (const char* command : {"labels", "envelopes"}) {
            SCOPED_TRACE(std::string(command) + " at " + std::to_string(limit >> 20) + " MiB");
            Spit("liste.dat", list);
            std::string err;
            const int status = cli_test::RunLimited({command}, limit, err);
            EXPECT_EQ(status, 1) << err;  // the surname does not fit, or memory ran out
            EXPECT_EQ(err.find("GLib-ERROR"), std::string::npos) << err;
        }
}

}  // namespace
