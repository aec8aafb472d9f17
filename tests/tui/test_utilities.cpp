// Drive figures, the case-folding compare and TAB expansion.

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "platform/script_host.h"
#include "tui/utilities.h"

namespace {

TEST(StrCompareAt, ComparesTheGivenPositions) {
    struct Case {
        const char* a;
        const char* b;
        int16_t start, count, ignoreCase, expected;
    };
    const Case cases[] = {
        {"abc", "xyz", 1, 0, 1, -1},              // nothing to compare
        {"M\x81ller", "M\x9aLLER", 1, 4, 1, -1},  // Müller / MÜLLER
        {"Muller", "M\x9aLLER", 1, 4, 1, 0},      // u is not ü
        {"\216BCD", "\204bcd", 1, 4, 1, -1},      // ÄBCD / äbcd
        {"\216BCD", "\204bcd", 1, 4, 0, 0},       // case matters without folding
        {"\xe1", "\xe1", 1, 1, 1, -1},            // ß matches ß only
        {"\xe1", "SS", 1, 1, 1, 0},
        {"\xa4", "\xa5", 1, 1, 1, 0},                           // ñ is not folded
        {"\x91\x86\x87\x82", "\x92\x8f\x80\x90", 1, 4, 1, -1},  // æ å ç é
        {"xxSCHulz", "yySchneider", 3, 3, 1, -1},               // from position 3
        {"ab", "AB  ", 1, 4, 1, -1},                            // past the end counts as a blank
        {"ab", "ABCD", 1, 4, 1, 0},
        {"", "", 1, 4, 0, -1},
        {"abc", "abd", 1, 3, 0x0100, 0},  // only the low byte switches folding
        {"abc", "ABC", 1, 3, 0x0100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tui::StrCompareAt(c.a, c.b, c.start, c.count, c.ignoreCase), c.expected)
            << c.a << " / " << c.b << " from " << c.start;
}

// The looked-up compare of the searches gives what StrCompareAt gives from
// the first letter, for every pair of these texts either way round.
TEST(PrefixCompare, AgreesWithStrCompareAtFromTheFirstLetter) {
    const std::string texts[] = {"",
                                 "a",
                                 "ab",
                                 "ab  ",
                                 "ABCD",
                                 "abd",
                                 "M\x81ller",
                                 "M\x9aLLER",
                                 "MULL",
                                 "\xe1",
                                 "SS",
                                 "\xa4",
                                 "\xa5",
                                 "\x91\x86\x87\x82",
                                 "\x92\x8f\x80\x90",
                                 "SCH",
                                 "SCHZ",
                                 std::string("S\0H", 3),
                                 "schmidt",
                                 "\xff\x7f\x01 "};
    for (int16_t count : {0, 1, 3, 4, 6})
        for (int16_t ignoreCase : {0, 1, 0x0100})
            for (const std::string& typed : texts) {
                const tui::PrefixCompare sought(typed, count, ignoreCase);
                for (const std::string& name : texts)
                    EXPECT_EQ(sought.agrees(name), tui::StrCompareAt(typed, name, 1, count, ignoreCase) != 0)
                        << testing::PrintToString(typed) << " / " << testing::PrintToString(name) << ", " << count
                        << " letters, " << ignoreCase;
            }
}

TEST(ExpandTabs, FillsToTheNextMultipleOfTheWidth) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"ab\tc", "ab      c"},
        {"\tx", "        x"},
        {"1234567\tx", "1234567 x"},
        {"12345678\tx", "12345678        x"},
        {"a\t\tb", "a               b"},
        {"kein Tab", "kein Tab"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tui::ExpandTabs(c.text, 8), c.expected) << c.text;
}

TEST(Drive, CurrentDriveIsCAndFreeSpaceIsNotWrapped) {
    script::Start();
    EXPECT_EQ(tui::CurrentDrive(), "C:");
    // The figure the file system gives, which a 32-bit count could not hold
    // (other tests write meanwhile: within a margin).
    struct statvfs fs {};
    ASSERT_EQ(statvfs(".", &fs), 0);
    const double free = double(fs.f_frsize) * double(fs.f_bavail);
    if (free < 8.0 * (1ull << 30)) GTEST_SKIP() << "less than 8 GiB free here: a wrapped figure would not show";
    EXPECT_NEAR(double(tui::DiskFreeBytes()), free, double(1ull << 30));
}

}  // namespace
