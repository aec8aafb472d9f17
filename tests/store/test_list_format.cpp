// The list format's rules on their own: items scanned whole and in pieces,
// the bytes an item stands on, and where a line's text stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "store/list_format.h"

namespace {

struct Scanned {
    std::string value;  // as a reader keeps it
    size_t next = 0;
    bool pastEnd = false, quoted = false, unclosed = false, terminated = true;
    bool operator==(const Scanned&) const = default;
};

// One item from `from`, the bytes handed to the scanner `piece` at a time
// as a reader's buffer hands them.
Scanned ScanInPieces(std::string_view bytes, size_t from, size_t piece) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    store::ItemScanner scanner;
    Scanned scanned;
    size_t at = from;
    while (!scanner.done()) {
        if (at == bytes.size()) {
            scanner.finish();
            break;
        }
        at = scanner.scan(data, at, std::min(bytes.size(), at + piece), [&](const uint8_t* run, size_t count) {
            scanned.value.append(reinterpret_cast<const char*>(run), count);
        });
    }
    scanned.next = at;
    scanned.pastEnd = scanner.pastEnd();
    scanned.quoted = scanner.quoted();
    scanned.unclosed = scanner.unclosed();
    scanned.terminated = scanner.terminated();
    return scanned;
}

struct ItemCase {
    std::string_view bytes;
    std::string value;     // as a reader keeps it
    std::string_view raw;  // as the bytes hold it (ScanItem)
    size_t next;
    bool pastEnd, quoted, unclosed, terminated;
};

const ItemCase kItems[] = {
    {"  \"a,b\" , x", "a,b", "a,b", 9, false, true, false, true},
    {"\"a\"  \t\n\r\nb", "a", "a", 9, false, true, false, true},
    {"\"a\"\r", "a", "a", 4, false, true, false, true},
    {"\"q\"z", "q", "q", 3, false, true, false, false},
    {"\"open\r\nline", "open\r\nline", "open\r\nline", 11, false, true, true, false},
    {"\"", "", "", 1, false, true, true, false},
    {"a\tb\nc,d", "abc", "a\tb\nc", 6, false, false, false, true},
    {"\tb\t", "b", "\tb\t", 3, false, false, false, false},
    {"x y \r\ny", "x y ", "x y ", 6, false, false, false, true},
    {"ab\x1A", "ab", "ab", 2, false, false, false, false},
    {"ab", "ab", "ab", 2, false, false, false, false},
    {",", "", "", 1, false, false, false, true},
    {"\r\n", "", "", 2, false, false, false, true},
    {"   ", "", "", 3, true, false, false, true},
    {" \x1A\"a\"", "", "", 1, true, false, false, true},
    {"", "", "", 0, true, false, false, true},
};

TEST(ListFormat, ItemsScannedWholeOrInPiecesReadTheSame) {
    for (const ItemCase& c : kItems) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const Scanned expected{c.value, c.next, c.pastEnd, c.quoted, c.unclosed, c.terminated};
        for (size_t piece = 1; piece <= c.bytes.size() + 1; ++piece)
            EXPECT_EQ(ScanInPieces(c.bytes, 0, piece), expected) << piece;

        const store::Item item = store::ScanItem(c.bytes, 0);
        EXPECT_EQ(c.bytes.substr(item.begin, item.end - item.begin), c.raw);
        EXPECT_EQ(item.next, c.next);
        EXPECT_EQ(item.pastEnd, c.pastEnd);
        EXPECT_EQ(item.terminated, c.terminated);
    }
}

TEST(ListFormat, ItemsFollowOneAnother) {
    const std::string_view line = " \"a\" ,b\t, \"c\"d";
    std::vector<std::string_view> raw;
    for (size_t at = 0; at < line.size();) {
        const store::Item item = store::ScanItem(line, at);
        raw.push_back(line.substr(item.begin, item.end - item.begin));
        at = item.next;
    }
    EXPECT_EQ(raw, (std::vector<std::string_view>{"a", "b\t", "c", "d"}));
}

// The shortcut for the shapes a writer gives an item ends where the rule does.
TEST(ListFormat, UsualItemsEndWhereTheRuleEndsThem) {
    const struct {
        std::string_view bytes;
        bool usual;
    } cases[] = {{"\"a b\"\r\n\"c\"", true}, {"\r\n\r\n", true},     {"\"\"\r\n", true}, {"\"a\" \r\n", false},
                 {"\"a\"\r", false},         {"\"a\"\n\r\n", false}, {" \r\n", false},   {"a\r\n", false}};
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const size_t end = store::UsualItemEnd(bytes, 0, c.bytes.size());
        EXPECT_EQ(end != 0, c.usual) << testing::PrintToString(std::string(c.bytes));
        if (end != 0) {
            EXPECT_EQ(end, store::ScanItem(c.bytes, 0).next) << testing::PrintToString(std::string(c.bytes));
        }
    }
}

TEST(ListFormat, LineTextStopsAtItsCrOrTheEndMark) {
    const struct {
        std::string_view bytes;
        size_t stop;
    } cases[] = {{"ab\rc", 2}, {"a\nb\r", 3}, {"a\x1A\rb", 1}, {"ab\r\x1A", 2}, {"abc", 3}, {"", 0}};
    for (const auto& c : cases) {
        const auto* from = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(size_t(store::LineTextEnd(from, from + c.bytes.size()) - from), c.stop)
            << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace

namespace {

// Where UsualRecordEnd finds the records of `lines` items to end, one after the other.
std::vector<size_t> UsualEnds(std::string_view bytes, size_t lines) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::vector<size_t> ends;
    size_t spans[2 * 8];
    for (size_t at = 0; (at = store::UsualRecordEnd(data, at, bytes.size(), lines, lines, 1 << 20, spans)) != 0;)
        ends.push_back(at);
    return ends;
}

}  // namespace

// The records found many bytes at once are the first of those the items
// give, and stop before any line of another shape, wherever in a block of
// 64 bytes it lies.
TEST(ListFormat, PlainRecordsEndWhereTheirItemsEnd) {
    const std::string plain = "\"MEIER\"\r\n\"EVA\"\r\n\"\"\r\n\r\n";  // four lines
    struct Case {
        std::string odd;
        bool plainAfter;  // records after it are found too (it is of the plain shape)
    } cases[] = {
        {"\"X\"\r\n\"\"\r\n\"Y Z\"\r\n\r\n", true},       {"\"A,B\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n", true},
        {"MEIER\r\n\"\"\r\n\"\"\r\n\r\n", false},          // unquoted
        {"MEIER\"\r\n\"\"\r\n\"\"\r\n\r\n", false},        // unquoted, a quote at its end
        {"\"ME\r\nIER\"\r\n\"\"\r\n\"\"\r\n\r\n", false},  // a line end inside the quotes
        {"\"O\"NEIL\"\r\n\"\"\r\n\"\"\r\n\r\n", false},    // a quote inside
        {"\"\r\n\"\"\r\n\"\"\r\n\r\n\"\r\n", false},       // a quote alone
        {"\"A\"\n\"\"\r\n\"\"\r\n\r\n", false},            // LF alone
        {"\"A\"\r\r\n\"\"\r\n\"\"\r\n\r\n", false},        // CR alone
        {"\"A\" \r\n\"\"\r\n\"\"\r\n\r\n", false},         // a blank after the quote
        {"\x1a\"\"\r\n\"\"\r\n\"\"\r\n\r\n", false},       // the end mark
    };
    for (const Case& c : cases)
        for (size_t shift = 0; shift < 64; ++shift) {
            const std::string bytes = plain + plain + std::string("\"") + std::string(shift, 'P') +
                                      "\"\r\n\"\"\r\n\"\"\r\n\r\n" + c.odd + plain + plain + plain + plain + plain +
                                      plain + plain + plain;
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
            std::vector<size_t> ends;
            const size_t last = store::PlainRecordEnds(data, bytes.size(), 4, ends);
            const std::vector<size_t> usual = UsualEnds(bytes, 4);
            ASSERT_LE(ends.size(), usual.size()) << c.odd << shift;
            EXPECT_TRUE(std::equal(ends.begin(), ends.end(), usual.begin())) << c.odd << shift;
            EXPECT_EQ(last, ends.empty() ? 0 : ends.back());
            if (c.plainAfter)
                EXPECT_GE(ends.size() + 4, usual.size()) << c.odd << shift;  // all but those of the last 64 bytes
            else
                EXPECT_LE(ends.size(), 3u) << c.odd << shift;  // none from the odd one on
        }
}
