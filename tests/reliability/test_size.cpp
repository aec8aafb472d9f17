// Large files: 100,000 addresses and a single 10 MB line.

#include <gtest/gtest.h>

#include <string>

#include "browse/list_view.h"
#include "browse/print.h"
#include "browse/search.h"
#include "platform/keys.h"
#include "tests/reliability/reliability.h"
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
    EXPECT_EQ(shown.outcome, script::Outcome::WaitedForInput);
    // The last line a 22-line page can start from, as for any file of more than 601 lines.
    EXPECT_NE(script::Row(24).find("┤579:1├"), std::string::npos) << script::Row(24);

    SetUp();
    // The last address is found (four letters: "N100" matches N100 first).
    script::Type("n999");
    script::Key(key::Enter);
    EXPECT_EQ(script::Run(browse::FindAddress).outcome, script::Outcome::WaitedForInput);
    EXPECT_NE(script::Row(10).find("N999 "), std::string::npos) << script::Row(10);

    SetUp();
    script::Key(key::KeyForChar(' '));
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::Outcome::Returned);
    const std::string& printed = script::Printed();
    ASSERT_EQ(printed.size(), size_t(kCount) * 84);
    EXPECT_EQ(printed.substr(size_t(kCount - 1) * 84, 16), "N100000         ");
    EXPECT_EQ(ListFile(), file);
}

TEST_F(Size, ATenMegabyteLineIsShownAndPrintedCut) {
    const std::string line = std::string(10 * 1024 * 1024, 'X');
    WriteList(line + "\r\n");
    script::Key(key::Esc);
    EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::Outcome::Returned);
    script::Key(key::KeyForChar(' '));
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::Outcome::Returned);
    EXPECT_EQ(script::Printed().substr(0, 17), std::string(16, 'X') + ' ');
    EXPECT_EQ(ListFile().size(), line.size() + 2);
}

}  // namespace
