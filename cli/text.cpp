#include "cli/text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/cp437.h"
#include "store/list_format.h"

namespace cli {

namespace {

using icu::UnicodeString;

std::string ToUtf8(const UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

using store::IsControlByte;
using store::kParagraph;

// The character of the valid UTF-8 sequence at `i` and its length; length
// 0 when none starts there.
struct Utf8Character {
    UChar32 c;
    size_t length;
};
Utf8Character Utf8Char(std::string_view bytes, size_t i) {
    const int32_t n = int32_t(std::min<size_t>(bytes.size() - i, U8_MAX_LENGTH));
    const uint8_t* s = reinterpret_cast<const uint8_t*>(bytes.data() + i);
    int32_t at = 0;
    UChar32 c;
    U8_NEXT(s, at, n, c);
    return {c, c < 0 ? 0 : size_t(at)};
}

// The encoding that a byte order mark at the start of `bytes` names, as
// ICU knows the marks, and the mark's length; nullptr without one.
const char* MarkOf(std::string_view bytes, int32_t& length) {
    UErrorCode status = U_ZERO_ERROR;
    length = 0;
    const char* name =
        ucnv_detectUnicodeSignature(bytes.data(), int32_t(std::min<size_t>(bytes.size(), 5)), &length, &status);
    return U_SUCCESS(status) ? name : nullptr;
}

// The UTF-8 form of every code page 437 byte, control bytes as themselves.
const std::array<std::string, 256>& Utf8Table() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) {
            if (IsControlByte(uint8_t(b)))
                t[b] = std::string(1, char(b));
            else
                cp437::AppendUtf8(t[b], uint8_t(b));
        }
        return t;
    }();
    return table;
}

// The code page 437 byte of a printable character, -1 when the file
// cannot hold it (control codes and the PC's glyphs for them included).
int StorableByte(UChar32 c) {
    if (c >= 0x20 && c < 0x7F) return int(c);
    if (c < 0x80) return -1;
    // The lookup may also answer with a byte below 0x80 for a PC glyph. Such a byte would be a
    // control code in the file, so only 0x80 and above, or the § byte, is let through.
    int b = cp437::FromUnicode(char32_t(c));
    return b >= 0x80 || b == kParagraph ? b : -1;
}

// Characters that look like a blank or like nothing at all: the spaces
// of other widths, but the no-break space (code page 437's 0xFF, the DOS
// hard blank: kept) and the Ogham space mark, a stroke one sees.
bool IsBlankLike(UChar32 c) { return c > 0xA0 && c != 0x1680 && u_charType(c) == U_SPACE_SEPARATOR; }
bool IsInvisible(UChar32 c) { return (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF; }
// What breaks a line for good: CR, LF, NEL, VT, FF and the separators.
bool IsLineBreak(UChar32 c) {
    switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
        case U_LB_MANDATORY_BREAK:
        case U_LB_CARRIAGE_RETURN:
        case U_LB_LINE_FEED:
        case U_LB_NEXT_LINE: return true;
        default: return false;
    }
}
// C0, DEL and C1.
bool IsControl(UChar32 c) { return u_isISOControl(c); }

// Transliterates only what code page 437 lacks: ř -> r, ł -> l, € -> EUR.
icu::Transliterator& Latinizer() {
    static std::unique_ptr<icu::Transliterator> instance = [] {
        // The euro sign has no Latin spelling in ICU's data; Germans write EUR.
        UnicodeString rules = UnicodeString::fromUTF8(
            "€ > EUR; :: Any-Latin; :: Latin-ASCII; :: NFD; :: [:Nonspacing Mark:] Remove; :: NFC;");
        UParseError parseError;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createFromRules("korventa-latin", rules, UTRANS_FORWARD, parseError, status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Transliterator>();
        // The filter is the complement of what the file can hold, so only characters outside it
        // are touched: next to a ř that becomes r, a ü stays ü. Combining marks split off by NFD
        // are outside the set too and can still be removed. adoptFilter takes ownership of the
        // set, so it is not deleted here.
        auto* keep = new icu::UnicodeSet();
        for (UChar32 c = 0x20; c < 0x7F; ++c) keep->add(c);
        for (int b = 0x80; b < 0x100; ++b) keep->add(UChar32(cp437::ToUnicode(uint8_t(b))));
        keep->add(UChar32(cp437::ToUnicode(kParagraph)));
        keep->complement();
        t->adoptFilter(keep);
        return t;
    }();
    return *instance;
}

// Composing first lets a u followed by a combining diaeresis match the ü rule. The umlaut rules
// must stand before the removal of marks, which would otherwise leave a bare u: Müller folds to
// mueller when expanded and to muller when plain. ß becomes ss in both. The caller owns the
// result, which is null when ICU refuses the rules.
icu::Transliterator* MakeFolder(Umlauts umlauts) {
    // German umlauts first (ä = ae), then every other letter to its
    // plain Latin form, then lower case.
    UnicodeString rules = UnicodeString::fromUTF8(
        umlauts == Umlauts::Expanded
            ? ":: NFC; ä > ae; Ä > ae; ö > oe; Ö > oe; ü > ue; Ü > ue; ß > ss; ẞ > ss; "
              ":: Any-Latin; :: Latin-ASCII; :: NFD; :: [:Nonspacing Mark:] Remove; :: Any-Lower; :: NFC;"
            : ":: NFC; ß > ss; ẞ > ss; "
              ":: Any-Latin; :: Latin-ASCII; :: NFD; :: [:Nonspacing Mark:] Remove; :: Any-Lower; :: NFC;");
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    icu::Transliterator* t =
        icu::Transliterator::createFromRules("korventa-fold", rules, UTRANS_FORWARD, parseError, status);
    return U_FAILURE(status) ? nullptr : t;
}

icu::Transliterator& Folder(Umlauts umlauts) {
    // Both folders are built on the first call, whichever spelling is asked for.
    static std::unique_ptr<icu::Transliterator> expanded(MakeFolder(Umlauts::Expanded));
    static std::unique_ptr<icu::Transliterator> plain(MakeFolder(Umlauts::Plain));
    return umlauts == Umlauts::Expanded ? *expanded : *plain;
}

std::string FoldUnicode(UnicodeString text, Umlauts umlauts) {
    Folder(umlauts).transliterate(text);
    return ToUtf8(text);
}

// The folded form of each code page 437 byte, for both spellings, in a
// fixed slot each so that folding a field is one copy per byte.
struct Folded {
    // Not terminated by a zero: when a fold fills all 8 bytes, only the length tells where it
    // ends.
    char text[8];
    uint8_t length;
};
struct FoldTables {
    std::array<Folded, 256> expanded, plain;
    // The longest fold in either table; AppendFoldedCp437 sizes its output by it.
    size_t longest = 1;
};
const FoldTables& FoldTable() {
    static const FoldTables tables = [] {
        FoldTables t;
        auto set = [&t](Folded& slot, const std::string& text) {
            // A fold longer than the slot is cut to 8 bytes, so the fixed-size copy in
            // AppendFoldedCp437 never reads past it.
            std::string cut = text.substr(0, sizeof slot.text);
            std::memset(slot.text, 0, sizeof slot.text);
            std::memcpy(slot.text, cut.data(), cut.size());
            slot.length = uint8_t(cut.size());
            t.longest = std::max(t.longest, cut.size());
        };
        for (int b = 0; b < 256; ++b) {
            // Control bytes fold to a blank, so words on either side of one stay apart.
            if (IsControlByte(uint8_t(b))) {
                set(t.expanded[b], " ");
                set(t.plain[b], " ");
                continue;
            }
            UnicodeString ch{UChar32(cp437::ToUnicode(uint8_t(b)))};
            set(t.expanded[b], FoldUnicode(ch, Umlauts::Expanded));
            set(t.plain[b], FoldUnicode(ch, Umlauts::Plain));
        }
        return t;
    }();
    return tables;
}

icu::Collator& PhoneBookCollator(bool primaryOnly) {
    static std::unique_ptr<icu::Collator> full = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(
            icu::Collator::createInstance(icu::Locale("de", "DE", "collation=phonebook"), status));
        if (!c) throw std::bad_alloc();  // the rules are built in: only memory can be missing
        return c;
    }();
    static std::unique_ptr<icu::Collator> primary = [] {
        std::unique_ptr<icu::Collator> c(full->clone());
        if (!c) throw std::bad_alloc();
        c->setStrength(icu::Collator::PRIMARY);
        return c;
    }();
    return primaryOnly ? *primary : *full;
}

std::string Convert(std::string_view bytes, const char* codepage, bool strict, bool* ok) {
    if (ok) *ok = false;
    UErrorCode status = U_ZERO_ERROR;
    // Closed also when memory runs out.
    icu::LocalUConverterPointer source(ucnv_open(codepage, &status)), utf8(ucnv_open("UTF-8", &status));
    if (U_FAILURE(status)) return {};
    if (strict) ucnv_setToUCallBack(source.getAlias(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Straight to UTF-8 a piece at a time: a whole file is never held in
    // UTF-16 as well.
    std::string out;
    out.reserve(bytes.size() / 2);  // UTF-16 of the Latin alphabets; a code page grows it
    UChar pivot[4096];
    UChar *pivotSource = pivot, *pivotTarget = pivot;
    const char* from = bytes.data();
    char piece[64 * 1024];
    bool reset = true;
    do {
        status = U_ZERO_ERROR;
        char* to = piece;
        ucnv_convertEx(utf8.getAlias(), source.getAlias(), &to, piece + sizeof piece, &from,
                       bytes.data() + bytes.size(), pivot, &pivotSource, &pivotTarget, pivot + std::size(pivot), reset,
                       true, &status);
        reset = false;
        out.append(piece, size_t(to - piece));
    } while (status == U_BUFFER_OVERFLOW_ERROR);
    if (U_FAILURE(status)) return {};
    if (ok) *ok = true;
    return out;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view text) {
    const auto& table = Utf8Table();
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char ch : text) {
        // Bytes below 0x80 are the same in UTF-8, except the § byte, which needs its table entry.
        if (uint8_t(ch) < 0x80 && uint8_t(ch) != kParagraph)
            out += ch;
        else
            out += table[uint8_t(ch)];
    }
    return out;
}

namespace {

// The length of the valid UTF-8 sequence at `i`; 0 when none starts there
// (a byte that cannot begin one, an overlong form, a surrogate, beyond
// U+10FFFF, or cut short).
size_t Utf8SequenceLength(std::string_view bytes, size_t i) { return Utf8Char(bytes, i).length; }

// The UTF-8 form of each byte read as Windows code page 1252.
const std::array<std::string, 256>& Cp1252Table() {
    // Each byte is converted once and kept, so that Utf8OrCp1252 need not open a converter for
    // every stray byte.
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) {
            char byte = char(b);
            t[size_t(b)] =
                b < 0x80 ? std::string(1, byte) : Convert(std::string_view(&byte, 1), "windows-1252", false, nullptr);
        }
        return t;
    }();
    return table;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // Eight bytes of ASCII at a time: most of any address file.
        uint64_t eight;
        if (bytes.size() - i >= 8 && (std::memcpy(&eight, bytes.data() + i, 8), (eight & 0x8080808080808080u) == 0)) {
            i += 8;
            continue;
        }
        size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

bool LatinWhereNotStorable(std::string_view utf8) {
    UnicodeString in = UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    UnicodeString text = icu::Normalizer2::getNFCInstance(status)->normalize(in, status);
    if (U_FAILURE(status)) return false;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        if (StorableByte(c) >= 0) continue;
        status = U_ZERO_ERROR;
        if (!u_isalpha(c) || uscript_getScript(c, &status) != USCRIPT_LATIN || U_FAILURE(status)) return false;
    }
    return true;
}

std::string Utf8OrCp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    const auto& cp1252 = Cp1252Table();
    for (size_t i = 0; i < bytes.size();) {
        // Decided anew at each position, with UTF-8 preferred. In "M\xFCller" the FC starts no
        // sequence and is read as ü from code page 1252, and the scan goes on one byte later; the
        // pair C3 A4 is taken as the UTF-8 ä, not as two characters.
        size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            out += cp1252[uint8_t(bytes[i])];
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

Utf16 Utf16Form(std::string_view bytes) {
    int32_t markLength = 0;
    if (const char* mark = MarkOf(bytes, markLength)) {
        const std::string_view name(mark);
        // FF FE 00 00, UTF-32's mark to ICU, is UTF-16's mark before a zero character.
        if (name == "UTF-16LE" || name == "UTF-32LE") return Utf16::LittleEndianMarked;
        if (name == "UTF-16BE") return Utf16::BigEndianMarked;
    }
    // Without a mark: text of the Latin alphabets has a zero byte in every
    // other place, and hardly any in the others.
    size_t pairs = std::min<size_t>(bytes.size(), 1024) / 2;
    if (pairs < 2) return Utf16::None;
    size_t evenZeros = 0, oddZeros = 0;
    for (size_t k = 0; k < pairs; ++k) {
        if (bytes[2 * k] == 0) ++evenZeros;
        if (bytes[2 * k + 1] == 0) ++oddZeros;
    }
    if (oddZeros * 10 >= pairs * 6 && evenZeros * 20 <= pairs) return Utf16::LittleEndian;
    if (evenZeros * 10 >= pairs * 6 && oddZeros * 20 <= pairs) return Utf16::BigEndian;
    return Utf16::None;
}

std::string_view WithoutUtf8Mark(std::string_view bytes) {
    int32_t markLength = 0;
    const char* mark = MarkOf(bytes, markLength);
    return mark && std::string_view(mark) == "UTF-8" ? bytes.substr(size_t(markLength)) : bytes;
}

std::string FileText(std::string_view bytes) {
    switch (Utf16Form(bytes)) {
        case Utf16::LittleEndianMarked:
        case Utf16::BigEndianMarked: return Convert(bytes, "UTF-16", false, nullptr);
        case Utf16::LittleEndian: return Convert(bytes, "UTF-16LE", false, nullptr);
        case Utf16::BigEndian: return Convert(bytes, "UTF-16BE", false, nullptr);
        case Utf16::None: break;
    }
    return Utf8OrCp1252(WithoutUtf8Mark(bytes));
}

std::string_view FileTextView(std::string_view bytes, std::string& converted) {
    if (Utf16Form(bytes) == Utf16::None) {
        std::string_view text = WithoutUtf8Mark(bytes);
        if (IsValidUtf8(text)) return text;
    }
    converted = FileText(bytes);
    return converted;
}

namespace {

// The length of the character at i when it is one a terminal shows as it
// is; 0 for a control character (C0, DEL, C1) or a byte that is no UTF-8.
size_t PrintableLength(std::string_view text, size_t i) {
    const uint8_t b = uint8_t(text[i]);
    if (b >= 0x20 && b < 0x7F) return 1;  // the usual case, without a call
    const Utf8Character ch = Utf8Char(text, i);
    return ch.length == 0 || IsControl(ch.c) ? 0 : ch.length;
}

}  // namespace

std::string Printable(std::string_view utf8) {
    size_t i = 0;
    for (size_t length; i < utf8.size() && (length = PrintableLength(utf8, i)) != 0;) i += length;
    if (i == utf8.size()) return std::string(utf8);  // the usual case: nothing to show otherwise
    std::string out(utf8.substr(0, i));
    while (i < utf8.size()) {
        if (size_t length = PrintableLength(utf8, i)) {
            out.append(utf8.substr(i, length));
            i += length;
            continue;
        }
        uint8_t b = uint8_t(utf8[i]);
        if (b < 0x20 || b == 0x7F) {
            icu::UnicodeString(UChar32(b == 0x7F ? 0x2421 : 0x2400 + b)).toUTF8String(out);
            ++i;
        } else {
            out += "\uFFFD";
            i += std::max<size_t>(Utf8SequenceLength(utf8, i), 1);
        }
    }
    return out;
}

std::string QuotedName(std::string_view name) {
    if (name.empty()) return "''";  // as ls and rm show it: something to see, and to paste back
    size_t i = 0;
    for (size_t length; i < name.size() && (length = PrintableLength(name, i)) != 0;) i += length;
    if (i == name.size()) return std::string(name);
    // As GNU ls and rm quote for the shell: printable runs in '...', the
    // other bytes in $'...', a ' itself as \'.
    std::string out;
    for (i = 0; i < name.size();) {
        if (name[i] == '\'') {
            out += "\\'";
            ++i;
        } else if (PrintableLength(name, i)) {
            out += '\'';
            for (size_t length; i < name.size() && name[i] != '\'' && (length = PrintableLength(name, i)) != 0;) {
                out.append(name.substr(i, length));
                i += length;
            }
            out += '\'';
        } else {
            out += "$'";
            for (; i < name.size() && !PrintableLength(name, i); ++i) {
                static constexpr char kShort[] = "abtnvfr";  // \a (7) to \r (13)
                const uint8_t b = uint8_t(name[i]);
                char octal[5];
                if (b >= 7 && b <= 13) {
                    out += '\\';
                    out += kShort[b - 7];
                } else {
                    snprintf(octal, sizeof octal, "\\%03o", unsigned(b));
                    out += octal;
                }
            }
            out += '\'';
        }
    }
    return out;
}

std::optional<std::string> DecodeCharset(std::string_view bytes, std::string_view charset) {
    std::string name(charset);
    for (char& ch : name) ch = char(std::toupper(uint8_t(ch)));
    if (name == "UTF-8" || name == "UTF8") {
        if (!IsValidUtf8(bytes)) return std::nullopt;
        return std::string(bytes);
    }
    // Text labelled Latin-1 or ASCII is read as code page 1252, which has printable characters
    // such as € at 0x80 to 0x9F where Latin-1 has control codes.
    if (name == "ISO-8859-1" || name == "ISO8859-1" || name == "LATIN1" || name == "US-ASCII" || name == "ASCII")
        name = "windows-1252";
    bool ok = false;
    // Strict, so that a wrong or unknown charset gives nullopt rather than text full of
    // replacement characters.
    std::string out = Convert(bytes, name.c_str(), true, &ok);
    if (!ok) return std::nullopt;
    return out;
}

// Unlike Utf8OrCp1252 this does not look for UTF-8: C3 A4 comes out as two characters.
std::string Cp1252ToUtf8(std::string_view bytes) { return Convert(bytes, "windows-1252", false, nullptr); }

ListText ToListText(std::string_view utf8) {
    ListText result;
    // Plain printable ASCII is stored unchanged and needs no ICU. A double quote rules the short
    // way out, because it is turned into an apostrophe below.
    bool ascii = true;
    for (char ch : utf8)
        if (uint8_t(ch) < 0x20 || uint8_t(ch) >= 0x7F || ch == '"') ascii = false;
    if (ascii) {
        result.cp437.assign(utf8);
        return result;
    }

    // Line breaks and control characters first: a CR LF is one blank.
    bool respaced = false;  // a blank of another width became a plain one
    UnicodeString in = UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    UnicodeString cleaned;
    for (int32_t i = 0; i < in.length();) {
        UChar32 c = in.char32At(i);
        i += U16_LENGTH(c);
        // Must come before the IsControl test: CR, LF and 0x85 are control characters too and
        // would vanish there, joining the words around them.
        if (IsLineBreak(c)) {
            if (c == '\r' && i < in.length() && in.charAt(i) == '\n') ++i;
            cleaned.append(UChar(' '));
            result.lineBreaks = true;
        } else if (c == '\t') {
            cleaned.append(UChar(' '));
            result.controls = true;
        } else if (IsControl(c)) {
            result.controls = true;
        } else if (IsBlankLike(c)) {
            cleaned.append(UChar(' '));
            respaced = true;
        } else if (IsInvisible(c)) {
            result.controls = true;  // format characters: nothing to see, nothing to store
        } else {
            cleaned.append(c);
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    // Composing lets a u with a separate combining diaeresis become ü, which the file can hold;
    // the mark alone would count as missing.
    UnicodeString text = icu::Normalizer2::getNFCInstance(status)->normalize(cleaned, status);
    if (U_FAILURE(status)) text = cleaned;

    bool missing = false;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (StorableByte(text.char32At(i)) < 0) missing = true;
    if (missing) {
        UnicodeString before = text;
        Latinizer().transliterate(text);
        // Reports the whole value as it was before, not the single characters. Characters without
        // a Latin spelling, such as emoji, come through unchanged and are dropped below.
        if (text != before) result.transliterated.push_back(ToUtf8(before));
    }
    // A value whose only change was an unusual blank is still reported, in its original form; the
    // empty test avoids reporting it twice.
    if (respaced && result.transliterated.empty()) result.transliterated.emplace_back(utf8);
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        int b = StorableByte(c);
        if (b < 0) {
            result.dropped.push_back(ToUtf8(UnicodeString(c)));
            continue;
        }
        if (b == '"') {
            result.quotes = true;
            b = '\'';
        }
        result.cp437 += char(b);
    }
    // What was left out leaves no blank at either end that the value did not have.
    if (!result.dropped.empty() || !result.transliterated.empty()) {
        auto blanks = [](std::string_view text, bool atEnd) {
            size_t n = 0;
            while (n < text.size() && text[atEnd ? text.size() - 1 - n : n] == ' ') ++n;
            return n;
        };
        // For "Anna" followed by a blank and an emoji the input ends in no blank, so the one left
        // behind after dropping the emoji is cut off. Blanks the value had at its own ends are
        // kept.
        const size_t lead = blanks(utf8, false), trail = blanks(utf8, true);
        while (blanks(result.cp437, true) > trail && !result.cp437.empty()) result.cp437.pop_back();
        while (blanks(result.cp437, false) > lead) result.cp437.erase(0, 1);
    }
    return result;
}

std::string FoldUtf8(std::string_view utf8, Umlauts umlauts) {
    return FoldUnicode(UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size()))), umlauts);
}

// Appends to `out` and keeps what is there. `cp437` must not point into `out`, since the resize
// may move its memory.
void AppendFoldedCp437(std::string& out, std::string_view cp437, Umlauts umlauts) {
    const FoldTables& tables = FoldTable();
    const auto& table = umlauts == Umlauts::Expanded ? tables.expanded : tables.plain;
    size_t start = out.size();
    // The extra slot is needed because every copy writes 8 bytes, even for a fold of one; without
    // it the last copy could run past the end. The final resize cuts off the slack.
    out.resize(start + cp437.size() * tables.longest + sizeof(Folded::text));
    char* to = out.data() + start;
    for (char ch : cp437) {
        const Folded& folded = table[uint8_t(ch)];
        // A copy of fixed size needs no loop per byte; the surplus is overwritten by the next
        // fold.
        std::memcpy(to, folded.text, sizeof folded.text);
        to += folded.length;
    }
    out.resize(size_t(to - out.data()));
}

std::array<bool, 256> Cp437BytesFoldingTo(char ch, Umlauts umlauts) {
    const FoldTables& tables = FoldTable();
    const auto& table = umlauts == Umlauts::Expanded ? tables.expanded : tables.plain;
    std::array<bool, 256> bytes{};
    for (size_t b = 0; b < 256; ++b) bytes[b] = std::memchr(table[b].text, ch, table[b].length) != nullptr;
    return bytes;
}

std::string PhoneDigits(std::string_view number) {
    // Most numbers are national already: one pass, no second string.
    std::string digits;
    digits.reserve(number.size());
    bool plus = false;
    for (char ch : number) {
        if (ch >= '0' && ch <= '9')
            digits += ch;
        else if (ch == '+' && digits.empty())
            plus = true;
    }
    // The prefix 00 means the same as a plus: "0049 30 1234" goes on as "49301234".
    if (!plus && digits.size() >= 2 && digits[0] == '0' && digits[1] == '0') {
        plus = true;
        digits.erase(0, 2);
    }
    if (plus) {
        // Germany's 49 becomes the national 0, by dropping the 4 and overwriting the 9: "49301234"
        // gives "0301234". With "(0)" written as well the result would start "0030", so one 0 is
        // taken out.
        if (digits.size() >= 2 && digits[0] == '4' && digits[1] == '9') {
            digits.erase(0, 1);
            digits[0] = '0';
            // "+49 (0)30 ...": the national 0 written as well
            if (digits.size() >= 2 && digits[1] == '0') digits.erase(0, 1);
        } else {
            // Other countries keep their code behind a plus, so "0043 1 234" and "+43 1 234" both
            // give "+431234" and cannot be mistaken for national numbers.
            std::string international(1, '+');
            international += digits;
            digits.swap(international);
        }
    }
    return digits;
}

bool LooksLikePhoneNumber(std::string_view text) {
    int digits = 0;
    for (char ch : text) {
        if (ch >= '0' && ch <= '9')
            ++digits;
        else if (!(ch == ' ' || ch == '+' || ch == '/' || ch == '-' || ch == '(' || ch == ')' || ch == '.'))
            return false;
    }
    // Three digits at least, so that text of separators alone, or a house number such as 12, does
    // not pass.
    return digits >= 3;
}

void AppendSortKey(std::string& key, std::string_view cp437, bool primaryOnly) {
    UnicodeString text;
    for (char ch : cp437)
        text.append(UChar32(IsControlByte(uint8_t(ch)) ? uint8_t(ch) : cp437::ToUnicode(uint8_t(ch))));
    uint8_t buffer[256];
    icu::Collator& collator = PhoneBookCollator(primaryOnly);
    int32_t n = text.isBogus() ? 0 : collator.getSortKey(text, buffer, int32_t(sizeof buffer));
    if (n == 0) throw std::bad_alloc();  // a key has its terminating 0 at least: ICU ran out of memory
    if (n <= int32_t(sizeof buffer)) {
        key.append(reinterpret_cast<const char*>(buffer), size_t(n));  // with its terminating 0
        return;
    }
    std::string big(size_t(n), '\0');
    collator.getSortKey(text, reinterpret_cast<uint8_t*>(big.data()), n);
    key += big;
}

std::string TitleCase(std::string_view utf8, bool surname) {
    static const char* const kSmall[] = {"von", "vom", "van", "der", "den", "dem", "des", "de",  "di",
                                         "da",  "du",  "la",  "le",  "zu",  "zum", "zur", "und", "am",
                                         "an",  "auf", "im",  "in",  "bei", "ter", "ten"};
    UnicodeString text = UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getGerman(), status));
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status)) return std::string(utf8);
    // ß has no capital in the list file; ICU would spell it SS when title-casing.
    UnicodeString titled = text;
    titled.toLower(icu::Locale::getGerman());
    titled.toTitle(words.get(), icu::Locale::getGerman(), U_TITLECASE_NO_LOWERCASE);
    std::string out = ToUtf8(titled);
    // A name's one-letter prefix before an apostrophe: O'Brien, D'Angelo.
    auto letter = [](char ch) { return std::isalpha(uint8_t(ch)) != 0; };
    for (size_t i = 1; i + 1 < out.size(); ++i)
        if (out[i] == '\'' && letter(out[i - 1]) && (i == 1 || !letter(out[i - 2])) && uint8_t(out[i - 1]) < 0x80 &&
            (i == 1 || uint8_t(out[i - 2]) < 0x80) && std::islower(uint8_t(out[i + 1])))
            out[i + 1] = char(std::toupper(uint8_t(out[i + 1])));
    // Particles stay small except at the start, also between hyphens
    // (Von-der-Heide-Straße).
    std::string result;
    size_t start = 0;
    bool first = true;
    while (start <= out.size()) {
        size_t end = out.find_first_of(" -", start);
        if (end == std::string::npos) end = out.size();
        std::string word = out.substr(start, end - start);
        if (!first || (surname && end < out.size() && out[end] == ' ')) {
            std::string lower = word;
            for (char& ch : lower) ch = char(std::tolower(uint8_t(ch)));
            for (const char* small : kSmall)
                if (lower == small) word = lower;
        }
        if (!word.empty()) first = false;
        result += word;
        if (end < out.size()) result += out[end];
        start = end + 1;
    }
    return result;
}

// The separator is set only between parts that are kept: "", "a", "", "b" joined by ", " give "a,
// b". If all are empty, so is the result.
std::string JoinNonEmpty(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace cli
