// Large files: 100,000 addresses, a single 10 MB line, a line wider than 32
// bits, and the list view in a small address space.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "browse/list_view.h"
#include "browse/print.h"
#include "browse/search.h"
#include "platform/keys.h"
#include "platform/script_host.h"
#include "store/address.h"
#include "tests/reliability/reliability.h"
#include "tests/support/processes.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reliability;

class Size : public ::testing::Test {
protected:
    void SetUp() override { StartProgram(); }
    testing_support::TempDir dir;
};

std::string Name(int n) { return "N" + std::to_string(n); }

TEST_F(Size, AHundredThousandAddressesAreShownSearchedAndPrinted) {
    constexpr int kCount = 100000;
    std::string file;
    for (int n = 1; n <= kCount; ++n) file += Record(Name(n));
    WriteList(file);

    // The list view holds the first 601 lines: Ctrl+PgDn goes to line 601.
    script::Keys({key::CtrlPgDn});
    script::RunResult shown = script::Run(browse::ShowAddressList);
    EXPECT_EQ(shown.outcome, script::RunEnd::WaitedForInput);
    // The last line a 22-line page can start from, as for any file of more than 601 lines.
    EXPECT_NE(script::Row(24).find("┤579:1├"), std::string::npos) << script::Row(24);

    SetUp();
    // The last address is found (four letters: "N100" matches N100 first).
    script::Type("n999");
    script::Key(key::Enter);
    EXPECT_EQ(script::Run(browse::FindAddress).outcome, script::RunEnd::WaitedForInput);
    EXPECT_NE(script::Row(10).find("N999 "), std::string::npos) << script::Row(10);

    SetUp();
    script::Key(key::KeyForChar(' '));
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::Returned);
    const std::string& printed = script::Printed();
    ASSERT_EQ(printed.size(), size_t(kCount) * 84);
    EXPECT_EQ(printed.substr(size_t(kCount - 1) * 84, 16), "N100000         ");
    EXPECT_EQ(ListFile(), file);
}

TEST_F(Size, ATenMegabyteLineIsShownAndPrintedCut) {
    const std::string line = std::string(10 * 1024 * 1024, 'X');
    WriteList(line + "\r\n");
    script::Key(key::Esc);
    EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::RunEnd::Returned);
    script::Key(key::KeyForChar(' '));
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::Returned);
    EXPECT_EQ(script::Printed().substr(0, 17), std::string(16, 'X') + ' ');
    EXPECT_EQ(ListFile().size(), line.size() + 2);
}

// 2^29 + 1 TABs and a letter: 4,294,967,305 columns, 512 MB of file.
TEST_F(Size, ALineWiderThanFourGibibytesIsShownToItsEnd) {
    {
        std::ofstream out("liste.dat", std::ios::binary);
        const std::string tabs(1 << 20, '\t');
        for (int i = 0; i < 512; ++i) out << tabs;
        out << "\tx\r\n";
    }
    script::Key(key::End);
    EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::RunEnd::WaitedForInput);
    EXPECT_NE(script::Row(24).find("┤1:4294967306├"), std::string::npos) << script::Row(24);
    EXPECT_EQ(script::CharAt(2, 77), 'x');
    EXPECT_EQ(script::CharAt(2, 78), 0);
    EXPECT_EQ(script::CharAt(24, 75), 0x1D);  // 99 percent

    // The thumb dragged to the middle of its track: 50 percent of 4,294,967,306.
    SetUp();
    script::MousePress(24, 61);
    script::MouseMove(24, 68);
    script::MouseRelease(24, 68);
    EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::RunEnd::WaitedForInput);
    EXPECT_NE(script::Row(24).find("┤1:2147483654├"), std::string::npos) << script::Row(24);
    EXPECT_EQ(script::CharAt(24, 68), 0x1D);
    EXPECT_EQ(script::Text(2, 3, 76), std::string(76, ' '));
}

using testing_support::WaitForExit;

using testing_support::kAddressSanitizer;
using testing_support::MappedBytes;

// 601 lines of 4 KB are held whole: 2.4 MB. With half a megabyte to spare the
// view shows the lines that fit instead of ending the program.
TEST_F(Size, TheListViewShowsWhatFitsWhenMemoryRunsOut) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space than it leaves";
    std::string file;
    for (int i = 0; i < 601; ++i) file += std::to_string(1000 + i) + std::string(4092, 'h') + "\r\n";
    WriteList(file);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        script::Key(key::End);
        const uint64_t limit = MappedBytes() + 512 * 1024;
        rlimit space{limit, limit};
        if (limit == 512 * 1024 || setrlimit(RLIMIT_AS, &space) != 0) _exit(2);
        script::RunResult shown{};
        try {
            shown = script::Run(browse::ShowAddressList);
        } catch (...) {
            _exit(5);
        }
        if (shown.outcome != script::RunEnd::WaitedForInput) _exit(3);
        // The first line is there, whole.
        _exit(script::Text(2, 75, 3) == "hhh" && script::Text(24, 4, 8) == "\2641:4097\xC3" ? 0 : 4);
    }
    EXPECT_EQ(WaitForExit(child), 0);
}

// A long run behind the readers' end (1 GiB of NUL bytes behind an end
// mark, in a sparse file) is written over by an append that keeps only what
// it overwrites in memory; a quote never closed before 1 GiB of bytes is
// searched and printed with the value cut. Neither ends the program for
// want of memory.
TEST_F(Size, SavingOverAndReadingAGibibyteNeedLittleMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space than it leaves";
    constexpr off_t kGibibyte = off_t(1) << 30;
    auto inSmallSpace = [](const std::function<bool()>& work) {
        const pid_t child = fork();
        if (child == 0) {
            const uint64_t limit = MappedBytes() + 64 * 1024 * 1024;
            rlimit space{limit, limit};
            if (limit == 64 * 1024 * 1024 || setrlimit(RLIMIT_AS, &space) != 0) _exit(2);
            try {
                _exit(work() ? 0 : 4);
            } catch (...) {
                _exit(5);
            }
        }
        return child < 0 ? -1 : WaitForExit(child);
    };

    WriteList(Record("ALT") + "\x1A");
    ASSERT_EQ(truncate("liste.dat", kGibibyte), 0);
    EXPECT_EQ(inSmallSpace([] {
                  store::AppendAddress({"NEU", "HANS", "12345", "BERLIN", "HAUPTSTR. 1", "030 123        "});
                  return true;
              }),
              0);
    EXPECT_EQ(ListFile(), Record("ALT") + Record("NEU"));

    WriteList(Record("ALT") + "\"NEUMANN");
    ASSERT_EQ(truncate("liste.dat", kGibibyte), 0);
    EXPECT_EQ(inSmallSpace([] {
                  script::Type("neum");
                  script::Key(key::Enter);
                  if (script::Run(browse::FindAddress).outcome != script::RunEnd::WaitedForInput) return false;
                  if (script::Row(10).find("Name    :   NEUMANN") == std::string::npos) return false;
                  StartProgram();
                  script::Key(key::KeyForChar(' '));
                  return script::Run(browse::PrintAddressList).outcome == script::RunEnd::Returned &&
                         script::Printed().substr(84, 7) == "NEUMANN";
              }),
              0);
}

}  // namespace
