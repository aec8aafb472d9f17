// The list file's format: how its bytes read as items and lines, where the
// readers stop, and which bytes a value may hold. Every reader and writer
// of the file goes by these rules; the streaming reader (AddressReader),
// the list view and korventa's check take them from here.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos_files.h"
#include "store/fields.h"

namespace store {

// The DOS end-of-file mark: the readers stop at it (see ItemScanner and
// the line rule), and an append goes in its place.
inline constexpr uint8_t kEndMark = pc::kEndOfFileMark;

// Where the readers end: no byte left (-1), or the end mark next.
constexpr bool EndsReading(int next) { return next < 0 || next == kEndMark; }

// The line end the file's lines are written with.
inline constexpr std::string_view kLineEnd = "\r\n";

// §, the byte the § key types: the one glyph below 0x20 a value holds.
inline constexpr uint8_t kParagraph = 0x15;

// A control byte: below 0x20 but §, and 0x7F. No value the dialogs store
// holds one.
constexpr bool IsControlByte(uint8_t b) { return (b < 0x20 && b != kParagraph) || b == 0x7F; }

// One value line as the file keeps it: the value between double quotes,
// then CR LF. The value as it stands (see StorableValue).
void AppendQuotedLine(std::string& out, std::string_view value);

// The item rule:
// 1. Blanks are skipped.
// 2. Nothing left, or 0x1A next: no item (a reader raises InputPastEnd).
// 3. A quoted value runs to the next double quote (commas, blanks, line ends
//    included) or to the end of the file; the closing quote is consumed.
//    Then blanks, TABs and LFs are skipped; a comma is consumed, or a CR
//    together with one LF right after it; any other byte stays unread.
// 4. A comma alone is an empty value; the comma is consumed.
// 5. Otherwise the value runs to the next comma or CR, without its LF and TAB
//    bytes; the comma, or the CR with one LF right after it, is consumed.
//    A 0x1A ends the value and stays unread. Trailing blanks are kept.
//
// The scanner follows it over the file as it arrives, piece by piece:
//   while (!item.done()) { if (no more bytes) item.finish(); else at = item.scan(...); }
class ItemScanner {
public:
    // Scans bytes[at, len) until the item is done or the bytes run out, and
    // returns where it stopped. The value's bytes go to keep(from, count),
    // in runs (an unquoted value's runs leave out its TABs and LFs; an
    // empty run follows each of them).
    template <class Keep>
    size_t scan(const uint8_t* bytes, size_t at, size_t len, Keep&& keep);
    // No byte follows what was scanned: the item ends there.
    void finish();

    bool done() const { return state_ == State::Done || state_ == State::PastEnd; }
    bool pastEnd() const { return state_ == State::PastEnd; }  // no item was left
    bool quoted() const { return quoted_; }
    // Inside a quote that never closed.
    bool unclosed() const { return unclosed_; }
    // Ended by its comma or line end (not by the end of the bytes, its end
    // mark, or the byte that follows its closing quote).
    bool terminated() const { return terminated_; }

private:
    enum class State : uint8_t { Start, Quoted, AfterQuote, Unquoted, AfterCr, Done, PastEnd };
    // Bytes that end or drop out of an unquoted value.
    static constexpr std::array<bool, 256> kUnquotedStop = [] {
        std::array<bool, 256> table{};
        table[','] = table['\r'] = table['\n'] = table['\t'] = table[kEndMark] = true;
        return table;
    }();
    State state_ = State::Start;
    bool quoted_ = false, unclosed_ = false, terminated_ = true;
};

// One item of bytes that end there (the end of a file, or of a line read
// apart), scanned from `from`.
struct Item {
    size_t begin = 0, end = 0;  // the value's bytes as they stand (an unquoted one with its TABs)
    size_t next = 0;            // where the next item starts
    bool pastEnd = false;       // nothing of an item was left
    bool quoted = false, unclosed = false, terminated = true;
};
Item ScanItem(std::string_view bytes, size_t from);

// Where an item of one of the shapes a writer gives it, "value" CR LF or
// an empty line, ends when it stands whole in bytes[at, len): what the
// item rule reads of it without its value, for a reader that only passes
// it by. 0 for any other.
inline size_t UsualItemEnd(const uint8_t* bytes, size_t at, size_t len) {
    if (at + 1 < len && bytes[at] == '\r' && bytes[at + 1] == '\n') return at + 2;
    if (at >= len || bytes[at] != '"') return 0;
    const auto* quote = static_cast<const uint8_t*>(std::memchr(bytes + at + 1, '"', len - at - 1));
    if (!quote || quote + 2 >= bytes + len || quote[1] != '\r' || quote[2] != '\n') return 0;
    return size_t(quote + 3 - bytes);
}

// A bit for each of the 64 bytes at `block` that is a double quote (bit i:
// block[i]). The fast readers below find quotes 64 bytes at a time.
inline uint64_t QuoteBitsSwar(const uint8_t* block) {
    uint64_t bits = 0;
    for (int word = 0; word < 8; ++word) {
        uint64_t x;
        std::memcpy(&x, block + 8 * word, 8);
        if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
        x ^= 0x2222222222222222ull;  // a quote becomes a zero byte
        // 0x80 in exactly the zero bytes, with no borrow from one byte into the next.
        const uint64_t zero = ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x | 0x7F7F7F7F7F7F7F7Full);
        bits |= (((zero >> 7) * 0x0102040810204080ull) >> 56) << (8 * word);  // byte k to bit k
    }
    return bits;
}

inline uint64_t QuoteBits(const uint8_t* block) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        bits |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)))) << (16 * part);
    }
    return bits;
#else
    return QuoteBitsSwar(block);
#endif
}

// Records of the shape every writer gives them, passed over without the
// item rule's byte-by-byte work: "value" CR LF for each field, then the
// empty line, no quote inside a value. The quotes are taken one after the
// other from a bit mask of each 64-byte block; other records are left to
// the rule.
class UsualRecords {
public:
    // Over bytes[0, len), the first record to be looked at starting at `from`.
    UsualRecords(const uint8_t* bytes, size_t len, size_t from) : bytes_(bytes), len_(len), block_(from / 64) {
        bits_ = blockBits() & (~uint64_t(0) << (from % 64));
    }

    // Where the record at `at` ends when it has that shape and stands whole
    // in the bytes, with the first `count` of its values as the item rule
    // reads them; 0 for any other. Records are looked at one after the
    // other: `at` is where the last one looked at ended, or `from` for the
    // first.
    size_t recordEnd(size_t at, std::string_view* values, size_t count) {
        if (at >= len_ || bytes_[at] != '"') return 0;
        nextQuote();  // its opening quote
        for (size_t k = 0; k < kFieldCount; ++k) {
            const size_t quote = nextQuote();
            // "value" CR LF, then the next value's opening quote or the empty line.
            if (quote + 4 >= len_) return 0;
            if (k < count) values[k] = {reinterpret_cast<const char*>(bytes_) + at + 1, quote - at - 1};
            if (k + 1 < kFieldCount) {
                if (std::memcmp(bytes_ + quote, kBetweenValues, 4) != 0) return 0;
                at = quote + 3;
                nextQuote();  // the next value's opening quote, the one at `at`
            } else {
                if (std::memcmp(bytes_ + quote + 1, kRecordEnd, 4) != 0) return 0;
                return quote + 5;
            }
        }
        return 0;
    }

private:
    // The next quote; len_ when there is none.
    size_t nextQuote() {
        while (bits_ == 0) {
            if (++block_ * 64 >= len_) return len_;
            bits_ = blockBits();
        }
        const size_t quote = block_ * 64 + size_t(__builtin_ctzll(bits_));
        bits_ &= bits_ - 1;
        return quote;
    }
    static constexpr char kBetweenValues[4] = {'"', '\r', '\n', '"'};
    static constexpr char kRecordEnd[4] = {'\r', '\n', '\r', '\n'};
    uint64_t blockBits() const {
        const size_t at = block_ * 64;
        if (at >= len_) return 0;
        if (at + 64 <= len_) return QuoteBits(bytes_ + at);
        uint8_t tail[64] = {};  // the last, partial block: no byte read past the end
        std::memcpy(tail, bytes_ + at, len_ - at);
        return QuoteBits(tail);
    }
    const uint8_t* bytes_;
    size_t len_;
    size_t block_;
    uint64_t bits_;
};

// The line rule: a line is every byte up to the next CR, verbatim; the CR
// and one LF right after it end it. An end mark ends the line and the
// file. Where in [from, to) the text of the line that runs on at `from`
// stops: at its CR, at an end mark, or at `to` when it goes on beyond.
inline const uint8_t* LineTextEnd(const uint8_t* from, const uint8_t* to) {
    const uint8_t* stop = to;
    if (const void* cr = std::memchr(from, '\r', size_t(to - from))) stop = static_cast<const uint8_t*>(cr);
    if (const void* mark = std::memchr(from, kEndMark, size_t(stop - from))) stop = static_cast<const uint8_t*>(mark);
    return stop;
}

// In the order of the rule, from the phase the last piece ended in; each
// phase that runs out of bytes returns and is taken up again there.
template <class Keep>
size_t ItemScanner::scan(const uint8_t* bytes, size_t at, size_t len, Keep&& keep) {
    const auto stopIn = [&](State state) {
        state_ = state;
        return at;
    };
    uint8_t c = 0;
    switch (state_) {
        case State::Start: break;
        case State::Quoted: goto quoted;
        case State::AfterQuote: goto afterQuote;
        case State::Unquoted: goto unquoted;
        case State::AfterCr: goto afterCr;
        case State::Done:
        case State::PastEnd: return at;
    }
    while (at < len && bytes[at] == ' ') ++at;
    if (at == len) return stopIn(State::Start);
    c = bytes[at];
    if (c == kEndMark) return stopIn(State::PastEnd);
    if (c == ',') {
        ++at;
        return stopIn(State::Done);
    }
    if (c != '"') goto unquoted;
    ++at;
    quoted_ = unclosed_ = true;
quoted : {
    const void* quote = std::memchr(bytes + at, '"', len - at);
    const size_t n = quote ? size_t(static_cast<const uint8_t*>(quote) - (bytes + at)) : len - at;
    keep(bytes + at, n);
    at += n;
    if (!quote) return stopIn(State::Quoted);
    ++at;
    unclosed_ = false;
}
afterQuote:
    while (at < len && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n')) ++at;
    if (at == len) return stopIn(State::AfterQuote);
    c = bytes[at];
    if (c == ',') {
        ++at;
        return stopIn(State::Done);
    }
    if (c != '\r') {
        terminated_ = false;  // that byte starts the next item
        return stopIn(State::Done);
    }
    ++at;
afterCr:
    if (at == len) return stopIn(State::AfterCr);
    if (bytes[at] == '\n') ++at;
    return stopIn(State::Done);
unquoted:
    while (true) {
        const size_t start = at;
        while (at < len && !kUnquotedStop[bytes[at]]) ++at;
        keep(bytes + start, at - start);
        if (at == len) return stopIn(State::Unquoted);
        c = bytes[at];
        if (c == kEndMark) {
            terminated_ = false;
            return stopIn(State::Done);
        }
        ++at;
        if (c == '\r') goto afterCr;
        if (c == ',') return stopIn(State::Done);
        keep(bytes + at, 0);  // a TAB or LF: the value's bytes as they stand run on past it
    }
}

inline void ItemScanner::finish() {
    switch (state_) {
        case State::Start: state_ = State::PastEnd; break;
        case State::Quoted:
        case State::AfterQuote:
        case State::Unquoted:
            terminated_ = false;
            state_ = State::Done;
            break;
        case State::AfterCr: state_ = State::Done; break;
        case State::Done:
        case State::PastEnd: break;
    }
}

}  // namespace store
