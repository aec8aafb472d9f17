// The desktop: picture formatting, the title line, the information line.

#include <gtest/gtest.h>

#include <string>

#include "platform/script_host.h"
#include "shell/desktop.h"
#include "tests/support/start_up.h"
#include "tui/toolkit.h"

namespace {

// The field runs from the first "#" to the last, commas included, and the number is set flush
// right in it: 12,345,678 has 10 characters and gets one blank in the 11 of "###,###,###". Digits
// are grouped only if the picture has commas, and a picture without "#" comes back unchanged.
TEST(FormatPicture, WritesTheNumberIntoItsField) {
    struct Case {
        const char* picture;
        int64_t value;
        const char* expected;
    };
    const Case cases[] = {
        {" ###,###,### Byte^", 12345678, "  12,345,678 Byte^"},
        {" ###,###,### Byte^", 0, "           0 Byte^"},
        {" ###,###,### Byte^", 999999999, " 999,999,999 Byte^"},
        {" ###,###,### Byte^", 1000000000, " %1,000,000,000 Byte^"},         // too long: written whole after "%"
        {" ###,###,### Byte^", 4000000000000, " %4,000,000,000,000 Byte^"},  // no 32-bit wrap
        {"####### Byte^", 345678, " 345678 Byte^"},
        {"####### Byte^", 9999999, "9999999 Byte^"},
        {"####### Byte^", 10000000, "%10000000 Byte^"},
        {"kein Feld", 5, "kein Feld"},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::FormatPicture(c.picture, c.value), c.expected) << c.value;
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override { testing_support::StartToolkit(); }
};

TEST_F(Desktop, IsSolidBlueBetweenTheTitleAndTheInformationLine) {
    shell::PaintDesktop();
    // Row 25 is included because PaintDesktop only prepares InfoText; ShowInfoLine draws it. The
    // full block 0xDB shows just the foreground, the low digit of 0x71, which is blue. ASSERT
    // stops at the first wrong cell instead of reporting up to 1,920.
    for (int row = 2; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(script::CharAt(row, col), 0xDB) << row << "," << col;
            ASSERT_EQ(script::AttrAt(row, col), 0x71) << row << "," << col;
        }
    EXPECT_EQ(script::Row(1).substr(0, 10), " KORVENTA ");
    EXPECT_EQ(script::AttrAt(1, 2), 0x74);  // the name highlighted
    EXPECT_EQ(script::AttrAt(1, 11), 0x70);
    EXPECT_EQ(shell::InfoText.rfind("Feier Speicher LW ^C:", 0), 0u);
    EXPECT_NE(shell::InfoText.find("    Freier Arbeitsspeicher :^"), std::string::npos);
}

// Whatever the machine has, the figure is a DOS program's free memory: it
// fills the seven positions without a "%" and leaves " Byte" on the line.
TEST_F(Desktop, MemoryFigureFitsItsField) {
    shell::PaintDesktop();
    const std::string label = "Freier Arbeitsspeicher :^";
    const size_t at = shell::InfoText.find(label);
    ASSERT_NE(at, std::string::npos);
    // The memory figure is the last part of InfoText, so the remainder is 7 positions and the 6
    // characters of " Byte^". The upper bound of 655,360 has six digits and therefore always fits.
    const std::string figure = shell::InfoText.substr(at + label.size());
    ASSERT_EQ(figure.size(), 13u) << figure;
    EXPECT_EQ(figure.find('%'), std::string::npos) << figure;
    EXPECT_EQ(figure.substr(7), " Byte^");
    const int64_t bytes = std::stoll(figure.substr(0, 7));
    EXPECT_GT(bytes, 0);
    EXPECT_LE(bytes, 640 * 1024);
}

TEST_F(Desktop, InformationLineHighlightsTheFigures) {
    shell::PaintDesktop();
    // Replaces the machine's own figures after PaintDesktop has set them, so that the row can be
    // compared exactly.
    shell::InfoText = "Feier Speicher LW ^C:" + shell::FormatPicture(" ###,###,### Byte^", 12345678) +
                      "    Freier Arbeitsspeicher :^" + shell::FormatPicture("####### Byte^", 345678);
    shell::ShowInfoLine();
    std::string row = script::Row(25);
    EXPECT_EQ(row.substr(0, 77), "Feier Speicher LW C:  12,345,678 Byte    Freier Arbeitsspeicher : 345678 Byte");
    struct Span {
        int from, to;
        uint8_t attr;
    };
    // Each "^" switches between 0x70 and 0x74 and takes no column itself. "Feier Speicher LW "
    // fills columns 1 to 18, and "C:" with its 17-character figure fills 19 to 37.
    const Span spans[] = {{1, 18, 0x70}, {19, 37, 0x74}, {38, 65, 0x70}, {66, 77, 0x74}, {78, 80, 0x70}};
    for (const Span& s : spans)
        for (int col = s.from; col <= s.to; ++col) EXPECT_EQ(script::AttrAt(25, col), s.attr) << col;
    // Behind the text the row has the line's colour but holds character 0, not blanks.
    EXPECT_EQ(script::CharAt(25, 80), 0);
}

}  // namespace
