#include "store/list_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace store {

namespace {

// Which of 64 bytes are a double quote, a CR and an LF, one bit each.
struct Marks {
    uint64_t quote = 0, cr = 0, lf = 0;
};

Marks MarksOf(const uint8_t* bytes) {
    Marks m;
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        const auto bits = [&v](char c) {
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))))) & 0xFFFF;
        };
        m.quote |= bits('"') << (16 * k);
        m.cr |= bits('\r') << (16 * k);
        m.lf |= bits('\n') << (16 * k);
    }
#else
    for (int i = 0; i < 64; ++i) {
        m.quote |= uint64_t(bytes[i] == '"') << i;
        m.cr |= uint64_t(bytes[i] == '\r') << i;
        m.lf |= uint64_t(bytes[i] == '\n') << i;
    }
#endif
    return m;
}

}  // namespace

size_t PlainRecordEnds(const uint8_t* bytes, size_t len, size_t lines, std::vector<size_t>& ends) {
    // What the last byte before each block of 64 was; a line starts at the first one.
    uint64_t startBefore = 1, startAtLast = 0, crAtLast = 0, quoteAtLast = 0, lateAtLast = 0;
    size_t last = 0, line = 0;
    for (size_t at = 0; at + 64 <= len; at += 64) {
        const Marks m = MarksOf(bytes + at);
        const uint64_t start = (m.lf << 1) | startBefore;  // a line starts here
        // Every CR has its LF right after it, and every LF its CR before it.
        if (((m.cr << 1) | crAtLast) != m.lf) break;
        // A line that is not empty starts with a quote ...
        if ((start & ~m.cr & ~m.quote) != 0) break;
        // ... and has another one right before its CR, which is not the first.
        const uint64_t quoteBefore = (m.quote << 1) | quoteAtLast, startBeforeIt = (start << 1) | startAtLast;
        if ((m.cr & ~start & ~(quoteBefore & ~startBeforeIt)) != 0) break;
        // No other quote: each one not at a line start has the CR after it.
        const uint64_t late = m.quote & ~start;
        if ((((late << 1) | lateAtLast) & ~m.cr) != 0) break;
        for (uint64_t lf = m.lf; lf != 0; lf &= lf - 1)
            if (++line == lines) {
                line = 0;
                last = at + size_t(__builtin_ctzll(lf)) + 1;
                ends.push_back(last);
            }
        startBefore = m.lf >> 63;
        startAtLast = start >> 63;
        crAtLast = m.cr >> 63;
        quoteAtLast = m.quote >> 63;
        lateAtLast = late >> 63;
    }
    return last;
}

void AppendQuotedLine(std::string& out, std::string_view value) {
    out += '"';
    out += value;
    out += '"';
    out += kLineEnd;
}

Item ScanItem(std::string_view bytes, size_t from) {
    Item item;
    bool kept = false;
    ItemScanner scanner;
    const auto* start = reinterpret_cast<const uint8_t*>(bytes.data());
    // The value's bytes run from its first run to its last, the TABs and LFs between them included.
    item.next = scanner.scan(start, from, bytes.size(), [&](const uint8_t* run, size_t count) {
        const size_t at = size_t(run - start);
        if (!kept) item.begin = at;
        item.end = at + count;
        kept = true;
    });
    scanner.finish();
    if (!kept) item.begin = item.end = item.next;
    item.pastEnd = scanner.pastEnd();
    item.quoted = scanner.quoted();
    item.unclosed = scanner.unclosed();
    item.terminated = scanner.terminated();
    return item;
}

}  // namespace store
