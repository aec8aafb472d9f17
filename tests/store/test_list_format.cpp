// The list format's rules on their own: items scanned whole and in pieces,
// the bytes an item stands on, and where a line's text stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "store/address.h"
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

// A list in which nothing can be out of step: only whole records of quoted
// values that hold no quote and no control byte, then end marks at most.
TEST(ListFormat, APlainListIsOnlyWholeRecordsOfQuotedValues) {
    const std::string record =
        "\"MUSTER\"\r\n\"HANS\"\r\n\"12345\"\r\n\"ORT\"\r\n\"WEG 1\"\r\n\"030 1        \"\r\n\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool plain;
    } cases[] = {
        {"no record", "", true},
        {"two records", record + record, true},
        {"end marks after them", record + "\x1A\x1A", true},
        {"a section sign in a value", "\"\x15 3\"" + record.substr(8), true},
        {"a control byte where the closing quote belongs", record.substr(0, 7) + "\x1E\r\n" + record.substr(10), false},
        {"a control byte inside a value", "\"MU\x07STER\"" + record.substr(8), false},
        {"a quote missing", "MUSTER\"" + record.substr(8), false},
        {"the empty line missing", record.substr(0, record.size() - 2), false},
        {"a line ending in LF alone", "\"MUSTER\"\n" + record.substr(10), false},
        {"text after an end mark", record + "\x1A" + record, false},
    };
    for (const Case& c : cases) EXPECT_EQ(store::IsPlainList(c.bytes), c.plain) << c.what;
}

// What the item rule reads of the seven items of a record from `at` in
// bytes that end at their end, where the fast path claims a usual record.
struct RuleRecord {
    std::vector<std::string> values;
    size_t end = 0;
    bool plain = true;  // every item quoted or empty, and ended by its line end
};
RuleRecord ReadByTheRule(std::string_view bytes, size_t at) {
    RuleRecord record;
    for (size_t k = 0; k <= store::kFieldCount; ++k) {
        const store::Item item = store::ScanItem(bytes, at);
        if (item.pastEnd || item.unclosed || !item.terminated) record.plain = false;
        if (k < store::kFieldCount) record.values.emplace_back(bytes.substr(item.begin, item.end - item.begin));
        at = item.next;
    }
    record.end = at;
    return record;
}

TEST(ListFormat, QuoteBitsMarkEveryQuoteOfABlock) {
    std::string block(64, 'a');
    for (size_t i = 0; i < 64; ++i) {
        // Each byte in turn a quote, among neighbours that differ from one only in one bit.
        block.assign(64, char(0x22 ^ (1 << (i % 8))));
        block[i] = '"';
        block[(i + 17) % 64] = '"';
        const uint64_t want = (uint64_t(1) << i) | (uint64_t(1) << ((i + 17) % 64));
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        EXPECT_EQ(store::QuoteBits(bytes), want) << i;
        EXPECT_EQ(store::QuoteBitsSwar(bytes), want) << i;
    }
}

// The fast path passes over a record only where the item rule reads it
// the same: its values and its end, at every place the bytes may end.
TEST(ListFormat, UsualRecordsAreReadAsTheRuleReadsThem) {
    const std::string plain = "\"M\x9aLLER\"\r\n\"HANS\"\r\n\"12345\"\r\n\"BERLIN\"\r\n\"WEG 1\"\r\n\"030 1\"\r\n\r\n";
    const std::string empty = "\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n";
    const std::string wide = "\"" + std::string(200, 'N') + "\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"x\"\r\n\r\n";
    const struct {
        std::string bytes;
        bool usual;  // read fast from its start
    } cases[] = {
        {plain, true},
        {empty, true},
        {wide, true},
        {plain + plain, true},
        {"\"A\r\nB\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n", true},  // a line end inside the quotes
        {"\"A\x1a\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n", true},   // an end mark inside them
        {plain.substr(0, plain.size() - 1), false},                            // cut short
        {plain.substr(0, plain.size() - 2) + "\n", false},
        {"\"A\" \r\n" + plain.substr(9), false},                               // a blank after the quote
        {"\"A\"\n\r\n" + plain.substr(9), false},                              // an LF before the CR
        {"\"A\",\"B\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n", false},        // a comma between items
        {"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n", false},           // an empty line for the name
        {"\"A\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n", false},  // a seventh value for the empty line
        {"\"A\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\r\n\r\n", false},        // a quote never closed
        {" \"A\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n", false},     // a blank before it
        {"A\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n", false},          // unquoted
        {"\x1a" + plain, false},
        {"\"A\"\r\nB\"C\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n", false},  // a later value unquoted
        {"\"A\"\r\n\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n", false},        // an empty line for a later field
        {"\"\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        const std::string shown = testing::PrintToString(c.bytes);
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        for (size_t len = 0; len <= c.bytes.size(); ++len) {
            for (size_t at = 0; at < len; ++at) {
                std::string_view values[store::kFieldCount];
                const size_t end = store::UsualRecords(data, len, at).recordEnd(at, values, store::kFieldCount);
                if (at == 0 && len == c.bytes.size()) {
                    EXPECT_EQ(end != 0, c.usual) << shown;
                }
                if (end == 0) continue;
                // What stands in memory and what the whole file holds read the same.
                for (const std::string_view bytes :
                     {std::string_view(c.bytes).substr(0, len), std::string_view(c.bytes)}) {
                    const RuleRecord rule = ReadByTheRule(bytes, at);
                    EXPECT_TRUE(rule.plain) << shown << " at " << at << " of " << len;
                    EXPECT_EQ(rule.end, end) << shown << " at " << at << " of " << len;
                    EXPECT_EQ(rule.values, std::vector<std::string>(std::begin(values), std::end(values)))
                        << shown << " at " << at << " of " << len;
                }
            }
        }
    }
}

// Records looked at one after the other, as a reader passes them: with
// none of their values, the surname alone, or all of them.
TEST(ListFormat, UsualRecordsFollowOneAnother) {
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += "\"" + std::string(size_t(i), char('A' + i % 26)) + "\"\r\n\"V\"\r\n\"1\"\r\n\"O\"\r\n\"S\"\r\n\"" +
                 std::to_string(i) + "\"\r\n\r\n";
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (const size_t count : {size_t(0), size_t(1), store::kFieldCount}) {
        store::UsualRecords records(data, bytes.size(), 0);
        size_t at = 0;
        for (int i = 0; i < 40; ++i) {
            std::string_view values[store::kFieldCount];
            const size_t end = records.recordEnd(at, values, count);
            const RuleRecord rule = ReadByTheRule(bytes, at);
            ASSERT_EQ(end, rule.end) << i << " with " << count;
            for (size_t k = 0; k < count; ++k) EXPECT_EQ(values[k], rule.values[k]) << i << " with " << count;
            at = end;
        }
        std::string_view values[store::kFieldCount];
        EXPECT_EQ(records.recordEnd(at, values, count), 0u);
    }
}
