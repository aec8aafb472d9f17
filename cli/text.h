// Texts between the list file (code page 437) and the world outside
// (UTF-8 and the code pages other programs write), and the forgiving
// comparisons of find, duplicates and sort. ICU does the Unicode work.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Code page 437 to UTF-8. Control bytes (below 0x20 but §, and 0x7F) stay the
// control characters they are, not the PC's glyphs, so that they stay
// visible as what they are to every program that reads the export.
std::string Cp437ToUtf8(std::string_view text);

bool IsValidUtf8(std::string_view bytes);
// Every character of the UTF-8 text that the list cannot hold is a Latin
// letter (ř, ł, Ğ): Latin text, that a transliteration brings close.
bool LatinWhereNotStorable(std::string_view utf8);
// Bytes in a code page named as vCard's CHARSET names it (UTF-8,
// ISO-8859-1, windows-1252, ...) to UTF-8; nullopt for an unknown name or
// bytes that are not valid in it. ISO-8859-1 is read as windows-1252, its
// superset, as every mail program does.
std::optional<std::string> DecodeCharset(std::string_view bytes, std::string_view charset);
std::string Cp1252ToUtf8(std::string_view bytes);
// Every valid UTF-8 sequence as it is, every other byte read as Windows
// code page 1252: files put together from several sources mix the two,
// even within one value.
std::string Utf8OrCp1252(std::string_view bytes);

// How a file is in UTF-16: by its byte order mark, or without one by the
// zero bytes of Latin text in every other place.
enum class Utf16 { None, LittleEndianMarked, BigEndianMarked, LittleEndian, BigEndian };
Utf16 Utf16Form(std::string_view bytes);
// The bytes after UTF-8's byte order mark, where they begin with it.
std::string_view WithoutUtf8Mark(std::string_view bytes);
// A whole file's text in UTF-8: UTF-16 (with or without its mark), UTF-8
// (with or without its mark), else as Utf8OrCp1252.
std::string FileText(std::string_view bytes);
// FileText without a copy where the file is UTF-8 already, so that a large
// file is held once: a view of `bytes`, else of `converted`.
std::string_view FileTextView(std::string_view bytes, std::string& converted);

// UTF-8 text for a terminal: control characters (C0, DEL, C1) shown as
// their pictures (U+2400 ...) or U+FFFD, as is a byte that is no UTF-8, so
// that no value of a file can move the cursor, clear the screen or set the
// window title. For the values of files and of the command line.
std::string Printable(std::string_view utf8);

// A file name or path for a message: as it is while every byte is
// printable UTF-8, else quoted as GNU ls and rm quote it for the shell
// ('x'$'\033''[31m.csv'), so that it can be pasted back into a command line.
std::string QuotedName(std::string_view name);

// What became of a value on its way into the list file.
struct ListText {
    std::string cp437;
    std::vector<std::string> transliterated;  // UTF-8 originals of the runs that were transliterated
    std::vector<std::string> dropped;         // characters nothing could stand for
    bool lineBreaks = false;                  // CR/LF (or U+2028/2029) turned into a blank
    bool controls = false;                    // other control characters left out
    bool quotes = false;                      // '"' stored as '\'' (the file cannot hold it)
    bool exact() const { return transliterated.empty() && dropped.empty() && !lineBreaks && !controls && !quotes; }
};

// A UTF-8 value as the list file can hold it: NFC, every character code
// page 437 has kept as it is (ä ö ü ß é ...), the others transliterated
// (Dvořák -> Dvorak, € -> EUR), control characters never passed on.
ListText ToListText(std::string_view utf8);

// The forgiving form used by find and duplicates: lower case, without
// diacritics, in two spellings of the umlauts: ä = ae, ß = ss
// (Umlauts::Expanded) and ä = a (Umlauts::Plain), so that "Müller" finds
// "MUELLER" and "Muller" finds "MÜLLER".
enum class Umlauts { Expanded, Plain };
std::string FoldUtf8(std::string_view utf8, Umlauts umlauts);
// The same for list-file text, by table: fast enough for a million addresses.
void AppendFoldedCp437(std::string& out, std::string_view cp437, Umlauts umlauts);
// The list-file bytes whose folded form holds `ch`: text without any of
// them cannot fold to a word with that letter.
std::array<bool, 256> Cp437BytesFoldingTo(char ch, Umlauts umlauts);

// The digits of a telephone number, the international forms of German
// numbers (+49 30 ..., 0049 30 ...) written as the national one (030 ...).
std::string PhoneDigits(std::string_view number);
// True when the text is a telephone number rather than a word: digits
// (at least three) and the signs numbers are written with.
bool LooksLikePhoneNumber(std::string_view text);

// German phone-book order (DIN 5007 variant 2: ä as ae, ß as ss): a sort
// key for list-file text; keys of several fields appended one after the
// other compare field by field. primaryOnly: letters alone, without case
// and the difference between ü and ue.
void AppendSortKey(std::string& key, std::string_view cp437, bool primaryOnly = false);

// Words in a title case for printing ("HAUPTSTRAßE 5" -> "Hauptstraße 5"),
// German name particles kept small ("VON DER HEIDE" -> "von der Heide").
// A line's first word is capitalised, unless `surname`: a surname on its
// own keeps its particles small ("VON BÜLOW" -> "von Bülow").
std::string TitleCase(std::string_view utf8, bool surname = false);

// The parts that are not empty, with `separator` between them.
std::string JoinNonEmpty(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace cli
