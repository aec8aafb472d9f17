// The terminal's answers to the questions asked about it: the device
// attributes, primary and secondary, and the kitty graphics query.

#include "platform/term_facts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each row goes through one ParseReplies call, and all four results are checked, so a flag set by
// mistake fails as surely as a missing one.
TEST(TermFacts, RepliesToTheStartUpQuery) {
    struct Case {
        const char* what;
        std::string bytes;
        // complete needs the final c of the primary attributes reply: the row cut off after "62;"
        // already has kitty true but complete false. sixel needs a parameter equal to 4, so
        // neither 42 nor the 64 in "64;4" counts.
        bool complete, sixel, kitty;
        // What remains once the reports are taken out, in its old order: "ab", the cursor key and
        // "x\r" survive around the answer. A lone Esc at the end is not handed back here.
        std::string typed;
    };
    const Case cases[] = {
        {"xterm as a VT340", "\x1b[?63;1;2;4;6;9;15;16;22;28c", true, true, false, ""},
        {"tmux", "\x1b[?1;2c", true, false, false, ""},
        {"attribute 42 is no sixel", "\x1b[?62;42c", true, false, false, ""},
        {"sixel last", "\x1b[?64;4c", true, true, false, ""},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, false, true, ""},
        {"kitty query refused", "\x1b_Gi=31;ENOTSUPPORTED:nope\x1b\\\x1b[?62;c", true, false, false, ""},
        {"not yet complete", "\x1b_Gi=31;OK\x1b\\\x1b[?62;", false, false, true, ""},
        {"half an escape", "\x1b", false, false, false, ""},
        {"nothing", "", false, false, false, ""},
        {"keys around the answer", "ab\x1b[A\x1b[?1;2cx\r", true, false, false, "ab\x1b[Ax\r"},
        {"other reports are no keys", "\x1b[?2026;2$y\x1b[?1;2c", true, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        term::Replies r = term::ParseReplies(c.bytes);
        EXPECT_EQ(r.complete, c.complete);
        EXPECT_EQ(r.sixel, c.sixel);
        EXPECT_EQ(r.kitty, c.kitty);
        EXPECT_EQ(r.typed, c.typed);
    }
}

TEST(TermFacts, AttributeParametersAreNumbersOnly) {
    struct Case {
        const char* text;
        // nullopt means the text was rejected as a whole, as for "1:2". An empty field is valid
        // and reads as 0, so "1;" gives {1, 0} and "" gives {0}, not an empty list.
        std::optional<std::vector<int>> expected;
    };
    const Case cases[] = {
        {"83;40900;0", std::vector<int>{83, 40900, 0}},
        {"1;", std::vector<int>{1, 0}},
        {"", std::vector<int>{0}},
        {"99999999999999999999", std::vector<int>{100000}},  // held, never overflowing
        {"1:2", std::nullopt},
        {"?62", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(term::ParseAttributeParameters(c.text), c.expected) << c.text;
}

}  // namespace
