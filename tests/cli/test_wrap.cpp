// The line breaking of labels and envelopes with a measure of its own:
// where lines break, and that a long value is measured about once, not
// once per character in it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/pdf.h"

namespace {

// One point per character, a "W" three; the bytes measured are counted.
struct Measure {
    size_t bytes = 0;
    double operator()(std::string_view text) {
        bytes += text.size();
        double width = 0;
        for (char ch : text)
            if ((uint8_t(ch) & 0xC0) != 0x80) width += ch == 'W' ? 3 : 1;
        return width;
    }
};

std::vector<std::string> Wrap(const std::string& line, double width, bool anywhere, size_t* measured = nullptr) {
    Measure counting;
    std::vector<std::string> pieces =
        cli::Wrapped([&counting](std::string_view text) { return counting(text); }, line, width, anywhere);
    if (measured) *measured = counting.bytes;
    return pieces;
}

TEST(Wrapped, BreaksAtBlanksThenHyphensThenAnywhere) {
    struct Case {
        const char* line;
        double width;
        bool anywhere;
        std::vector<std::string> pieces;
    } cases[] = {
        {"Am Alten Markt 12", 10, false, {"Am Alten", "Markt 12"}},
        {"Am Alten Markt 12", 17, false, {"Am Alten Markt 12"}},
        {"MÜLLER-LÜDENSCHEIDT", 8, false, {"MÜLLER-", "LÜDENSCHEIDT"}},
        {"MÜLLER-LÜDENSCHEIDT", 8, true, {"MÜLLER-", "LÜDENSCH", "EIDT"}},
        {"Hans Donaudampfschiff", 8, true, {"Hans", "Donaudam", "pfschiff"}},
        {"ÄÖÜÄÖÜÄÖÜÄ", 3, true, {"ÄÖÜ", "ÄÖÜ", "ÄÖÜ", "Ä"}},
        {"WWW", 2, true, {"W", "W", "W"}},  // a character wider than the line goes on one of its own
        {"aWbWc", 4, true, {"aW", "bW", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Wrap(c.line, c.width, c.anywhere), c.pieces);
    }
}

TEST(Wrapped, ALongValueWithoutBlanksIsMeasuredAFewTimesOverNotOncePerCharacter) {
    for (size_t size : {50'000u, 200'000u}) {
        SCOPED_TRACE(size);
        std::string value;
        for (size_t i = 0; value.size() < size; ++i) value += i % 7 ? std::string(1, char('a' + i % 26)) : "ä";
        size_t measured = 0;
        std::vector<std::string> pieces = Wrap(value, 30, true, &measured);
        std::string joined;
        for (const std::string& piece : pieces) {
            EXPECT_LE(Measure()(piece), 30);
            joined += piece;
        }
        EXPECT_EQ(joined, value);
        EXPECT_LT(measured, 40 * value.size());
    }
}

}  // namespace
